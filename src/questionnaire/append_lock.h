// The lock the doors of one BBS share on a file they all append to, held
// for one check-and-write: whoever holds it sees the file as no other node
// will change it until the write is done.
#pragma once

#include "platform/dos_files.h"

namespace querion {

class AppendLock {
public:
    explicit AppendLock(AppendFile& file) : file_(file) { file_.lockExclusive(); }
    // Lets the lock go however the write ended; should that fail, closing the
    // file releases it all the same.
    ~AppendLock() {
        try {
            file_.unlock();
        } catch (...) {
        }
    }
    AppendLock(const AppendLock&) = delete;
    AppendLock& operator=(const AppendLock&) = delete;

private:
    AppendFile& file_;
};

}  // namespace querion
