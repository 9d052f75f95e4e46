// The record grammar of ANSWERS.TXT as a small state machine over lines.
// Blank lines carry nothing and are skipped wherever they are; a line is
// classified by its first bytes, so the common lines ("Q:", "A:", blanks)
// cost a comparison or two.
#include "report/answers_parser.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "report/report_text.h"

namespace querion::report {

namespace {

const std::string frameLine = "]" + std::string(76, '=') + "[";
constexpr std::string_view noAnswer = "*** No answer ***";
constexpr std::string_view answeredByTag = "Answered by:";
constexpr std::string_view stampPrefix = "On ";
constexpr std::string_view headerOpen = "]===|";
constexpr std::string_view headerClose = "|===[";

enum class Kind { blank, frame, fileHeader, answeredBy, stamp, question, answer, other };

// The centred lines of a record header begin with some thirty blanks,
// passed eight at a time.
std::string_view withoutLeadingBlanks(std::string_view text) {
    constexpr std::string_view eightBlanks = "        ";
    while (text.size() >= eightBlanks.size() && text.compare(0, eightBlanks.size(), eightBlanks) == 0)
        text.remove_prefix(eightBlanks.size());
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    return text;
}

// What follows "Q:" or "A:": the door puts one blank between.
std::string_view afterTag(std::string_view text) {
    text.remove_prefix(2);
    if (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    return text;
}

Kind kindOfBracketLine(std::string_view text) {
    std::string_view trimmed = withoutTrailingBlanks(text);
    if (trimmed == frameLine) return Kind::frame;
    if (trimmed.starts_with(headerOpen) && trimmed.size() >= headerOpen.size() + headerClose.size() &&
        trimmed.ends_with(headerClose))
        return Kind::fileHeader;
    return Kind::other;
}

// A line that begins with blanks: empty, or one of the centred lines of a
// record header (taken too where an editor has removed the blanks).
Kind kindOfIndentedLine(std::string_view text, Stamp& stamp) {
    std::string_view rest = withoutLeadingBlanks(text);
    if (rest.empty()) return Kind::blank;
    if (rest.starts_with(answeredByTag)) return Kind::answeredBy;
    if (rest.starts_with(stampPrefix) && parseDoorStamp(withoutTrailingBlanks(rest.substr(stampPrefix.size())), stamp))
        return Kind::stamp;
    return Kind::other;
}

Kind kindOf(std::string_view text, Stamp& stamp) {
    if (text.empty()) return Kind::blank;
    switch (text.front()) {
        case 'Q': return text.size() >= 2 && text[1] == ':' ? Kind::question : Kind::other;
        case 'A':
            if (text.size() >= 2 && text[1] == ':') return Kind::answer;
            return text.starts_with(answeredByTag) ? Kind::answeredBy : Kind::other;
        case ']': return kindOfBracketLine(text);
        case ' ':
        case '\t':
        case 'O': return kindOfIndentedLine(text, stamp);
        default: return Kind::other;
    }
}

int digitsAt(std::string_view text, std::size_t at, std::size_t count, bool& ok) {
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (i >= text.size() || text[i] < '0' || text[i] > '9') {
            ok = false;
            return 0;
        }
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

bool plausibleDay(int year, int month, int day) {
    return year >= 1 && month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

class Parser {
public:
    Parser(LineReader& reader, RecordSink& sink) : reader_(reader), sink_(sink) {}

    ParseCounts run() {
        counts_.bytesUsed = reader_.offset();
        Line line;
        while (reader_.next(line)) {
            if (line.unfinished && !takeUnfinished(line)) break;
            take(line);
            counts_.bytesUsed = reader_.offset();
        }
        dropPendingQuestion();
        closeFrames();
        endRecord();
        counts_.lines = reader_.lines();
        return counts_;
    }

private:
    enum class State { outside, header, body };

    // A door may be writing the last line right now. Only a frame line is
    // known whole however it ends; anything else waits for the next report.
    bool takeUnfinished(const Line& line) {
        if (withoutTrailingBlanks(line.text) == frameLine) return true;
        counts_.unfinishedLineLeftOut = true;
        return false;
    }

    void take(const Line& line) {
        Stamp stamp;
        Kind kind = line.overlong ? Kind::other : kindOf(line.text, stamp);
        switch (kind) {
            case Kind::blank: return;
            case Kind::frame: return frame(line.number);
            case Kind::fileHeader: return fileHeader();
            case Kind::answeredBy: return recordHeader(line);
            case Kind::stamp: return dateLine(line.number, stamp);
            case Kind::question: return question(line);
            case Kind::answer: return answer(line);
            case Kind::other: return junk(line.number);
        }
    }

    void frame(std::uint64_t number) {
        dropPendingQuestion();
        if (state_ == State::header) {
            announce();
            return;
        }
        if (pendingFrames_ < pendingFrameLines_.size()) pendingFrameLines_[pendingFrames_] = number;
        ++pendingFrames_;
    }

    // A header block in the middle: another file was appended to this one.
    void fileHeader() {
        dropPendingQuestion();
        closeFrames();
        endRecord();
    }

    void recordHeader(const Line& line) {
        dropPendingQuestion();
        if (pendingFrames_ > 0) --pendingFrames_;  // the new record's own opening frame
        closeFrames();
        endRecord();
        std::string_view rest = withoutLeadingBlanks(line.text).substr(answeredByTag.size());
        caller_.assign(trimmedBlanks(rest));
        header_ = {nextIndex_++, line.number, {}, {}};
        state_ = State::header;
    }

    void dateLine(std::uint64_t number, const Stamp& stamp) {
        if (state_ != State::header || header_.stamp.valid) return junk(number);
        header_.stamp = stamp;
    }

    void question(const Line& line) {
        dropPendingQuestion();
        closeFrames();
        if (state_ == State::header) announce();
        question_.assign(afterTag(line.text));
        questionLine_ = line.number;
        questionPending_ = true;
    }

    void answer(const Line& line) {
        if (!questionPending_) return junk(line.number);
        questionPending_ = false;
        if (state_ != State::body) {
            unattributed(questionLine_);
            unattributed(line.number);
            return;
        }
        if (end_.closingFrames > 0) end_.answerAfterClose = true;
        std::string_view text = afterTag(line.text);
        std::string_view trimmed = trimmedBlanks(text);
        sink_.answered(question_, text, !trimmed.empty() && trimmed != noAnswer);
    }

    void junk(std::uint64_t number) {
        dropPendingQuestion();
        closeFrames();
        unattributed(number);
    }

    // Frames seen since the last line that settles what they were: they
    // close the current record, or belong to none.
    void closeFrames() {
        if (pendingFrames_ == 0) return;
        if (state_ == State::body) {
            end_.closingFrames += static_cast<int>(std::min<std::uint64_t>(pendingFrames_, 2));
        } else {
            for (std::uint64_t i = 0; i < pendingFrames_; ++i)
                unattributed(i < pendingFrameLines_.size() ? pendingFrameLines_[i] : 0);
        }
        pendingFrames_ = 0;
    }

    void dropPendingQuestion() {
        if (!questionPending_) return;
        questionPending_ = false;
        unattributed(questionLine_);
    }

    void announce() {
        header_.caller = caller_;
        sink_.recordStarted(header_);
        end_ = {header_.index, header_.line, 0, false};
        state_ = State::body;
    }

    void endRecord() {
        if (state_ == State::outside) return;
        if (state_ == State::header) announce();
        sink_.recordEnded(end_);
        ++counts_.records;
        state_ = State::outside;
    }

    void unattributed(std::uint64_t number) {
        ++counts_.unattributedLines;
        if (counts_.firstUnattributed.size() < ParseCounts::linesNoted) counts_.firstUnattributed.push_back(number);
    }

    LineReader& reader_;
    RecordSink& sink_;
    ParseCounts counts_;
    State state_ = State::outside;
    RecordHeader header_;
    RecordEnd end_;
    std::string caller_;
    std::string question_;
    std::uint64_t questionLine_ = 0;
    bool questionPending_ = false;
    std::uint64_t pendingFrames_ = 0;
    std::array<std::uint64_t, ParseCounts::linesNoted> pendingFrameLines_{};
    std::uint64_t nextIndex_ = 0;
};

}  // namespace

std::int64_t Stamp::key() const {
    return ((((std::int64_t{year} * 100 + month) * 100 + day) * 100 + hour) * 100 + minute) * 100 + second;
}

namespace {

// The fields of a stamp are read as digits, so each fits its width; they
// are written once per record in the CSV and JSON, so without printf.
void putDigits(char* at, int value, int width) {
    for (int i = width - 1; i >= 0; --i, value /= 10) at[i] = static_cast<char>('0' + value % 10);
}

std::string threeFields(int first, int firstWidth, char separator, int second, int third) {
    std::string text(static_cast<std::size_t>(firstWidth) + 6, separator);
    putDigits(text.data(), first, firstWidth);
    putDigits(text.data() + firstWidth + 1, second, 2);
    putDigits(text.data() + firstWidth + 4, third, 2);
    return text;
}

}  // namespace

std::string Stamp::isoDate() const { return threeFields(year, 4, '-', month, day); }

std::string Stamp::timeText() const { return threeFields(hour, 2, ':', minute, second); }

bool parseDoorStamp(std::string_view text, Stamp& stamp) {
    if (text.size() != 19 || text[2] != '-' || text[5] != '-' || text[10] != ' ' || text[13] != ':' || text[16] != ':')
        return false;
    bool ok = true;
    Stamp read;
    read.month = digitsAt(text, 0, 2, ok);
    read.day = digitsAt(text, 3, 2, ok);
    read.year = digitsAt(text, 6, 4, ok);
    read.hour = digitsAt(text, 11, 2, ok);
    read.minute = digitsAt(text, 14, 2, ok);
    read.second = digitsAt(text, 17, 2, ok);
    if (!ok || !plausibleDay(read.year, read.month, read.day) || read.hour > 23 || read.minute > 59 || read.second > 59)
        return false;
    read.valid = true;
    stamp = read;
    return true;
}

bool parseDayKey(std::string_view text, std::int64_t& key) {
    bool ok = text.size() == 10;
    int year = 0, month = 0, day = 0;
    if (ok && text[4] == '-' && text[7] == '-') {
        year = digitsAt(text, 0, 4, ok);
        month = digitsAt(text, 5, 2, ok);
        day = digitsAt(text, 8, 2, ok);
    } else if (ok && text[2] == '-' && text[5] == '-') {
        month = digitsAt(text, 0, 2, ok);
        day = digitsAt(text, 3, 2, ok);
        year = digitsAt(text, 6, 4, ok);
    } else {
        ok = false;
    }
    if (!ok || !plausibleDay(year, month, day)) return false;
    key = (std::int64_t{year} * 100 + month) * 100 + day;
    return true;
}

ParseCounts parseAnswers(LineReader& reader, RecordSink& sink) { return Parser(reader, sink).run(); }

ParseCounts readAnswers(const AnswersFile& file, RecordSink& sink, std::optional<std::uint64_t> limit,
                        std::uint64_t start, std::size_t firstBuffer) {
    LineReader reader(file, limit, start, firstBuffer);
    ParseCounts counts = parseAnswers(reader, sink);
    if (reader.endedBeforeLimit()) throw ReportError(file.path().string() + ": the file got shorter while it was read");
    return counts;
}

}  // namespace querion::report
