#include "support/builds.h"

#include <stdexcept>

#include "builds/door/profile.h"
#include "builds/pcboard/profile.h"
#include "builds/qbbs/profile.h"
#include "support/ansi_colours.h"
#include "support/visit_harness.h"

namespace querion::testing {

namespace {

// Built on first use: tables of cases built before main() ask for banners.
// The case names were there before the profiles named their programs, and
// stay as they are so that a test keeps its name.
const std::vector<BuildDescription>& descriptions() {
    static const std::vector<BuildDescription> list{
        {
            .build = Build::Pcboard,
            .caseName = "Pcboard",
            .profile = pcboardProfile,
            .dropFileFormat = DropFileFormat::PcboardSys,
            .programName = "qrionpcb",
            .banner = "Querion for PCB 12.x",
            .keepsRulesOf = Build::Pcboard,
            .standardDropFile = [] { return pcboardSysBytes({}); },
            .writesDropFileBack = true,
            .handsBackMinutesLeft = false,
            .dropFileNamesTheLine = false,
            .statusRow = " JOHN SMITH                 Querion for PCB 12.x      [2400]  [G]  12:00 12:00",
            .statusSpeedColumn = 55,
            .f10ArmedFromTheStart = true,
            .titleEchoesOtherKeys = true,
            .chatEndLine = ">> Exited Chat Mode.  Please continue...",
            .chatEndRingsBell = false,
            .emptyLineBeforeSendBack = false,
            .startingColour = {&yellow, 14},
            .remoteWaitColour = {&brightWhite, 15},
            .farewellReturningColour = {&lightGreen, 10},
            .registryMissingColour = {&lightRed, 12},
            .registeredCallerColour = {&brightWhite, 15},
            .titleSysopColour = {&lightGreen, 10},
            .titlePromptColour = {&lightBlue, 9},
            .titleEnterColour = {&brightWhite, 15},
        },
        {
            .build = Build::Qbbs,
            .caseName = "Qbbs",
            .profile = qbbsProfile,
            .dropFileFormat = DropFileFormat::DorinfoDef,
            .programName = "qrionqbs",
            .banner = "Querion for QBBS 2.x",
            .keepsRulesOf = Build::Qbbs,
            .standardDropFile = [] { return dorinfoText({}); },
            .writesDropFileBack = true,
            .handsBackMinutesLeft = true,
            .dropFileNamesTheLine = false,
            .statusRow = " JOHN SMITH                 Querion for QBBS 2.x     [2400]   [G]  12:00 12:00",
            .statusSpeedColumn = 54,
            .f10ArmedFromTheStart = false,
            .titleEchoesOtherKeys = false,
            .chatEndLine = ">> Chat completed.  Please continue...",
            .chatEndRingsBell = true,
            .emptyLineBeforeSendBack = true,
            .startingColour = {&brightWhite, 15},
            .remoteWaitColour = {&lightCyan, 11},
            .farewellReturningColour = {&brightWhite, 15},
            .registryMissingColour = {&brightWhite, 15},
            .registeredCallerColour = {&yellow, 14},
            .titleSysopColour = {&lightMagenta, 13},
            .titlePromptColour = {&lightGreen, 10},
            .titleEnterColour = {&yellow, 14},
        },
        // The door build keeps the PCBoard build's rules under a banner of its
        // own; its drop file names its line, and it never writes it back.
        {
            .build = Build::Door,
            .caseName = "Door",
            .profile = doorProfile,
            .dropFileFormat = DropFileFormat::Door32Sys,
            .programName = "qriondoor",
            .banner = "Querion for DOOR.SYS",
            .keepsRulesOf = Build::Pcboard,
            .standardDropFile = [] { return door32Text({}); },
            .writesDropFileBack = false,
            .handsBackMinutesLeft = false,
            .dropFileNamesTheLine = true,
            .statusRow = " JOHN SMITH                 Querion for DOOR.SYS      [2400]  [G]  12:00 12:00",
            .statusSpeedColumn = 55,
            .f10ArmedFromTheStart = true,
            .titleEchoesOtherKeys = true,
            .chatEndLine = ">> Exited Chat Mode.  Please continue...",
            .chatEndRingsBell = false,
            .emptyLineBeforeSendBack = false,
            .startingColour = {&yellow, 14},
            .remoteWaitColour = {&brightWhite, 15},
            .farewellReturningColour = {&lightGreen, 10},
            .registryMissingColour = {&lightRed, 12},
            .registeredCallerColour = {&brightWhite, 15},
            .titleSysopColour = {&lightGreen, 10},
            .titlePromptColour = {&lightBlue, 9},
            .titleEnterColour = {&brightWhite, 15},
        },
    };
    return list;
}

// For messages about a build that may not be in the table.
std::string nameForMessages(Build build) {
    for (const auto& entry : descriptions())
        if (entry.build == build) return entry.caseName;
    return "number " + std::to_string(static_cast<int>(build));
}

}  // namespace

void notDescribed(Build build, std::string_view what) {
    std::string message = "the build " + nameForMessages(build) + " is not described by " + std::string(what);
    ADD_FAILURE() << message;
    throw std::logic_error(message);
}

const BuildDescription& describe(Build build) {
    for (const auto& entry : descriptions())
        if (entry.build == build) return entry;
    notDescribed(build, "the list of builds under test");
}

const std::vector<Build>& allBuilds() {
    static const std::vector<Build> builds = [] {
        std::vector<Build> list;
        for (const auto& entry : descriptions()) list.push_back(entry.build);
        return list;
    }();
    return builds;
}

const Profile& profileOf(Build build) { return describe(build).profile(); }

DropFileFormat dropFileFormatOf(Build build) { return describe(build).dropFileFormat; }

std::string dropFileName(DropFileFormat format) {
    switch (format) {
        case DropFileFormat::PcboardSys: return "PCBOARD.SYS";
        case DropFileFormat::DorinfoDef: return "DORINFO1.DEF";
        // In lower case, as hosts on Linux write it.
        case DropFileFormat::Door32Sys: return "door32.sys";
        case DropFileFormat::DoorSys: return "DOOR.SYS";
    }
    throw std::logic_error("a drop-file format without a name");
}

std::string dropFileName(Build build) { return dropFileName(dropFileFormatOf(build)); }

std::string nameOf(Build build) { return describe(build).caseName; }

std::string buildName(const ::testing::TestParamInfo<Build>& info) { return nameOf(info.param); }

}  // namespace querion::testing
