// The charset names a SysOp or a host may write: every spelling of the three
// charsets the door speaks, in any letter case and with blanks around, and
// the names of charsets it cannot speak, which must give nothing rather than
// a guess.
#include "platform/charset.h"

#include <gtest/gtest.h>

namespace querion {
namespace {

TEST(CharsetNames, EverySpellingOfTheThreeCharsets) {
    struct Case {
        const char* name;
        Charset charset;
    };
    const Case cases[] = {
        {"CP437", Charset::cp437},  {"cp437", Charset::cp437},    {"IBM437", Charset::cp437},
        {"ibm437", Charset::cp437}, {"437", Charset::cp437},      {" CP437 ", Charset::cp437},
        {"UTF-8", Charset::utf8},   {"utf-8", Charset::utf8},     {"UTF8", Charset::utf8},
        {"\tutf8", Charset::utf8},  {"US-ASCII", Charset::ascii}, {"us-ascii", Charset::ascii},
        {"ASCII", Charset::ascii},  {"Ascii ", Charset::ascii},
    };
    for (const auto& c : cases) {
        const auto found = charsetFromName(c.name);
        ASSERT_TRUE(found.has_value()) << c.name;
        EXPECT_EQ(*found, c.charset) << c.name;
    }
}

TEST(CharsetNames, CharsetsTheDoorCannotSpeakGiveNothing) {
    for (const char* name :
         {"PETSCII", "ATASCII", "CP850", "ISO-8859-1", "UTF-16", "UTF", "", " ", "UTF-8x", "C P437", "4370"})
        EXPECT_FALSE(charsetFromName(name).has_value()) << '"' << name << '"';
}

TEST(CharsetNames, EachCharsetsOwnNameReadsBackAsItself) {
    for (const auto charset : {Charset::cp437, Charset::utf8, Charset::ascii})
        EXPECT_EQ(charsetFromName(charsetName(charset)), charset);
}

}  // namespace
}  // namespace querion
