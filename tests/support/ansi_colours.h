// The colour sequences an ANSI caller receives, spelt out for expected bytes.
#pragma once

#include <string>

namespace querion::testing {

inline const std::string esc = "\x1b";
inline const std::string lightBlue = esc + "[1;34;40m";
inline const std::string lightGreen = esc + "[1;32;40m";
inline const std::string lightCyan = esc + "[1;36;40m";
inline const std::string lightRed = esc + "[1;31;40m";
inline const std::string lightMagenta = esc + "[1;35;40m";
inline const std::string yellow = esc + "[1;33;40m";
inline const std::string brightWhite = esc + "[1;37;40m";

}  // namespace querion::testing
