// The counts %results shows: answers read back as options from the
// records of ANSWERS.TXT, the cache beside it taken up where it stopped,
// and every way the cache is found wrong leading to a count from the start,
// never to a wrong count; and the rows the caller is shown.
#include "questionnaire/results_tally.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace querion {
namespace {

survey::Survey surveyOf(std::initializer_list<std::string_view> lines) {
    survey::Parser parser;
    parser.addLine("#querion 2");
    for (auto line : lines) parser.addLine(line);
    survey::Reading reading = parser.finish();
    EXPECT_TRUE(reading.ok());
    return reading.survey;
}

std::string record(std::string_view colour, std::string_view like) {
    return " \r\n]===[\r\n Answered by: X\r\n]===[\r\n \r\nQ: Colour?\r\nA: " + std::string(colour) +
           "\r\n \r\nQ: Free\r\nA: Red\r\n \r\nQ: Like it?\r\nA: " + std::string(like) + "\r\n \r\n";
}

class ResultsTally : public ::testing::Test {
protected:
    std::vector<Tally> tally() {
        const std::string answers = dir_.read("ANSWERS.TXT");
        return tallyResults(files_, "ANSWERS.TXT", answers.size(), survey_);
    }
    void append(const std::string& text) { dir_.write("ANSWERS.TXT", dir_.read("ANSWERS.TXT") + text); }

    testing::TempDir dir_;
    DosFiles files_{dir_.path()};
    survey::Survey survey_ =
        surveyOf({"%choice Red | Green | Blue", "%results", "?Colour?", "?Free", "%yesno", "%results", "?Like it?"});
};

TEST_F(ResultsTally, CountsTheAnswersThatNameOptions) {
    dir_.write("ANSWERS.TXT", record("Red", "Yes") + record("green", "No") + record("*** No answer ***", "Yes") +
                                  record("Purple", "maybe"));
    const auto tallies = tally();
    ASSERT_EQ(tallies.size(), 3u);
    EXPECT_EQ(tallies[0].counts, (std::vector<std::uint64_t>{1, 1, 0}));
    EXPECT_EQ(tallies[0].answers, 2u);
    EXPECT_TRUE(tallies[1].counts.empty()) << "free text is never counted";
    EXPECT_EQ(tallies[2].counts, (std::vector<std::uint64_t>{2, 1}));
    EXPECT_TRUE(dir_.exists(std::string(tallyCacheName)));
}

TEST_F(ResultsTally, ReadsOnlyWhatTheLengthCovers) {
    const std::string first = record("Red", "Yes");
    dir_.write("ANSWERS.TXT", first + record("Blue", "No"));
    const auto tallies = tallyResults(files_, "ANSWERS.TXT", first.size(), survey_);
    EXPECT_EQ(tallies[0].counts, (std::vector<std::uint64_t>{1, 0, 0}));
}

// Each case does something to the files after a first count; the second
// count must be that of the answers file as it then is.
struct CacheCase {
    const char* name;
    void (*change)(testing::TempDir& dir);
    std::vector<std::uint64_t> colours;
};

class TallyCache : public ResultsTally, public ::testing::WithParamInterface<CacheCase> {};

TEST_P(TallyCache, NeverGivesAWrongCount) {
    dir_.write("ANSWERS.TXT", record("Red", "Yes") + record("Blue", "No"));
    tally();
    GetParam().change(dir_);
    EXPECT_EQ(tally()[0].counts, GetParam().colours) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(
    Changes, TallyCache,
    ::testing::Values(
        CacheCase{"appended",
                  [](testing::TempDir& d) { d.write("ANSWERS.TXT", d.read("ANSWERS.TXT") + record("Red", "No")); },
                  {2, 0, 1}},
        CacheCase{"cut back", [](testing::TempDir& d) { d.write("ANSWERS.TXT", record("Green", "No")); }, {0, 1, 0}},
        CacheCase{"cache removed", [](testing::TempDir& d) { std::filesystem::remove(d / "ANSWERS.TLY"); }, {1, 0, 1}},
        CacheCase{"cache garbled",
                  [](testing::TempDir& d) { d.write("ANSWERS.TLY", "Querion tallies 1\r\nx\r\n"); },
                  {1, 0, 1}},
        CacheCase{"cache of other counts",
                  [](testing::TempDir& d) { d.write("ANSWERS.TLY", "Querion tallies 1\r\n5\r\nabc 1 1\r\n"); },
                  {1, 0, 1}},
        CacheCase{"nothing changed", [](testing::TempDir&) {}, {1, 0, 1}}),
    [](const auto& param) {
        std::string name = param.param.name;
        for (char& c : name) c = c == ' ' ? '_' : c;
        return name;
    });

TEST_F(ResultsTally, AChangedSurveyCountsAfresh) {
    dir_.write("ANSWERS.TXT", record("Red", "Yes") + record("Blue", "No"));
    tally();
    survey_ = surveyOf({"%choice Red | Blue", "%results", "?Colour?"});
    const auto tallies = tally();
    EXPECT_EQ(tallies[0].counts, (std::vector<std::uint64_t>{1, 1}));
}

TEST(ResultRows, FitTheCallersLineWithTheLongestBarForTheMostChosen) {
    const survey::Survey s = surveyOf({"%choice Red | A very long option that is cut at its column | Blue", "?Q"});
    const Tally tally{{3, 1, 0}, 4};
    const auto rows = resultRows(s.questions[0], tally);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1].label, "A very long option that ");
    EXPECT_EQ(rows[0].label.size(), rows[1].label.size());
    EXPECT_EQ(rows[0].figures, "     3  75%");
    EXPECT_EQ(rows[2].figures, "     0   0%");
    EXPECT_EQ(rows[2].bar, 0u);
    EXPECT_GE(rows[1].bar, 1u);
    EXPECT_EQ(2 + rows[0].label.size() + 1 + rows[0].bar + rows[0].figures.size(), resultsWidth);
}

}  // namespace
}  // namespace querion
