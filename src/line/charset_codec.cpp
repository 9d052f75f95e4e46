#include "line/charset_codec.h"

#include <array>
#include <cstring>

#include "line/unicode_text.h"
#include "platform/cp437.h"

namespace querion {

namespace {

// How many bytes a sequence has that starts with this byte; 0 for a byte
// no UTF-8 sequence starts with (continuation bytes, the overlong leads C0
// and C1, and F5 to FF, which would lead forms above U+10FFFF).
std::uint8_t sequenceLength(std::uint8_t byte) {
    if (byte >= 0xC2 && byte <= 0xDF) return 2;
    if (byte >= 0xE0 && byte <= 0xEF) return 3;
    if (byte >= 0xF0 && byte <= 0xF4) return 4;
    return 0;
}

// Whether the byte continues the sequence: the second byte's range rules
// out overlong forms (E0, F0), surrogates (ED) and code points past U+10FFFF
// (F4).
bool continues(const Utf8Carry& carry, std::uint8_t byte) {
    if (byte < 0x80 || byte > 0xBF) return false;
    if (carry.count != 1) return true;
    switch (carry.bytes[0]) {
        case 0xE0: return byte >= 0xA0;
        case 0xED: return byte <= 0x9F;
        case 0xF0: return byte >= 0x90;
        case 0xF4: return byte <= 0x8F;
        default: return true;
    }
}

char32_t completed(const Utf8Carry& carry, std::uint8_t last) {
    const std::uint8_t leadBits[] = {0, 0, 0x1F, 0x0F, 0x07};
    char32_t value = carry.bytes[0] & leadBits[carry.length];
    for (std::uint8_t i = 1; i < carry.count; ++i) value = (value << 6) | (carry.bytes[i] & 0x3Fu);
    return (value << 6) | (last & 0x3Fu);
}

char32_t characterOfByte(std::uint8_t byte) { return byte < 0x80 ? byte : cp437ToUnicode(byte); }

template <typename Emit>
void flushEach(const Utf8Carry& carry, Emit&& emit) {
    for (std::uint8_t i = 0; i < carry.count; ++i) emit(characterOfByte(carry.bytes[i]));
}

// The one reading of mixed UTF-8 and CP437 both directions share.
template <typename Emit>
Utf8Carry decodeEach(Utf8Carry carry, std::string_view bytes, Emit&& emit) {
    for (char c : bytes) {
        const auto byte = static_cast<std::uint8_t>(c);
        if (!carry.empty()) {
            if (continues(carry, byte)) {
                if (carry.count + 1 == carry.length) {
                    emit(completed(carry, byte));
                    carry = {};
                } else {
                    carry.bytes[carry.count++] = byte;
                }
                continue;
            }
            flushEach(carry, emit);
            carry = {};
        }
        if (byte < 0x80) {
            emit(static_cast<char32_t>(byte));
        } else if (const std::uint8_t length = sequenceLength(byte)) {
            carry.bytes[0] = byte;
            carry.count = 1;
            carry.length = length;
        } else {
            emit(cp437ToUnicode(byte));
        }
    }
    return carry;
}

// Every CP437 byte as it goes out on a UTF-8 line, made once from the
// platform's table: controls as themselves, every other byte as the UTF-8
// of its glyph.
struct Utf8OfByte {
    std::array<char, 3> bytes;
    std::uint8_t length;
};
using Utf8Table = std::array<Utf8OfByte, 256>;

Utf8Table makeUtf8Table() {
    Utf8Table table{};
    std::string spelled;
    for (unsigned byte = 0; byte < 256; ++byte) {
        const auto value = static_cast<std::uint8_t>(byte);
        spelled.clear();
        const bool asItself = isLineControl(value) || (value >= 0x20 && value < 0x7F);
        appendUtf8(spelled, asItself ? char32_t{value} : cp437ToUnicode(value));
        auto& entry = table[byte];
        entry.length = static_cast<std::uint8_t>(spelled.size());
        for (std::size_t i = 0; i < spelled.size(); ++i) entry.bytes[i] = spelled[i];
    }
    return table;
}

const Utf8Table& utf8Table() {
    static const Utf8Table table = makeUtf8Table();
    return table;
}

void appendCp437ByteForLine(std::uint8_t byte, Charset line, std::string& out) {
    switch (line) {
        case Charset::cp437: out.push_back(static_cast<char>(byte)); return;
        case Charset::ascii: out.push_back(byte < 0x80 ? static_cast<char>(byte) : '?'); return;
        case Charset::utf8: {
            const auto& entry = utf8Table()[byte];
            out.append(entry.bytes.data(), entry.length);
            return;
        }
    }
}

// Whether all eight bytes of a word are printable ASCII (20h to 7Eh), which
// a UTF-8 line takes as they are. A byte of 7Fh or above shows in the high
// bits of the word or of the word with one added to each byte (a carry
// only comes out of an FFh, which is caught already); a byte below 20h
// borrows in the subtraction while its own high bit is clear.
bool printableAscii(std::uint64_t word) {
    constexpr std::uint64_t ones = 0x0101010101010101;
    constexpr std::uint64_t highs = 0x8080808080808080;
    return ((word | (word + ones)) & highs) == 0 && ((word - 0x20 * ones) & ~word & highs) == 0;
}

// A whole CP437 text as UTF-8: room for three bytes a character at once,
// then each character's bytes copied whole and the end moved by their
// length.
void appendCp437AsUtf8(std::string_view text, std::string& out) {
    const std::size_t start = out.size();
    out.resize(start + utf8RoomFor(text.size()));
    const std::size_t written = encodeCp437AsUtf8(text, out.data() + start);
    out.resize(start + written);
}

}  // namespace

// Most of a question file's line is printable ASCII: a block of eight such
// bytes is copied at once, any other block goes a byte at a time through
// the table. Each byte's entry is stored whole (its three bytes and its
// length, one store), and the end moves on by the length: the length's
// byte is overwritten by the next character, or falls into the room's
// one spare byte.
std::size_t encodeCp437AsUtf8(std::string_view text, char* out) {
    static_assert(sizeof(Utf8OfByte) == 4);
    const auto& table = utf8Table();
    const char* in = text.data();
    const char* const end = in + text.size();
    char* to = out;
    auto one = [&](char c) {
        std::memcpy(to, &table[static_cast<std::uint8_t>(c)], sizeof(Utf8OfByte));
        to += table[static_cast<std::uint8_t>(c)].length;
    };
    constexpr std::size_t block = sizeof(std::uint64_t);
    for (; static_cast<std::size_t>(end - in) >= block; in += block) {
        std::uint64_t word = 0;
        std::memcpy(&word, in, block);
        if (printableAscii(word)) {
            std::memcpy(to, in, block);
            to += block;
            continue;
        }
        for (std::size_t i = 0; i < block; ++i) one(in[i]);
    }
    for (; in < end; ++in) one(*in);
    return static_cast<std::size_t>(to - out);
}

Utf8Carry decodeMixed(Utf8Carry carry, std::string_view bytes, std::u32string& out) {
    return decodeEach(carry, bytes, [&out](char32_t character) { out.push_back(character); });
}

void flushMixed(const Utf8Carry& carry, std::u32string& out) {
    flushEach(carry, [&out](char32_t character) { out.push_back(character); });
}

bool isLineControl(std::uint8_t byte) {
    switch (byte) {
        case 0x00:
        case 0x07:
        case 0x08:
        case 0x09:
        case 0x0A:
        case 0x0C:
        case 0x0D:
        case 0x1B: return true;
        default: return false;
    }
}

void appendForLine(char32_t character, Charset line, std::string& out) {
    if (character < 0x80) {
        appendCp437ByteForLine(static_cast<std::uint8_t>(character), line, out);
    } else if (line == Charset::utf8) {
        appendUtf8(out, character);
    } else if (displayWidth(character) == 0) {
        // A mark drawn on the letter before it: that letter, or its '?',
        // stands for both.
    } else if (line == Charset::cp437) {
        const auto byte = cp437ByteFor(character);
        out.push_back(byte ? static_cast<char>(*byte) : '?');
    } else {
        out.push_back('?');
    }
}

Utf8Carry encodeForLine(Utf8Carry carry, std::string_view text, Charset files, Charset line, std::string& out) {
    if (files != Charset::utf8) {
        if (line == Charset::cp437) {
            out.append(text);
        } else if (line == Charset::utf8) {
            appendCp437AsUtf8(text, out);
        } else {
            for (char c : text) appendCp437ByteForLine(static_cast<std::uint8_t>(c), line, out);
        }
        return carry;
    }
    return decodeEach(carry, text, [&](char32_t character) { appendForLine(character, line, out); });
}

bool appendInCharset(char32_t character, Charset files, std::string& out) {
    if (character < 0x80) {
        out.push_back(static_cast<char>(character));
        return true;
    }
    switch (files) {
        case Charset::utf8: appendUtf8(out, character); return true;
        case Charset::cp437:
            if (const auto byte = cp437ByteFor(character)) {
                out.push_back(static_cast<char>(*byte));
                return true;
            }
            return false;
        case Charset::ascii: return false;
    }
    return false;
}

bool convertText(std::string_view text, Charset from, Charset to, std::string& out) {
    bool held = true;
    auto take = [&](char32_t character) {
        if (held) held = appendInCharset(character, to, out);
    };
    if (from == Charset::utf8) {
        flushEach(decodeEach({}, text, take), take);
    } else {
        for (char c : text) take(characterOfByte(static_cast<std::uint8_t>(c)));
    }
    return held;
}

namespace {

// The character at `at` of a text read the mixed way, and its length.
struct Decoded {
    char32_t character;
    std::size_t length;
};
Decoded characterAt(std::string_view text, std::size_t at) {
    const auto lead = static_cast<std::uint8_t>(text[at]);
    const std::uint8_t length = sequenceLength(lead);
    if (length == 0 || at + length > text.size()) return {characterOfByte(lead), 1};
    Utf8Carry carry{{lead, 0, 0}, 1, length};
    for (std::size_t i = 1; i < length; ++i) {
        const auto byte = static_cast<std::uint8_t>(text[at + i]);
        if (!continues(carry, byte)) return {characterOfByte(lead), 1};
        if (i + 1 == length) return {completed(carry, byte), length};
        carry.bytes[carry.count++] = byte;
    }
    return {characterOfByte(lead), 1};
}

}  // namespace

LastCharacter lastCharacterOf(std::string_view text, Charset files) {
    if (text.empty()) return {};
    if (files != Charset::utf8) return {1, 1};
    // Read forwards, as grapheme rules go: the last boundary found is where
    // the last character with its marks starts.
    std::size_t start = 0;
    int columns = 0;
    char32_t previous = 0;
    std::int32_t state = 0;
    for (std::size_t at = 0; at < text.size();) {
        const Decoded decoded = characterAt(text, at);
        if (at == 0 || graphemeBreakBetween(previous, decoded.character, state)) {
            start = at;
            columns = 0;
        }
        columns += displayWidth(decoded.character);
        previous = decoded.character;
        at += decoded.length;
    }
    return {text.size() - start, columns};
}

int displayColumns(std::string_view text, Charset files) {
    if (files != Charset::utf8) return static_cast<int>(text.size());
    int columns = 0;
    auto count = [&columns](char32_t character) { columns += displayWidth(character); };
    flushEach(decodeEach({}, text, count), count);
    return columns;
}

}  // namespace querion
