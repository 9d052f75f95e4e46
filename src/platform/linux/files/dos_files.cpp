// DOS files on a Linux file system. DOS never told "Names.Qrn" from
// "NAMES.QRN", and a SysOp copying files from a DOS machine brings whatever
// case the old tools left, so every component of a name is matched without
// regard to case when the exact spelling does not exist.
//
// Text is read through one fixed buffer with memchr finding the line ends.
// A registry of millions of names is searched on every visit and has to go
// as fast as grep, so that search looks for the name itself with memmem and
// checks only its hits for line boundaries. Lines are appended with a single
// write on an O_APPEND descriptor, which the kernel places at the end as a
// whole even when doors on other nodes append to the same file at the same
// moment.
#include "platform/dos_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>
#include <utility>

#include "platform/failure.h"

namespace querion {

namespace {

constexpr std::size_t readChunk = 64 * 1024;
constexpr std::size_t firstRead = 4 * 1024;
constexpr char ctrlZ = 0x1A;

[[noreturn]] void failWithErrno() { throw Failure{failureCodeFromErrno(errno)}; }

// The failure of a call on the file at `path` (a sentence naming it), or of
// one whose name is not known here.
[[noreturn]] void failOn(const std::filesystem::path& path, int error) {
    if (path.empty()) throw Failure{failureCodeFromErrno(error)};
    throw fileFailure(path, error);
}

char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool sameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (asciiLower(a[i]) != asciiLower(b[i])) return false;
    return true;
}

bool entryExists(const std::filesystem::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

// The entry of `directory` that spells `name` in another case, or "" when
// none does. Several spellings of one name are possible on Linux; the
// smallest in byte order is taken so the choice does not depend on the
// order the directory happens to list them.
std::string caseBlindMatch(const std::filesystem::path& directory, std::string_view name) {
    DIR* listing = ::opendir(directory.c_str());
    if (!listing) return {};
    std::string best;
    while (const dirent* entry = ::readdir(listing)) {
        std::string_view candidate = entry->d_name;
        if (sameIgnoringCase(candidate, name) && (best.empty() || candidate < best)) best = candidate;
    }
    ::closedir(listing);
    return best;
}

// Opens without blocking: a FIFO put in a file's place would otherwise hold
// the door in open() for as long as nobody opens its other end.
int openOrFail(const std::filesystem::path& path, int flags, mode_t mode = 0) {
    for (;;) {
        int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, mode);
        if (fd >= 0) return fd;
        // A FIFO without a reader, or a socket, in a file's place.
        if (errno == ENXIO)
            throw fileFailure(path, errors::pathFileAccess,
                              "is a FIFO or a socket, not a file; put the file itself there");
        if (errno != EINTR) failOn(path, errno);
    }
}

// A descriptor of a regular file opened by name: a directory, a device or
// a FIFO in its place is a file the door cannot use.
int openRegular(const std::filesystem::path& path, int flags, mode_t mode = 0) {
    int fd = openOrFail(path, flags, mode);
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        const int error = errno;
        const bool regular = S_ISREG(info.st_mode);
        ::close(fd);
        if (regular) failOn(path, error);
        throw fileFailure(path, errors::pathFileAccess,
                          "is not a regular file (a directory, a device or a FIFO); put the file itself there");
    }
    return fd;
}

int openForReading(const std::filesystem::path& path) { return openRegular(path, O_RDONLY); }

// Writes every byte, going on after a short write; false with errno set on
// an error.
bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

void requireOpen(int fd) {
    if (fd < 0) throw Failure{errors::badFileNumber};
}

void closeQuietly(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

void flockOrFail(int fd, int operation) {
    requireOpen(fd);
    while (::flock(fd, operation) != 0)
        if (errno != EINTR) failWithErrno();
}

// Waits for the exclusive lock. With a stop request it never sleeps in
// flock itself, where neither a signal arriving just before the call nor a
// caller hanging up would be noticed: it tries, pauses a little longer each
// time, and gives up once the visit is over.
void lockWaitingForStop(int fd, const StopRequest& stop) {
    requireOpen(fd);
    if (!stop.pause) {
        flockOrFail(fd, LOCK_EX);
        return;
    }
    constexpr int longestPause = 50;  // milliseconds
    int pause = 1;
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return;
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) failWithErrno();
        if (stop.pause(pause)) throw Failure{errors::deviceIoError};
        pause = std::min(pause * 2, longestPause);
    }
}

