// The file's text as the report hands it on: CP437 as UTF-8 by the door's
// own table, UTF-8 as itself with what is no UTF-8 shown as U+FFFD; letters
// folded for comparison, names typed in UTF-8 found in the files' charset,
// and the columns a text takes.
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

TEST(FileTextOf, FindsWhatTheSysopTypesInTheFilesCharacterSet) {
    std::string out;
    ASSERT_TRUE(fileTextOf("Jos\u00e9 \u00c7a \u263a", out));
    EXPECT_EQ(out,
              "Jos\x82 \x80"
              "a \x01");
    EXPECT_EQ(utf8Of(out), "Jos\u00e9 \u00c7a \u263a");
    std::string none;
    EXPECT_FALSE(fileTextOf("\u4e2d", none));
    EXPECT_FALSE(fileTextOf("\xc3", none));
}

TEST(ColumnsOf, CountsACp437ByteAsOneColumn) {
    EXPECT_EQ(columnsOf("caf\x82 \xc9\xcd"), 7u);
    EXPECT_EQ(bytesWithin("caf\x82 \xc9\xcd", 4), 4u);
    EXPECT_EQ(bytesWithin("ab", 5), 2u);
}

// Every case below reads the files as UTF-8 and leaves them CP437 again.
class Utf8Files : public ::testing::Test {
protected:
    void SetUp() override { useFilesCharset(Charset::utf8); }
    void TearDown() override { useFilesCharset(Charset::cp437); }
};

TEST_F(Utf8Files, PassValidTextAndShowEveryFaultAsAReplacementCharacter) {
    const Utf8Case cases[] = {
        {"Caf\u00e9 M\u00fcller", "Caf\u00e9 M\u00fcller"},
        {"\u0395\u03bb\u03bb\u03ac\u03b4\u03b1", "\u0395\u03bb\u03bb\u03ac\u03b4\u03b1"},
        {"\u4e2d\u6587 \U0001F600", "\u4e2d\u6587 \U0001F600"},
        {"Caf\x82", "Caf\ufffd"},                                    // a CP437 byte among UTF-8
        {"\xc0\xaf", "\ufffd\ufffd"},                                // an overlong slash
        {"\xed\xa0\x80", "\ufffd\ufffd\ufffd"},                      // a surrogate
        {"\xf8\x88\x80\x80\x80", "\ufffd\ufffd\ufffd\ufffd\ufffd"},  // a 5-byte form
        {"\xf4\x90\x80\x80", "\ufffd\ufffd\ufffd\ufffd"},            // beyond U+10FFFF
        {"a\xc3", "a\ufffd"},                                        // cut short at the end
        {"\x80x", "\ufffdx"},                                        // a lone continuation byte
        {"\x1b[31m\x7f", "\u2190[31m\u2302"},                        // controls as the PC's glyphs
        {"\xc2\x9b", "\ufffd"},                                      // a C1 control (CSI)
    };
    for (const auto& c : cases) EXPECT_EQ(utf8Of(c.cp437), c.utf8) << c.utf8;
}

TEST_F(Utf8Files, FoldEveryLetterUnicodeHasASmallOneFor) {
    const Utf8Case cases[] = {
        {"CAF\u00c9 M\u00dcLLER", "caf\u00e9 m\u00fcller"},
        {"\u0395\u039b\u039b\u0386\u0394\u0391", "\u03b5\u03bb\u03bb\u03ac\u03b4\u03b1"},
        {"\u0416\u0443\u043a", "\u0436\u0443\u043a"},
        {"\u4e2d 123", "\u4e2d 123"},
    };
    for (const auto& c : cases) {
        std::string folded;
        appendFolded(folded, c.cp437);
        EXPECT_EQ(folded, c.utf8) << c.cp437;
    }
}

TEST_F(Utf8Files, TakeWhatTheSysopTypesAsItIs) {
    std::string out;
    ASSERT_TRUE(fileTextOf("\u0395\u03bb\u03bb\u03ac\u03b4\u03b1 \u4e2d", out));
    EXPECT_EQ(out, "\u0395\u03bb\u03bb\u03ac\u03b4\u03b1 \u4e2d");
    std::string none;
    EXPECT_FALSE(fileTextOf("\xc3", none));
}

struct ColumnsCase {
    const char* what;
    std::string text;
    std::size_t columns;
    std::size_t within;  // columns given to bytesWithin
    std::size_t bytes;   // what it keeps
};

TEST_F(Utf8Files, CountColumnsAndCutPerCharacter) {
    const ColumnsCase cases[] = {
        {"accents", "Caf\u00e9", 4, 4, 5},
        {"cut before an accent", "Caf\u00e9", 4, 3, 3},
        {"Greek", "\u0395\u03bb\u03bb\u03ac\u03b4\u03b1", 6, 2, 4},
        {"wide characters", "\u4e2d\u6587x", 5, 3, 3},
        {"never half a wide character", "\u4e2d\u6587", 4, 3, 3},
        {"a combining mark stays with its letter", "e\u0301x", 2, 1, 3},
        {"a fault is one column", "a\xff", 2, 2, 2},
        {"fits whole", "ab", 2, 9, 2},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(columnsOf(c.text), c.columns) << c.what;
        EXPECT_EQ(bytesWithin(c.text, c.within), c.bytes) << c.what;
    }
}

}  // namespace
}  // namespace querion::report
