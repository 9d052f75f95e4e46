// Gathering a record; the answer slots keep their strings' storage from
// one record to the next.
#include "report/full_record.h"

namespace querion::report {

void RecordCollector::recordStarted(const RecordHeader& header) {
    inScope_ = filter_.accepts(header);
    if (!inScope_) return;
    record_.index = header.index;
    record_.caller.assign(header.caller);
    record_.stamp = header.stamp;
    record_.interleaved = known_.contains(header.index);
    record_.answerCount = 0;
}

void RecordCollector::answered(std::string_view question, std::string_view answer, bool given) {
    if (!inScope_) return;
    if (record_.answerCount == record_.answers.size()) record_.answers.emplace_back();
    RecordAnswer& slot = record_.answers[record_.answerCount++];
    slot.question.assign(question);
    slot.answer.assign(answer);
    slot.given = given;
}

void RecordCollector::recordEnded(const RecordEnd& end) {
    if (!inScope_) return;
    record_.closed = end.closed();
    handler_(record_);
}

}  // namespace querion::report
