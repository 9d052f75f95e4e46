// Which characters a caller may type into an answer, which charset holds
// them, and how wide they are: one table of characters from every kind.
#include "line/unicode_text.h"

#include <gtest/gtest.h>

#include "platform/cp437.h"

namespace querion {
namespace {

TEST(TypedCharacters, AcceptedByKindAndByTheFilesCharset) {
    struct Case {
        const char* what;
        char32_t character;
        bool cp437;
        bool utf8;
        bool ascii;
    };
    const Case cases[] = {
        {"ASCII letter", U'A', true, true, true},
        {"digit", U'7', true, true, true},
        {"space", U' ', true, true, true},
        {"punctuation", U'!', true, true, true},
        {"e acute", U'é', true, true, false},
        {"u diaeresis", U'ü', true, true, false},
        {"box drawing", U'─', true, true, false},
        {"pound sign", U'£', true, true, false},
        {"no-break space", U'\u00A0', true, true, false},
        {"Greek small alpha", U'α', true, true, false},
        {"Greek capital lambda", U'Λ', false, true, false},
        {"Cyrillic", U'Ж', false, true, false},
        {"CJK", U'日', false, true, false},
        {"combining acute", U'\u0301', false, true, false},
        {"euro sign", U'€', false, true, false},
        {"emoji", U'\U0001F600', false, true, false},
        {"ideographic space", U'\u3000', false, true, false},
        {"NUL", U'\0', false, false, false},
        {"carriage return", U'\r', false, false, false},
        {"escape", U'\x1b', false, false, false},
        {"DEL", U'\x7f', false, false, false},
        {"C1 CSI", U'\u009B', false, false, false},
        {"right-to-left override", U'\u202E', false, false, false},
        {"left-to-right isolate", U'\u2066', false, false, false},
        {"byte order mark", U'\uFEFF', false, false, false},
        {"zero-width joiner", U'\u200D', false, false, false},
        {"soft hyphen", U'\u00AD', false, false, false},
        {"line separator", U'\u2028', false, false, false},
        {"private use", U'\uE000', false, false, false},
        {"plane 15 private use", U'\U000F0000', false, false, false},
        {"unassigned", U'\U0002FFFD', false, false, false},
        {"noncharacter FFFE", U'\uFFFE', false, false, false},
        {"noncharacter FDD0", U'\uFDD0', false, false, false},
        {"surrogate", static_cast<char32_t>(0xD800), false, false, false},
        {"past U+10FFFF", static_cast<char32_t>(0x110000), false, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(acceptsTyped(Charset::cp437, c.character), c.cp437) << c.what;
        EXPECT_EQ(acceptsTyped(Charset::utf8, c.character), c.utf8) << c.what;
        EXPECT_EQ(acceptsTyped(Charset::ascii, c.character), c.ascii) << c.what;
    }
}

TEST(TypedCharacters, EveryTextByteOfCp437ReadsBackToItself) {
    // Byte 0 shows as a blank, which reads back as the blank's own byte.
    for (unsigned byte = 1; byte < 256; ++byte) {
        const auto value = static_cast<std::uint8_t>(byte);
        const auto back = cp437ByteFor(cp437ToUnicode(value));
        if (byte < 0x20 || byte == 0x7F) {
            EXPECT_FALSE(back.has_value()) << byte;
        } else {
            ASSERT_TRUE(back.has_value()) << byte;
            EXPECT_EQ(*back, value);
        }
    }
}

TEST(TypedCharacters, ColumnsOnATerminal) {
    struct Case {
        char32_t character;
        int columns;
    };
    const Case cases[] = {{U'A', 1}, {U'é', 1},  {U'─', 1},      {U'Ω', 1},      {U'日', 2},
                          {U'ｶ', 1}, {U'Ａ', 2}, {U'\u0301', 0}, {U'\u3000', 2}, {U'한', 2}};
    for (const auto& c : cases) EXPECT_EQ(displayWidth(c.character), c.columns) << static_cast<unsigned>(c.character);
}

}  // namespace
}  // namespace querion
