// Records whose pieces are mixed with other records'. Before each record
// went into the file whole, doors on several nodes appended a record header
// and then each question with its answer as separate pieces, so callers
// answering at the same time alternated in the file, each piece under
// whichever record header came last.
//
// Such a stretch shows itself where a record breaks the layout: answers
// after its closing frame, or a second closing frame. The pieces too many
// belong to a visit that began earlier and was still going on, so the
// record before it is taken in as well, and the records before that as far
// back as they lack a closing frame of their own (their visit may have gone
// on anywhere after them). A stretch where every visit left off before the
// others finished looks like ordinary abandoned records and cannot be told.
//
// The marks are kept as ranges of record numbers: a few numbers per
// stretch, however many records the file holds.
#pragma once

#include <cstdint>
#include <vector>

#include "report/answers_parser.h"

namespace querion::report {

struct RecordPlace {
    std::uint64_t index = 0;
    std::uint64_t line = 0;
};

struct RecordRange {
    RecordPlace first;
    RecordPlace last;
};

// Fed with every record's end in file order; names the interleaved ones.
class InterleavingFinder {
public:
    void recordEnded(const RecordEnd& end);

    const std::vector<RecordRange>& ranges() const { return ranges_; }
    bool any() const { return !ranges_.empty(); }
    std::uint64_t markedRecords() const;

private:
    void mark(RecordPlace first, RecordPlace last);

    std::vector<RecordRange> ranges_;
    bool havePrevious_ = false;
    bool previousOpen_ = false;  // the last record lacks a closing frame of its own
    RecordPlace previous_;
    RecordPlace openRunStart_;        // first of the open records that end with the last one
    bool runBeforePrevious_ = false;  // open records end just before a closed last one
    RecordPlace runBeforeStart_;
};

// Answers, for records met in increasing order, whether each is marked.
class InterleavedRecords {
public:
    explicit InterleavedRecords(const std::vector<RecordRange>* ranges = nullptr) : ranges_(ranges) {}
    bool contains(std::uint64_t index);

private:
    const std::vector<RecordRange>* ranges_;
    std::size_t next_ = 0;
};

}  // namespace querion::report
