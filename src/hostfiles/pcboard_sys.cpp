// The PCBoard build's drop file. The record is kept as 23 field texts so that
// every byte the door does not interpret goes back exactly as it came; the
// numbers are worked in single precision, the type the host itself uses for
// its times, so the door's sums match the host's to the last bit.
#include "hostfiles/pcboard_sys.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <stdexcept>

#include "platform/ascii.h"
#include "platform/failure.h"

namespace querion {

const std::array<PcboardField, 23> pcboardFields{{
    {0, 2},   {2, 2},   {4, 2},   {6, 2},   {8, 2},   {10, 4},   {14, 27},  {41, 15},
    {56, 2},  {58, 12}, {70, 2},  {72, 4},  {76, 4},  {80, 4},   {84, 5},   {89, 2},
    {91, 18}, {109, 2}, {111, 8}, {119, 2}, {121, 4}, {125, 2},  {127, 1},
}};

namespace {

// Indexes into pcboardFields of the fields the door interprets.
namespace field {
inline constexpr std::size_t display = 0;
inline constexpr std::size_t speed = 5;
inline constexpr std::size_t fullName = 6;
inline constexpr std::size_t firstName = 7;
inline constexpr std::size_t graphics = 8;
inline constexpr std::size_t loggedOn = 11;
inline constexpr std::size_t allowed = 12;
inline constexpr std::size_t extraMinutes1 = 17;
inline constexpr std::size_t extraMinutes2 = 19;
}  // namespace field

// Where the newer layout keeps what the door uses (0-based offsets).
namespace extended {
inline constexpr PcboardField display{0, 2};
inline constexpr PcboardField errorCorrected{9, 2};
inline constexpr PcboardField graphics{11, 1};
inline constexpr PcboardField dteSpeed{13, 5};
inline constexpr PcboardField connectSpeed{18, 5};
inline constexpr PcboardField firstName{25, 15};
inline constexpr PcboardField fullName{84, 25};
inline constexpr PcboardField minutesLeft{109, 2};
}  // namespace extended

constexpr float secondsPerDay = 86400.0f;
constexpr float marginSeconds = timeMarginSeconds;

std::string_view fieldOf(std::string_view bytes, PcboardField field) {
    return bytes.substr(field.offset, field.width);
}

// The newer layout pads its five-character speeds on either side.
std::string_view trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}



std::uint8_t byteAt(std::string_view bytes, std::size_t index) {
    return static_cast<std::uint8_t>(bytes.at(index));
}

std::uint32_t littleEndian32(std::string_view fourBytes) {
    return static_cast<std::uint32_t>(byteAt(fourBytes, 0)) |
           static_cast<std::uint32_t>(byteAt(fourBytes, 1)) << 8 |
           static_cast<std::uint32_t>(byteAt(fourBytes, 2)) << 16 |
           static_cast<std::uint32_t>(byteAt(fourBytes, 3)) << 24;
}

std::string littleEndianBytes(std::uint32_t value) {
    std::string bytes(4, '\0');
    for (std::size_t i = 0; i < 4; ++i) bytes[i] = static_cast<char>(value >> (8 * i) & 0xFF);
    return bytes;
}

// The text as it sits in a field: cut to the width, filled with blanks.
std::string fitted(std::string_view text, std::size_t width) {
    std::string out(text.substr(0, width));
    out.resize(width, ' ');
    return out;
}

// Seconds between the log-on and now, allowing for one pass of midnight.
float elapsedSince(float loggedOn, float now) {
    if (now < loggedOn) return secondsPerDay - loggedOn + now;
    return now - loggedOn;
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
    return std::isfinite(times.loggedOn) && !std::signbit(times.loggedOn) &&
           times.loggedOn <= secondsPerDay && std::isfinite(times.allowed) &&
           !std::signbit(times.allowed);
}

std::optional<PcboardTimes> decodePcboardTimes(std::string_view loggedOnBytes,
                                               std::string_view allowedBytes) {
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
    const std::string_view flag = fieldOf(record, extended::errorCorrected);
    const char graphics = record.at(extended::graphics.offset);
    const bool flagged = flag == "-1" || flag == " 0";
    const bool graphicsMode = graphics == 'Y' || graphics == 'N' || graphics == '7';
    return flagged && graphicsMode ? PcboardLayout::Extended : PcboardLayout::Classic;
}

void PcboardSys::read(const DosFiles& files, const LocalTime& now) {
    complete_ = false;
    std::string bytes = files.readBytes(name());
    if (bytes.size() < pcboardRecordSize) throw Failure{errors::inputPastEnd};
    if (pcboardLayoutOf(bytes) == PcboardLayout::Classic) {
        readClassic(bytes, now);
    } else {
        requirePrintableName(fieldOf(bytes, extended::fullName));
        extended_ = std::move(bytes);
        layout_ = PcboardLayout::Extended;
    }
    complete_ = true;
}

void PcboardSys::readClassic(std::string_view view, const LocalTime& now) {
    std::array<std::string, 23> fields;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        fields[i] = std::string(view.substr(pcboardFields[i].offset, pcboardFields[i].width));
    }
    const auto times = decodePcboardTimes(fields[field::loggedOn], fields[field::allowed]);
    if (!times) throw Failure{errors::illegalFunctionCall};
    requirePrintableName(fields[field::fullName]);

