// A door program's pre-flight check (--check CONFIG [DROP]): what a visit
// started now in this directory would find, one line a finding, without a
// visit. It reads and never writes: nothing is opened for writing, nothing
// but a regular file is opened at all (a FIFO is named, not opened), and no
// line or console is touched; what they would be is said from the settings.
// Each check is one entry of a table, as a linter's rules are.
#pragma once

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "lifecycle/door.h"
#include "platform/settings.h"

namespace querion {

// What a check found: a fault stops a visit; a note is said and does not.
struct Finding {
    enum class Grade { ok, note, fault } grade = Grade::ok;
    std::string text;
};

// What the checks work on; each later check may use what an earlier found.
struct CheckContext {
    const Profile& profile;
    const DosFiles& files;
    DoorArguments arguments;
    std::function<std::optional<std::string>(const std::string&)> environment;
    LocalTime now;
    // Filled on the way.
    std::string comPort{};
    DoorSettings settings{};
    std::unique_ptr<DropFile> dropFile{};
    std::optional<CallerRecord> caller{};
};

struct PreflightCheck {
    const char* name;
    std::vector<Finding> (*run)(CheckContext& context);
};

const std::vector<PreflightCheck>& preflightChecks();

// Runs every check, writes its lines to `out` and returns the exit status:
// 0 when a visit would start, 1 when a check found a fault.
int runPreflight(CheckContext& context, std::ostream& out);

}  // namespace querion
