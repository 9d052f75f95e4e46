// Names.Qrn, the callers who have answered: one "First Last" per line, in
// the order they were added. The SysOp creates the file; the door only
// searches it and appends to it.
#pragma once

#include <string_view>

#include "platform/dos_files.h"

namespace querion {

inline constexpr std::string_view registryFileName = "Names.Qrn";

// Reads the open registry to the line equal to `name` (exact, case-sensitive)
// and returns true, or to its end and returns false.
bool registryContains(TextReader& registry, std::string_view name);

// Appends `name` as one line to an existing registry. A registry that is not
// there is not created (Failure 53): the SysOp may have removed it on
// purpose. A last line left without its line end, or a DOS end-of-file mark
// behind it, would swallow the new name, so either is mended first.
void appendToRegistryFile(const DosFiles& files, std::string_view name);

}  // namespace querion