std::uint64_t sizeOf(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) failWithErrno();
    return static_cast<std::uint64_t>(info.st_size);
}

// Cuts the file back to what it was before a failed append and raises the
// append's failure.
void cutBack(int fd, std::uint64_t sizeBefore) {
    while (::ftruncate(fd, static_cast<off_t>(sizeBefore)) != 0 && errno == EINTR) {}
}

[[noreturn]] void undoAppend(int fd, std::uint64_t sizeBefore, int error, const std::filesystem::path& path = {}) {
    cutBack(fd, sizeBefore);
    failOn(path, error);
}

// --- Own files ----------------------------------------------------------------

constexpr char ownFileLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr std::size_t ownFileTail = 8;

std::string ownFilePrefix(const std::filesystem::path& target) { return "." + target.filename().string() + "."; }

// True when `leaf` names an OwnFile with this prefix and suffix.
bool isOwnFileName(std::string_view leaf, const std::string& prefix, std::string_view suffix) {
    if (leaf.size() != prefix.size() + ownFileTail + suffix.size()) return false;
    if (!leaf.starts_with(prefix) || !leaf.ends_with(suffix)) return false;
    std::string_view tail = leaf.substr(prefix.size(), ownFileTail);
    return std::all_of(tail.begin(), tail.end(),
                       [](char c) { return c != '\0' && std::strchr(ownFileLetters, c) != nullptr; });
}

// True while `path` still names the file open on `fd`: another door may
// have removed it, and a new file may have taken its name.
bool stillNamed(int fd, const std::filesystem::path& path) {
    struct stat open {};
    struct stat named {};
    return ::fstat(fd, &open) == 0 && ::lstat(path.c_str(), &named) == 0 && open.st_dev == named.st_dev &&
           open.st_ino == named.st_ino;
}

// A fresh OwnFile beside `target`, created with mode 0666 so the umask
// applies as it would to the file itself. It is locked before anything is
// written to it; should another door have taken it for abandoned in the
// moment between creating and locking, and removed it, a new one is made.
OwnFile createOwnFileBeside(const std::filesystem::path& target, std::string_view suffix) {
    std::random_device seed;
    std::minstd_rand pick(seed());
    std::uniform_int_distribution<std::size_t> letter(0, sizeof ownFileLetters - 2);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string leaf = ownFilePrefix(target);
        for (std::size_t i = 0; i < ownFileTail; ++i) leaf += ownFileLetters[letter(pick)];
        leaf += suffix;
        std::filesystem::path name = target.parent_path() / leaf;
        int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno != EEXIST && errno != EINTR) failOn(target, errno);
            continue;
        }
        OwnFile file(fd, std::move(name));
        flockOrFail(fd, LOCK_EX);
        if (stillNamed(fd, file.path())) return file;
    }
    throw Failure{errors::pathFileAccess};
}

// The OwnFile at `path`, held, when no door holds it; a closed one otherwise.
// Reading is all a claimant does with it (besides removing it), so a file
// another user's door left is taken up too where the modes let it be read.
OwnFile claimIfAbandoned(const std::filesystem::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return {};
    OwnFile file(fd, path);
    struct stat info {};
    bool free = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (!free || !stillNamed(fd, path)) file.close();
    return file;
}

std::vector<OwnFile> abandonedBeside(const std::filesystem::path& target, std::string_view suffix) {
    std::vector<OwnFile> found;
    std::filesystem::path directory = target.parent_path();
    DIR* listing = ::opendir(directory.empty() ? "." : directory.c_str());
    if (!listing) return found;
    const std::string prefix = ownFilePrefix(target);
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(listing))
        if (isOwnFileName(entry->d_name, prefix, suffix)) names.emplace_back(entry->d_name);
    ::closedir(listing);
    std::sort(names.begin(), names.end());
    for (const auto& name : names) {
        OwnFile file = claimIfAbandoned(directory / name);
        if (file.isOpen()) found.push_back(std::move(file));
    }
    return found;
}

