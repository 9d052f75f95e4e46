// One record with everything in it, for the forms that list records (CSV,
// JSON): gathered from the parser's events, handed on at the record's end,
// and its storage reused for the next, so memory follows the largest
// record and not the number of them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "report/answers_parser.h"
#include "report/interleaving.h"
#include "report/record_filter.h"

namespace querion::report {

struct RecordAnswer {
    std::string question;  // CP437, as recorded
    std::string answer;    // CP437, as recorded
    bool given = false;    // false for "*** No answer ***"
};

struct FullRecord {
    std::uint64_t index = 0;
    std::string caller;  // CP437
    Stamp stamp;
    bool closed = false;
    bool interleaved = false;
    std::vector<RecordAnswer> answers;  // the first `answerCount` hold this record's
    std::size_t answerCount = 0;
};

class RecordCollector : public RecordSink {
public:
    using Handler = std::function<void(const FullRecord&)>;

    RecordCollector(const RecordFilter& filter, const std::vector<RecordRange>& interleaved, Handler handler)
        : filter_(filter), known_(&interleaved), handler_(std::move(handler)) {}

    void recordStarted(const RecordHeader& header) override;
    void answered(std::string_view question, std::string_view answer, bool given) override;
    void recordEnded(const RecordEnd& end) override;

private:
    const RecordFilter& filter_;
    InterleavedRecords known_;
    Handler handler_;
    FullRecord record_;
    bool inScope_ = false;
};

}  // namespace querion::report
