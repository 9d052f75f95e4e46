// CP437 text as the report hands it on: UTF-8 by the door's own table,
// letters folded for comparison, names typed in UTF-8 found in CP437.
#include "report/report_text.h"

#include <gtest/gtest.h>

#include <string>

namespace querion::report {
namespace {

struct Utf8Case {
    std::string cp437;
    std::string utf8;
};

TEST(Utf8Of, ShowsEachByteAsTheDoorsConsoleShowsIt) {
    const Utf8Case cases[] = {
        {"plain text", "plain text"},
        {"caf\x82 cr\x8ame", "caf\u00e9 cr\u00e8me"},
        {"\x90\x8e\x99\x9a\xa5", "\u00c9\u00c4\u00d6\u00dc\u00d1"},
        {"\xe1\xe4\xe5", "\u00df\u03a3\u03c3"},
        {"\xc9\xcd\xbb", "\u2554\u2550\u2557"},
        {"\x1b[31m", "\u2190[31m"},
        {std::string("a\0b", 3), "a b"},
        {"\x7f\x0d\x0a\x09", "\u2302\u266a\u25d9\u25cb"},
        {"\xff", "\u00a0"},
    };
    for (const auto& c : cases) EXPECT_EQ(utf8Of(c.cp437), c.utf8) << c.utf8;
}

TEST(AppendFolded, PutsCapitalsInLowerCaseCp437LettersIncluded) {
    const Utf8Case cases[] = {
        {"JOHN Smith", "john smith"}, {"\x90\x8e\x99\x9a\xa5\x80\x8f\x92", "\x82\x84\x94\x81\xa4\x87\x86\x91"},
        {"\xe4\xe8", "\xe5\xed"},     {"\xe2\xe9\xea", "\xe2\xe9\xea"},
        {"123 -_", "123 -_"},
    };
    for (const auto& c : cases) {
        std::string folded;
        appendFolded(folded, c.cp437);
        EXPECT_EQ(folded, c.utf8) << utf8Of(c.cp437);
    }
}

TEST(TrimmedBlanks, TakesBlanksAndTabsOffBothEnds) {
    EXPECT_EQ(trimmedBlanks("  a b \t"), "a b");
    EXPECT_EQ(trimmedBlanks(" \t "), "");
    EXPECT_EQ(trimmedBlanks("x"), "x");
}

TEST(Cp437Of, FindsWhatTheSysopTypesInTheFilesCharacterSet) {
    std::string out;
    ASSERT_TRUE(cp437Of("Jos\u00e9 \u00c7a \u263a", out));
    EXPECT_EQ(out,
              "Jos\x82 \x80"
              "a \x01");
    EXPECT_EQ(utf8Of(out), "Jos\u00e9 \u00c7a \u263a");
    std::string none;
    EXPECT_FALSE(cp437Of("\u4e2d", none));
    EXPECT_FALSE(cp437Of("\xc3", none));
}

}  // namespace
}  // namespace querion::report
