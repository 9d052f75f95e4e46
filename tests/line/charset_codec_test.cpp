// The charset codec as tables: every CP437 byte as it goes out on each line,
// the door's text in each pair of charsets, and the caller's bytes read back
// as characters, with every malformed form and a split at every byte.
#include "line/charset_codec.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

namespace querion {
namespace {

std::string hex(std::string_view bytes) {
    std::string text;
    const char* digits = "0123456789ABCDEF";
    for (char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        text += digits[byte >> 4];
        text += digits[byte & 15];
        text += ' ';
    }
    return text;
}

// The C library's own CP437 table, as a second opinion on the upper half.
std::string iconvCp437(unsigned char byte) {
    iconv_t convert = iconv_open("UTF-8", "IBM437");
    // NOLINTNEXTLINE(performance-no-int-to-ptr): iconv_open's own sign of failure
    if (convert == reinterpret_cast<iconv_t>(-1)) return "(no IBM437 in iconv)";
    char in[1] = {static_cast<char>(byte)};
    char out[8] = {};
    char* inPointer = in;
    char* outPointer = out;
    std::size_t inLeft = 1;
    std::size_t outLeft = sizeof out;
    iconv(convert, &inPointer, &inLeft, &outPointer, &outLeft);
    iconv_close(convert);
    return std::string(out, sizeof out - outLeft);
}

std::string forLine(std::string_view text, Charset files, Charset line) {
    std::string out;
    EXPECT_TRUE(encodeForLine({}, text, files, line, out).empty());
    return out;
}

TEST(LineOutput, EveryCp437ByteOnEachLine) {
    // The glyphs of the bytes below 32 that the door sends as glyphs, and
    // of 7Fh; the control bytes are themselves.
    const char* const low[32] = {"\x00", "☺",  "☻",  "♥", "♦", "♣",    "♠", "\a", "\b", "\t", "\n",
                                 "♂",    "\f", "\r", "♫", "☼", "►",    "◄", "↕",  "‼",  "¶",  "§",
                                 "▬",    "↨",  "↑",  "↓", "→", "\x1b", "∟", "↔",  "▲",  "▼"};
    for (int byte = 0; byte < 256; ++byte) {
        const std::string one(1, static_cast<char>(byte));
        std::string utf8;
        if (byte < 32)
            utf8 = byte == 0 ? std::string(1, '\0') : std::string(low[byte]);
        else if (byte < 127)
            utf8 = one;
        else if (byte == 127)
            utf8 = "⌂";
        else
            utf8 = iconvCp437(static_cast<unsigned char>(byte));
        SCOPED_TRACE(byte);
        EXPECT_EQ(hex(forLine(one, Charset::cp437, Charset::utf8)), hex(utf8));
        EXPECT_EQ(forLine(one, Charset::cp437, Charset::cp437), one);
        EXPECT_EQ(forLine(one, Charset::cp437, Charset::ascii), byte < 128 ? one : "?");
    }
}

// The whole-text road takes printable ASCII eight bytes at a time: every
// byte, at every place in and around such a block, comes out as it does on
// its own.
TEST(LineOutput, AWholeTextAsEachOfItsBytesAlone) {
    for (int byte = 0; byte < 256; ++byte) {
        for (std::size_t at = 0; at <= 17; ++at) {
            std::string text(18, 'a');
            text[at] = static_cast<char>(byte);
            std::string expected;
            for (char c : text) expected += forLine(std::string(1, c), Charset::cp437, Charset::utf8);
            std::string room(utf8RoomFor(text.size()), '\xee');
            room.resize(encodeCp437AsUtf8(text, room.data()));
            SCOPED_TRACE(std::to_string(byte) + " at " + std::to_string(at));
            ASSERT_EQ(hex(room), hex(expected));
        }
    }
}

TEST(LineOutput, EscapeSequencesAndLineEndsPassUnchanged) {
    const std::string text = "\x1b[1;37;40mBox \xc9\xcd\xbb\r\n\a\x1b[2J\x0c";
    EXPECT_EQ(forLine(text, Charset::cp437, Charset::utf8), "\x1b[1;37;40mBox ╔═╗\r\n\a\x1b[2J\x0c");
}

TEST(LineOutput, TheDoorsTextInEachPairOfCharsets) {
    struct Case {
        std::string text;
        Charset files;
        Charset line;
        std::string sent;
    };
    const Case cases[] = {
        {"Caf\x82 \xc4\xb3", Charset::cp437, Charset::cp437, "Caf\x82 \xc4\xb3"},
        {"Caf\x82 \xc4\xb3", Charset::cp437, Charset::utf8, "Café ─│"},
        {"Café Ελλάδα ─", Charset::utf8, Charset::utf8, "Café Ελλάδα ─"},
        {"Café Ελλάδα ─", Charset::utf8, Charset::cp437, "Caf\x82 ????\xeb\xe0 \xc4"},
        {"Café Ελλάδα", Charset::utf8, Charset::ascii, "Caf? ??????"},
        {"\x1b[1;33;40m☺\r\n", Charset::utf8, Charset::cp437, "\x1b[1;33;40m?\r\n"},
        // A CP437 question file under UTF-8 files, and a UTF-8 one under
        // CP437 files: characters either way, never invalid bytes.
        {"Caf\x82", Charset::utf8, Charset::utf8, "Café"},
        {"Café", Charset::cp437, Charset::utf8, "Caf├⌐"},
        {"\xed\xa0\x80", Charset::utf8, Charset::utf8, "φáÇ"},
    };
    for (const auto& c : cases) EXPECT_EQ(hex(forLine(c.text, c.files, c.line)), hex(c.sent)) << c.text;
}

TEST(LineOutput, ASequenceCutBetweenTwoPiecesOfOneText) {
    const std::string text = "a─é𝄞b";
    for (std::size_t cut = 0; cut <= text.size(); ++cut) {
        std::string out;
        Utf8Carry carry = encodeForLine({}, text.substr(0, cut), Charset::utf8, Charset::utf8, out);
        carry = encodeForLine(carry, text.substr(cut), Charset::utf8, Charset::utf8, out);
        EXPECT_TRUE(carry.empty());
        EXPECT_EQ(out, text) << cut;
    }
}

std::u32string decoded(std::string_view bytes) {
    std::u32string out;
    flushMixed(decodeMixed({}, bytes, out), out);
    return out;
}

TEST(LineInput, ValidUtf8AndCp437BytesAsCharacters) {
    struct Case {
        const char* what;
        std::string bytes;
        std::u32string characters;
    };
    const Case cases[] = {
        {"ASCII and controls", "Ab\r\x1b[A\x7f", U"Ab\r\x1b[A\x7f"},
        {"two-byte", "Caf\xc3\xa9", U"Café"},
        {"three-byte", "\xe2\x94\x80", U"─"},
        {"four-byte", "\xf0\x9d\x84\x9e", U"𝄞"},
        {"largest", "\xf4\x8f\xbf\xbf", U"\U0010FFFF"},
        {"CP437 letters", "Caf\x82 M\x81ller", U"Café Müller"},
        {"lone continuation", "\x80\xbf", U"Ç┐"},
        {"overlong two-byte", "\xc0\xaf\xc1\xbf", U"└»┴┐"},
        {"overlong three-byte", "\xe0\x80\xaf", U"αÇ»"},
        {"overlong four-byte", "\xf0\x80\x80\xaf", U"≡ÇÇ»"},
        {"surrogate", "\xed\xa0\x80", U"φáÇ"},
        {"above U+10FFFF", "\xf4\x90\x80\x80", U"⌠ÉÇÇ"},
        {"five-byte form", "\xf8\x88\x80\x80\x80", U"°êÇÇÇ"},
        {"six-byte form", "\xfc\x84\x80\x80\x80\x80", U"ⁿäÇÇÇÇ"},
        {"lead then ASCII",
         "\xc3"
         "A",
         U"├A"},
        {"lead then lead", "\xe2\xc3\xa9", U"Γé"},
        {"cut by the end", "ab\xe2\x94", U"ab\u0393\u00F6"},
        {"mixed paste", "Caf\xc3\xa9 Caf\x82", U"Café Café"},
    };
    for (const auto& c : cases) EXPECT_EQ(decoded(c.bytes), c.characters) << c.what;
}

TEST(LineInput, ASplitAtEveryByteGivesTheSameCharacters) {
    const std::string text = "A\xc3\xa9\xe2\x94\x80\xf0\x9d\x84\x9e\x82\xed\xa0\x80\xc3Z";
    const std::u32string whole = decoded(text);
    for (std::size_t cut = 0; cut <= text.size(); ++cut) {
        for (std::size_t second = cut; second <= text.size(); ++second) {
            std::u32string out;
            Utf8Carry carry = decodeMixed({}, text.substr(0, cut), out);
            carry = decodeMixed(carry, text.substr(cut, second - cut), out);
            carry = decodeMixed(carry, text.substr(second), out);
            flushMixed(carry, out);
            EXPECT_EQ(out, whole) << cut << ' ' << second;
        }
    }
}

TEST(LineInput, AnUnfinishedSequenceIsCarriedNotShown) {
    std::u32string out;
    const Utf8Carry carry = decodeMixed({}, "\xe2\x94", out);
    EXPECT_TRUE(out.empty());
    EXPECT_FALSE(carry.empty());
    EXPECT_TRUE(decodeMixed(carry, "\x80", out).empty());
    EXPECT_EQ(out, U"─");
}

TEST(FilesText, ConvertedBetweenCharsetsOrRefused) {
    struct Case {
        std::string text;
        Charset from;
        Charset to;
        bool held;
        std::string out;
    };
    const Case cases[] = {
        {"Caf\x82 M\x81ller", Charset::cp437, Charset::utf8, true, "Café Müller"},
        {"Café Müller", Charset::utf8, Charset::cp437, true, "Caf\x82 M\x81ller"},
        {"Ελλάδα", Charset::utf8, Charset::cp437, false, ""},
        {"Caf\x82", Charset::cp437, Charset::cp437, true, "Caf\x82"},
        {"Caf\x82", Charset::cp437, Charset::ascii, false, "Caf"},
        {"plain", Charset::utf8, Charset::ascii, true, "plain"},
    };
    for (const auto& c : cases) {
        std::string out;
        EXPECT_EQ(convertText(c.text, c.from, c.to, out), c.held) << c.text;
        EXPECT_EQ(hex(out), hex(c.out)) << c.text;
    }
}

TEST(FilesText, WhatOneEraseTakesBackAndTheColumnsOfAText) {
    struct Case {
        const char* what;
        std::string text;
        Charset files;
        std::size_t bytes;
        int columns;
        int textColumns;
    };
    const Case cases[] = {
        {"empty", "", Charset::utf8, 0, 0, 0},
        {"CP437 byte", "Caf\x82", Charset::cp437, 1, 1, 4},
        {"two-byte letter", "Café", Charset::utf8, 2, 1, 4},
        {"Greek", "Ελλάδα", Charset::utf8, 2, 1, 6},
        {"wide", "日本", Charset::utf8, 3, 2, 4},
        {"letter with mark", "Cafe\xcc\x81", Charset::utf8, 3, 1, 4},
        {"mark alone", "\xcc\x81", Charset::utf8, 2, 0, 0},
        {"four-byte", "a𝄞", Charset::utf8, 4, 1, 2},
        {"stray byte", "ab\x82", Charset::utf8, 1, 1, 3},
    };
    for (const auto& c : cases) {
        const LastCharacter last = lastCharacterOf(c.text, c.files);
        EXPECT_EQ(last.bytes, c.bytes) << c.what;
        EXPECT_EQ(last.columns, c.columns) << c.what;
        EXPECT_EQ(displayColumns(c.text, c.files), c.textColumns) << c.what;
    }
}

}  // namespace
}  // namespace querion
