// The DOOR32.SYS / DOOR.SYS build's drop file. Lines are kept as read (cut
// to a length no host writes); numbers are read whole or refused, never
// guessed from a prefix, and the times are bounded so no host value can
// overflow the door's sums.
#include "hostfiles/door_sys.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string_view>

#include "platform/ascii.h"
#include "platform/failure.h"

namespace querion {

namespace {

// Zero-based indexes of the lines the door reads.
namespace door32 {
inline constexpr std::size_t commType = 0;
inline constexpr std::size_t handle = 1;
inline constexpr std::size_t speed = 2;
inline constexpr std::size_t realName = 5;
inline constexpr std::size_t minutesLeft = 8;
inline constexpr std::size_t emulation = 9;
}  // namespace door32

namespace doorsys {
inline constexpr std::size_t port = 0;
inline constexpr std::size_t speed = 1;
inline constexpr std::size_t display = 5;
inline constexpr std::size_t fullName = 9;
inline constexpr std::size_t secondsLeft = 17;
inline constexpr std::size_t minutesLeft = 18;
inline constexpr std::size_t graphics = 19;
}  // namespace doorsys

constexpr std::size_t mostLines = 52;
// Beyond a year either way a time left means the same to a visit.
constexpr long long longestTime = 366LL * 24 * 3600;

std::string_view trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// A whole line as a signed whole number; nothing for anything else.
std::optional<long long> wholeNumber(std::string_view line) {
    std::string_view text = trimmed(line);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    long long value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

long long requireNumber(std::string_view line) {
    const auto value = wholeNumber(line);
    if (!value) throw Failure{errors::illegalFunctionCall};
    return *value;
}

double boundedSeconds(long long seconds) {
    return static_cast<double>(std::clamp(seconds, -longestTime, longestTime));
}

// The PCBoard build's arithmetic: single-precision seconds, less the margin.
TimeAllowance secondsLeft(double seconds) {
    return {static_cast<float>(seconds) - timeMarginSeconds, TimeUnit::Seconds};
}

bool isDoorSysPort(std::string_view line) {
    const std::string port = upperAscii(trimmed(line));
    if (!port.starts_with("COM") || port.size() < 4) return false;
    std::string_view rest = std::string_view(port).substr(3);
    if (rest.back() == ':') rest.remove_suffix(1);
    return !rest.empty() && std::all_of(rest.begin(), rest.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Names on a line of their own split as a record's field does, the line
// ending where the field's blanks would begin. A line of blanks, or a word
// with nothing after it, names nobody.
NameParts splitNameLine(std::string_view line) {
    NameParts name = splitFullName(std::string(trimmed(line)) + " ");
    if (name.first.empty() || name.last.empty()) throw Failure{errors::illegalFunctionCall};
    return name;
}

}  // namespace

void DoorSys::read(const DosFiles& files, const LocalTime&) {
    lines_.clear();
    TextReader reader = files.openForInput(name(), DosFiles::recordLimit);
    std::vector<std::string> lines;
    std::string_view line;
    while (lines.size() < mostLines && reader.nextLineView(line))
        lines.emplace_back(line.substr(0, std::min(line.size(), doorLineLimit)));
    reader.close();

    const DoorFileKind kind =
        !lines.empty() && isDoorSysPort(lines.front()) ? DoorFileKind::DoorSys : DoorFileKind::Door32;
    const std::size_t needed = kind == DoorFileKind::DoorSys ? doorSysLinesNeeded : door32LinesNeeded;
    if (lines.size() < needed) throw Failure{errors::inputPastEnd};

    if (kind == DoorFileKind::Door32) {
        const long long commType = requireNumber(lines[door32::commType]);
        if (commType < 0 || commType > 2) throw Failure{errors::illegalFunctionCall};
        requireNumber(lines[door32::handle]);
        requireNumber(lines[door32::speed]);
        requireNumber(lines[door32::minutesLeft]);
        requireNumber(lines[door32::emulation]);
        requirePrintableName(lines[door32::realName]);
    } else {
        requireNumber(lines[doorsys::speed]);
        if (!wholeNumber(lines[doorsys::secondsLeft])) requireNumber(lines[doorsys::minutesLeft]);
        requirePrintableName(lines[doorsys::fullName]);
    }
    kind_ = kind;
    lines_ = std::move(lines);
}

void DoorSys::decode(CallerRecord& caller) {
    if (kind_ == DoorFileKind::Door32)
        decodeDoor32(caller);
    else
        decodeDoorSys(caller);
    deriveStatusTexts(caller);
}

void DoorSys::decodeDoor32(CallerRecord& caller) const {
    const long long commType = requireNumber(lines_[door32::commType]);
    const long long minutes = requireNumber(lines_[door32::minutesLeft]);
    const long long emulation = requireNumber(lines_[door32::emulation]);
    caller.timeLeft = secondsLeft(boundedSeconds(std::clamp(minutes, -longestTime, longestTime) * 60));
    caller.localMode = commType == 0;
    caller.baudRate = std::string(trimmed(lines_[door32::speed]));
    caller.displayOn = true;
    caller.ansiMode = emulation >= 1 && emulation <= 4;
    // On a telnet connection the host names the socket; -1 (or any handle
    // that turns out not to be open) is the door's own stdin and stdout.
    if (commType == 2) {
        const long long handle = requireNumber(lines_[door32::handle]);
        caller.lineHandle = handle >= 0 && handle <= 0x7fffffff ? static_cast<int>(handle) : -1;
    }
    NameParts name = splitNameLine(lines_[door32::realName]);
    caller.firstName = std::move(name.first);
    caller.lastName = std::move(name.last);
}

void DoorSys::decodeDoorSys(CallerRecord& caller) const {
    const auto seconds = wholeNumber(lines_[doorsys::secondsLeft]);
    const long long left = seconds ? *seconds : std::clamp(requireNumber(lines_[doorsys::minutesLeft]), -longestTime, longestTime) * 60;
    caller.timeLeft = secondsLeft(boundedSeconds(left));
    const std::string port = upperAscii(trimmed(lines_[doorsys::port]));
    caller.localMode = port == "COM0:" || port == "COM0";
    caller.baudRate = std::string(trimmed(lines_[doorsys::speed]));
    caller.displayOn = upperAscii(trimmed(lines_[doorsys::display])) != "N";
    caller.ansiMode = upperAscii(trimmed(lines_[doorsys::graphics])) == "GR";
    NameParts name = splitNameLine(lines_[doorsys::fullName]);
    caller.firstName = std::move(name.first);
    caller.lastName = std::move(name.last);
}

void DoorSys::write(const DosFiles&, const CallerRecord&, const TimeState&) {}

}  // namespace querion
