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
#include <string>
#include <string_view>
#include <utility>

#include "platform/clock.h"
#include "platform/dos_files.h"
#include "visit/visit_state.h"

namespace querion {

// A name the door records (Names.Qrn, the answers file, the error log) must
// be text: a control byte in it means the file is not what it claims to be,
// and is Failure 5 at reading. Bytes above 127 are the host's CP437 letters
// and stay as written.
void requirePrintableName(std::string_view name);

class DropFile {
public:
    explicit DropFile(std::string usualName) : usualName_(usualName), name_(std::move(usualName)) {}
    virtual ~DropFile() = default;

    // The name the host gives the file, looked for in the door's directory
    // unless the door is told another place.
    const std::string& usualName() const { return usualName_; }
    // Where the file is: a DOS name or path, relative to the door's
    // directory or absolute, matched without regard to case.
    const std::string& name() const { return name_; }
    void locate(std::string name) { name_ = std::move(name); }

    // Step 35: read the file in full (Failure on any fault). `now` is the
    // moment of reading, for formats that count time from it.
    virtual void read(const DosFiles& files, const LocalTime& now) = 0;
    // Step 36: derive the caller's values from what was read.
    virtual void decode(CallerRecord& caller) = 0;
    // The way out: hand the file back. `time` holds the time spent in the
    // door as last measured.
    virtual void write(const DosFiles& files, const CallerRecord& caller, const TimeState& time) = 0;

private:
    std::string usualName_;
    std::string name_;
};

}  // namespace querion
