// The builds under test, each described once: what the harness must know
// of it (its profile, the name its test cases carry, the drop file it
// reads) and what the tests expect of it. Every suite that runs once per build draws its builds from here,
// and expectations that differ between builds name each build they
// describe. So a build added to the list runs in every such suite, and
// fails loudly wherever nobody has said yet what it should do, instead of
// being checked against another build's expectations.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "lifecycle/profile.h"

namespace querion::testing {

enum class Build { Pcboard, Qbbs, Door };

// The drop-file formats the harness can write for a build. A build that
// reads more than one (the door build: DOOR32.SYS, else DOOR.SYS) is listed
// with the one its visits are written in unless a case says otherwise.
enum class DropFileFormat { PcboardSys, DorinfoDef, Door32Sys, DoorSys };

// Every build, in the order its cases run.
const std::vector<Build>& allBuilds();
// The same as a parameter generator, for INSTANTIATE_TEST_SUITE_P.
inline auto everyBuild() { return ::testing::ValuesIn(allBuilds()); }

// What the tests expect of a build, written out here once a build rather
// than read from its profile or computed by the door's code, so that a
// change to either is caught by every test that relies on the fact. A test
// that needs a fact of a build asks its description; a table of its own
// (byBuild) is for what only that test arranges.
// A colour both ways the tests see it: the sequence an ANSI caller
// receives (one of support/ansi_colours.h, held by its address so that a
// description made before main() need not wait for it), and the PC colour
// number a screen's cell holds.
struct ShownColour {
    const std::string* sequence;
    int pc;

    const std::string& ansi() const { return *sequence; }
};

struct BuildDescription {
    Build build;
    std::string caseName;           // what the build's test cases end in
    const Profile& (*profile)();    // the profile the harness runs
    DropFileFormat dropFileFormat;  // the one its visits are written in
    std::string programName;
    std::string banner;  // on the status row and in the error lines
    // The build whose rules of time, keys and failures it keeps: its own for
    // the PCBoard and QBBS builds.
    Build keepsRulesOf;

    // The drop file of the harness's standard caller, as a host writes it
    // and as the door hands it back when nothing in it changed.
    std::string (*standardDropFile)();
    // Whether the door writes the drop file back at the end of a visit.
    bool writesDropFileBack;
    // Whether what it writes back carries the minutes left by the clock (so
    // a visit on the real clock may hand back one minute less).
    bool handsBackMinutesLeft;
    // Whether the drop file names the caller's line, so that its host names
    // none in the environment (where a named line would win).
    bool dropFileNamesTheLine;

    // The status row of the harness's standard caller (JOHN SMITH, remote at
    // 2400 with graphics, in at 12:00 with the clock at 12:00), and the
    // column the caller's speed starts in.
    std::string statusRow;
    int statusSpeedColumn;

    // F10 works from the start of the visit, before the title screen; else
    // from the first wait for a remote caller's keys.
    bool f10ArmedFromTheStart;
    // While the title screen waits for Enter, other keys are echoed to the
    // caller (and dropped); else they are dropped unseen.
    bool titleEchoesOtherKeys;

    // The line that ends a chat, and whether a bell comes before it.
    std::string chatEndLine;
    bool chatEndRingsBell;
    // F8's request comes after an empty line; else after a line holding one
    // blank.
    bool emptyLineBeforeSendBack;

    // The colour the door starts in, before its first print chooses one.
    ShownColour startingColour;
    // The colour a remote caller's typing is echoed in on the SysOp's
    // screen: the one the prompt left, or the one the wait chose.
    ShownColour remoteWaitColour;
    // "Returning to" and ", one moment..." of the farewell.
    ShownColour farewellReturningColour;
    // "Names.Qrn file not found!".
    ShownColour registryMissingColour;
    // "Your name is already on file!".
    ShownColour registeredCallerColour;
    // The title screen: the SysOp's name, and the prompt's "Press [ " and
    // " ] to continue" around its "Enter".
    ShownColour titleSysopColour;
    ShownColour titlePromptColour;
    ShownColour titleEnterColour;
};

const BuildDescription& describe(Build build);

const Profile& profileOf(Build build);
DropFileFormat dropFileFormatOf(Build build);
// The drop file's name in the node directory, as a host writes it.
std::string dropFileName(DropFileFormat format);
std::string dropFileName(Build build);
// The name the build's test cases end in ("Pcboard", "Qbbs", "Door").
std::string nameOf(Build build);

// Names the cases of a test run once per build.
std::string buildName(const ::testing::TestParamInfo<Build>& info);
// Names the cases of a table run once per build: the case's `name`, then
// the build.
template <typename Case>
std::string caseAndBuildName(const ::testing::TestParamInfo<std::tuple<Case, Build>>& info) {
    return std::string(std::get<0>(info.param).name) + "_" + nameOf(std::get<1>(info.param));
}

// Fails the current test (and throws, so that nothing goes on from a value
// that does not exist) for a build that `what` does not describe.
[[noreturn]] void notDescribed(Build build, std::string_view what);

// What each build is expected to do, one entry a build. Asking for a build
// without an entry fails the test.
template <typename T>
class ByBuild {
public:
    ByBuild(std::initializer_list<std::pair<Build, T>> entries) : entries_(entries) {
        for (auto a = entries_.begin(); a != entries_.end(); ++a)
            for (auto b = a + 1; b != entries_.end(); ++b)
                if (a->first == b->first) notDescribed(a->first, "an expectation that names the build twice");
    }

