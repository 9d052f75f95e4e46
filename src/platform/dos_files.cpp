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

#include <cerrno>
#include <cstring>
#include <random>
#include <utility>

#include "platform/failure.h"

namespace querion {

namespace {

constexpr std::size_t readChunk = 64 * 1024;
constexpr char ctrlZ = 0x1A;

[[noreturn]] void failWithErrno() { throw Failure{failureCodeFromErrno(errno)}; }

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
        if (sameIgnoringCase(candidate, name) && (best.empty() || candidate < best))
            best = candidate;
    }
    ::closedir(listing);
    return best;
}

int openOrFail(const std::filesystem::path& path, int flags, mode_t mode = 0) {
    for (;;) {
        int fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
        if (fd >= 0) return fd;
        if (errno != EINTR) failWithErrno();
    }
}

// A descriptor for reading that is a file and not a directory.
int openForReading(const std::filesystem::path& path) {
    int fd = openOrFail(path, O_RDONLY);
    struct stat info {};
    if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
        int code = S_ISDIR(info.st_mode) ? errors::pathFileAccess : failureCodeFromErrno(errno);
        ::close(fd);
        throw Failure{code};
    }
    return fd;
}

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

// A fresh file beside `target`, named after it with a leading dot and a
// random tail, created exclusively with mode 0666 so the umask applies as it
// would to the file itself.
int createTemporary(const std::filesystem::path& target, std::filesystem::path& name) {
    static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device seed;
    std::minstd_rand pick(seed());
    std::uniform_int_distribution<std::size_t> letter(0, sizeof letters - 2);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string tail(8, ' ');
        for (auto& c : tail) c = letters[letter(pick)];
        std::string leaf = ".";
        leaf.append(target.filename().string()).append(".").append(tail);
        name = target.parent_path() / leaf;
        int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) return fd;
        if (errno != EEXIST && errno != EINTR) failWithErrno();
    }
    throw Failure{errors::pathFileAccess};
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

// Writes the new contents, makes them durable and gives them the old
// file's mode, then closes the descriptor; 0 or the errno of what failed.
int fillTemporary(int fd, std::string_view bytes, const std::filesystem::path& target) {
    bool done = writeAll(fd, bytes) && ::fsync(fd) == 0 && copyOwnershipAndMode(fd, target);
    int error = done ? 0 : errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    return error;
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

void syncDirectory(const std::filesystem::path& directory) {
    int fd = ::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);  // the rename is done; this only hastens it to the disk
    ::close(fd);
}

}  // namespace

// --- TextReader -----------------------------------------------------------

TextReader::TextReader(int fd) : fd_(fd), buffer_(readChunk, '\0') {}

TextReader::TextReader(TextReader&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      buffer_(std::move(other.buffer_)),
      begin_(std::exchange(other.begin_, 0)),
      end_(std::exchange(other.end_, 0)),
      eof_(std::exchange(other.eof_, false)) {}

TextReader& TextReader::operator=(TextReader&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = std::exchange(other.fd_, -1);
        buffer_ = std::move(other.buffer_);
        begin_ = std::exchange(other.begin_, 0);
        end_ = std::exchange(other.end_, 0);
        eof_ = std::exchange(other.eof_, false);
    }
    return *this;
}

TextReader::~TextReader() { close(); }

void TextReader::close() {
    closeQuietly(fd_);
    begin_ = end_ = 0;
    eof_ = false;
}