// The file a replacement must land on: a symbolic link is followed, so the
// link the SysOp made stays a link.
std::filesystem::path replacementTarget(const std::filesystem::path& resolved) {
    std::error_code error;
    if (!std::filesystem::is_symlink(resolved, error)) return resolved;
    auto real = std::filesystem::weakly_canonical(resolved, error);
    return error ? resolved : real;
}

// Gives the new file the old one's owner (where allowed) and mode.
bool copyOwnershipAndMode(int fd, const std::filesystem::path& target) {
    struct stat old {};
    if (::stat(target.c_str(), &old) != 0) return errno == ENOENT;
    struct stat fresh {};
    if (::fstat(fd, &fresh) == 0 && (fresh.st_uid != old.st_uid || fresh.st_gid != old.st_gid)) {
        // Only a privileged door can give the file back to its owner; an
        // ordinary one keeps its own and the mode still matches.
        [[maybe_unused]] int ignored = ::fchown(fd, old.st_uid, old.st_gid);
    }
    return ::fchmod(fd, old.st_mode & 07777) == 0;
}

void syncDirectory(const std::filesystem::path& directory) {
    int fd = ::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);  // the rename is done; this only hastens it to the disk
    ::close(fd);
}

// Makes the new contents durable and gives them the old file's mode; 0 or
// the errno of what failed. The file stays open, and so held, until it has
// been renamed into place.
int sealReplacement(const OwnFile& file, const std::filesystem::path& target) {
    int fd = file.descriptor();
    bool done = ::fsync(fd) == 0 && copyOwnershipAndMode(fd, target);
    return done ? 0 : errno;
}

void renameIntoPlace(OwnFile& replacement, const std::filesystem::path& target, int error) {
    if (error == 0) error = sealReplacement(replacement, target);
    if (error == 0 && ::rename(replacement.path().c_str(), target.c_str()) != 0) error = errno;
    if (error != 0) {
        replacement.remove();
        failOn(target, error);
    }
    replacement.close();
    syncDirectory(target.parent_path());
}

// Where the line after the first line equal to `wanted` starts, within
// `length` bytes of whole lines from `start` (a line start); null if none.
// A line's view drops one CR before its LF, so "NAME\r\n" and "NAME\n"
// are the line NAME, and "NAME\r\n" is never the line "NAME\r".
const char* wholeLineIn(const char* start, std::size_t length, std::string_view wanted) {
    const char* end = start + length;
    const char* from = start;
    while (const void* found = ::memmem(from, static_cast<std::size_t>(end - from), wanted.data(), wanted.size())) {
        const char* hit = static_cast<const char*>(found);
        // The region ends with an LF and `wanted` holds none, so `after`
        // and, after a CR, the byte behind it are inside the region.
        const char* after = hit + wanted.size();
        if (hit == start || hit[-1] == '\n') {
            if (after[0] == '\n' && wanted.back() != '\r') return after + 1;
            if (after[0] == '\r' && after[1] == '\n') return after + 2;
        }
        from = hit + 1;
    }
    return nullptr;
}

}  // namespace

// --- TextReader -----------------------------------------------------------

TextReader::TextReader(int fd, std::uint64_t limit, std::filesystem::path path)
    : fd_(fd), limit_(limit), path_(std::move(path)) {}

void TextReader::fail(int error) const { failOn(path_, error); }

TextReader::TextReader(int fd, std::uint64_t limit, std::uint64_t start) : fd_(fd), limit_(limit), base_(start) {}

TextReader::TextReader(TextReader&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      limit_(other.limit_),
      path_(std::move(other.path_)),
      taken_(std::exchange(other.taken_, 0)),
      base_(std::exchange(other.base_, 0)),
      buffer_(std::move(other.buffer_)),
      begin_(std::exchange(other.begin_, 0)),
      end_(std::exchange(other.end_, 0)),
      eof_(std::exchange(other.eof_, false)),
      partway_(std::exchange(other.partway_, false)) {}

TextReader& TextReader::operator=(TextReader&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = std::exchange(other.fd_, -1);
        limit_ = other.limit_;
        path_ = std::move(other.path_);
        taken_ = std::exchange(other.taken_, 0);
        base_ = std::exchange(other.base_, 0);
        buffer_ = std::move(other.buffer_);
        begin_ = std::exchange(other.begin_, 0);
        end_ = std::exchange(other.end_, 0);
        eof_ = std::exchange(other.eof_, false);
        partway_ = std::exchange(other.partway_, false);
    }
    return *this;
}

