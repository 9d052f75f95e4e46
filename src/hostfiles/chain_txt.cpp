// The real name is the caller's name where WWIV has one, the alias
// otherwise, as for DOORDROP.INI.
#include "hostfiles/chain_txt.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "hostfiles/drop_lines.h"
#include "platform/failure.h"

namespace querion {

namespace {

// Zero-based indexes of the lines the door reads.
inline constexpr std::size_t userNumber = 0;
inline constexpr std::size_t alias = 1;
inline constexpr std::size_t realName = 2;
inline constexpr std::size_t gold = 6;
inline constexpr std::size_t columns = 8;
inline constexpr std::size_t rows = 9;
inline constexpr std::size_t firstFlag = 11;  // co-SysOp, SysOp, ANSI, remote
inline constexpr std::size_t ansi = 13;
inline constexpr std::size_t remote = 14;
inline constexpr std::size_t secondsLeft = 15;
inline constexpr std::size_t speed = 19;

constexpr std::size_t mostLines = 64;

// A decimal number as WWIV writes its reals: blanks, digits, a point.
std::optional<double> decimal(std::string_view line) {
    const std::string_view text = trimmedField(line);
    if (text.empty() || text.size() > numberFieldLimit) return std::nullopt;
    double value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

bool isFlag(std::string_view line) {
    const std::string_view text = trimmedField(line);
    return text == "0" || text == "1";
}

template <class Lines>
bool fits(const Lines& lines) {
    if (lines.size() < chainLinesNeeded || !wholeNumber(lines[userNumber]) || !decimal(lines[gold]) ||
        !decimal(lines[secondsLeft]))
        return false;
    for (std::size_t i = firstFlag; i < firstFlag + 4; ++i)
        if (!isFlag(lines[i])) return false;
    return true;
}

}  // namespace

bool isChainTxt(std::string_view bytes) { return fits(splitDropLines(bytes, chainLinesNeeded)); }

void ChainTxt::read(const DosFiles& files, const LocalTime&) {
    lines_.clear();
    std::vector<std::string> lines = readDropLines(files, name(), mostLines);
    if (lines.size() < chainLinesNeeded) throw Failure{errors::inputPastEnd};
    if (!fits(lines)) throw Failure{errors::illegalFunctionCall};
    requirePrintableName(lines[alias]);
    requirePrintableName(lines[realName]);
    lines_ = std::move(lines);
}

void ChainTxt::decode(CallerRecord& caller) {
    caller.alias = std::string(trimmedField(lines_[alias]));
    caller.realName = std::string(trimmedField(lines_[realName]));
    NameParts parts = splitCallerName(!caller.realName.empty() ? caller.realName : caller.alias);
    caller.firstName = std::move(parts.first);
    caller.lastName = std::move(parts.last);

    const double seconds = std::clamp(*decimal(lines_[secondsLeft]), -1.0 * longestTime, 1.0 * longestTime);
    caller.timeLeft = secondsLeftOf(static_cast<long long>(std::floor(seconds)));
    caller.ansiMode = trimmedField(lines_[ansi]) == "1";
    caller.localMode = trimmedField(lines_[remote]) == "0";
    caller.displayOn = true;
    caller.terminalColumns = countOf(lines_[columns]);
    caller.terminalRows = countOf(lines_[rows]);
    if (lines_.size() > speed) caller.baudRate = std::string(trimmedField(lines_[speed]));
    deriveStatusTexts(caller);
}

}  // namespace querion
