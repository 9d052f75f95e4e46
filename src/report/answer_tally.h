// The summary of a file: how many records, complete and abandoned, the
// first and last date, and per question how many answered, how many gave
// no answer and which answers were most common. Answers are counted under
// their text folded to lower case without surrounding blanks, and shown as
// first spelt; memory grows with the distinct answers, not with the records.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "report/answers_parser.h"
#include "report/interleaving.h"
#include "report/question_columns.h"
#include "report/record_filter.h"

namespace querion::report {

struct CommonAnswer {
    std::string shown;  // CP437, as first spelt, without surrounding blanks
    std::uint64_t count = 0;
};

struct QuestionSummary {
    QuestionColumn question;
    std::uint64_t answered = 0;
    std::uint64_t noAnswer = 0;
    std::uint64_t distinct = 0;
    std::vector<CommonAnswer> common;  // most common first, at most `top`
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
};

class SummaryTally : public RecordSink {
public:
    // `interleaved`: the records known to be interleaved (from a first
    // reading), or none.
    SummaryTally(const RecordFilter& filter, const std::vector<RecordRange>* interleaved);

    void recordStarted(const RecordHeader& header) override;
    void answered(std::string_view question, std::string_view answer, bool given) override;
    void recordEnded(const RecordEnd& end) override;

    // What the reading found interleaved; the tally holds only if this is
    // no more than it was told.
    const InterleavingFinder& finder() const { return finder_; }
    Summary summary(std::size_t top) const;

    // Adds the tally of the part of the file that follows this one's, as
    // if this one had read on: questions and answers new to it come after
    // its own, in the order the later part met them.
    void absorb(const SummaryTally& later);

private:
    struct Counted {
        std::string shown;
        std::uint64_t count = 0;
        std::uint64_t order = 0;
    };
    struct Tally {
        std::uint64_t answered = 0;
        std::uint64_t noAnswer = 0;
        TextMap<Counted> answers;
    };

    void noteDate(const Stamp& stamp);
    void count(Tally& tally, std::string_view answer);
    Tally& tallyOf(std::size_t column);
    void absorbAnswers(Tally& into, const Tally& later);

    const RecordFilter& filter_;
    InterleavedRecords known_;
    InterleavingFinder finder_;
    QuestionColumns columns_;
    std::vector<Tally> tallies_;
    Summary totals_;
    std::string key_;
    std::uint64_t answersSeen_ = 0;
    bool inScope_ = false;
    bool marked_ = false;
    bool countAnswers_ = false;
};

}  // namespace querion::report
