#include "terminal/key_units.h"

#include <algorithm>
#include <utility>

namespace querion {

namespace {

constexpr char cr = '\r';

bool trailsEnter(char c) { return c == '\n' || c == '\0'; }

// Bytes above 127 are letters in either charset of the files.
bool startsWithText(const std::string& unit) {
    auto first = static_cast<unsigned char>(unit[0]);
    return first >= 32 && first != 127;
}

}  // namespace

void normaliseEnter(std::string& unit) {
    if (unit.size() < 2 || unit[0] != cr) return;
    if (std::all_of(unit.begin() + 1, unit.end(), trailsEnter)) unit = "\r";
}

std::string KeyUnits::takeTypedAhead() { return std::exchange(typedAhead_, {}); }

// The text before the first CR is the unit; an LF or NUL right after the CR
// belongs to that Enter. A chunk that does not start with text (an extended
// key, a control) is one unit whatever follows.
ChunkUnits KeyUnits::split(std::string chunk) {
    ChunkUnits split;
    const std::size_t at = chunk.size() < 2 || !startsWithText(chunk) ? std::string::npos : chunk.find(cr);
    if (at == std::string::npos) {
        split.units[split.count++] = std::move(chunk);
        return split;
    }
    std::size_t rest = at + 1;
    if (rest < chunk.size() && trailsEnter(chunk[rest])) ++rest;
    typedAhead_ = chunk.substr(rest);
    chunk.resize(at);
    if (!chunk.empty()) split.units[split.count++] = std::move(chunk);
    split.units[split.count++] = "\r";
    return split;
}

}  // namespace querion
