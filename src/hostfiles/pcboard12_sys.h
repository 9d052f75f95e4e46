// PCBOARD.SYS as PCBoard 12.x writes it: the classic 128-byte record of 23
// fixed-width fields, kept byte for byte, of which the door reads the
// display flag, the speed, the name, the graphics flag, the log-on time,
// the time allowed and two counts of extra minutes. The door writes back
// the display flag and the first name and nothing else; bytes after the
// record are kept.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "hostfiles/drop_file.h"
#include "hostfiles/pcboard_sys.h"

namespace querion {

// A 12.x record: at least 128 bytes in the classic layout, whose display
// and graphics flags (fields 1 and 9) are "-1" or " 0" as every host writes
// them and whose times are plausible in one of the two encodings.
bool isPcboard12Record(std::string_view bytes);

class Pcboard12Sys : public DropFile {
public:
    // Failure 53 when missing, 62 when shorter than a record, 5 when the
    // record is not a 12.x record or its name holds control bytes; the
    // record is then not kept.
    void read(const DosFiles& files, const LocalTime& now) override;
    // Failure 5 when the name cannot be split; everything before the split
    // (time left, display, line, graphics) is set by then.
    void decode(CallerRecord& caller) override;
    // Writes nothing unless a record was read in full.
    void write(const DosFiles& files, const CallerRecord& caller, const TimeState& time) override;

    // The saved field texts (pcboardRecord), fields 1..23 at 0..22.
    const std::array<std::string, 23>& record() const { return record_; }
    // The record and the kept trailer as they go back to the host.
    std::string encodedFile() const;

private:
    std::array<std::string, 23> record_;
    std::string trailer_;  // bytes after the record, kept as they were
    float now_ = 0;        // seconds since midnight when the record was read
    PcboardTimes times_;
    std::array<int, 2> extraMinutes_{};  // fields 18 and 20
    bool complete_ = false;
};

}  // namespace querion
