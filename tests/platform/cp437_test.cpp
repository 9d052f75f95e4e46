// The CP437 table and the UTF-8 encoder behind every screen dump and the
// local console: sample glyphs from each part of the table, the table being
// one-to-one, and the encoder's byte sequences for each length.
#include "platform/cp437.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace querion {
namespace {

TEST(Cp437, SampleGlyphsFromEachPartOfTheTable) {
    struct Case {
        std::uint8_t byte;
        char32_t glyph;
    };
    const Case cases[] = {
        {0x00, U' '},      {0x01, U'\u263A'}, {0x03, U'\u2665'}, {0x07, U'\u2022'}, {0x0D, U'\u266A'},
        {0x1A, U'\u2192'}, {0x1D, U'\u2194'}, {0x1F, U'\u25BC'}, {' ', U' '},       {'A', U'A'},
        {'~', U'~'},       {0x7F, U'\u2302'}, {0x80, U'\u00C7'}, {0x9E, U'\u20A7'}, {0xB0, U'\u2591'},
        {0xC9, U'\u2554'}, {0xDB, U'\u2588'}, {0xE1, U'\u00DF'}, {0xE3, U'\u03C0'}, {0xFE, U'\u25A0'},
        {0xFF, U'\u00A0'},
    };
    for (const auto& c : cases) EXPECT_EQ(cp437ToUnicode(c.byte), c.glyph) << "byte " << int{c.byte};
}

TEST(Cp437, AsciiShowsAsItself) {
    for (int byte = 32; byte < 127; ++byte)
        EXPECT_EQ(cp437ToUnicode(static_cast<std::uint8_t>(byte)), static_cast<char32_t>(byte));
}

TEST(Cp437, EveryByteButZeroHasAGlyphOfItsOwn) {
    std::set<char32_t> seen;
    for (int byte = 1; byte < 256; ++byte) {
        char32_t glyph = cp437ToUnicode(static_cast<std::uint8_t>(byte));
        EXPECT_TRUE(seen.insert(glyph).second) << "byte " << byte << " repeats a glyph";
        EXPECT_FALSE(glyph < 0x20 || glyph == 0x7F) << "byte " << byte << " maps to a control";
    }
}

TEST(Utf8, EncodesEachLength) {
    struct Case {
        char32_t codePoint;
        std::string bytes;
    };
    const Case cases[] = {
        {U'A', "A"},
        {U'\u00A0', "\xC2\xA0"},
        {U'\u00DF', "\xC3\x9F"},
        {U'\u2554', "\xE2\x95\x94"},
        {U'\uFFFD', "\xEF\xBF\xBD"},
        {U'\U0001F600', "\xF0\x9F\x98\x80"},
        {char32_t{0xD800}, "\xEF\xBF\xBD"},    // a surrogate is not a character
        {char32_t{0x110000}, "\xEF\xBF\xBD"},  // nor is anything past the last plane
    };
    for (const auto& c : cases) {
        std::string out = "x";
        appendUtf8(out, c.codePoint);
        EXPECT_EQ(out, "x" + c.bytes) << std::hex << static_cast<unsigned long>(c.codePoint);
    }
}

}  // namespace
}  // namespace querion