TextReader::~TextReader() { close(); }

void TextReader::close() {
    closeQuietly(fd_);
    buffer_ = std::string();  // a door lives long after its short files are read
    begin_ = end_ = 0;
    taken_ = 0;
    base_ = 0;
    eof_ = false;
    partway_ = false;
}

// Moves the unread bytes to the front, grows the buffer when a single line
// fills it, and reads what follows. False when nothing more will come.
bool TextReader::fill() {
    if (eof_) return false;
    requireOpen(fd_);
    if (begin_ > 0) {
        std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
        base_ += begin_;
        end_ -= begin_;
        begin_ = 0;
    }
    if (buffer_.size() > readChunk && end_ < readChunk) {
        // A long line is behind us: give its memory back.
        buffer_.resize(readChunk);
        buffer_.shrink_to_fit();
    }
    // Most files the door reads are a few lines long; a buffer of a whole
    // chunk is taken once the file has shown it is longer than a first read.
    if (buffer_.empty())
        buffer_.resize(firstRead);
    else if (buffer_.size() < readChunk && taken_ >= firstRead)
        buffer_.resize(readChunk);
    if (end_ == buffer_.size()) buffer_.resize(buffer_.size() * 2);
    ssize_t got;
    do got = ::read(fd_, buffer_.data() + end_, buffer_.size() - end_);
    while (got < 0 && errno == EINTR);
    if (got < 0) fail(errno);
    if (got == 0) {
        eof_ = true;
        return false;
    }
    taken_ += static_cast<std::uint64_t>(got);
    if (taken_ > limit_) {
        if (path_.empty()) throw Failure{errors::overflow};
        throw fileFailure(path_, errors::overflow,
                          "is larger than any such file is (" + std::to_string(limit_ / 1024) +
                              " KiB at the most); check that the right file is in its place");
    }
    char* fresh = buffer_.data() + end_;
    end_ += static_cast<std::size_t>(got);
    if (auto* mark = static_cast<char*>(std::memchr(fresh, ctrlZ, static_cast<std::size_t>(got)))) {
        end_ = static_cast<std::size_t>(mark - buffer_.data());
        eof_ = true;
    }
    return true;
}

bool TextReader::atEnd() {
    while (begin_ == end_)
        if (!fill()) return true;
    return false;
}

bool TextReader::nextLine(std::string& line) {
    std::string_view view;
    if (!nextLineView(view)) return false;
    line.assign(view);
    return true;
}

bool TextReader::nextLineView(std::string_view& line) {
    std::size_t scanned = 0;  // bytes after begin_ known to hold no LF
    for (;;) {
        const char* start = buffer_.data() + begin_;
        const void* found = std::memchr(start + scanned, '\n', end_ - begin_ - scanned);
        if (found) {
            std::size_t length = static_cast<std::size_t>(static_cast<const char*>(found) - start);
            begin_ += length + 1;
            if (length > 0 && start[length - 1] == '\r') --length;
            line = std::string_view(start, length);
            return true;
        }
        scanned = end_ - begin_;
        if (!fill()) break;
    }
    if (begin_ == end_) return false;
    line = std::string_view(buffer_.data() + begin_, end_ - begin_);
    begin_ = end_;
    return true;
}