// Moves the unread bytes to the front, grows the buffer when a single line
// fills it, and reads what follows. False when nothing more will come.
bool TextReader::fill() {
    if (eof_) return false;
    requireOpen(fd_);
    if (begin_ > 0) {
        std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
        end_ -= begin_;
        begin_ = 0;
    }
    if (buffer_.size() > readChunk && end_ < readChunk) {
        // A long line is behind us: give its memory back.
        buffer_.resize(readChunk);
        buffer_.shrink_to_fit();
    }
    if (buffer_.size() < readChunk) buffer_.resize(readChunk);
    if (end_ == buffer_.size()) buffer_.resize(buffer_.size() * 2);
    ssize_t got;
    do got = ::read(fd_, buffer_.data() + end_, buffer_.size() - end_);
    while (got < 0 && errno == EINTR);
    if (got < 0) failWithErrno();
    if (got == 0) {
        eof_ = true;
        return false;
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
    do {
        // Only whole lines are searched; the unended rest waits for more.
        const char* start = buffer_.data() + begin_;
        const void* lastEnd = ::memrchr(start, '\n', end_ - begin_);
        std::size_t whole = lastEnd ? static_cast<std::size_t>(static_cast<const char*>(lastEnd) - start) + 1 : 0;
        if (const char* next = wholeLineIn(start, whole, wanted)) {
            begin_ = static_cast<std::size_t>(next - buffer_.data());
            return true;
        }
        begin_ += whole;
    } while (fill());
    std::string_view last(buffer_.data() + begin_, end_ - begin_);
    begin_ = end_;
    return last == wanted;
}

std::string TextReader::readLine() {
    std::string line;
    if (!nextLine(line)) throw Failure{errors::inputPastEnd};
    return line;
}

// --- AppendFile -----------------------------------------------------------

AppendFile::AppendFile(AppendFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

AppendFile& AppendFile::operator=(AppendFile&& other) noexcept {
    if (this != &other) {
        closeQuietly(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

AppendFile::~AppendFile() { closeQuietly(fd_); }

std::uint64_t AppendFile::length() const {
    requireOpen(fd_);
    struct stat info {};
    if (::fstat(fd_, &info) != 0) failWithErrno();
    return static_cast<std::uint64_t>(info.st_size);
}

void AppendFile::writeLine(std::string_view text) {
    std::string line;
    line.reserve(text.size() + 2);
    line.append(text);
    line.append("\r\n");
    writeLines(line);
}

void AppendFile::writeLines(std::string_view crlfText) {
    requireOpen(fd_);
    if (!writeAll(fd_, crlfText)) failWithErrno();
}

void AppendFile::lockExclusive() { flockOrFail(fd_, LOCK_EX); }

void AppendFile::unlock() { flockOrFail(fd_, LOCK_UN); }

// Closing reports what a delayed write-back failed with (a full disk on a
// network share shows up here), so a lost line does not pass for written.
void AppendFile::close() {
    if (fd_ < 0) return;
    int fd = std::exchange(fd_, -1);
    if (::close(fd) != 0 && errno != EINTR) failWithErrno();
}

// --- DosFiles -------------------------------------------------------------

DosFiles::DosFiles(std::filesystem::path directory) : directory_(std::move(directory)) {}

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

TextReader DosFiles::openForInput(std::string_view name) const {
    return TextReader(openForReading(resolve(name)));
}

AppendFile DosFiles::openForAppend(std::string_view name) const {
    return AppendFile(openOrFail(resolve(name), O_WRONLY | O_APPEND | O_CREAT, 0666));
}

void DosFiles::appendLine(std::string_view name, std::string_view text) const {
    AppendFile file = openForAppend(name);
    file.writeLine(text);
    file.close();
}

std::string DosFiles::readBytes(std::string_view name) const {
    int fd = openForReading(resolve(name));
    std::string bytes;
    char chunk[readChunk];
    for (;;) {
        ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got > 0) {
            bytes.append(chunk, static_cast<std::size_t>(got));
        } else if (got == 0) {
            break;
        } else if (errno != EINTR) {
            int code = failureCodeFromErrno(errno);
            ::close(fd);
            throw Failure{code};
        }
    }
    ::close(fd);
    return bytes;
}

void DosFiles::replaceFile(std::string_view name, std::string_view bytes) const {
    std::filesystem::path target = replacementTarget(resolve(name));
    std::filesystem::path temporary;
    int error = fillTemporary(createTemporary(target, temporary), bytes, target);
    if (error == 0 && ::rename(temporary.c_str(), target.c_str()) != 0) error = errno;
    if (error != 0) {
        ::unlink(temporary.c_str());
        throw Failure{failureCodeFromErrno(error)};
    }
    syncDirectory(target.parent_path());
}

}  // namespace querion
