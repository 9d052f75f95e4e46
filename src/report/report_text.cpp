// The two byte tables of the report, worked out once from the door's CP437
// table: the UTF-8 bytes of each CP437 byte (most text is ASCII and is
// copied as it is), and the lower-case letter of each capital. CP437 has
// both cases of a few accented Latin letters and of Sigma and Phi; a
// capital whose small letter is missing from the code page (Gamma, Theta,
// Omega) stays as it is. UTF-8 text has no table: each character is read
// and asked of libutf8proc.
#include "report/report_text.h"

#include <utf8proc.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

#include "platform/cp437.h"

namespace querion::report {

namespace {

struct Utf8Bytes {
    std::array<char, 4> bytes{};
    std::uint8_t size = 0;
};

// The small letter of a capital in the ranges CP437 draws from: ASCII,
// Latin-1 (but the multiplication sign) and Greek.
char32_t lowerOf(char32_t letter) {
    if (letter >= U'A' && letter <= U'Z') return letter + 32;
    if (letter >= 0xC0 && letter <= 0xDE && letter != 0xD7) return letter + 32;
    if (letter >= 0x391 && letter <= 0x3A9 && letter != 0x3A2) return letter + 32;
    return letter;
}

std::array<Utf8Bytes, 256> makeUtf8Table() {
    std::array<Utf8Bytes, 256> table{};
    for (int byte = 0; byte < 256; ++byte) {
        std::string encoded;
        querion::appendUtf8(encoded, cp437ToUnicode(static_cast<std::uint8_t>(byte)));
        auto& entry = table[static_cast<std::size_t>(byte)];
        entry.size = static_cast<std::uint8_t>(encoded.size());
        for (std::size_t i = 0; i < encoded.size(); ++i) entry.bytes[i] = encoded[i];
    }
    return table;
}

std::array<char, 256> makeFoldTable() {
    std::array<char32_t, 256> unicode{};
    for (int byte = 0; byte < 256; ++byte)
        unicode[static_cast<std::size_t>(byte)] = cp437ToUnicode(static_cast<std::uint8_t>(byte));
    std::array<char, 256> table{};
    for (std::size_t byte = 0; byte < 256; ++byte) {
        table[byte] = static_cast<char>(byte);
        char32_t lower = lowerOf(unicode[byte]);
        if (lower == unicode[byte]) continue;
        for (std::size_t other = 0; other < 256; ++other)
            if (unicode[other] == lower) table[byte] = static_cast<char>(other);
    }
    return table;
}

constexpr char32_t replacement = 0xFFFD;

// Reads one character of UTF-8 at `at` and moves past it: a malformed
// sequence (overlong, a surrogate, beyond U+10FFFF, cut short, a lone
// continuation byte) is one byte, and nothing is returned for it.
std::optional<char32_t> nextUtf8(std::string_view text, std::size_t& at) {
    utf8proc_int32_t character = 0;
    auto length = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text.data() + at),
                                   static_cast<utf8proc_ssize_t>(text.size() - at), &character);
    if (length <= 0) {
        ++at;
        return std::nullopt;
    }
    at += static_cast<std::size_t>(length);
    return static_cast<char32_t>(character);
}

// What a character of a UTF-8 file is shown as: C0 controls and DEL as the
// PC's glyphs (as a CP437 file shows them), C1 controls as U+FFFD.
char32_t shownCharacter(char32_t character) {
    if (character < 0x20 || character == 0x7F) return cp437ToUnicode(static_cast<std::uint8_t>(character));
    if (character >= 0x80 && character < 0xA0) return replacement;
    return character;
}

// Columns of one shown character: a mark or other character drawn on the
// one before none, a wide one two, anything else (U+FFFD among them) one.
std::size_t widthOf(char32_t shown) {
    int width = utf8proc_charwidth(static_cast<utf8proc_int32_t>(shown));
    return width < 0 ? 1 : static_cast<std::size_t>(width);
}

// Read for every answer by the summary's readers at once: on a cache line
// of its own, which nothing the readers write shares.
struct alignas(64) ChosenCharset {
    Charset charset = Charset::cp437;
};

Charset& chosenCharset() {
    static ChosenCharset chosen;
    return chosen.charset;
}

