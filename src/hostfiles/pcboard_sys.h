// What the two PCBOARD.SYS modules share: the record's size and fields, the
// number codecs of its times and counts, and how the two layouts are told
// apart. The classic 128-byte record of PCBoard 12.x is pcboard12_sys.h; the
// layout of PCBoard 14.x and 15.x, which every host that offers a "PCBoard"
// drop file today writes, is pcboard15_sys.h.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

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
std::optional<PcboardTimes> decodePcboardTimes(std::string_view loggedOnBytes, std::string_view allowedBytes);

// Minutes in an extraMinutes field: the two bytes as one 16-bit little-endian
// count (signed, as the hosts' integers are); two blanks add nothing.
int decodeExtraMinutes(std::string_view twoBytes);

// The two layouts, told apart by content: in the newer one bytes 9-10 are
// the error-corrected flag ("-1" or " 0") and byte 11 the graphics mode (Y,
// N or 7), where the 12.x record has the sysop flag's second character and
// the first two of its four-character speed.
enum class PcboardLayout { Classic, Extended };
PcboardLayout pcboardLayoutOf(std::string_view record);

// A flag field as every PCBoard host writes it: "-1" on, " 0" off.
bool isPcboardFlag(std::string_view twoBytes);
// The field as it sits in the record, and the text as it goes into one:
// cut to the width, filled with blanks.
std::string_view pcboardField(std::string_view record, PcboardField field);
std::string fittedField(std::string_view text, std::size_t width);

}  // namespace querion