    layout_ = PcboardLayout::Classic;
    record_ = std::move(fields);
    trailer_ = std::string(view.substr(pcboardRecordSize));
    now_ = static_cast<float>(now.secondsOfDay);
    times_ = *times;
    extraMinutes_ = {decodeExtraMinutes(record_[field::extraMinutes1]),
                     decodeExtraMinutes(record_[field::extraMinutes2])};
}

void PcboardSys::decode(CallerRecord& caller) {
    if (layout_ == PcboardLayout::Classic)
        decodeClassic(caller);
    else
        decodeExtended(caller);
}

void PcboardSys::decodeClassic(CallerRecord& caller) {
    float allowed = times_.allowed;
    for (int minutes : extraMinutes_) allowed += 60.0f * static_cast<float>(minutes);
    const float elapsed = elapsedSince(times_.loggedOn, now_);
    const float secondsLeft = allowed - elapsed - marginSeconds;
    caller.timeLeft = {secondsLeft, TimeUnit::Seconds};

    caller.displayOn = record_[field::display] == "-1";
    caller.baudRate = record_[field::speed];
    caller.localMode = upperAscii(caller.baudRate) == "LOCA";
    caller.ansiMode = record_[field::graphics] == "-1";
    deriveStatusTexts(caller);

    NameParts name = splitFullName(record_[field::fullName]);
    caller.firstName = std::move(name.first);
    caller.lastName = std::move(name.last);
    // Kept here rather than taken at write time, so a record whose name
    // could not be split goes back with its first-name field as read.
    record_[field::firstName] = caller.firstName;
}

// The newer layout gives the minutes left as the host counted them when it
// started the door, and two speeds: the caller's connect speed, which the
// status line shows, and the DTE speed, the rate the host's end of the line
// runs at (a locked modem port), at which the door opens a serial line.
void PcboardSys::decodeExtended(CallerRecord& caller) {
    const std::string_view bytes = extended_;
    const std::string_view minutes = fieldOf(bytes, extended::minutesLeft);
    const float secondsLeft = 60.0f * static_cast<float>(decodeExtraMinutes(minutes)) - marginSeconds;
    caller.timeLeft = {secondsLeft, TimeUnit::Seconds};

    caller.displayOn = fieldOf(bytes, extended::display) == "-1";
    const std::string connect(trimmed(fieldOf(bytes, extended::connectSpeed)));
    caller.baudRate = std::string(trimmed(fieldOf(bytes, extended::dteSpeed)));
    caller.localMode = upperAscii(connect) == "LOCAL";
    caller.ansiMode = fieldOf(bytes, extended::graphics) == "Y";
    deriveStatusTexts(caller);
    if (!caller.localMode) caller.connectText = connect;

    NameParts name = splitFullName(fieldOf(bytes, extended::fullName));
    caller.firstName = std::move(name.first);
    caller.lastName = std::move(name.last);
    extended_.replace(extended::firstName.offset, extended::firstName.width,
                      fitted(caller.firstName, extended::firstName.width));
}

std::string PcboardSys::encodedFile() const {
    if (layout_ == PcboardLayout::Extended) return extended_;
    std::string bytes;
    bytes.reserve(pcboardRecordSize + trailer_.size());
    for (std::size_t i = 0; i < record_.size(); ++i) bytes += fitted(record_[i], pcboardFields[i].width);
    return bytes + trailer_;
}

void PcboardSys::write(const DosFiles& files, const CallerRecord& caller, const TimeState&) {
    if (!complete_) return;
    const char* display = caller.displayOn ? "-1" : " 0";
    if (layout_ == PcboardLayout::Extended)
        extended_.replace(extended::display.offset, extended::display.width, display);
    else
        record_[field::display] = display;
    files.replaceFile(name(), encodedFile());
}

}  // namespace querion