    T operator()(Build build) const {
        for (const auto& [described, value] : entries_)
            if (described == build) return value;
        notDescribed(build, "the expectation");
    }

private:
    std::vector<std::pair<Build, T>> entries_;
};

// One expectation picked for `build` on the spot.
template <typename T>
T byBuild(Build build, std::initializer_list<std::pair<Build, T>> entries) {
    return ByBuild<T>(entries)(build);
}

// For an expectation that follows a build's rules: `pcboard` for a build
// that keeps the PCBoard build's rules, `qbbs` for one that keeps the QBBS
// build's. A build that keeps other rules fails the test.
template <typename T>
T byRules(Build build, T pcboard, T qbbs) {
    return byBuild<T>(describe(build).keepsRulesOf,
                      {{Build::Pcboard, std::move(pcboard)}, {Build::Qbbs, std::move(qbbs)}});
}

// The banner each build shows (status row, error log).
inline std::string bannerOf(Build build) { return describe(build).banner; }

// A failure's line in DERRORS.TXT: the build's banner, the error's number
// and step, and when it was written.
inline std::string errorLineOf(Build build, int code, int step, std::string_view time,
                               std::string_view date = "12-22-2026") {
    return "]===| " + bannerOf(build) + ": Error [ " + std::to_string(code) + " ] in line [ " + std::to_string(step) +
           " ] at [" + std::string(time) + " on " + std::string(date) + "]\r\n";
}

// `text` with the banner of `from` replaced by that of `to`: for the lines
// of a build that writes another's under a banner of its own.
inline std::string withBannerOf(Build to, Build from, std::string text) {
    const std::string fromBanner = bannerOf(from);
    const std::string toBanner = bannerOf(to);
    for (auto at = text.find(fromBanner); at != std::string::npos; at = text.find(fromBanner, at + toBanner.size()))
        text.replace(at, fromBanner.size(), toBanner);
    return text;
}

// For checks written as a PCBoard branch and a QBBS branch: true for the
// PCBoard build, false for the QBBS build, and any other build fails the
// test rather than take the QBBS branch unseen.
inline bool isPcboardElseQbbs(Build build) {
    return byBuild<bool>(build, {{Build::Pcboard, true}, {Build::Qbbs, false}});
}

// A table of cases that each name their build (a `build` member), passed
// through after checking that every build has at least one case, so that a
// build the table leaves out fails the test instead of going unchecked.
template <typename Cases>
Cases casesForEveryBuild(Cases&& cases) {
    for (Build build : allBuilds()) {
        bool described = false;
        for (const auto& c : cases) described = described || c.build == build;
        if (!described) ADD_FAILURE() << "no case for the build " << nameOf(build);
    }
    return std::forward<Cases>(cases);
}

// A table of cases that each name their build, with every case of `from`
// once more for `to`, a build that follows the rules of `from` (the door
// build keeps the PCBoard build's time rules): the copies say so in their
// build, and a trace that names the build tells them apart.
template <typename Case>
std::vector<Case> withCasesOfFor(Build from, Build to, std::vector<Case> cases) {
    const std::size_t given = cases.size();
    for (std::size_t i = 0; i < given; ++i) {
        if (cases[i].build != from) continue;
        Case copy = cases[i];
        copy.build = to;
        cases.push_back(std::move(copy));
    }
    return cases;
}

// A table of cases written for the builds that keep their own rules, with
// the cases of those rules once more for each build that keeps them (the
// door build, the PCBoard build's), as the builds' descriptions say.
template <typename Case>
std::vector<Case> withCasesOfTheRulesKept(std::vector<Case> cases) {
    for (Build build : allBuilds()) {
        const Build rules = describe(build).keepsRulesOf;
        if (rules != build) cases = withCasesOfFor(rules, build, std::move(cases));
    }
    return cases;
}

// The entry of a table of per-build entries (a `build` member) for `build`.
template <typename Table>
const auto& entryFor(Build build, const Table& table) {
    for (const auto& entry : table)
        if (entry.build == build) return entry;
    notDescribed(build, "the table");
}

}  // namespace querion::testing