bool TextReader::skipPastLine(std::string_view wanted) {
    if (wanted.empty() || wanted.find('\n') != std::string_view::npos) {
        // An empty line, or one no line can equal: line by line.
        std::string_view line;
        while (nextLineView(line))
            if (line == wanted) return true;
        return false;
    }
    for (;;) {
        // Only whole lines are searched; the unended rest waits for more.
        const char* start = buffer_.data() + begin_;
        const void* lastEnd = ::memrchr(start, '\n', end_ - begin_);
        std::size_t whole = lastEnd ? static_cast<std::size_t>(static_cast<const char*>(lastEnd) - start) + 1 : 0;
        if (const char* next = wholeLineIn(start, whole, wanted)) {
            begin_ = static_cast<std::size_t>(next - buffer_.data());
            return true;
        }
        begin_ += whole;
        if (end_ - begin_ > wanted.size() + 1) {
            // The unended line is already longer than the name (and a CR):
            // whatever follows, it is another, and it need not be held.
            std::string_view part;
            for (bool ends = false; !ends;) nextLinePart(part, ends);
            continue;
        }
        if (!fill()) break;
    }
    std::string_view last(buffer_.data() + begin_, end_ - begin_);
    begin_ = end_;
    return last == wanted;
}

bool TextReader::nextLinePart(std::string_view& part, bool& ends) {
    for (;;) {
        const char* start = buffer_.data() + begin_;
        const std::size_t waiting = end_ - begin_;
        // One byte more than a part: a CR that ends a full part is the
        // line's own only when no LF follows it.
        const std::size_t look = std::min(waiting, linePartLimit + 1);
        if (const void* found = std::memchr(start, '\n', look)) {
            std::size_t length = static_cast<std::size_t>(static_cast<const char*>(found) - start);
            begin_ += length + 1;
            if (length > 0 && start[length - 1] == '\r') --length;
            part = std::string_view(start, length);
            ends = true;
            partway_ = false;
            return true;
        }
        if (waiting > linePartLimit) {
            part = std::string_view(start, linePartLimit);
            begin_ += linePartLimit;
            ends = false;
            partway_ = true;
            return true;
        }
        if (!fill()) break;
    }
    if (begin_ == end_ && !partway_) return false;
    part = std::string_view(buffer_.data() + begin_, end_ - begin_);
    begin_ = end_;
    ends = true;
    partway_ = false;
    return true;
}

bool TextReader::Span::next(std::string_view& piece) {
    if (left_ == 0) return false;
    if (buffer_.empty()) buffer_.resize(static_cast<std::size_t>(std::min<std::uint64_t>(left_, readChunk)));
    const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(left_, buffer_.size()));
    ssize_t got;
    do got = ::pread(fd_, buffer_.data(), wanted, static_cast<off_t>(at_));
    while (got < 0 && errno == EINTR);
    if (got < 0) failWithErrno();
    if (got == 0) throw Failure{errors::inputPastEnd};
    at_ += static_cast<std::uint64_t>(got);
    left_ -= static_cast<std::uint64_t>(got);
    piece = std::string_view(buffer_.data(), static_cast<std::size_t>(got));
    return true;
}

std::string TextReader::readLine() {
    std::string line;
    if (!nextLine(line)) {
        if (path_.empty()) throw Failure{errors::inputPastEnd};
        throw fileFailure(path_, errors::inputPastEnd,
                          "ends before the line the door needs; it is cut short or not the right file");
    }
    return line;
}

// --- AppendFile -----------------------------------------------------------

