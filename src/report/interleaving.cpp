// The marking rule, kept to a few numbers: where the current run of records
// without their own closing frame began, and where the run before the last
// closed record began.
#include "report/interleaving.h"

namespace querion::report {

void InterleavingFinder::recordEnded(const RecordEnd& end) {
    const RecordPlace place{end.index, end.line};
    const bool open = !end.closed();
    if (end.breaksLayout()) {
        RecordPlace first = place;
        if (havePrevious_) {
            first = previous_;
            if (previousOpen_)
                first = openRunStart_;
            else if (runBeforePrevious_)
                first = runBeforeStart_;
        }
        mark(first, place);
    }
    if (open) {
        if (!havePrevious_ || !previousOpen_) openRunStart_ = place;
    } else {
        runBeforePrevious_ = havePrevious_ && previousOpen_;
        runBeforeStart_ = openRunStart_;
    }
    previousOpen_ = open;
    previous_ = place;
    havePrevious_ = true;
}

std::uint64_t InterleavingFinder::markedRecords() const {
    std::uint64_t count = 0;
    for (const auto& range : ranges_) count += range.last.index - range.first.index + 1;
    return count;
}

void InterleavingFinder::mark(RecordPlace first, RecordPlace last) {
    while (!ranges_.empty() && ranges_.back().last.index + 1 >= first.index) {
        if (ranges_.back().first.index < first.index) first = ranges_.back().first;
        ranges_.pop_back();
    }
    ranges_.push_back({first, last});
}

bool InterleavedRecords::contains(std::uint64_t index) {
    if (!ranges_) return false;
    while (next_ < ranges_->size() && (*ranges_)[next_].last.index < index) ++next_;
    return next_ < ranges_->size() && (*ranges_)[next_].first.index <= index;
}

}  // namespace querion::report
