#include "platform/charset.h"

#include <array>
#include <utility>

namespace querion {

namespace {

constexpr std::array<std::pair<std::string_view, Charset>, 8> names{{
    {"CP437", Charset::cp437},
    {"IBM437", Charset::cp437},
    {"437", Charset::cp437},
    {"CP-437", Charset::cp437},
    {"UTF-8", Charset::utf8},
    {"UTF8", Charset::utf8},
    {"US-ASCII", Charset::ascii},
    {"ASCII", Charset::ascii},
}};

bool isBlank(char c) { return c == ' ' || c == '\t'; }

bool sameLetters(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
        if (upper(a[i]) != upper(b[i])) return false;
    }
    return true;
}

}  // namespace

std::optional<Charset> charsetFromName(std::string_view name) {
    while (!name.empty() && isBlank(name.front())) name.remove_prefix(1);
    while (!name.empty() && isBlank(name.back())) name.remove_suffix(1);
    for (const auto& [text, charset] : names) {
        if (sameLetters(name, text)) return charset;
    }
    return std::nullopt;
}

std::string_view lineEndOfForeignCharset(std::string_view name) {
    const std::string_view family = name.substr(0, name.find('-'));
    if (sameLetters(family, "ATASCII")) return "\x9b";
    return "\r\n";
}

std::string_view charsetName(Charset charset) {
    switch (charset) {
        case Charset::cp437: return "CP437";
        case Charset::utf8: return "UTF-8";
        case Charset::ascii: return "US-ASCII";
    }
    return "CP437";
}

}  // namespace querion
