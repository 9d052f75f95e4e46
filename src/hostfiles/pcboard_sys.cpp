// The codecs both PCBOARD.SYS layouts use. The numbers are worked in single
// precision, the type the host itself uses for its times, so the door's sums
// match the host's to the last bit.
#include "hostfiles/pcboard_sys.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <stdexcept>

#include "platform/ascii.h"
#include "platform/failure.h"

namespace querion {

const std::array<PcboardField, 23> pcboardFields{{
    {0, 2},  {2, 2},  {4, 2},  {6, 2},  {8, 2},   {10, 4},  {14, 27}, {41, 15}, {56, 2},  {58, 12}, {70, 2},  {72, 4},
    {76, 4}, {80, 4}, {84, 5}, {89, 2}, {91, 18}, {109, 2}, {111, 8}, {119, 2}, {121, 4}, {125, 2}, {127, 1},
}};

namespace {

// Where the newer layout says which layout it is.
inline constexpr PcboardField errorCorrectedFlag{9, 2};
inline constexpr std::size_t graphicsMode = 11;

constexpr float secondsPerDay = 86400.0f;

std::uint8_t byteAt(std::string_view bytes, std::size_t index) { return static_cast<std::uint8_t>(bytes.at(index)); }

std::uint32_t littleEndian32(std::string_view fourBytes) {
    return static_cast<std::uint32_t>(byteAt(fourBytes, 0)) | static_cast<std::uint32_t>(byteAt(fourBytes, 1)) << 8 |
           static_cast<std::uint32_t>(byteAt(fourBytes, 2)) << 16 |
           static_cast<std::uint32_t>(byteAt(fourBytes, 3)) << 24;
}

std::string littleEndianBytes(std::uint32_t value) {
    std::string bytes(4, '\0');
    for (std::size_t i = 0; i < 4; ++i) bytes[i] = static_cast<char>(value >> (8 * i) & 0xFF);
    return bytes;
}

}  // namespace

float decodeMbf(std::string_view fourBytes) {
    const std::uint32_t bits = littleEndian32(fourBytes);
    const int exponent = static_cast<int>(bits >> 24);
    if (exponent == 0) return 0.0f;
    const bool negative = (bits & 0x00800000u) != 0;
    const double mantissa = static_cast<double>((bits & 0x007FFFFFu) | 0x00800000u);
    // 0.1mmm... (binary) times 2^(exponent - 128), the mantissa as 24 bits.
    const double magnitude = std::ldexp(mantissa, exponent - 128 - 24);
    return static_cast<float>(negative ? -magnitude : magnitude);
}

float decodeIeee(std::string_view fourBytes) { return std::bit_cast<float>(littleEndian32(fourBytes)); }

std::string encodeMbf(float value) {
    if (!std::isfinite(value)) throw std::domain_error("MBF has no infinities or NaNs");
    if (value == 0.0f) return std::string(4, '\0');
    int exponent = 0;
    const double fraction = std::frexp(std::fabs(static_cast<double>(value)), &exponent);
    const int biased = exponent + 128;
    if (biased > 255) throw std::domain_error("too large for MBF");
    if (biased < 1) return std::string(4, '\0');
    const auto mantissa = static_cast<std::uint32_t>(std::ldexp(fraction, 24)) & 0x007FFFFFu;
    const std::uint32_t sign = value < 0 ? 0x00800000u : 0u;
    return littleEndianBytes(static_cast<std::uint32_t>(biased) << 24 | sign | mantissa);
}

std::string encodeIeee(float value) { return littleEndianBytes(std::bit_cast<std::uint32_t>(value)); }

bool plausibleTimes(const PcboardTimes& times) {
    // A negative zero is refused too: no host writes one, but the MBF bytes
    // of exactly half a second read as IEEE give one.
    return std::isfinite(times.loggedOn) && !std::signbit(times.loggedOn) && times.loggedOn <= secondsPerDay &&
           std::isfinite(times.allowed) && !std::signbit(times.allowed);
}

std::optional<PcboardTimes> decodePcboardTimes(std::string_view loggedOnBytes, std::string_view allowedBytes) {
    using Decoder = float (*)(std::string_view);
    static constexpr std::array<Decoder, 2> decoders{decodeIeee, decodeMbf};
    for (Decoder decoder : decoders) {
        const PcboardTimes times{decoder(loggedOnBytes), decoder(allowedBytes)};
        if (plausibleTimes(times)) return times;
    }
    return std::nullopt;
}

int decodeExtraMinutes(std::string_view twoBytes) {
    if (twoBytes == "  ") return 0;
    const auto count = static_cast<std::uint16_t>(byteAt(twoBytes, 0) | byteAt(twoBytes, 1) << 8);
    return static_cast<std::int16_t>(count);
}

PcboardLayout pcboardLayoutOf(std::string_view record) {
    const std::string_view flag = pcboardField(record, errorCorrectedFlag);
    const char graphics = record.at(graphicsMode);
    const bool flagged = flag == "-1" || flag == " 0";
    const bool graphicsKnown = graphics == 'Y' || graphics == 'N' || graphics == '7';
    return flagged && graphicsKnown ? PcboardLayout::Extended : PcboardLayout::Classic;
}

bool isPcboardFlag(std::string_view twoBytes) { return twoBytes == "-1" || twoBytes == " 0"; }

std::string_view pcboardField(std::string_view record, PcboardField field) {
    return record.substr(field.offset, field.width);
}

std::string fittedField(std::string_view text, std::size_t width) {
    std::string out(text.substr(0, width));
    out.resize(width, ' ');
    return out;
}

}  // namespace querion
