// The registry is read as the door reads it: lines end at LF, one CR before
// the LF is not part of the line, and a DOS end-of-file mark ends the text
// (what follows it is kept, unread, as the door never reads it). A registry
// of millions of names is streamed through one buffer: a line is held only
// while it is short enough to still be the name, and written on as soon as
// it cannot be.
#include "sysop/registry_edit.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/failure.h"

namespace querion::sysop {

namespace {

constexpr std::size_t chunkSize = 64 * 1024;
constexpr char dosEndOfFile = '\x1A';
// A listed name longer than this is cut: no door writes one, and a file
// whose lines run on for megabytes is not held to show them.
constexpr std::size_t longestListedName = 4096;

char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool sameName(std::string_view line, std::string_view name, NameCase nameCase) {
    if (line.size() != name.size()) return false;
    if (nameCase == NameCase::exact) return line == name;
    for (std::size_t i = 0; i < line.size(); ++i)
        if (asciiLower(line[i]) != asciiLower(name[i])) return false;
    return true;
}

// A byte no name holds: the door refuses names with control characters, so
// a file with them is something else put in the registry's place.
bool strayControl(unsigned char byte) { return (byte < 32 && byte != '\r' && byte != '\n') || byte == 127; }

std::string inWords(int error) { return std::strerror(error); }

// The registry open for reading and, to be replaced, locked as the doors
// lock it to append. A listing takes no lock: lines are appended whole, and
// a listing held up by a pager must not hold up the doors.
class RegistryReader {
public:
    enum class Lock { none, exclusive };
    RegistryReader(const std::filesystem::path& path, Lock lock) {
        // Without blocking: a FIFO in the registry's place must not hold
        // the command in open().
        fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd_ < 0) {
            problem_ = errno == ENOENT ? "there is no such file" : inWords(errno);
            return;
        }
        struct stat info {};
        if (::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) {
            problem_ = "it is not a regular file";
            return;
        }
        while (lock == Lock::exclusive && ::flock(fd_, LOCK_EX) != 0) {
            if (errno != EINTR) {
                problem_ = "it cannot be locked: " + inWords(errno);
                return;
            }
        }
    }
    ~RegistryReader() {
        if (fd_ >= 0) ::close(fd_);
    }
    RegistryReader(const RegistryReader&) = delete;
    RegistryReader& operator=(const RegistryReader&) = delete;

    const std::string& problem() const { return problem_; }
    // The next bytes; empty at the end. A read error is left in problem().
    std::string_view read() {
        for (;;) {
            ssize_t got = ::read(fd_, buffer_, sizeof buffer_);
            if (got >= 0) return std::string_view(buffer_, static_cast<std::size_t>(got));
            if (errno == EINTR) continue;
            problem_ = "it cannot be read: " + inWords(errno);
            return {};
        }
    }

private:
    int fd_ = -1;
    std::string problem_;
    char buffer_[chunkSize];
};

// Walks the registry's text line by line. `line` gets each line whole
// while it is at most `keep` bytes long (without its line end); longer
// lines go to `passOn` in pieces and `line` is told only that one ended.
// `passOn` also gets every byte that is not part of a kept line: line ends
// and whatever follows an end-of-file mark.
struct LineWalk {
    std::size_t keep;
    // The line (or empty and false for a long one) and its line end: false
    // drops the line and its end from what is passed on.
    std::function<bool(std::string_view line, bool whole)> line;
    std::function<void(std::string_view bytes)> passOn;
    std::uint64_t lineNumber = 1;
    std::string held{};
    bool longLine = false;
    bool afterEnd = false;

    // False with the line's number in `lineNumber` when a byte no registry
    // holds turns up.
    bool take(std::string_view bytes) {
        if (afterEnd) {
            passOn(bytes);
            return true;
        }
        std::size_t from = 0;
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            const char byte = bytes[i];
            if (byte == dosEndOfFile) {
                text(bytes.substr(from, i - from));
                endLine("");
                afterEnd = true;
                passOn(bytes.substr(i));
                return true;
            }
            if (byte == '\n') {
                text(bytes.substr(from, i - from));
                endLine("\n");
                from = i + 1;
                ++lineNumber;
            } else if (strayControl(static_cast<unsigned char>(byte))) {
                return false;
            }
        }
        text(bytes.substr(from));
        return true;
    }
    void finish() {
        if (!afterEnd && (longLine || !held.empty())) endLine("");
    }

private:
    void text(std::string_view part) {
        if (part.empty()) return;
        if (longLine) {
            passOn(part);
            return;
        }
        held.append(part);
        if (held.size() > keep + 1) {  // one byte more: a CR that may end it
            passOn(held);
            held.clear();
            longLine = true;
        }
    }
    void endLine(std::string_view lineEnd) {
        std::string_view content = held;
        std::string ending(lineEnd);
        if (!lineEnd.empty() && content.ends_with('\r')) {
            content.remove_suffix(1);
            ending.insert(0, "\r");
        }
        bool kept = longLine ? line({}, false) : line(content, true);
        if (kept) {
            if (!longLine) passOn(content);
            passOn(ending);
        }
        held.clear();
        longLine = false;
    }
};

