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
#include <vector>

#include "platform/clock.h"
#include "platform/dos_files.h"
#include "visit/visit_state.h"

namespace querion {

// A name the door records (Names.Qrn, the answers file, the error log) must
// be text: a control byte in it means the file is not what it claims to be,
// and is Failure 5 at reading. Bytes above 127 are the host's CP437 letters
// and stay as written.
void requirePrintableName(std::string_view name);

// Time kept back from what the host allows, so the door hands the caller
// back before the host's own limit strikes; the same two minutes whichever
// way the host counts the time, for every drop file that counts seconds.
inline constexpr float timeMarginSeconds = 120.0f;

// The first word of a full-name field and the word after it. The second
// word must end in a blank inside the field; a field without a blank, or
// whose second word runs to the field's end, cannot be split (Failure 5).
struct NameParts {
    std::string first;
    std::string last;
};
NameParts splitFullName(std::string_view fullName);

class DropFile {
public:
    // `usualNames`: the names hosts give the file, in the order they are
    // looked for (the first that exists is read).
    explicit DropFile(std::vector<std::string> usualNames);
    virtual ~DropFile() = default;

    const std::string& usualName() const { return usualNames_.front(); }
    // Where the file is looked for: by its usual names in the door's
    // directory unless the door is told another place. Names are DOS names
    // or paths, relative to the door's directory or absolute, matched
    // without regard to case.
    void locate(std::string path) { candidates_ = {std::move(path)}; }
    void lookIn(const std::string& directory);
    // The file to read and write back: the first candidate that exists, or
    // the first (so a missing file is reported under its usual name).
    const std::string& name() const { return name_; }
    void choose(const DosFiles& files);

    // Step 35: read the file in full (Failure on any fault). `now` is the
    // moment of reading, for formats that count time from it.
    virtual void read(const DosFiles& files, const LocalTime& now) = 0;
    // Step 36: derive the caller's values from what was read.
    virtual void decode(CallerRecord& caller) = 0;
    // The way out: hand the file back. `time` holds the time spent in the
    // door as last measured.
    virtual void write(const DosFiles& files, const CallerRecord& caller, const TimeState& time) = 0;

private:
    std::vector<std::string> usualNames_;
    std::vector<std::string> candidates_;
    std::string name_;
};

}  // namespace querion
