// The summary of a file: how many records, complete and abandoned, the
// first and last date, and per question how many answered, how many gave
// no answer and which answers were most common. Answers are counted under
// their text folded to lower case without surrounding blanks, and shown as
// first spelt, in an AnswerBook: memory stays within its budget however
// many records and distinct answers the file holds.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "report/answer_book.h"
#include "report/answers_parser.h"
#include "report/interleaving.h"
#include "report/question_columns.h"
#include "report/question_kinds.h"
#include "report/record_filter.h"

namespace querion::report {

// How a question's answers are shown: the most common ones with bars;
// every option of its kind in order; figures and a histogram of numbers;
// or each answer listed with who gave it and when (free text whose answers
// all differ, and a marked file's free-text questions).
enum class Shown { common, options, numbers, listed };

struct QuestionSummary {
    QuestionColumn question;
    std::uint64_t answered = 0;
    std::uint64_t noAnswer = 0;
    std::uint64_t distinct = 0;
    std::vector<CommonAnswer> common;  // CP437, as first spelt; most common first, at most `top`
    Shown shown = Shown::common;
    // Of a marked file's question (kind Text otherwise).
    bool marked = false;
    survey::Kind kind = survey::Kind::Text;
    std::uint64_t skipped = 0;          // complete records that were not asked it
    std::vector<CommonAnswer> options;  // every option in order, zeros included
    std::uint64_t unlisted = 0;         // answers that name no option
    std::optional<NumberSummary> numbers;
};

// Records per day (or per month or year, when the days are too many to
// show one by one), in time order.
struct Timeline {
    enum class Unit { day, month, year } unit = Unit::day;
    std::vector<std::pair<std::int64_t, std::uint64_t>> counts;  // yyyymmdd (dd, mm 0 when not used)
};

struct Summary {
    std::uint64_t records = 0;
    std::uint64_t complete = 0;
    std::uint64_t abandoned = 0;
    std::uint64_t interleaved = 0;
    // With a caller named, interleaved records count as records but their
    // answers, which may be anybody's, are left out.
    bool interleavedAnswersLeftOut = false;
    std::optional<Stamp> first, last;
    std::vector<QuestionSummary> questions;
    Timeline timeline;
};

class SummaryTally : public RecordSink {
public:
    // `interleaved`: the records known to be interleaved (from a first
    // reading), or none. `part`: the place in the file of the part this
    // tally reads, for the book's file order.
    SummaryTally(const RecordFilter& filter, const std::vector<RecordRange>* interleaved, AnswerBook& book,
                 std::size_t part = 0);

    void recordStarted(const RecordHeader& header) override;
    void answered(std::string_view question, std::string_view answer, bool given) override;
    void recordEnded(const RecordEnd& end) override;

    // What the reading found interleaved; the tally holds only if this is
    // no more than it was told.
    const InterleavingFinder& finder() const { return finder_; }

    // Once the reading is done: the answers counted go to the book.
    void finish() { counts_.handOver(); }
    // Adds the counts of the part of the file that follows this one's.
    void absorb(const SummaryTally& later);
    // The summary of this tally and all it absorbed, from the book every
    // one of them counted into and finished, each question shown as its
    // kind says.
    Summary summary(std::size_t top, const QuestionKinds& kinds) const;

private:
    struct Tally {
        std::uint64_t answered = 0;
        std::uint64_t noAnswer = 0;
        std::uint64_t inComplete = 0;  // complete records that hold it
    };

    void noteDate(const Stamp& stamp);
    void noteDay(std::int64_t day, std::uint64_t count);
    Tally& tallyOf(std::size_t column);

    const RecordFilter& filter_;
    InterleavedRecords known_;
    InterleavingFinder finder_;
    AnswerBook& book_;
    ReaderCounts counts_;
    QuestionColumns columns_;
    std::vector<std::uint32_t> bookNumbers_;  // per column
    std::vector<Tally> tallies_;              // per book number
    Summary totals_;
    // Records per day, month or year (see Timeline), put in order at the end.
    std::unordered_map<std::int64_t, std::uint64_t> days_;
    Timeline::Unit unit_ = Timeline::Unit::day;
    std::pair<const std::int64_t, std::uint64_t>* lastDay_ = nullptr;
    std::vector<std::uint32_t> recordQuestions_;  // the current record's
    FileOrder next_;
    bool inScope_ = false;
    bool marked_ = false;
    bool countAnswers_ = false;
};

}  // namespace querion::report
