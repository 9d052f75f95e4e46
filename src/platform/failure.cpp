#include "platform/failure.h"

#include <cerrno>

namespace querion {

int failureCodeFromErrno(int error) {
    switch (error) {
        case ENOENT: return errors::fileNotFound;
        case ENOSPC:
        case EDQUOT: return errors::diskFull;
        case EACCES:
        case EPERM:
        case EROFS: return errors::permissionDenied;
        case EISDIR: return errors::pathFileAccess;
        case ENOTDIR: return errors::pathNotFound;
        case ENAMETOOLONG: return errors::badFileName;
        case ENODEV:
        case ENXIO:
        case EBUSY: return errors::deviceUnavailable;
        case EBADF: return errors::badFileNumber;
        default: return errors::deviceIoError;
    }
}

}  // namespace querion
