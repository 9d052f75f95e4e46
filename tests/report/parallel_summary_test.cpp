// The summary read in parts at the same time is the summary read in order:
// the same text and the same notes, however many parts, on a file with
// every kind of record and trouble in it, with and without filters; parts
// start only where records start.
#include "report/parallel_summary.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "report/answers_text.h"
#include "report/report.h"
#include "support/temp_dir.h"

namespace querion::report {
namespace {

using testing::AnswersText;

// Three hundred visits of two questionnaires, with abandoned records,
// records without answers or without a date line, a question asked twice,
// CP437 letters, junk lines and a header block between records, and an
// unfinished last line.
AnswersText busyFile() {
    AnswersText text;
    text.headerBlock();
    const char* towns[] = {"Paris", "paris ", "Oslo", "Caf\x82", "CAF\x90", "Rome"};
    for (int i = 0; i < 300; ++i) {
        std::string caller = "CALLER " + std::to_string(i % 37);
        std::string stamp = "12-" + std::string(i % 28 < 9 ? "0" : "") + std::to_string(1 + i % 28) + "-2026 10:00:00";
        if (i % 50 == 17) {
            text.line(" ").close().line("                            Answered by: " + caller).close();
        } else {
            text.record(caller, stamp);
        }
        text.answer("Your age: ", std::to_string(20 + i % 9));
        if (i % 11 == 3) continue;  // abandoned
        if (i % 7 == 0)
            text.noAnswerTo("Your town: ");
        else
            text.answer("Your town: ", towns[i % 6]);
        if (i >= 150) text.answer("Why? ", "because").answer("Why? ", std::to_string(i % 4));
        if (i % 13 == 5) text.line("a note the SysOp typed");
        if (i % 60 == 30) text.headerBlock();
        text.close();
    }
    return text.raw("Q: Your a");
}

struct Outcome {
    std::string out;
    std::string notes;
};

Outcome summaryIn(const std::string& path, std::size_t parts, std::vector<std::string> options) {
    options.insert(options.begin(), "qrionreport");
    options.push_back(path);
    ParsedCommand command = parseCommandLine(options);
    EXPECT_TRUE(command.options) << command.error;
    command.options->parts = parts;
    Outcome result;
    Output out(result.out), notes(result.notes);
    EXPECT_EQ(runReport(*command.options, {out, notes, 100}), 0);
    out.flush();
    notes.flush();
    return result;
}

TEST(SummaryInParts, IsTheSummaryReadInOrder) {
    querion::testing::TempDir dir;
    dir.write("ANSWERS.TXT", busyFile().bytes());
    std::string path = (dir / "ANSWERS.TXT").string();
    const std::vector<std::vector<std::string>> filters = {{},
                                                           {"--top", "2"},
                                                           {"--caller", "caller 5"},
                                                           {"--since", "2026-12-10", "--until", "2026-12-20"},
                                                           {"--html", "-"}};
    for (const auto& filter : filters) {
        Outcome inOrder = summaryIn(path, 1, filter);
        ASSERT_NE(inOrder.notes.find("unattributed lines"), std::string::npos) << inOrder.notes;
        for (std::size_t parts = 2; parts <= 7; ++parts) {
            Outcome inParts = summaryIn(path, parts, filter);
            EXPECT_EQ(inParts.out, inOrder.out) << parts << " parts, " << ::testing::PrintToString(filter);
            EXPECT_EQ(inParts.notes, inOrder.notes) << parts << " parts";
        }
    }
}

TEST(SummaryInParts, LeavesAFileWithInterleavedRecordsToTheReadingInOrder) {
    querion::testing::TempDir dir;
    AnswersText text = busyFile();
    text.record("ANNE DOE")
        .answer("Your age: ", "17")
        .record("BOB LEE")
        .answer("Your age: ", "30")
        .close()
        .answer("Your town: ", "Oslo")
        .close();
    text.completeRecord("EVE ADAMS", "99", "Paris");
    dir.write("ANSWERS.TXT", text.bytes());
    AnswersFile file(dir / "ANSWERS.TXT");
    AnswerBook book(1 << 20);
    EXPECT_FALSE(summariseInParts(file, RecordFilter{}, 5, QuestionKinds{}, 4, book).has_value());
    std::string path = (dir / "ANSWERS.TXT").string();
    Outcome inOrder = summaryIn(path, 1, {});
    EXPECT_NE(inOrder.out.find("interleaved"), std::string::npos) << inOrder.out;
    EXPECT_EQ(summaryIn(path, 4, {}).out, inOrder.out);
}

// Every part but the first starts at a frame line whose next line that is
// not blank is a record's "Answered by:" line.
TEST(PartStarts, AreRecordStarts) {
    querion::testing::TempDir dir;
    std::string bytes = busyFile().bytes();
    dir.write("ANSWERS.TXT", bytes);
    AnswersFile file(dir / "ANSWERS.TXT");
    const std::string frame = "]" + std::string(76, '=') + "[\r\n";
    for (std::size_t parts : {2u, 5u, 40u, 1000u}) {
        std::vector<std::uint64_t> starts = partStarts(file, bytes.size(), parts);
        ASSERT_FALSE(starts.empty());
        EXPECT_EQ(starts.front(), 0u);
        EXPECT_GT(starts.size(), std::min<std::size_t>(parts, 300) / 2) << parts;
        for (std::size_t i = 1; i < starts.size(); ++i) {
            ASSERT_GT(starts[i], starts[i - 1]);
            std::size_t at = starts[i];
            EXPECT_EQ(bytes[at - 1], '\n');
            ASSERT_EQ(bytes.compare(at, frame.size(), frame), 0) << at;
            std::size_t next = at + frame.size();
            while (bytes.compare(next, 3, " \r\n") == 0) next += 3;
            next = bytes.find_first_not_of(' ', next);
            EXPECT_EQ(bytes.compare(next, 12, "Answered by:"), 0) << at;
        }
    }
}

}  // namespace
}  // namespace querion::report