AppendFile::AppendFile(AppendFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      path_(std::move(other.path_)),
      flags_(other.flags_),
      stop_(std::move(other.stop_)),
      locked_(std::exchange(other.locked_, false)) {}

AppendFile& AppendFile::operator=(AppendFile&& other) noexcept {
    if (this != &other) {
        closeQuietly(fd_);
        fd_ = std::exchange(other.fd_, -1);
        path_ = std::move(other.path_);
        flags_ = other.flags_;
        stop_ = std::move(other.stop_);
        locked_ = std::exchange(other.locked_, false);
    }
    return *this;
}

AppendFile::~AppendFile() { closeQuietly(fd_); }

std::uint64_t AppendFile::length() const {
    requireOpen(fd_);
    return sizeOf(fd_);
}

void AppendFile::writeLine(std::string_view text) {
    std::string line;
    line.reserve(text.size() + 2);
    line.append(text);
    line.append("\r\n");
    writeLines(line);
}

// Other doors append under the same lock, so the size read here is where
// this append begins, and cutting the file back to it removes only what
// this append wrote. `write` returns false with errno set when it fails.
template <typename Write>
void AppendFile::appendWhole(Write&& write) {
    requireOpen(fd_);
    const bool lockedHere = !locked_;
    if (lockedHere) lockExclusive();
    try {
        const std::uint64_t before = sizeOf(fd_);
        if (!write()) undoAppend(fd_, before, errno, path_);
    } catch (...) {
        if (lockedHere) {
            ::flock(fd_, LOCK_UN);
            locked_ = false;
        }
        throw;
    }
    if (lockedHere) unlock();
}

void AppendFile::writeLines(std::string_view crlfText) {
    appendWhole([&] { return writeAll(fd_, crlfText); });
}

void AppendFile::writeCopyOf(const OwnFile& source) {
    requireOpen(source.descriptor());
    appendWhole([&] {
        std::string chunk(readChunk, '\0');
        for (off_t at = 0;;) {
            ssize_t got = ::pread(source.descriptor(), chunk.data(), chunk.size(), at);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) return false;
            if (got == 0) return true;
            if (!writeAll(fd_, std::string_view(chunk.data(), static_cast<std::size_t>(got)))) return false;
            at += got;
        }
    });
}

void AppendFile::lockExclusive() {
    for (;;) {
        lockWaitingForStop(fd_, stop_);
        bool same = false;
        int fresh = -1;
        try {
            same = stillNamed();
            if (!same) fresh = openRegular(path_, flags_, 0666);
        } catch (...) {
            ::flock(fd_, LOCK_UN);
            throw;
        }
        if (same) break;
        // Closing the old descriptor lets its lock go.
        ::close(std::exchange(fd_, fresh));
    }
    locked_ = true;
}

