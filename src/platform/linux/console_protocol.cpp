// The console protocol's encoders and decoders. A frame's payload is the
// cursor (row, column: one byte each, 1-based) and then runs of cells: the
// index of the first cell ((row - 1) * 80 + column - 1, two bytes), the
// number of cells (two bytes), and for each cell four bytes: its part (the
// top three bits: whole, left or right half of a wide character) and its
// character as a Unicode code point (the other 21 bits, big-endian in the
// first three bytes), then its attribute. A short stretch of unchanged
// cells between two changes goes into the run: a new run's header costs
// as much as a cell.
#include "platform/linux/console_protocol.h"

#include <charconv>

#include "platform/cp437.h"

namespace querion::linuxos::protocol {

namespace {

constexpr int cellCount = TextScreen::rows * TextScreen::columns;
constexpr int bridgedGap = 1;
constexpr std::size_t cellSize = 4;
constexpr std::size_t headerSize = 3;
constexpr std::size_t runHeaderSize = 4;

const Cell& cellAt(const TextScreen& screen, int index) {
    return screen.cell(index / TextScreen::columns + 1, index % TextScreen::columns + 1);
}

void appendNumber16(std::string& out, int value) {
    out.push_back(static_cast<char>((value >> 8) & 0xFF));
    out.push_back(static_cast<char>(value & 0xFF));
}

int number16At(std::string_view bytes, std::size_t at) {
    return (static_cast<unsigned char>(bytes[at]) << 8) | static_cast<unsigned char>(bytes[at + 1]);
}

// The cell whose four bytes start at `at`; null for a part or a code point
// no cell has.
std::optional<Cell> cellFrom(std::string_view bytes, std::size_t at) {
    const auto byte = [&](std::size_t offset) { return static_cast<unsigned char>(bytes[at + offset]); };
    const unsigned part = byte(0) >> 5;
    const char32_t glyph = static_cast<char32_t>((byte(0) & 0x1F) << 16 | byte(1) << 8 | byte(2));
    if (part > static_cast<unsigned>(CellPart::wideRight) || glyph > lastCodePoint) return std::nullopt;
    return cellOf(glyph, byte(3), static_cast<CellPart>(part));
}

std::string cursorOf(const TextScreen& screen) {
    return {static_cast<char>(screen.cursorRow()), static_cast<char>(screen.cursorColumn())};
}

void appendRun(std::string& out, const TextScreen& screen, int start, int end) {
    appendNumber16(out, start);
    appendNumber16(out, end - start);
    for (int index = start; index < end; ++index) {
        const Cell& cell = cellAt(screen, index);
        const char32_t glyph = cell.glyph;
        out.push_back(static_cast<char>((static_cast<unsigned>(cell.part) << 5) | (glyph >> 16)));
        out.push_back(static_cast<char>((glyph >> 8) & 0xFF));
        out.push_back(static_cast<char>(glyph & 0xFF));
        out.push_back(static_cast<char>(cell.attr));
    }
}

// The first changed cell at or after `from`, or cellCount.
int nextChange(const TextScreen& last, const TextScreen& next, int from) {
    while (from < cellCount && cellAt(last, from) == cellAt(next, from)) ++from;
    return from;
}

// One past the last cell of the run that starts at `start`.
int runEnd(const TextScreen& last, const TextScreen& next, int start) {
    int lastChanged = start;
    for (int index = start + 1; index < cellCount && index - lastChanged <= bridgedGap + 1; ++index)
        if (cellAt(last, index) != cellAt(next, index)) lastChanged = index;
    return lastChanged + 1;
}

bool startsWithWord(std::string_view text, std::string_view word) {
    return text.starts_with(word) && (text.size() == word.size() || text[word.size()] == ' ');
}

std::string_view afterWord(std::string_view text, std::size_t length) {
    text.remove_prefix(std::min(text.size(), length + 1));
    return text;
}

// Keeps a value on its one line.
std::string oneLine(std::string_view value) {
    std::string out(value);
    for (char& c : out)
        if (c == '\n' || c == '\r') c = ' ';
    return out;
}

long numberOr(std::string_view text, long fallback) {
    long value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc{} && end == text.data() + text.size() ? value : fallback;
}

void takeField(NodeFacts& facts, std::string_view key, std::string_view value) {
    if (key == "pid")
        facts.pid = numberOr(value, 0);
    else if (key == "build")
        facts.build = value;
    else if (key == "caller")
        facts.caller = value;
    else if (key == "entered")
        facts.enteredAt = value;
    else if (key == "on")
        facts.secondsOn = numberOr(value, -1);
    else if (key == "idle")
        facts.secondsIdle = numberOr(value, 0);
    else if (key == "status")
        facts.status = value;
    else if (key == "about")
        facts.about = value;
}

}  // namespace

// ---- Greeting lines ---------------------------------------------------------------

std::string doorGreeting() { return std::string(magic) + " " + std::to_string(version) + "\n"; }

std::string refusal(std::string_view reason) { return std::string(magic) + " refused " + oneLine(reason) + "\n"; }

std::string clientGreeting(Purpose purpose) {
    return std::string(magic) + " " + std::to_string(version) + (purpose == Purpose::attach ? " attach" : " list") +
           "\n";
}

Greeting parseGreeting(std::string_view line) {
    Greeting greeting;
    if (!startsWithWord(line, magic)) return greeting;
    std::string_view rest = afterWord(line, magic.size());
    if (startsWithWord(rest, "refused")) {
        greeting.kind = Greeting::Kind::refused;
        greeting.rest = afterWord(rest, 7);
        return greeting;
    }
    std::size_t digits = rest.find(' ');
    std::string_view number = rest.substr(0, digits);
    int parsed = 0;
    auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), parsed);
    if (number.empty() || error != std::errc{} || end != number.data() + number.size() || parsed <= 0) return greeting;
    greeting.kind = Greeting::Kind::speaks;
    greeting.version = parsed;
    greeting.rest = digits == std::string_view::npos ? std::string_view() : rest.substr(digits + 1);
    return greeting;
}

