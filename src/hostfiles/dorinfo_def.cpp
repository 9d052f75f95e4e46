// The QBBS build's drop file. The twelve lines are kept exactly as read so
// that the rewrite changes nothing but the minutes left; the file is
// replaced, never rewritten in place, so the host never finds it half done.
#include "hostfiles/dorinfo_def.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>

#include "hostfiles/drop_lines.h"
#include "platform/ascii.h"
#include "platform/failure.h"

namespace querion {

namespace {

// Zero-based indexes of the lines the door interprets.
namespace line {
inline constexpr std::size_t port = 3;
inline constexpr std::size_t speed = 4;
inline constexpr std::size_t firstName = 6;
inline constexpr std::size_t lastName = 7;
inline constexpr std::size_t graphics = 9;
inline constexpr std::size_t minutesLeft = 11;
}  // namespace line

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The number found at the start of a text, as parts.
struct ScannedNumber {
    bool negative = false;
    std::string_view body;  // digits, point and exponent, no sign
    std::string_view integerDigits;
    std::string_view fractionDigits;
    long long exponent = 0;  // saturated far beyond any useful value
};

std::string_view digitsAt(std::string_view text, std::size_t& pos) {
    const std::size_t start = pos;
    while (pos < text.size() && isDigit(text[pos])) ++pos;
    return text.substr(start, pos - start);
}

// An exponent ("e", optional sign, at least one digit) at pos, if there is
// one; pos moves past it.
void scanExponent(std::string_view text, std::size_t& pos, ScannedNumber& number) {
    std::size_t at = pos;
    if (at >= text.size() || (text[at] != 'e' && text[at] != 'E')) return;
    ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
    const std::string_view digits = digitsAt(text, at);
    if (digits.empty()) return;
    long long value = 0;
    for (char c : digits) value = std::min(value * 10 + (c - '0'), 1'000'000'000LL);
    number.exponent = negative ? -value : value;
    pos = at;
}

// Nothing (an empty body) when the text does not start with a number.
ScannedNumber scanNumber(std::string_view text) {
    ScannedNumber number;
    std::size_t pos = 0;
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) number.negative = text[pos++] == '-';
    const std::size_t bodyStart = pos;
    number.integerDigits = digitsAt(text, pos);
    if (pos < text.size() && text[pos] == '.') {
        ++pos;
        number.fractionDigits = digitsAt(text, pos);
    }
    if (number.integerDigits.empty() && number.fractionDigits.empty()) return {};
    scanExponent(text, pos, number);
    number.body = text.substr(bodyStart, pos - bodyStart);
    return number;
}

// The power of ten of the number's leading digit (0 for 1..9), or nothing
// useful when the number is zero; lets huge and tiny numbers be settled
// without converting them.
long long decimalOrder(const ScannedNumber& number) {
    const std::size_t lead = number.integerDigits.find_first_not_of('0');
    if (lead != std::string_view::npos) {
        return static_cast<long long>(number.integerDigits.size() - lead) - 1 + number.exponent;
    }
    const std::size_t fractionLead = number.fractionDigits.find_first_not_of('0');
    if (fractionLead == std::string_view::npos) return std::numeric_limits<long long>::min();
    return -static_cast<long long>(fractionLead) - 1 + number.exponent;
}

double magnitudeOf(const ScannedNumber& number) {
    const long long order = decimalOrder(number);
    if (order < -10) return 0.0;
    if (order > 10) return 1e11;
    double value = 0.0;
    std::from_chars(number.body.data(), number.body.data() + number.body.size(), value, std::chars_format::general);
    return value;
}

// Line 5: the speed is what stands before the first blank ("2400 BAUD,N,8,1"
// as QBBS wrote it), or the whole line when it is a bare number ("57600",
// as hosts of today write it). Anything else has no speed.
std::optional<std::string_view> speedOf(std::string_view line) {
    const std::size_t blank = line.find(' ');
    if (blank != std::string_view::npos) return line.substr(0, blank);
    const bool number = !line.empty() && std::all_of(line.begin(), line.end(), isDigit);
    if (number) return line;
    return std::nullopt;
}

// Line 10: QBBS writes 1 for ANSI; hosts that follow the older convention
// of this file write 0 plain, 1 IBM high-bit characters, 2 ANSI colour.
// Either way 1 and 2 are a caller with colour.
bool graphicsIsAnsi(std::string_view line) {
    const std::string_view digit = trimmedBlanks(line);
    return digit == "1" || digit == "2";
}

std::string crlfText(const std::array<std::string, dorinfoLineCount>& lines) {
    std::string text;
    for (const std::string& each : lines) text += each + "\r\n";
    return text;
}

}  // namespace

bool isDorinfo(std::string_view bytes) {
    const auto lines = splitDropLines(bytes, line::speed + 1);
    return lines.size() > line::speed && isComPortLine(lines[line::port], false) &&
           speedOf(lines[line::speed]).has_value();
}

std::int16_t parseMinutes(std::string_view text) {
    const ScannedNumber number = scanNumber(text);
    if (number.body.empty()) return 0;
    const double magnitude = magnitudeOf(number);
    const double value = std::clamp(number.negative ? -magnitude : magnitude, -32769.0, 32768.0);
    // remainder() rounds halves to even whatever the rounding mode.
    const double rounded = value - std::remainder(value, 1.0);
    return static_cast<std::int16_t>(std::clamp(rounded, -32768.0, 32767.0));
}

void DorinfoDef::read(const DosFiles& files, const LocalTime&) {
    complete_ = false;
    TextReader reader = files.openForInput(name(), DosFiles::recordLimit);
    std::array<std::string, dorinfoLineCount> lines;
    for (std::string& each : lines) each = reader.readLine();
    reader.close();

    if (!isComPortLine(lines[line::port], false) || !speedOf(lines[line::speed]))
        throw Failure{errors::illegalFunctionCall};
    for (std::size_t name : {line::firstName, line::lastName}) requirePrintableName(lines[name]);
    lines_ = std::move(lines);
    complete_ = true;
}

void DorinfoDef::decode(CallerRecord& caller) {
    caller.baudRate = std::string(*speedOf(lines_[line::speed]));
    caller.firstName = lines_[line::firstName];
    caller.lastName = lines_[line::lastName];
    caller.timeLeft = {static_cast<double>(parseMinutes(lines_[line::minutesLeft])), TimeUnit::Minutes};
    caller.displayOn = true;
    caller.localMode = caller.baudRate == "0";
    caller.ansiMode = graphicsIsAnsi(lines_[line::graphics]);
    deriveStatusTexts(caller);
}

void DorinfoDef::write(const DosFiles& files, const CallerRecord& caller, const TimeState& time) {
    if (!complete_) return;
    const long long used = std::llround(time.elapsed);
    lines_[line::minutesLeft] = std::to_string(static_cast<long long>(caller.timeLeft.amount) - used);
    files.replaceFile(name(), crlfText(lines_));
}

}  // namespace querion
