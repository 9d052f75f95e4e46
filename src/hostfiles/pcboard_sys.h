// PCBOARD.SYS, the PCBoard host's 128-byte caller record: 23 fixed-width
// fields kept byte for byte, of which the door reads the display flag, the
// speed, the name, the graphics flag, the log-on time, the time allowed and
// two counts of extra minutes, and writes back the display flag and the
// first name.
#pragma once

#include <array>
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
// (little-endian).
float decodeMbf(std::string_view fourBytes);
float decodeIeee(std::string_view fourBytes);
std::string encodeMbf(float value);   // for tests and tools
std::string encodeIeee(float value);

// The log-on time and time allowed, read in whichever encoding gives a
// log-on time between 0 and 86400 and a time allowed that is not negative
// (MBF is tried first, as the hosts of the door's era wrote it).
struct PcboardTimes {
    float loggedOn = 0;
    float allowed = 0;
};
PcboardTimes decodePcboardTimes(std::string_view loggedOnBytes, std::string_view allowedBytes);

// Minutes in an extraMinutes field: the two bytes as one 16-bit little-endian
// count; two blanks add nothing.
int decodeExtraMinutes(std::string_view twoBytes);

class PcboardSys : public DropFile {
public:
    void read(const DosFiles& files, const LocalTime& now, CallerRecord& caller) override;
    void decode(CallerRecord& caller) override;
    void write(const DosFiles& files, const CallerRecord& caller, const TimeState& time) override;

    // The saved field texts (pcboardRecord), fields 1..23 at 0..22.
    const std::array<std::string, 23>& record() const { return record_; }

private:
    std::array<std::string, 23> record_;
    std::string trailer_;   // bytes after the record, kept as they were
    double now_ = 0;
};

}  // namespace querion
