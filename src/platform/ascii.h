// Case in the door's texts is ASCII case: file names, port names and the
// caller names it compares are upper-cased letter by letter, never through
// the locale, and bytes above 127 (CP437 letters) stay as they are.
#pragma once

#include <string>
#include <string_view>

namespace querion {

constexpr char upperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

inline std::string upperAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = upperAscii(c);
    return out;
}

}  // namespace querion
