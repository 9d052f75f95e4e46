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
    EXPECT_EQ(allBuilds(), (std::vector<Build>{Build::Pcboard, Build::Qbbs, Build::Door}));
    EXPECT_EQ(nameOf(Build::Pcboard), "Pcboard");
    EXPECT_EQ(nameOf(Build::Qbbs), "Qbbs");
    EXPECT_EQ(nameOf(Build::Door), "Door");
    EXPECT_EQ(dropFileName(Build::Pcboard), "PCBOARD.SYS");
    EXPECT_EQ(dropFileName(Build::Qbbs), "DORINFO1.DEF");
    EXPECT_EQ(dropFileName(Build::Door), "door32.sys");
    EXPECT_EQ(dropFileName(DropFileFormat::DoorSys), "DOOR.SYS");
}

// Each description is the one of its build, the program the harness runs
// for it is the one the description names, and the rules it keeps are
// those of a build that keeps its own.
TEST(BuildsUnderTest, EachDescriptionIsOfItsBuildAndNamesItsProgram) {
    for (Build build : allBuilds()) {
        SCOPED_TRACE(nameOf(build));
        EXPECT_EQ(describe(build).build, build);
        EXPECT_EQ(profileOf(build).programName, describe(build).programName);
        const Build rules = describe(build).keepsRulesOf;
        EXPECT_EQ(describe(rules).keepsRulesOf, rules) << "the rules kept are another build's again";
    }
}

TEST(BuildsUnderTest, ABuildMissingFromTheListFailsLoudly) {
    EXPECT_NONFATAL_FAILURE(expectLoudFailure([] { nameOf(unlisted); }), "the list of builds under test");
    EXPECT_NONFATAL_FAILURE(expectLoudFailure([] { profileOf(unlisted); }), "number 99");
    EXPECT_NONFATAL_FAILURE(expectLoudFailure([] { dropFileFormatOf(unlisted); }), "number 99");
    EXPECT_NONFATAL_FAILURE(expectLoudFailure([] { describe(unlisted); }), "number 99");
}

TEST(BuildsUnderTest, AnExpectationAskedForABuildItDoesNotDescribeFailsLoudly) {
    const ByBuild<int> onlyPcboard{{Build::Pcboard, 1}};
    EXPECT_EQ(onlyPcboard(Build::Pcboard), 1);
    EXPECT_NONFATAL_FAILURE(expectLoudFailure([&] { onlyPcboard(Build::Qbbs); }),
                            "the build Qbbs is not described by the expectation");
    EXPECT_NONFATAL_FAILURE(expectLoudFailure([] {
                                byBuild<int>(unlisted, {{Build::Pcboard, 1}, {Build::Qbbs, 2}});
                            }),
                            "number 99");
    EXPECT_NONFATAL_FAILURE(expectLoudFailure([] { byRules(unlisted, 1, 2); }), "number 99");
    EXPECT_NONFATAL_FAILURE(expectLoudFailure([] { isPcboardElseQbbs(unlisted); }), "number 99");
    // A listed build that is neither takes no branch unseen either.
    EXPECT_NONFATAL_FAILURE(expectLoudFailure([] { isPcboardElseQbbs(Build::Door); }),
                            "the build Door is not described by the expectation");
}

TEST(BuildsUnderTest, AnExpectationThatNamesABuildTwiceFailsLoudly) {
    EXPECT_NONFATAL_FAILURE(expectLoudFailure([] {
                                ByBuild<int>({{Build::Qbbs, 1}, {Build::Qbbs, 2}});
                            }),
                            "names the build twice");
}

struct Case {
    Build build;
    int value;
};

TEST(BuildsUnderTest, ATableOfCasesWithoutABuildFailsAndOneWithEveryBuildPasses) {
    const std::vector<Case> every{{Build::Qbbs, 1}, {Build::Pcboard, 2}, {Build::Door, 3}};
    EXPECT_EQ(casesForEveryBuild(every).size(), 3u);
    EXPECT_EQ(entryFor(Build::Pcboard, every).value, 2);
    const std::vector<Case> withoutDoor{{Build::Qbbs, 1}, {Build::Pcboard, 2}};
    EXPECT_NONFATAL_FAILURE(casesForEveryBuild(withoutDoor), "no case for the build Door");
    const std::vector<Case> withoutQbbs{{Build::Pcboard, 1}, {Build::Door, 3}};
    EXPECT_NONFATAL_FAILURE(casesForEveryBuild(withoutQbbs), "no case for the build Qbbs");
    EXPECT_NONFATAL_FAILURE(expectLoudFailure([&] { entryFor(Build::Qbbs, withoutQbbs); }),
                            "the build Qbbs is not described by the table");
}

TEST(BuildsUnderTest, ABuildThatFollowsAnothersRulesGetsEachOfItsCasesOnce) {
    const std::vector<Case> given{{Build::Pcboard, 1}, {Build::Qbbs, 2}, {Build::Pcboard, 3}};
    const std::vector<Case> all = withCasesOfFor(Build::Pcboard, Build::Door, given);
    ASSERT_EQ(all.size(), 5u);
    EXPECT_EQ(all[3].build, Build::Door);
    EXPECT_EQ(all[3].value, 1);
    EXPECT_EQ(all[4].build, Build::Door);
    EXPECT_EQ(all[4].value, 3);
    EXPECT_EQ(casesForEveryBuild(all).size(), 5u);
}

TEST(BuildsUnderTest, EachBuildThatKeepsAnothersRulesGetsTheirCases) {
    const std::vector<Case> given{{Build::Pcboard, 1}, {Build::Qbbs, 2}, {Build::Pcboard, 3}};
    const std::vector<Case> all = withCasesOfTheRulesKept(given);
    std::vector<Case> expected = given;
    for (Build build : allBuilds()) {
        const Build rules = describe(build).keepsRulesOf;
        if (rules == build) continue;
        for (const Case& c : given)
            if (c.build == rules) expected.push_back({build, c.value});
    }
    ASSERT_EQ(all.size(), expected.size());
    for (std::size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all[i].build, expected[i].build) << i;
        EXPECT_EQ(all[i].value, expected[i].value) << i;
    }
    EXPECT_EQ(casesForEveryBuild(all).size(), all.size());
}

TEST(BuildsUnderTest, ABannerIsReplacedWhereverItStands) {
    EXPECT_EQ(withBannerOf(Build::Door, Build::Pcboard, "]===| Querion for PCB 12.x: x\r\nQuerion for PCB 12.x"),
              "]===| Querion for DOOR.SYS: x\r\nQuerion for DOOR.SYS");
    EXPECT_EQ(withBannerOf(Build::Door, Build::Pcboard, "]===| JOHN SMITH: Dropped carrier!\r\n"),
              "]===| JOHN SMITH: Dropped carrier!\r\n");
}

}  // namespace
}  // namespace querion::testing
