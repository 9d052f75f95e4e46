// Names.Qrn, the callers who have answered: one "First Last" per line.
#pragma once

#include <string_view>

#include "platform/dos_files.h"

namespace querion {

// Reads the open registry to the line equal to `name` (exact, case-sensitive)
// and returns true, or to its end and returns false.
bool registryContains(TextReader& registry, std::string_view name);

}  // namespace querion