bool readsUtf8() { return chosenCharset() == Charset::utf8; }

const std::array<Utf8Bytes, 256>& utf8Table() {
    static const auto table = makeUtf8Table();
    return table;
}

const std::array<char, 256>& foldTable() {
    static const auto table = makeFoldTable();
    return table;
}

bool isPlainAscii(unsigned char c) { return c >= 0x20 && c < 0x7F; }

void appendUtf8FromUtf8(std::string& out, std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        std::size_t from = at;
        auto character = nextUtf8(text, at);
        if (!character) {
            querion::appendUtf8(out, replacement);
            continue;
        }
        char32_t shown = shownCharacter(*character);
        if (shown == *character)
            out.append(text.data() + from, at - from);
        else
            querion::appendUtf8(out, shown);
    }
}

}  // namespace

void useFilesCharset(Charset charset) { chosenCharset() = charset; }

Charset filesCharset() { return chosenCharset(); }

void appendUtf8(std::string& out, std::string_view cp437) {
    if (readsUtf8()) {
        appendUtf8FromUtf8(out, cp437);
        return;
    }
    const auto& table = utf8Table();
    std::size_t start = 0;
    for (std::size_t i = 0; i < cp437.size(); ++i) {
        auto byte = static_cast<unsigned char>(cp437[i]);
        if (isPlainAscii(byte)) continue;
        out.append(cp437.data() + start, i - start);
        const auto& entry = table[byte];
        out.append(entry.bytes.data(), entry.size);
        start = i + 1;
    }
    out.append(cp437.data() + start, cp437.size() - start);
}

std::string utf8Of(std::string_view cp437) {
    std::string out;
    out.reserve(cp437.size());
    appendUtf8(out, cp437);
    return out;
}

bool fileTextOf(std::string_view utf8, std::string& out) {
    for (std::size_t at = 0; at < utf8.size();) {
        std::size_t from = at;
        auto decoded = nextUtf8(utf8, at);
        if (!decoded) return false;
        char32_t character = *decoded;
        if (readsUtf8()) {
            out.append(utf8.data() + from, at - from);
            continue;
        }
        if (character < 0x80) {
            out.push_back(static_cast<char>(character));
            continue;
        }
        bool found = false;
        for (int byte = 1; byte < 256 && !found; ++byte) {
            if (isPlainAscii(static_cast<unsigned char>(byte)) ||
                cp437ToUnicode(static_cast<std::uint8_t>(byte)) != character)
                continue;
            out.push_back(static_cast<char>(byte));
            found = true;
        }
        if (!found) return false;
    }
    return true;
}

bool isUtf8(std::string_view text) {
    for (std::size_t at = 0; at < text.size();)
        if (!nextUtf8(text, at)) return false;
    return true;
}

void appendFolded(std::string& out, std::string_view cp437) {
    if (readsUtf8()) {
        // A byte that is no UTF-8 is kept as it is: it still tells answers
        // apart, and only a key is made of it, never a text shown.
        for (std::size_t at = 0; at < cp437.size();) {
            std::size_t from = at;
            auto character = nextUtf8(cp437, at);
            if (!character) {
                out.push_back(cp437[from]);
                continue;
            }
            querion::appendUtf8(out,
                                static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(*character))));
        }
        return;
    }
    const auto& table = foldTable();
    std::size_t at = out.size();
    out.resize(at + cp437.size());
    for (char c : cp437) out[at++] = table[static_cast<unsigned char>(c)];
}

std::size_t columnsOf(std::string_view text) {
    if (!readsUtf8()) return text.size();
    std::size_t columns = 0;
    for (std::size_t at = 0; at < text.size();) {
        auto character = nextUtf8(text, at);
        columns += widthOf(character ? shownCharacter(*character) : replacement);
    }
    return columns;
}

std::size_t bytesWithin(std::string_view text, std::size_t columns) {
    if (!readsUtf8()) return std::min(text.size(), columns);
    std::size_t used = 0;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t from = at;
        auto character = nextUtf8(text, at);
        std::size_t width = widthOf(character ? shownCharacter(*character) : replacement);
        if (used + width > columns) return from;
        used += width;
    }
    return text.size();
}

}  // namespace querion::report