// The descriptor and the name lead to the same file (device and inode). A
// name that leads nowhere any more is not the file either.
bool AppendFile::stillNamed() const {
    if (path_.empty()) return true;
    struct stat held {};
    struct stat named {};
    if (::fstat(fd_, &held) != 0) failWithErrno();
    if (::stat(path_.c_str(), &named) != 0) return false;
    return held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

void AppendFile::unlock() {
    flockOrFail(fd_, LOCK_UN);
    locked_ = false;
}

// Closing reports what a delayed write-back failed with (a full disk on a
// network share shows up here), so a lost line does not pass for written.
void AppendFile::close() {
    if (fd_ < 0) return;
    locked_ = false;
    int fd = std::exchange(fd_, -1);
    if (::close(fd) != 0 && errno != EINTR) fail(errno);
}

void AppendFile::fail(int error) const { failOn(path_, error); }

// --- OwnFile --------------------------------------------------------------

OwnFile::OwnFile(OwnFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}

OwnFile& OwnFile::operator=(OwnFile&& other) noexcept {
    if (this != &other) {
        closeQuietly(fd_);
        fd_ = std::exchange(other.fd_, -1);
        path_ = std::move(other.path_);
    }
    return *this;
}

OwnFile::~OwnFile() { closeQuietly(fd_); }

// Only this door writes its own file, and under its lock.
void OwnFile::append(std::string_view bytes) {
    OnePiece whole{bytes};
    append(whole);
}

// A piece that cannot be had (the file it is read from failed, memory ran
// out) undoes the append as a failed write does.
void OwnFile::append(TextPieces& bytes) {
    requireOpen(fd_);
    const std::uint64_t before = sizeOf(fd_);
    if (::lseek(fd_, 0, SEEK_END) < 0) undoAppend(fd_, before, errno);
    std::string_view piece;
    for (;;) {
        try {
            if (!bytes.next(piece)) return;
        } catch (...) {
            cutBack(fd_, before);
            throw;
        }
        if (!writeAll(fd_, piece)) undoAppend(fd_, before, errno);
    }
}

// Removed while still held, so no other door can take it up in between.
void OwnFile::remove() {
    if (fd_ >= 0) ::unlink(path_.c_str());
    close();
}

void OwnFile::close() { closeQuietly(fd_); }

// --- DosFiles -------------------------------------------------------------

DosFiles::DosFiles(std::filesystem::path directory, StopRequest stop)
    : directory_(std::move(directory)), stop_(std::move(stop)) {}

std::filesystem::path DosFiles::resolve(std::string_view name) const {
    std::filesystem::path requested{std::string(name)};
    std::filesystem::path path = requested.is_absolute() ? requested.root_path() : directory_;
    bool found = true;  // once a component is missing, nothing below it exists
    for (const auto& part : requested.relative_path()) {
        std::string component = part.string();
        if (component.empty()) continue;
        std::filesystem::path exact = path / component;
        if (!found || component == "." || component == ".." || entryExists(exact)) {
            path = std::move(exact);
            continue;
        }
        std::string match = caseBlindMatch(path, component);
        found = !match.empty();
        path /= found ? match : component;
    }
    return path;
}

bool DosFiles::exists(std::string_view name) const { return entryExists(resolve(name)); }

TextReader DosFiles::openForInput(std::string_view name, std::uint64_t limit) const {
    std::filesystem::path path = resolve(name);
    const int fd = openForReading(path);
    return TextReader(fd, limit, std::move(path));
}

TextReader DosFiles::openForInputFrom(std::string_view name, std::uint64_t offset) const {
    const int fd = openForReading(resolve(name));
    if (::lseek(fd, static_cast<off_t>(offset), SEEK_SET) < 0) {
        const int error = errno;
        ::close(fd);
        throw Failure{failureCodeFromErrno(error)};
    }
    return TextReader(fd, std::numeric_limits<std::uint64_t>::max(), offset);
}

AppendFile DosFiles::openForAppend(std::string_view name) const {
    constexpr int flags = O_WRONLY | O_APPEND | O_CREAT;
    std::filesystem::path path = resolve(name);
    int fd = openRegular(path, flags, 0666);
    return AppendFile(fd, std::move(path), flags, stop_);
}

AppendFile DosFiles::openExistingForAppend(std::string_view name) const {
    constexpr int flags = O_WRONLY | O_APPEND;
    std::filesystem::path path = resolve(name);
    int fd = openRegular(path, flags);
    return AppendFile(fd, std::move(path), flags, stop_);
}

void DosFiles::appendLine(std::string_view name, std::string_view text) const {
    AppendFile file = openForAppend(name);
    file.writeLine(text);
    file.close();
}

std::string DosFiles::readBytes(std::string_view name) const {
    const std::filesystem::path path = resolve(name);
    int fd = openForReading(path);
    std::string bytes;
    char chunk[firstRead];  // records are small; a deep stack stays with the door
    for (;;) {
        ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got > 0 && bytes.size() + static_cast<std::size_t>(got) > recordLimit) {
            ::close(fd);
            throw fileFailure(path, errors::overflow,
                              "is larger than any such file is (1 MiB at the most); check that the right file is in "
                              "its place");
        } else if (got > 0) {
            bytes.append(chunk, static_cast<std::size_t>(got));
        } else if (got == 0) {
            break;
        } else if (errno != EINTR) {
            const int error = errno;
            ::close(fd);
            failOn(path, error);
        }
    }
    ::close(fd);
    return bytes;
}

void DosFiles::replaceFile(std::string_view name, std::string_view bytes) const {
    std::filesystem::path target = replacementTarget(resolve(name));
    for (OwnFile& stale : abandonedBeside(target, {})) stale.remove();
    OwnFile replacement = createOwnFileBeside(target, {});
    renameIntoPlace(replacement, target, writeAll(replacement.descriptor(), bytes) ? 0 : errno);
}

void DosFiles::commitReplacement(std::string_view name, OwnFile& replacement) const {
    requireOpen(replacement.descriptor());
    renameIntoPlace(replacement, replacementTarget(resolve(name)), 0);
}

OwnFile DosFiles::createOwnFile(std::string_view besideName, std::string_view suffix) const {
    return createOwnFileBeside(replacementTarget(resolve(besideName)), suffix);
}

std::vector<OwnFile> DosFiles::abandonedOwnFiles(std::string_view besideName, std::string_view suffix) const {
    return abandonedBeside(replacementTarget(resolve(besideName)), suffix);
}

}  // namespace querion
