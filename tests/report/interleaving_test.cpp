// Which records are reported as interleaved: a record that breaks the
// layout, the one before it, and the records before that without a
// closing frame of their own. Each case is a file of records written as
// letters, c for a complete one, a for an abandoned one (no closing frame),
// b for one that breaks the layout; the marks come out as ranges.
#include "report/interleaving.h"

#include <gtest/gtest.h>

#include <string>

#include "report/answers_text.h"

namespace querion::report {
namespace {

std::string marksOf(std::string_view records) {
    InterleavingFinder finder;
    for (std::size_t i = 0; i < records.size(); ++i) {
        RecordEnd end{i, 10 * i + 1, records[i] == 'a' ? 0 : 1, records[i] == 'b'};
        finder.recordEnded(end);
    }
    std::string text;
    for (const auto& range : finder.ranges()) {
        text += text.empty() ? "" : ",";
        text += std::to_string(range.first.index);
        if (range.last.index != range.first.index) text += "-" + std::to_string(range.last.index);
    }
    return text;
}

struct MarkCase {
    const char* name;
    const char* records;
    const char* marks;
};

void PrintTo(const MarkCase& c, std::ostream* os) { *os << c.records; }

const MarkCase markCases[] = {
    {"NothingBrokenNothingMarked", "cacca", ""},
    {"FirstRecordBroken", "b", "0"},
    {"BrokenTakesTheRecordBefore", "cb", "0-1"},
    {"AndTheOpenRecordsBeforeThat", "caab", "1-3"},
    {"AllOpenBackToTheStart", "aab", "0-2"},
    {"ThroughAClosedRecordBeforeIt", "cacb", "1-3"},
    {"NotPastTwoClosedRecords", "ccb", "1-2"},
    {"TwoStretchesApart", "cbccb", "0-1,3-4"},
    {"StretchesThatTouchAreOne", "cbcb", "0-3"},
    {"ABrokenRecordCountsAsOpen", "cbab", "0-3"},
    {"RecordsAfterAStretchStayUnmarked", "cbcca", "0-1"},
};

class Marks : public ::testing::TestWithParam<MarkCase> {};

TEST_P(Marks, CoverTheRecordsThatMayHoldAnothersAnswers) { EXPECT_EQ(marksOf(GetParam().records), GetParam().marks); }

INSTANTIATE_TEST_SUITE_P(Cases, Marks, ::testing::ValuesIn(markCases), testing::caseName<MarkCase>);

TEST(Marks, KeepTheLinesOfTheirFirstAndLastRecord) {
    InterleavingFinder finder;
    finder.recordEnded({0, 5, 1, false});
    finder.recordEnded({1, 20, 0, false});
    finder.recordEnded({2, 33, 2, false});
    ASSERT_EQ(finder.ranges().size(), 1u);
    EXPECT_EQ(finder.ranges()[0].first.line, 20u);
    EXPECT_EQ(finder.ranges()[0].last.line, 33u);
    EXPECT_EQ(finder.markedRecords(), 2u);
}

TEST(InterleavedRecords, AnswersInFileOrder) {
    std::vector<RecordRange> ranges = {{{2, 0}, {3, 0}}, {{7, 0}, {7, 0}}};
    InterleavedRecords marked(&ranges);
    std::string seen;
    for (std::uint64_t i = 0; i < 10; ++i) seen += marked.contains(i) ? 'x' : '.';
    EXPECT_EQ(seen, "..xx...x..");
    InterleavedRecords none;
    EXPECT_FALSE(none.contains(0));
}

}  // namespace
}  // namespace querion::report
