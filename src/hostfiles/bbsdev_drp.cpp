// The file gives no time left, only the moment the host logs the caller
// off: the door takes that less the clock at reading, with the margin of
// the other files. The only name is the alias.
#include "hostfiles/bbsdev_drp.h"

#include <algorithm>
#include <array>

#include "hostfiles/drop_lines.h"
#include "platform/failure.h"

namespace querion {

namespace {

// Zero-based indexes of the lines the door reads.
inline constexpr std::size_t version = 0;
inline constexpr std::size_t commType = 1;
inline constexpr std::size_t commParameter = 2;
inline constexpr std::size_t alias = 3;
inline constexpr std::size_t userKey = 4;
inline constexpr std::size_t width = 5;
inline constexpr std::size_t height = 6;
inline constexpr std::size_t ansi = 7;
inline constexpr std::size_t deadline = 10;
inline constexpr std::size_t charset = 11;
inline constexpr std::size_t node = 17;
inline constexpr std::size_t localDisplay = 18;

constexpr std::size_t mostLines = 64;

bool isDigits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<int> majorVersion(std::string_view line) {
    const std::string_view text = trimmedField(line);
    const std::size_t dot = text.find('.');
    if (dot == std::string_view::npos || !isDigits(text.substr(0, dot)) || !isDigits(text.substr(dot + 1)))
        return std::nullopt;
    const auto major = wholeNumber(text.substr(0, dot));
    if (!major || *major > 999) return std::nullopt;
    return static_cast<int>(*major);
}

// The comm types hosts write here, those the door cannot use among them.
bool isCommToken(std::string_view line) {
    static constexpr std::array<std::string_view, 8> tokens{"local",  "stdio",     "socket", "telnet",
                                                            "serial", "winserial", "uart",   "fossil"};
    const std::string_view text = trimmedField(line);
    return std::find(tokens.begin(), tokens.end(), text) != tokens.end();
}

// "YYYY-MM-DDThh:mm:ssZ" as seconds since 1970 UTC.
std::optional<std::int64_t> utcSeconds(std::string_view text) {
    if (text.size() != 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
        text[16] != ':' || text[19] != 'Z')
        return std::nullopt;
    auto part = [&](std::size_t at, std::size_t size) -> std::optional<int> {
        const std::string_view digits = text.substr(at, size);
        if (!isDigits(digits)) return std::nullopt;
        return static_cast<int>(*wholeNumber(digits));
    };
    const auto year = part(0, 4), month = part(5, 2), day = part(8, 2);
    const auto hour = part(11, 2), minute = part(14, 2), second = part(17, 2);
    if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;
    if (*month < 1 || *month > 12 || *day < 1 || *day > 31 || *hour > 23 || *minute > 59 || *second > 60)
        return std::nullopt;
    return daysFromCivil(*year, *month, *day) * 86400 + *hour * 3600 + *minute * 60 + *second;
}

}  // namespace

bool isBbsDevDrp(std::string_view bytes) {
    const auto lines = splitDropLines(bytes, 2);
    return lines.size() == 2 && majorVersion(lines[version]) && isCommToken(lines[commType]);
}

void BbsDevDrp::read(const DosFiles& files, const LocalTime& now) {
    lines_.clear();
    std::vector<std::string> lines = readDropLines(files, name(), mostLines);
    if (lines.size() < 2 || !majorVersion(lines[version]) || !isCommToken(lines[commType]))
        throw Failure{errors::illegalFunctionCall};
    if (*majorVersion(lines[version]) != 1)
        throw Failure{errors::illegalFunctionCall, name() + " is of version " +
                                                       std::string(trimmedField(lines[version])) +
                                                       ", which the door does not know; it reads version 1."};
    if (lines.size() < bbsDevLines) throw Failure{errors::inputPastEnd};
    requirePrintableName(lines[alias]);
    lines_ = std::move(lines);
    now_ = unixSecondsOf(now);
}

void BbsDevDrp::decode(CallerRecord& caller) {
    const std::string_view type = trimmedField(lines_[commType]);
    const auto comm = commTypeOf(type);
    if (!comm)
        throw Failure{
            errors::illegalFunctionCall,
            name() + " asks for the comm type " + std::string(type) +
                ", a way to reach the caller the door does not have; have the host start it with stdio or socket."};
    setLine(caller, *comm, lines_[commParameter]);
    caller.lineFromEnvironment = *comm == CommType::local;
    setLineCharset(caller, lines_[charset]);

    caller.alias = std::string(trimmedField(lines_[alias]));
    caller.userKey = std::string(trimmedField(lines_[userKey]));
    NameParts parts = splitCallerName(caller.alias);
    caller.firstName = std::move(parts.first);
    caller.lastName = std::move(parts.last);

    const std::string_view logOff = trimmedField(lines_[deadline]);
    std::int64_t seconds = longestTime;
    if (!logOff.empty()) {
        const auto at = utcSeconds(logOff);
        if (!at)
            throw Failure{errors::illegalFunctionCall,
                          name() + " gives the log-off time \"" + std::string(logOff.substr(0, 40)) +
                              "\", which is no UTC time of the form 2026-12-24T20:00:00Z."};
        seconds = std::clamp<std::int64_t>(*at - now_, -longestTime, longestTime);
    }
    caller.timeLeft = secondsLeftOf(seconds);
    caller.ansiMode = trimmedField(lines_[ansi]) == "Y";
    caller.terminalColumns = countOf(lines_[width]);
    caller.terminalRows = countOf(lines_[height]);
    caller.node = countOf(lines_[node]);
    caller.displayOn = trimmedField(lines_[localDisplay]) != "N";
    deriveStatusTexts(caller);
}

}  // namespace querion
