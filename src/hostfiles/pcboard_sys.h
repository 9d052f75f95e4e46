// PCBOARD.SYS, the PCBoard host's 128-byte caller record: 23 fixed-width
// fields kept byte for byte, of which the door reads the display flag, the
// speed, the name, the graphics flag, the log-on time, the time allowed and
// two counts of extra minutes, and writes back the display flag and the
// first name. Bytes after the record, which some hosts append, are kept too.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "hostfiles/drop_file.h"

namespace querion {

inline constexpr std::size_t pcboardRecordSize = 128;

struct PcboardField {
    std::size_t offset;
    std::size_t width;
};
// Fields 1..23 at index 0..22.
extern const std::array<PcboardField, 23> pcboardFields;

// A 4-byte single-precision real as Microsoft Binary Format or IEEE 754
// (little-endian). MBF has no infinities or NaNs, so its reading is always
// finite.
float decodeMbf(std::string_view fourBytes);
float decodeIeee(std::string_view fourBytes);
// For tests and tools. encodeMbf rejects values MBF cannot hold (NaN,
// infinities, magnitudes of 2^127 and more) with std::domain_error; values
// too small for it become zero.
std::string encodeMbf(float value);
std::string encodeIeee(float value);

// The log-on time and time allowed, in seconds.
struct PcboardTimes {
    float loggedOn = 0;
    float allowed = 0;
};
// True when a log-on time is finite and within the day (0 to 86400) and the
// time allowed is finite and not negative; a negative zero counts as
// negative.
bool plausibleTimes(const PcboardTimes& times);
// Both fields read in whichever encoding gives plausible times; nothing when
// neither does. IEEE is taken first when both do: IEEE bytes of ordinary
// positive times read as MBF give tiny positive values (about 2^-60) that
// still look plausible, whereas MBF bytes of any time of half a second or
// more read as IEEE are negative and are rejected, so the IEEE reading only
// wins against a real MBF record whose two times are both under half a
// second.
std::optional<PcboardTimes> decodePcboardTimes(std::string_view loggedOnBytes,
                                               std::string_view allowedBytes);

// Minutes in an extraMinutes field: the two bytes as one 16-bit little-endian
// count (signed, as the hosts' integers are); two blanks add nothing.
int decodeExtraMinutes(std::string_view twoBytes);

class PcboardSys : public DropFile {
public:
    // Failure 53 when missing, 62 when shorter than a record, 5 when neither
    // encoding of the times is plausible; the record is then not kept.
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
    std::string trailer_;   // bytes after the record, kept as they were
    float now_ = 0;         // seconds since midnight when the record was read
    PcboardTimes times_;
    std::array<int, 2> extraMinutes_{};   // fields 18 and 20
    bool complete_ = false;
};

}  // namespace querion