std::string notRegistryReason(std::uint64_t lineNumber) {
    return "line " + std::to_string(lineNumber) + " holds a control character, which no name has";
}

// The replacement's bytes, gathered and appended a chunk at a time.
class ChunkedOutput {
public:
    explicit ChunkedOutput(OwnFile& file) : file_(file) {}
    void add(std::string_view bytes) {
        pending_.append(bytes);
        if (pending_.size() >= chunkSize) flush();
    }
    void flush() {
        if (pending_.empty()) return;
        file_.append(pending_);
        pending_.clear();
    }

private:
    OwnFile& file_;
    std::string pending_;
};

RegistryEdit result(RegistryEdit::Outcome outcome, std::string detail, std::uint64_t lines = 0) {
    return RegistryEdit{outcome, lines, std::move(detail)};
}

std::string failureInWords(const Failure& failure) {
    switch (failure.code) {
        case errors::diskFull: return "no space left on the device";
        case errors::permissionDenied: return "permission denied";
        default: return failure.detail.empty() ? "error " + std::to_string(failure.code) : failure.detail;
    }
}

}  // namespace

RegistryEdit forgetCaller(const DosFiles& files, std::string_view name, NameCase nameCase) {
    RegistryReader registry(files.resolve(registryName), RegistryReader::Lock::exclusive);
    if (!registry.problem().empty()) return result(RegistryEdit::Outcome::failed, registry.problem());
    OwnFile replacement;
    try {
        for (OwnFile& stale : files.abandonedOwnFiles(registryName, ".forget")) stale.remove();
        replacement = files.createOwnFile(registryName, ".forget");
        ChunkedOutput output(replacement);
        std::uint64_t removed = 0;
        LineWalk walk{.keep = name.size(),
                      .line =
                          [&](std::string_view line, bool whole) {
                              if (!whole || !sameName(line, name, nameCase)) return true;
                              ++removed;
                              return false;
                          },
                      .passOn = [&](std::string_view bytes) { output.add(bytes); }};
        for (std::string_view bytes; !(bytes = registry.read()).empty();) {
            if (!walk.take(bytes)) {
                replacement.remove();
                return result(RegistryEdit::Outcome::notRegistry, notRegistryReason(walk.lineNumber));
            }
        }
        if (!registry.problem().empty()) {
            replacement.remove();
            return result(RegistryEdit::Outcome::failed, registry.problem());
        }
        walk.finish();
        if (removed == 0) {
            replacement.remove();
            return result(RegistryEdit::Outcome::absent, "no line holds that name");
        }
        output.flush();
        files.commitReplacement(registryName, replacement);
        return result(RegistryEdit::Outcome::removed, {}, removed);
    } catch (const Failure& failure) {
        replacement.remove();
        return result(RegistryEdit::Outcome::failed, failureInWords(failure));
    }
}

bool eachRegisteredName(const DosFiles& files, const std::function<void(std::string_view)>& each, std::string& detail) {
    RegistryReader registry(files.resolve(registryName), RegistryReader::Lock::none);
    detail = registry.problem();
    if (!detail.empty()) return false;
    LineWalk walk{.keep = longestListedName,
                  .line =
                      [&](std::string_view line, bool whole) {
                          each(whole ? line : std::string_view("(a line too long to be a name)"));
                          return true;
                      },
                  .passOn = [](std::string_view) {}};
    for (std::string_view bytes; !(bytes = registry.read()).empty();) {
        if (!walk.take(bytes)) {
            detail = notRegistryReason(walk.lineNumber);
            return false;
        }
    }
    detail = registry.problem();
    if (!detail.empty()) return false;
    walk.finish();
    return true;
}

}  // namespace querion::sysop
