// Wording of the summaries. Numbers are grouped in threes with commas, as
// a SysOp reading "1,000,000 records" expects.
#include "report/summary_words.h"

namespace querion::report {

namespace {

std::string plural(std::uint64_t count, const std::string& one, const std::string& many) {
    return countText(count) + " " + (count == 1 ? one : many);
}

}  // namespace

std::string countText(std::uint64_t count) {
    std::string digits = std::to_string(count);
    std::string grouped;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
        grouped += digits[i];
    }
    return grouped;
}

std::string percentText(std::uint64_t part, std::uint64_t whole) {
    if (whole == 0) return "0%";
    return std::to_string((part * 200 + whole) / (2 * whole)) + "%";
}

std::string stampText(const Stamp& stamp) { return stamp.isoDate() + " " + stamp.timeText(); }

std::string recordsText(const Summary& summary) {
    std::string text = countText(summary.records);
    if (summary.records == 0) return text;
    text += ": " + countText(summary.complete) + " complete, " + countText(summary.abandoned) + " abandoned";
    if (summary.interleaved > 0) text += ", " + countText(summary.interleaved) + " interleaved";
    return text;
}

std::string answeredText(const QuestionSummary& question) {
    std::string text = countText(question.answered) + " answered, " + countText(question.noAnswer) + " no answer";
    if (question.marked) return text + ", " + countText(question.skipped) + " skipped";
    if (question.answered > 0) text += ", " + plural(question.distinct, "different answer", "different answers");
    return text;
}

std::string numbersText(const QuestionSummary& question) {
    if (!question.numbers || question.numbers->count == 0) return {};
    const NumberSummary& numbers = *question.numbers;
    std::size_t decimals = numbers.decimals;
    // A median halfway between two numbers has one decimal more.
    double scaled = numbers.median;
    for (std::size_t i = 0; i < decimals; ++i) scaled *= 10;
    std::size_t medianDecimals = decimals + (scaled != static_cast<double>(static_cast<long long>(scaled)) ? 1 : 0);
    return "mean " + figureText(numbers.mean, decimals + 1) + ", median " + (numbers.medianExact ? "" : "about ") +
           figureText(numbers.median, medianDecimals);
}

std::string unlistedText(const QuestionSummary& question) {
    if (question.unlisted == 0) return {};
    if (question.kind == survey::Kind::Number)
        return "and " + plural(question.unlisted, "answer", "answers") + " that are no number to count";
    return "and " + plural(question.unlisted, "answer", "answers") + " that name none of the options";
}

const std::vector<CommonAnswer>& barsOf(const QuestionSummary& question) {
    static const std::vector<CommonAnswer> none;
    switch (question.shown) {
        case Shown::options: return question.options;
        case Shown::numbers: return question.numbers ? question.numbers->ranges : none;
        case Shown::listed: return none;
        case Shown::common: break;
    }
    return question.common;
}

std::string timelineLabel(const Timeline& timeline, std::int64_t key) {
    std::string digits = std::to_string(key);
    digits.insert(0, digits.size() < 8 ? 8 - digits.size() : 0, '0');
    switch (timeline.unit) {
        case Timeline::Unit::year: return digits.substr(0, 4);
        case Timeline::Unit::month: return digits.substr(0, 4) + "-" + digits.substr(4, 2);
        case Timeline::Unit::day: break;
    }
    return digits.substr(0, 4) + "-" + digits.substr(4, 2) + "-" + digits.substr(6, 2);
}

std::string otherAnswersText(const QuestionSummary& question) {
    if (question.shown != Shown::common || question.distinct <= question.common.size()) return {};
    std::uint64_t shown = 0;
    for (const auto& answer : question.common) shown += answer.count;
    std::uint64_t rest = question.answered - shown;
    return "and " + plural(question.distinct - question.common.size(), "other answer", "other answers") + ", given " +
           (rest == 1 ? std::string("once") : countText(rest) + " times");
}

std::string interleavedNote(const Summary& summary) {
    if (!summary.interleavedAnswersLeftOut) return {};
    return "The answers of interleaved records are left out: they may be other callers'.";
}

std::string unattributedText(std::uint64_t lines) { return plural(lines, "line", "lines"); }

}  // namespace querion::report
