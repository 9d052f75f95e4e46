// DORINFO1.DEF, the QBBS host's twelve text lines, kept whole: the door takes
// the speed from line 5, the names from lines 7 and 8, graphics from line 10
// and the minutes left from line 12, and rewrites line 12 on the way out.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "hostfiles/drop_file.h"

namespace querion {

// The number at the start of a line (leading blanks skipped, reading stops
// at the first character that is not part of a number, none gives 0),
// rounded and clamped to 16 bits.
std::int16_t parseMinutes(std::string_view line);

class DorinfoDef : public DropFile {
public:
    void read(const DosFiles& files, const LocalTime& now, CallerRecord& caller) override;
    void decode(CallerRecord& caller) override;
    void write(const DosFiles& files, const CallerRecord& caller, const TimeState& time) override;

    const std::array<std::string, 12>& lines() const { return lines_; }

private:
    std::array<std::string, 12> lines_;
};

}  // namespace querion
