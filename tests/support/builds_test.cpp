// The list of builds under test keeps its promise: every expectation keyed
// by build fails the test, and says which build it lacks, when asked for a
// build it does not describe, and so does a build missing from the list.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "support/builds.h"

namespace querion::testing {
namespace {

// A build the list does not hold, as a new enumerator would be before its
// entry is written.
constexpr Build unlisted = static_cast<Build>(99);

// Runs `ask`, which must fail the test and throw.
template <typename Ask>
void expectLoudFailure(Ask ask) {
    bool thrown = false;
    try {
        ask();
    } catch (const std::logic_error&) {
        thrown = true;
    }
    EXPECT_TRUE(thrown) << "asking went on as if nothing were wrong";
}

TEST(BuildsUnderTest, ListEachBuildOnceUnderItsCaseNameAndProfile) {
    EXPECT_EQ(allBuilds(), (std::vector<Build>{Build::Pcboard, Build::Qbbs}));
    EXPECT_EQ(nameOf(Build::Pcboard), "Pcboard");
    EXPECT_EQ(nameOf(Build::Qbbs), "Qbbs");
    EXPECT_EQ(profileOf(Build::Pcboard).programName, "qrionpcb");
    EXPECT_EQ(profileOf(Build::Qbbs).programName, "qrionqbs");
    EXPECT_EQ(dropFileName(Build::Pcboard), "PCBOARD.SYS");
    EXPECT_EQ(dropFileName(Build::Qbbs), "DORINFO1.DEF");
}

TEST(BuildsUnderTest, ABuildMissingFromTheListFailsLoudly) {
    EXPECT_NONFATAL_FAILURE(expectLoudFailure([] { nameOf(unlisted); }), "the list of builds under test");
    EXPECT_NONFATAL_FAILURE(expectLoudFailure([] { profileOf(unlisted); }), "number 99");
    EXPECT_NONFATAL_FAILURE(expectLoudFailure([] { dropFileFormatOf(unlisted); }), "number 99");
}

TEST(BuildsUnderTest, AnExpectationAskedForABuildItDoesNotDescribeFailsLoudly) {
    const ByBuild<int> onlyPcboard{{Build::Pcboard, 1}};
    EXPECT_EQ(onlyPcboard(Build::Pcboard), 1);
    EXPECT_NONFATAL_FAILURE(expectLoudFailure([&] { onlyPcboard(Build::Qbbs); }),
                            "the build Qbbs is not described by the expectation");
    EXPECT_NONFATAL_FAILURE(expectLoudFailure([] { byBuild<int>(unlisted, {{Build::Pcboard, 1}, {Build::Qbbs, 2}}); }),
                            "number 99");
    EXPECT_NONFATAL_FAILURE(expectLoudFailure([] { isPcboardElseQbbs(unlisted); }), "number 99");
}

TEST(BuildsUnderTest, AnExpectationThatNamesABuildTwiceFailsLoudly) {
    EXPECT_NONFATAL_FAILURE(expectLoudFailure([] { ByBuild<int>({{Build::Qbbs, 1}, {Build::Qbbs, 2}}); }),
                            "names the build twice");
}

struct Case {
    Build build;
    int value;
};

TEST(BuildsUnderTest, ATableOfCasesWithoutABuildFailsAndOneWithEveryBuildPasses) {
    const std::vector<Case> both{{Build::Qbbs, 1}, {Build::Pcboard, 2}};
    EXPECT_EQ(casesForEveryBuild(both).size(), 2u);
    EXPECT_EQ(entryFor(Build::Pcboard, both).value, 2);
    const std::vector<Case> pcboardOnly{{Build::Pcboard, 1}};
    EXPECT_NONFATAL_FAILURE(casesForEveryBuild(pcboardOnly), "no case for the build Qbbs");
    EXPECT_NONFATAL_FAILURE(expectLoudFailure([&] { entryFor(Build::Qbbs, pcboardOnly); }),
                            "the build Qbbs is not described by the table");
}

}  // namespace
}  // namespace querion::testing
