// One caller's record while it is being answered. Doors on several nodes
// answer at once, and a record appended to ANSWERS.TXT a group at a time
// would interleave with the others, so that the file names the wrong
// caller for the answers. The record goes first into a journal of the
// visit's own beside the answers file and reaches the answers file whole,
// in one append under the lock the doors share, when the record ends.
//
// A door that is killed cannot end its record; the journal it leaves is
// recognised by its name and by its lock, which only a live door holds,
// and the next door to append to the answers file appends it for it.
#pragma once

#include <string_view>

#include "platform/dos_files.h"

namespace querion {

class AnswersJournal {
public:
    // Starts the record: a new journal beside the answers file `answersName`.
    void begin(const DosFiles& files, std::string_view answersName);
    bool isOpen() const { return journal_.isOpen(); }
    // Adds one group of CR LF lines to the record, whole or not at all.
    void add(std::string_view crlfText);
    void add(TextPieces& crlfText);
    // Ends the record: it is appended whole to `answers` under the shared
    // lock, after any record a killed door left, and the journal goes.
    // Nothing happens when no record was begun. A failure leaves the
    // journal for a later door to append.
    void commit(const DosFiles& files, std::string_view answersName, AppendFile& answers);

    // Appends every record left by a door that is gone to `answers`, whose
    // lock the caller holds. One that cannot be appended now stays for the
    // next door.
    static void recoverAbandoned(const DosFiles& files, std::string_view answersName, AppendFile& answers);

private:
    OwnFile journal_;
};

}  // namespace querion
