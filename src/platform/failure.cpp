#include "platform/failure.h"

#include <cerrno>
#include <cstring>
#include <system_error>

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

namespace {

// What went wrong with a file, and what the SysOp can do about it.
struct ErrnoWords {
    int error;
    const char* problem;
    const char* remedy;
};

constexpr ErrnoWords errnoWords[] = {
    {ENOENT, "no such file", "put it there or correct the name"},
    {ENOTDIR, "a part of its path is not a directory", "correct the path"},
    {EACCES, "permission denied", "let the door's user read and write it (and search its directory)"},
    {EPERM, "operation not permitted", "let the door's user read and write it"},
    {EROFS, "the file system is read-only", "keep the door's files on a writable disk"},
    {ENOSPC, "no space left on the device", "free some space"},
    {EDQUOT, "the disk quota of the door's user is used up", "free some space or raise the quota"},
    {EISDIR, "is a directory, not a file", "put the file itself there"},
    {ENXIO, "is a FIFO or a socket, not a file", "put the file itself there"},
    {ENAMETOOLONG, "the name is too long", "use a shorter path"},
    {ELOOP, "too many symbolic links (a link that points to itself?)", "correct the link"},
    {EIO, "an input/output error on its disk", "check the disk"},
};

std::string sameDirectoryNote(const std::filesystem::path& directory) {
    std::error_code error;
    const auto here = std::filesystem::current_path(error);
    if (error) return {};
    const auto there = std::filesystem::weakly_canonical(directory, error);
    return !error && there == here ? " (the door's current directory)" : "";
}

struct CodeWords {
    int code;
    const char* words;
};

constexpr CodeWords codeWords[] = {
    {errors::illegalFunctionCall,
     "a value the door read cannot be used (a name with control characters, a number out of its range); check the "
     "file the BBS wrote for the door"},
    {errors::overflow, "a file is larger than any the door reads; check that the right file is in its place"},
    {7, "the door ran out of memory"},
    {51, "an internal error of the door; please report it with the lines of DERRORS.TXT"},
    {errors::badFileNumber, "a file or line the door uses is not open (or not a connection); check the line settings"},
    {errors::fileNotFound, "a file the door needs is missing; put it in the door's directory"},
    {errors::deviceIoError, "reading or writing failed; check the disk and the line"},
    {errors::diskFull, "the disk is full; free some space"},
    {errors::inputPastEnd, "a file ends before the line the door needs; it is cut short or not the right file"},
    {errors::badFileName, "a setting or name is not valid (the COM port line of the configuration, say)"},
    {errors::deviceUnavailable, "a device is not available (the serial port, or the terminal)"},
    {errors::permissionDenied, "permission denied; let the door's user read and write the door's files"},
    {errors::pathFileAccess, "something other than a file (a FIFO, a socket, a directory) stands where a file should"},
    {errors::pathNotFound, "a directory on a path is missing; correct the path"},
};

}  // namespace

// "/srv/bbs (the door's current directory)": the directory a file is in.
std::string directoryInWords(const std::filesystem::path& path) {
    const auto directory = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    std::error_code error;
    auto absolute = std::filesystem::absolute(directory, error).lexically_normal();
    if (error) absolute = directory;
    std::string shown = absolute.string();
    if (shown.size() > 1 && shown.back() == '/') shown.pop_back();
    return shown + sameDirectoryNote(directory);
}

std::string fileInWords(const std::filesystem::path& path) {
    return path.filename().string() + " in " + directoryInWords(path);
}

Failure fileFailure(const std::filesystem::path& path, int code, std::string_view problem) {
    return Failure{code,
                   path.filename().string() + ": " + std::string(problem) + " (in " + directoryInWords(path) + ")"};
}

Failure fileFailure(const std::filesystem::path& path, int error) {
    for (const auto& words : errnoWords) {
        if (words.error != error) continue;
        const std::string name = path.filename().string();
        const std::string said = error == ENOENT ? name + ": " + words.problem + " in " + directoryInWords(path)
                                                 : name + " (in " + directoryInWords(path) + "): " + words.problem;
        return Failure{failureCodeFromErrno(error), said + "; " + words.remedy};
    }
    return fileFailure(path, failureCodeFromErrno(error), std::strerror(error));
}

std::string failureInWords(int code) {
    for (const auto& words : codeWords)
        if (words.code == code) return words.words;
    return "error " + std::to_string(code) + " (see the table of failures in files.md)";
}

std::string sentenceOf(const Failure& failure) {
    return failure.detail.empty() ? failureInWords(failure.code) : failure.detail;
}

}  // namespace querion
