// Lines are kept as read (cut to a length no host writes); numbers are read
// whole or refused, never guessed from a prefix, and the times are bounded
// so no host value can overflow the door's sums.
#include "hostfiles/door32_sys.h"

#include <algorithm>

#include "hostfiles/drop_lines.h"
#include "platform/failure.h"

namespace querion {

namespace {

// Zero-based indexes of the lines the door reads.
inline constexpr std::size_t commType = 0;
inline constexpr std::size_t handle = 1;
inline constexpr std::size_t speed = 2;
inline constexpr std::size_t realName = 5;
inline constexpr std::size_t minutesLeft = 8;
inline constexpr std::size_t emulation = 9;

constexpr std::size_t mostLines = 11;
constexpr long long telnet = 2;

bool isCommType(std::string_view line) {
    const auto type = wholeNumber(line);
    return type && *type >= 0 && *type <= telnet;
}

}  // namespace

bool isDoor32Sys(std::string_view bytes) {
    const auto lines = splitDropLines(bytes, 3);
    return lines.size() == 3 && isCommType(lines[commType]) && wholeNumber(lines[handle]) && wholeNumber(lines[speed]);
}

void Door32Sys::read(const DosFiles& files, const LocalTime&) {
    lines_.clear();
    std::vector<std::string> lines = readDropLines(files, name(), mostLines);
    if (lines.size() < door32LinesNeeded) throw Failure{errors::inputPastEnd};
    if (!isCommType(lines[commType])) throw Failure{errors::illegalFunctionCall};
    requireNumber(lines[handle]);
    requireNumber(lines[speed]);
    requireNumber(lines[minutesLeft]);
    requireNumber(lines[emulation]);
    requirePrintableName(lines[realName]);
    lines_ = std::move(lines);
}

void Door32Sys::decode(CallerRecord& caller) {
    const long long type = requireNumber(lines_[commType]);
    const long long minutes = requireNumber(lines_[minutesLeft]);
    const long long graphics = requireNumber(lines_[emulation]);
    caller.timeLeft = secondsLeftOf(std::clamp(minutes, -longestTime, longestTime) * 60);
    caller.localMode = type == 0;
    caller.baudRate = std::string(trimmedField(lines_[speed]));
    caller.displayOn = true;
    caller.ansiMode = graphics >= 1 && graphics <= 4;
    // On a telnet connection the host names the socket; -1 (or any handle
    // that turns out not to be open) is the door's own stdin and stdout.
    caller.lineIsTelnet = type == telnet;
    if (type == telnet) {
        const long long number = requireNumber(lines_[handle]);
        caller.lineHandle = number >= 0 && number <= 0x7fffffff ? static_cast<int>(number) : -1;
    }
    // Synchronet's Standard I/O writes a local comm type, or a handle of -1,
    // for a caller on stdio: that says only how the door was started.
    caller.lineFromEnvironment = type == 0 || caller.lineHandle == -1;
    NameParts name = splitNameLine(lines_[realName]);
    caller.firstName = std::move(name.first);
    caller.lastName = std::move(name.last);
    deriveStatusTexts(caller);
}

}  // namespace querion
