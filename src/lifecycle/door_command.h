// What a door program's command line asks: a visit, as every host starts
// it (the configuration file, then the drop file or its directory), or one
// of the SysOp's own requests, which no host sends: --help, --version and
// --check CONFIG [DROP].
#pragma once

#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include "lifecycle/door.h"

namespace querion {

struct DoorCommand {
    enum class Kind { visit, help, version, check } kind = Kind::visit;
    DoorArguments arguments;
};

DoorCommand doorCommandOf(int argc, char** argv);

// The usage: the arguments, the environment the door reads, where the
// documents are.
void printDoorUsage(const Profile& profile, std::ostream& out);
void printDoorVersion(const Profile& profile, std::ostream& out);

// Answers a request of the SysOp's (the usage and the version on standard
// output, the check's lines there too) and returns the exit status; nothing
// for a visit. `now` is what the check decodes the drop file's times by.
std::optional<int> answerSysopRequest(const Profile& profile, const DoorCommand& command, const LocalTime& now,
                                      const Environment& environment);

}  // namespace querion
