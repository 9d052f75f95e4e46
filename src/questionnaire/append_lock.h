// The lock the doors of one BBS share on a file they all append to, held
// for one check-and-write: whoever holds it sees the file as no other node
// will change it until the write is done.
#pragma once

#include "platform/dos_files.h"

namespace querion {

// A lock taken while the file is locked already is part of the one held:
// it neither takes it again nor lets it go.
class AppendLock {
public:
    explicit AppendLock(AppendFile& file) : file_(file), taken_(!file.isLocked()) {
        if (taken_) file_.lockExclusive();
    }
    // Lets the lock go however the write ended; should that fail, closing the
    // file releases it all the same.
    ~AppendLock() {
        if (!taken_) return;
        try {
            file_.unlock();
        } catch (...) {}
    }
    AppendLock(const AppendLock&) = delete;
    AppendLock& operator=(const AppendLock&) = delete;

private:
    AppendFile& file_;
    bool taken_;
};

}  // namespace querion
