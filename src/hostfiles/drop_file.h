// A drop file: what the BBS tells the door about the caller. Every format
// keeps the same contract, in three acts:
// - read (step 35) does all the file I/O: the file is read in full and
//   checked as far as its layout goes, and what was read is kept; nothing of
//   the caller is filled in yet. Any fault is a Failure, and nothing is kept.
// - decode (step 36) fills the caller's record from what was kept.
// - write puts the file back on the way out, changing only what the door
//   owns in it; a file that was not read in full is never written.
// Each build has its own format.
#pragma once

#include <memory>

#include "platform/clock.h"
#include "platform/dos_files.h"
#include "visit/visit_state.h"

namespace querion {

class DropFile {
public:
    virtual ~DropFile() = default;
    // Step 35: read the file in full (Failure on any fault). `now` is the
    // moment of reading, for formats that count time from it.
    virtual void read(const DosFiles& files, const LocalTime& now) = 0;
    // Step 36: derive the caller's values from what was read.
    virtual void decode(CallerRecord& caller) = 0;
    // The way out: hand the file back. `time` holds the time spent in the
    // door as last measured.
    virtual void write(const DosFiles& files, const CallerRecord& caller, const TimeState& time) = 0;
};

}  // namespace querion
