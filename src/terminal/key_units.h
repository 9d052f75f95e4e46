// The layer above the charset: the caller's characters as key units, the
// pieces the editor takes one at a time. A unit is what arrived in one read:
// one character, an extended key (0 and a scan code), or, from a client that
// sends whole lines (a paste, a line-mode telnet client), a text with its
// Enter. Such a text is cut at the Enter: the text is one unit, the Enter
// another, and what follows waits for the next intake. Enter sent as CR LF
// or CR NUL (telnet clients, many terminal programs) is Enter all the same.
#pragma once

#include <array>
#include <cstddef>
#include <string>

namespace querion {

// A unit that is Enter with the LF or NUL a client sent after it, as Enter.
void normaliseEnter(std::string& unit);

// The units of one chunk, in order: one unit, or a text and its Enter. Held
// in place, as a key typed must cost no allocation.
struct ChunkUnits {
    std::array<std::string, 2> units;
    std::size_t count = 0;

    std::string* begin() { return units.data(); }
    std::string* end() { return units.data() + count; }
    const std::string* begin() const { return units.data(); }
    const std::string* end() const { return units.data() + count; }
};

class KeyUnits {
public:
    // What an earlier chunk left behind its Enter, waiting to be taken
    // before the line is read again.
    bool hasTypedAhead() const { return !typedAhead_.empty(); }
    std::string takeTypedAhead();

    ChunkUnits split(std::string chunk);

private:
    std::string typedAhead_;
};

}  // namespace querion
