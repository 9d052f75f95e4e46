#include "support/builds.h"

#include <stdexcept>

#include "builds/door/profile.h"
#include "builds/pcboard/profile.h"
#include "builds/qbbs/profile.h"

namespace querion::testing {

namespace {

// One entry a build. The case names were there before the profiles named
// their programs, and stay as they are so that a test keeps its name.
struct BuildEntry {
    Build build;
    const char* caseName;
    const Profile& (*profile)();
    DropFileFormat dropFile;
};

const BuildEntry buildTable[] = {
    {Build::Pcboard, "Pcboard", pcboardProfile, DropFileFormat::PcboardSys},
    {Build::Qbbs, "Qbbs", qbbsProfile, DropFileFormat::DorinfoDef},
    {Build::Door, "Door", doorProfile, DropFileFormat::Door32Sys},
};

// For messages about a build that may not be in the table.
std::string describe(Build build) {
    for (const auto& entry : buildTable)
        if (entry.build == build) return entry.caseName;
    return "number " + std::to_string(static_cast<int>(build));
}

const BuildEntry& entryOf(Build build) {
    for (const auto& entry : buildTable)
        if (entry.build == build) return entry;
    notDescribed(build, "the list of builds under test");
}

}  // namespace

void notDescribed(Build build, std::string_view what) {
    std::string message = "the build " + describe(build) + " is not described by " + std::string(what);
    ADD_FAILURE() << message;
    throw std::logic_error(message);
}

const std::vector<Build>& allBuilds() {
    static const std::vector<Build> builds = [] {
        std::vector<Build> list;
        for (const auto& entry : buildTable) list.push_back(entry.build);
        return list;
    }();
    return builds;
}

const Profile& profileOf(Build build) { return entryOf(build).profile(); }

DropFileFormat dropFileFormatOf(Build build) { return entryOf(build).dropFile; }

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

std::string nameOf(Build build) { return entryOf(build).caseName; }

std::string buildName(const ::testing::TestParamInfo<Build>& info) { return nameOf(info.param); }

}  // namespace querion::testing
