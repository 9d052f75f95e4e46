// The answers file as the report reads it: opened for reading only, never
// locked, and read as lines through one fixed buffer, so memory stays flat
// however long the file is and a door appending to it meanwhile is neither
// disturbed nor waited for.
//
// A line ends at LF (a CR before it is dropped) or at a Ctrl-Z. DOS editors
// end a file with Ctrl-Z and the door appends after it, so the mark ends a
// line rather than the file. What follows the last line end is handed on
// marked unfinished: it may be a line a door is writing at this moment. A
// line longer than any the door writes is handed on marked overlong, without
// its text, and skipped to its end.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace querion::report {

// A file the report cannot read, or output it cannot write: the message
// says which and why, for standard error.
class ReportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The file, open for reading. Only a regular file is taken: a FIFO or a
// device in its place would block or never end.
class AnswersFile {
public:
    explicit AnswersFile(const std::filesystem::path& path);
    ~AnswersFile();
    AnswersFile(const AnswersFile&) = delete;
    AnswersFile& operator=(const AnswersFile&) = delete;

    int fd() const { return fd_; }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
    int fd_ = -1;
};

struct Line {
    std::string_view text;  // valid until the next read
    std::uint64_t number = 0;
    bool overlong = false;    // longer than maxLineLength: text is empty
    bool unfinished = false;  // the bytes after the last line end
};

class LineReader {
public:
    static constexpr std::size_t maxLineLength = 1 << 20;
    // The buffer a reading starts with: small where several parts are read
    // at once or memory is what counts, larger for one reading that writes
    // every record out, where fewer reads save time.
    static constexpr std::size_t smallBuffer = 16 * 1024;
    static constexpr std::size_t largeBuffer = 256 * 1024;

    // Reads the file from `start`, which must begin a line; with `limit`,
    // no byte at or after it.
    explicit LineReader(const AnswersFile& file, std::optional<std::uint64_t> limit = {}, std::uint64_t start = 0,
                        std::size_t firstBuffer = smallBuffer);

    bool next(Line& line);
    // The file offset just after the line last handed on.
    std::uint64_t offset() const { return lineEnd_; }
    // True when a limit was given and the file ended before it.
    bool endedBeforeLimit() const { return endedEarly_; }
    // The lines handed on so far.
    std::uint64_t lines() const { return lineNumber_; }

private:
    bool findLineEnd(std::size_t& end);
    bool takeTail(Line& line);
    bool fill();
    void compact();
    std::uint64_t absolute(std::size_t position) const { return base_ + position; }

    int fd_;
    std::filesystem::path path_;
    std::optional<std::uint64_t> limit_;
    std::vector<char> buffer_;
    std::uint64_t base_ = 0;           // file offset of buffer_[0]
    std::size_t begin_ = 0;            // start of the next line in buffer_
    std::size_t end_ = 0;              // end of the bytes read
    std::size_t scanned_ = 0;          // bytes after begin_ known to hold no LF
    std::uint64_t noCtrlZBefore_ = 0;  // file offset up to which no Ctrl-Z lies ahead
    std::uint64_t lineNumber_ = 0;
    std::uint64_t lineEnd_ = 0;
    bool skipping_ = false;  // inside an overlong line
    bool atEnd_ = false;
    bool endedEarly_ = false;
};

}  // namespace querion::report
