// Names.Qrn as the SysOp edits it: listing the callers who have answered,
// and taking one of them out again while doors may be appending to the
// file. The file is never changed in place: a copy without the caller's
// lines is written beside it, under the lock the doors append with, and
// renamed over it, so a door or a crash sees the old file or the new one,
// never a mixture.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/dos_files.h"

namespace querion::sysop {

inline constexpr std::string_view registryName = "Names.Qrn";

struct RegistryEdit {
    enum class Outcome {
        removed,      // `lines` lines held the name and are gone
        absent,       // no line holds the name; nothing changed
        notRegistry,  // the file holds what no registry does; nothing changed
        failed,       // the file could not be read or replaced; nothing changed
    } outcome = Outcome::failed;
    std::uint64_t lines = 0;
    std::string detail;  // why, in words, for all but `removed`
};

// How a line is compared with the name: exactly, as the door compares, or
// with ASCII letters of any case.
enum class NameCase { exact, any };

// Removes every line equal to `name` (a line's CR before its LF and a DOS
// end-of-file mark are not part of it, as the door reads it), keeping every
// other byte; the file keeps its mode and, where the process may give it,
// its owner.
RegistryEdit forgetCaller(const DosFiles& files, std::string_view name, NameCase nameCase);

// Calls `each` with every name of the registry in order (a line without its
// line end); false with `detail` set when the file cannot be read or is no
// registry.
bool eachRegisteredName(const DosFiles& files, const std::function<void(std::string_view)>& each, std::string& detail);

}  // namespace querion::sysop