std::optional<Purpose> parsePurpose(std::string_view text) {
    if (text == "list") return Purpose::list;
    if (text == "attach") return Purpose::attach;
    return std::nullopt;
}

// ---- Messages -----------------------------------------------------------------------

std::optional<std::string> encodeMessage(char type, std::string_view payload) {
    if (payload.size() > largestPayload) return std::nullopt;
    std::string out;
    out.reserve(headerSize + payload.size());
    out.push_back(type);
    appendNumber16(out, static_cast<int>(payload.size()));
    out += payload;
    return out;
}

void StreamReader::feed(std::string_view bytes) {
    if (failed_) return;
    compact();
    buffer_ += bytes;
}

void StreamReader::compact() {
    if (start_ == 0) return;
    buffer_.erase(0, start_);
    start_ = 0;
}

std::optional<std::string> StreamReader::takeLine() {
    if (failed_) return std::nullopt;
    std::string_view waiting = std::string_view(buffer_).substr(start_);
    std::size_t end = waiting.find('\n');
    if (end == std::string_view::npos || end > longestLine) {
        if (waiting.size() > longestLine) failed_ = true;
        return std::nullopt;
    }
    std::string line(waiting.substr(0, end));
    start_ += end + 1;
    return line;
}

std::optional<Message> StreamReader::takeMessage() {
    if (failed_) return std::nullopt;
    std::string_view waiting = std::string_view(buffer_).substr(start_);
    if (waiting.size() < headerSize) return std::nullopt;
    std::size_t length = static_cast<std::size_t>(number16At(waiting, 1));
    if (length > largest_) {
        failed_ = true;
        return std::nullopt;
    }
    if (waiting.size() < headerSize + length) return std::nullopt;
    Message message{waiting[0], std::string(waiting.substr(headerSize, length))};
    start_ += headerSize + length;
    return message;
}

// ---- Frames -----------------------------------------------------------------------

std::string frameChanges(const TextScreen& last, const TextScreen& next) {
    std::string payload = cursorOf(next);
    bool changed = false;
    for (int index = nextChange(last, next, 0); index < cellCount; index = nextChange(last, next, index)) {
        int end = runEnd(last, next, index);
        appendRun(payload, next, index, end);
        index = end;
        changed = true;
    }
    bool cursorMoved = last.cursorRow() != next.cursorRow() || last.cursorColumn() != next.cursorColumn();
    return changed || cursorMoved ? payload : std::string();
}

std::string wholeFrame(const TextScreen& screen) {
    std::string payload = cursorOf(screen);
    appendRun(payload, screen, 0, cellCount);
    return payload;
}

bool applyFrame(std::string_view payload, TextScreen& screen) {
    if (payload.size() < 2) return false;
    int row = static_cast<unsigned char>(payload[0]);
    int column = static_cast<unsigned char>(payload[1]);
    if (row < 1 || row > TextScreen::rows || column < 1 || column > TextScreen::columns) return false;
    for (std::size_t at = 2; at < payload.size();) {
        if (payload.size() - at < runHeaderSize) return false;
        int start = number16At(payload, at);
        int count = number16At(payload, at + 2);
        at += runHeaderSize;
        if (count == 0 || start + count > cellCount || payload.size() - at < cellSize * static_cast<std::size_t>(count))
            return false;
        for (int index = start; index < start + count; ++index, at += cellSize) {
            auto cell = cellFrom(payload, at);
            if (!cell) return false;
            screen.setCell(index / TextScreen::columns + 1, index % TextScreen::columns + 1, *cell);
        }
    }
    screen.moveCursor(row, column);
    return true;
}

// ---- Key units ------------------------------------------------------------------------

bool isKeyUnit(std::string_view payload) {
    if (payload.size() == 1) return payload[0] != '\0';
    return payload.size() == 2 && payload[0] == '\0';
}

// ---- Who is on the node ------------------------------------------------------------------

std::string encodeNode(const NodeFacts& facts) {
    std::string out;
    auto field = [&out](std::string_view key, std::string_view value) {
        out += key;
        out += '=';
        out += oneLine(value);
        out += '\n';
    };
    field("pid", std::to_string(facts.pid));
    field("build", facts.build);
    field("caller", facts.caller);
    field("entered", facts.enteredAt);
    field("on", std::to_string(facts.secondsOn));
    field("idle", std::to_string(facts.secondsIdle));
    field("status", facts.status);
    // A door of an older host's drop file has nothing to say here, and says
    // nothing, so its message stays as it always was.
    if (!facts.about.empty()) field("about", facts.about);
    return out;
}

NodeFacts decodeNode(std::string_view payload) {
    NodeFacts facts;
    while (!payload.empty()) {
        std::size_t end = payload.find('\n');
        std::string_view line = payload.substr(0, end);
        payload.remove_prefix(end == std::string_view::npos ? payload.size() : end + 1);
        std::size_t equals = line.find('=');
        if (equals != std::string_view::npos) takeField(facts, line.substr(0, equals), line.substr(equals + 1));
    }
    return facts;
}

std::string glyphText(std::string_view cp437) {
    std::string out;
    out.reserve(cp437.size());
    for (char byte : cp437) appendUtf8(out, cp437ToUnicode(static_cast<std::uint8_t>(byte)));
    return out;
}

}  // namespace querion::linuxos::protocol
