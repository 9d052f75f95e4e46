// A drop file: what the BBS tells the door about the caller, read at steps 35
// and 36 and handed back on the way out. Each build has its own format.
#pragma once

#include <memory>

#include "platform/clock.h"
#include "platform/dos_files.h"
#include "terminal/visit_state.h"

namespace querion {

class DropFile {
public:
    virtual ~DropFile() = default;
    // Step 35: read the file in full (Failure on any fault).
    virtual void read(const DosFiles& files, const LocalTime& now, CallerRecord& caller) = 0;
    // Step 36: derive the caller's values from what was read.
    virtual void decode(CallerRecord& caller) = 0;
    // The way out: hand the file back. `time` holds the time spent in the
    // door as last measured.
    virtual void write(const DosFiles& files, const CallerRecord& caller, const TimeState& time) = 0;
};

}  // namespace querion
