// Counting a record's answers as they stream past. The filter is decided
// on the record's header; whether it is complete is known only at its end.
#include "report/answer_tally.h"

#include <algorithm>

#include "report/report_text.h"

namespace querion::report {

SummaryTally::SummaryTally(const RecordFilter& filter, const std::vector<RecordRange>* interleaved, AnswerBook& book,
                           std::size_t part)
    : filter_(filter), known_(interleaved), book_(book), counts_(book), next_(firstOrderOf(part)) {}

void SummaryTally::recordStarted(const RecordHeader& header) {
    inScope_ = filter_.accepts(header);
    marked_ = known_.contains(header.index);
    countAnswers_ = inScope_ && !(marked_ && filter_.namesCallers());
    if (!inScope_) return;
    if (marked_ && !countAnswers_) totals_.interleavedAnswersLeftOut = true;
    columns_.startRecord();
    recordQuestions_.clear();
    if (header.stamp.valid) {
        noteDate(header.stamp);
        noteDay(header.stamp.dayKey(), 1);
    }
}

void SummaryTally::answered(std::string_view question, std::string_view answer, bool given) {
    if (!countAnswers_) return;
    std::size_t column = columns_.columnOf(question);
    while (bookNumbers_.size() <= column)
        bookNumbers_.push_back(book_.question(columns_[bookNumbers_.size()], next_++));
    std::uint32_t number = bookNumbers_[column];
    Tally& tally = tallyOf(number);
    recordQuestions_.push_back(number);
    if (!given) {
        ++tally.noAnswer;
        return;
    }
    ++tally.answered;
    counts_.count(number, trimmedBlanks(answer), next_++);
}

SummaryTally::Tally& SummaryTally::tallyOf(std::size_t number) {
    if (number >= tallies_.size()) tallies_.resize(number + 1);
    return tallies_[number];
}

void SummaryTally::recordEnded(const RecordEnd& end) {
    finder_.recordEnded(end);
    if (!inScope_) return;
    ++totals_.records;
    if (marked_)
        ++totals_.interleaved;
    else if (end.closed())
        ++totals_.complete;
    else
        ++totals_.abandoned;
    if (marked_ || !end.closed()) return;
    std::sort(recordQuestions_.begin(), recordQuestions_.end());
    auto last = std::unique(recordQuestions_.begin(), recordQuestions_.end());
    for (auto number = recordQuestions_.begin(); number != last; ++number) ++tallyOf(*number).inComplete;
}

// A file spanning more days than a chart can show is counted by month,
// and by year beyond that, so the timeline stays small.
constexpr std::size_t mostTimelineBars = 400;

void SummaryTally::noteDay(std::int64_t day, std::uint64_t count) {
    if (unit_ != Timeline::Unit::day) day = unit_ == Timeline::Unit::month ? day / 100 * 100 : day / 10000 * 10000;
    // Records come mostly in time order: most are of the day before.
    if (lastDay_ && day == lastDay_->first) {
        lastDay_->second += count;
        return;
    }
    lastDay_ = &*days_.try_emplace(day, 0).first;
    lastDay_->second += count;
    while (days_.size() > mostTimelineBars && unit_ != Timeline::Unit::year) {
        unit_ = unit_ == Timeline::Unit::day ? Timeline::Unit::month : Timeline::Unit::year;
        std::int64_t per = unit_ == Timeline::Unit::month ? 100 : 10000;
        std::unordered_map<std::int64_t, std::uint64_t> coarser;
        for (const auto& [key, records] : days_) coarser[key / per * per] += records;
        days_ = std::move(coarser);
        lastDay_ = nullptr;
    }
}

void SummaryTally::noteDate(const Stamp& stamp) {
    if (!totals_.first || stamp.key() < totals_.first->key()) totals_.first = stamp;
    if (!totals_.last || stamp.key() > totals_.last->key()) totals_.last = stamp;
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
    for (std::size_t number = 0; number < later.tallies_.size(); ++number) {
        tallyOf(number).answered += later.tallies_[number].answered;
        tallyOf(number).noAnswer += later.tallies_[number].noAnswer;
        tallyOf(number).inComplete += later.tallies_[number].inComplete;
    }
    if (later.unit_ > unit_) {
        std::unordered_map<std::int64_t, std::uint64_t> mine = std::move(days_);
        days_.clear();
        lastDay_ = nullptr;
        unit_ = later.unit_;
        for (const auto& [key, records] : mine) noteDay(key, records);
    }
    for (const auto& [key, records] : later.days_) noteDay(key, records);
}

namespace {

// How a question's answers are best shown: as its marked kind says; else
// numbers when every answer is a whole number, a list when they all differ,
// and the most common ones otherwise.
void chooseShown(QuestionSummary& question, const KindTally& tally, const survey::Question* marked) {
    using survey::Kind;
    question.numbers = tally.numbers();
    if (marked) {
        question.marked = true;
        question.kind = marked->kind;
        question.unlisted = tally.unlisted();
        switch (marked->kind) {
            case Kind::Choice:
            case Kind::Choices:
            case Kind::YesNo:
            case Kind::Scale:
                question.options = tally.options();
                question.shown = Shown::options;
                return;
            case Kind::Number: question.shown = Shown::numbers; return;
            case Kind::Text: question.shown = Shown::listed; return;
        }
    }
    if (question.numbers)
        question.shown = Shown::numbers;
    else if (question.answered >= 2 && question.distinct == question.answered)
        question.shown = Shown::listed;
}

}  // namespace

Summary SummaryTally::summary(std::size_t top, const QuestionKinds& kinds) const {
    Summary result = totals_;
    std::vector<std::pair<std::uint32_t, QuestionColumn>> questions = book_.questions();
    std::vector<const survey::Question*> markedAs(questions.size(), nullptr);
    for (const auto& [number, column] : questions) markedAs[number] = kinds.of(column);
    std::vector<KindTally> kindTallies;
    kindTallies.reserve(markedAs.size());
    for (const survey::Question* marked : markedAs) kindTallies.emplace_back(marked);
    std::vector<RankedAnswers> ranked = book_.ranked(top, [&](std::uint32_t number, const CountedAnswer& answer) {
        kindTallies[number].add(answer.shown, answer.count);
    });
    for (auto& [number, column] : questions) {
        Tally tally = number < tallies_.size() ? tallies_[number] : Tally{};
        RankedAnswers& answers = ranked[number];
        QuestionSummary question;
        question.question = std::move(column);
        question.answered = tally.answered;
        question.noAnswer = tally.noAnswer;
        question.distinct = answers.distinct;
        for (auto& answer : answers.common) question.common.push_back({std::move(answer.shown), answer.count});
        chooseShown(question, kindTallies[number], markedAs[number]);
        question.skipped = totals_.complete - std::min(totals_.complete, tally.inComplete);
        result.questions.push_back(std::move(question));
    }
    result.timeline.unit = unit_;
    result.timeline.counts.assign(days_.begin(), days_.end());
    std::sort(result.timeline.counts.begin(), result.timeline.counts.end());
    return result;
}

}  // namespace querion::report
