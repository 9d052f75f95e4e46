// The PC's character set: which Unicode character each CP437 byte shows.
#pragma once

#include <cstdint>
#include <string>

namespace querion {

char32_t cp437ToUnicode(std::uint8_t byte);
void appendUtf8(std::string& out, char32_t codePoint);

}  // namespace querion
