// Counting a record's answers as they stream past. The filter is decided
// on the record's header; whether it is complete is known only at its end.
#include "report/answer_tally.h"

#include <algorithm>

#include "report/report_text.h"

namespace querion::report {

SummaryTally::SummaryTally(const RecordFilter& filter, const std::vector<RecordRange>* interleaved)
    : filter_(filter), known_(interleaved) {}

void SummaryTally::recordStarted(const RecordHeader& header) {
    inScope_ = filter_.accepts(header);
    marked_ = known_.contains(header.index);
    countAnswers_ = inScope_ && !(marked_ && filter_.namesCallers());
    if (!inScope_) return;
    if (marked_ && !countAnswers_) totals_.interleavedAnswersLeftOut = true;
    columns_.startRecord();
    if (header.stamp.valid) noteDate(header.stamp);
}

void SummaryTally::answered(std::string_view question, std::string_view answer, bool given) {
    if (!countAnswers_) return;
    Tally& tally = tallyOf(columns_.columnOf(question));
    if (given) count(tally, answer);
    else ++tally.noAnswer;
}

SummaryTally::Tally& SummaryTally::tallyOf(std::size_t column) {
    if (column >= tallies_.size()) tallies_.resize(column + 1);
    return tallies_[column];
}

void SummaryTally::recordEnded(const RecordEnd& end) {
    finder_.recordEnded(end);
    if (!inScope_) return;
    ++totals_.records;
    if (marked_) ++totals_.interleaved;
    else if (end.closed()) ++totals_.complete;
    else ++totals_.abandoned;
}

void SummaryTally::noteDate(const Stamp& stamp) {
    if (!totals_.first || stamp.key() < totals_.first->key()) totals_.first = stamp;
    if (!totals_.last || stamp.key() > totals_.last->key()) totals_.last = stamp;
}

void SummaryTally::count(Tally& tally, std::string_view answer) {
    ++tally.answered;
    std::string_view trimmed = trimmedBlanks(answer);
    key_.clear();
    appendFolded(key_, trimmed);
    auto found = tally.answers.find(std::string_view(key_));
    if (found == tally.answers.end())
        found = tally.answers.emplace(key_, Counted{std::string(trimmed), 0, answersSeen_++}).first;
    ++found->second.count;
}

void SummaryTally::absorb(const SummaryTally& later) {
    const Summary& more = later.totals_;
    totals_.records += more.records;
    totals_.complete += more.complete;
    totals_.abandoned += more.abandoned;
    totals_.interleaved += more.interleaved;
    totals_.interleavedAnswersLeftOut = totals_.interleavedAnswersLeftOut || more.interleavedAnswersLeftOut;
    if (more.first) noteDate(*more.first);
    if (more.last) noteDate(*more.last);
    for (std::size_t column = 0; column < later.tallies_.size(); ++column)
        absorbAnswers(tallyOf(columns_.columnFor(later.columns_[column])), later.tallies_[column]);
}

void SummaryTally::absorbAnswers(Tally& into, const Tally& later) {
    into.answered += later.answered;
    into.noAnswer += later.noAnswer;
    std::vector<std::pair<const std::string*, const Counted*>> inOrder;
    for (const auto& [key, counted] : later.answers) inOrder.emplace_back(&key, &counted);
    std::sort(inOrder.begin(), inOrder.end(), [](const auto& a, const auto& b) { return a.second->order < b.second->order; });
    for (const auto& [key, counted] : inOrder) {
        auto found = into.answers.find(std::string_view(*key));
        if (found == into.answers.end())
            found = into.answers.emplace(*key, Counted{counted->shown, 0, answersSeen_++}).first;
        found->second.count += counted->count;
    }
}

Summary SummaryTally::summary(std::size_t top) const {
    Summary result = totals_;
    for (std::size_t column = 0; column < tallies_.size(); ++column) {
        const Tally& tally = tallies_[column];
        std::vector<const Counted*> ranked;
        ranked.reserve(tally.answers.size());
        for (const auto& entry : tally.answers) ranked.push_back(&entry.second);
        auto shown = std::min(top, ranked.size());
        std::partial_sort(ranked.begin(), ranked.begin() + static_cast<std::ptrdiff_t>(shown), ranked.end(),
                          [](const Counted* a, const Counted* b) {
                              return a->count != b->count ? a->count > b->count : a->order < b->order;
                          });
        QuestionSummary question{columns_[column], tally.answered, tally.noAnswer, tally.answers.size(), {}};
        for (std::size_t i = 0; i < shown; ++i) question.common.push_back({ranked[i]->shown, ranked[i]->count});
        result.questions.push_back(std::move(question));
    }
    return result;
}

}  // namespace querion::report
