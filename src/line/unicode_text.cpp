#include "line/unicode_text.h"

#include <utf8proc.h>

#include <algorithm>
#include <array>
#include <utility>

#include "platform/cp437.h"

namespace querion {

namespace {

using utf8proc_int = utf8proc_int32_t;

utf8proc_int asCodePoint(char32_t character) { return static_cast<utf8proc_int>(character); }

bool isScalarValue(char32_t character) { return character <= 0x10FFFF && (character < 0xD800 || character > 0xDFFF); }

// The text bytes of CP437 above 127, ordered by the character each shows,
// for a binary search. Made once from the platform's table.
struct HighByte {
    char32_t character;
    std::uint8_t byte;
};
using HighBytes = std::array<HighByte, 128>;

HighBytes makeHighBytes() {
    HighBytes bytes{};
    for (unsigned byte = 128; byte < 256; ++byte) {
        const auto value = static_cast<std::uint8_t>(byte);
        bytes[byte - 128] = {cp437ToUnicode(value), value};
    }
    std::sort(bytes.begin(), bytes.end(),
              [](const HighByte& a, const HighByte& b) { return a.character < b.character; });
    return bytes;
}

const HighBytes& highBytes() {
    static const HighBytes bytes = makeHighBytes();
    return bytes;
}

}  // namespace

bool isTypableCharacter(char32_t character) {
    if (!isScalarValue(character)) return false;
    switch (utf8proc_category(asCodePoint(character))) {
        case UTF8PROC_CATEGORY_LU:
        case UTF8PROC_CATEGORY_LL:
        case UTF8PROC_CATEGORY_LT:
        case UTF8PROC_CATEGORY_LM:
        case UTF8PROC_CATEGORY_LO:
        case UTF8PROC_CATEGORY_MN:
        case UTF8PROC_CATEGORY_MC:
        case UTF8PROC_CATEGORY_ME:
        case UTF8PROC_CATEGORY_ND:
        case UTF8PROC_CATEGORY_NL:
        case UTF8PROC_CATEGORY_NO:
        case UTF8PROC_CATEGORY_PC:
        case UTF8PROC_CATEGORY_PD:
        case UTF8PROC_CATEGORY_PS:
        case UTF8PROC_CATEGORY_PE:
        case UTF8PROC_CATEGORY_PI:
        case UTF8PROC_CATEGORY_PF:
        case UTF8PROC_CATEGORY_PO:
        case UTF8PROC_CATEGORY_SM:
        case UTF8PROC_CATEGORY_SC:
        case UTF8PROC_CATEGORY_SK:
        case UTF8PROC_CATEGORY_SO:
        case UTF8PROC_CATEGORY_ZS: return true;
        default: return false;
    }
}

std::optional<std::uint8_t> cp437ByteFor(char32_t character) {
    if (character >= 0x20 && character < 0x7F) return static_cast<std::uint8_t>(character);
    const auto& bytes = highBytes();
    auto found = std::lower_bound(bytes.begin(), bytes.end(), character,
                                  [](const HighByte& entry, char32_t wanted) { return entry.character < wanted; });
    if (found == bytes.end() || found->character != character) return std::nullopt;
    return found->byte;
}

bool charsetHolds(Charset charset, char32_t character) {
    switch (charset) {
        case Charset::cp437: return character < 0x80 || cp437ByteFor(character).has_value();
        case Charset::utf8: return isScalarValue(character);
        case Charset::ascii: return character < 0x80;
    }
    return false;
}

bool acceptsTyped(Charset files, char32_t character) {
    return isTypableCharacter(character) && charsetHolds(files, character);
}

int displayWidth(char32_t character) {
    if (character < 0x7F) return 1;
    if (!isScalarValue(character)) return 1;
    return utf8proc_charwidth(asCodePoint(character));
}

std::optional<char32_t> composedWith(char32_t base, char32_t mark) {
    if (!isScalarValue(base) || !isScalarValue(mark)) return std::nullopt;
    utf8proc_int pair[2] = {asCodePoint(base), asCodePoint(mark)};
    const utf8proc_ssize_t length =
        utf8proc_normalize_utf32(pair, 2, static_cast<utf8proc_option_t>(UTF8PROC_COMPOSE | UTF8PROC_STABLE));
    if (length != 1) return std::nullopt;
    return static_cast<char32_t>(pair[0]);
}

}  // namespace querion

namespace querion {

bool graphemeBreakBetween(char32_t before, char32_t after, std::int32_t& state) {
    if (!isScalarValue(before) || !isScalarValue(after)) return true;
    return utf8proc_grapheme_break_stateful(asCodePoint(before), asCodePoint(after), &state);
}

}  // namespace querion
