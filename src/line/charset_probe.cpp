#include "line/charset_probe.h"

#include <charconv>

namespace querion {

namespace {

// Longer than any report a terminal of 9999 rows and columns sends.
constexpr std::size_t reportLimit = 12;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

void ProbeAnswer::take(std::string_view bytes) {
    for (char c : bytes) takeByte(c);
}

void ProbeAnswer::takeByte(char c) {
    if (c == '\x1b') {
        pending_.assign(1, c);
        return;
    }
    if (pending_.empty()) return;
    pending_ += c;
    const bool fits = pending_.size() == 2 ? c == '[' : isDigit(c) || c == ';' || c == 'R';
    if (!fits || pending_.size() > reportLimit) {
        pending_.clear();
        return;
    }
    if (c != 'R') return;
    const std::string_view report(pending_.data() + 2, pending_.size() - 3);
    const std::size_t separator = report.find(';');
    int row = 0;
    int column = 0;
    const bool read =
        separator != std::string_view::npos &&
        std::from_chars(report.data(), report.data() + separator, row).ec == std::errc{} &&
        std::from_chars(report.data() + separator + 1, report.data() + report.size(), column).ec == std::errc{};
    pending_.clear();
    if (!read || reports_ == 2) return;
    rows_[static_cast<std::size_t>(reports_)] = row;
    columns_[static_cast<std::size_t>(reports_)] = column;
    ++reports_;
}

Charset ProbeAnswer::verdict() const {
    if (!complete() || rows_[0] != rows_[1]) return Charset::cp437;
    return columns_[1] - columns_[0] == 1 ? Charset::utf8 : Charset::cp437;
}

std::string ProbeAnswer::eraser() const {
    if (reports_ == 0) return "\b\b  \b\b";
    return "\x1b[" + std::to_string(rows_[0]) + ";" + std::to_string(columns_[0]) + "H\x1b[K";
}

}  // namespace querion
