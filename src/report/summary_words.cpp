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
    if (question.answered > 0) text += ", " + plural(question.distinct, "different answer", "different answers");
    return text;
}

std::string otherAnswersText(const QuestionSummary& question) {
    if (question.distinct <= question.common.size()) return {};
    std::uint64_t shown = 0;
    for (const auto& answer : question.common) shown += answer.count;
    std::uint64_t rest = question.answered - shown;
    return "and " + plural(question.distinct - question.common.size(), "other answer", "other answers") +
           ", given " + (rest == 1 ? std::string("once") : countText(rest) + " times");
}

std::string interleavedNote(const Summary& summary) {
    if (!summary.interleavedAnswersLeftOut) return {};
    return "The answers of interleaved records are left out: they may be other callers'.";
}

std::string unattributedText(std::uint64_t lines) { return plural(lines, "line", "lines"); }

}  // namespace querion::report
