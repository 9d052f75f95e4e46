// PCBOARD.SYS in both the layouts hosts write. The classic 128-byte record
// of PCBoard 12.x: 23 fixed-width fields kept byte for byte, of which the
// door reads the display flag, the speed, the name, the graphics flag, the
// log-on time, the time allowed and two counts of extra minutes. The layout
// of PCBoard 14.x and 15.x, which every host that offers a "PCBoard" drop
// file today writes (128 bytes, or 144 with the 15.x extension): display flag,
// graphics Y/N/7, DTE and connect speed, first and full name and the minutes
// left at their own offsets. Either way the door writes back the display
// flag and the first name and nothing else; bytes after the record are kept.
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

// The two layouts, told apart by content: in the newer one bytes 9-10 are
// the error-corrected flag ("-1" or " 0") and byte 11 the graphics mode (Y,
// N or 7), where the 12.x record has the sysop flag's second character and
// the first two of its four-character speed.
enum class PcboardLayout { Classic, Extended };
PcboardLayout pcboardLayoutOf(std::string_view record);

class PcboardSys : public DropFile {
public:
    PcboardSys() : DropFile({"PCBOARD.SYS"}) {}
    // Failure 53 when missing, 62 when shorter than a record, 5 when the
    // record fits neither layout (in the classic one: neither encoding of
    // the times is plausible) or its name holds control characters; the
    // record is then not kept.
    void read(const DosFiles& files, const LocalTime& now) override;
    // Failure 5 when the name cannot be split; everything before the split
    // (time left, display, line, graphics) is set by then.
    void decode(CallerRecord& caller) override;
    // Writes nothing unless a record was read in full.
    void write(const DosFiles& files, const CallerRecord& caller, const TimeState& time) override;

    PcboardLayout layout() const { return layout_; }
    // The saved field texts of a classic record (pcboardRecord), fields
    // 1..23 at 0..22.
    const std::array<std::string, 23>& record() const { return record_; }
    // The record and the kept trailer as they go back to the host.
    std::string encodedFile() const;

private:
    void readClassic(std::string_view bytes, const LocalTime& now);
    void decodeClassic(CallerRecord& caller);
    void decodeExtended(CallerRecord& caller);

    PcboardLayout layout_ = PcboardLayout::Classic;
    std::string extended_;  // the newer layout's bytes, as read
    std::array<std::string, 23> record_;
    std::string trailer_;   // bytes after the record, kept as they were
    float now_ = 0;         // seconds since midnight when the record was read
    PcboardTimes times_;
    std::array<int, 2> extraMinutes_{};   // fields 18 and 20
    bool complete_ = false;
};

}  // namespace querion
