// Files as the door knows them: DOS names matched without regard to case in
// every component of a path, text read with CR LF or a lone LF as line end
// and stopping at Ctrl-Z, text written with CR LF. Shared files (answers,
// registry, error log) are appended to a whole line per write, so doors on
// several nodes never tear each other's lines; a drop file is replaced by
// writing a new file beside it and renaming it over the old one.
//
// Every failure is raised as a numbered Failure (53 for a missing file,
// 62 for reading past the end, 75 for a name that is not a regular file,
// the errno mapping for the rest).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text_pieces.h"

namespace querion {

// How a file operation that has to wait (for a lock another door holds)
// learns that the visit is over: the host asked the door to stop, or the
// caller's line is gone. `pause` sleeps at most the given milliseconds,
// waking as soon as the visit may have ended, and tells whether it has;
// the platform that knows the signals and the lines provides it. Without
// one such a wait simply blocks until the lock is free.
struct StopRequest {
    std::function<bool(int milliseconds)> pause;
};

// A text file open for reading, streamed through a fixed buffer so memory
// stays flat however large the file is.
class TextReader {
public:
    TextReader() = default;
    // `limit` bounds the bytes taken from the file: reading more is
    // Failure 6, so a file no host would write cannot fill memory.
    // `path` names the file in what a failure says.
    explicit TextReader(int fd, std::uint64_t limit = std::numeric_limits<std::uint64_t>::max(),
                        std::filesystem::path path = {});
    // A reader of a descriptor already placed at byte `start` of its file:
    // position() counts from the file's start all the same.
    TextReader(int fd, std::uint64_t limit, std::uint64_t start);
    TextReader(TextReader&& other) noexcept;
    TextReader& operator=(TextReader&& other) noexcept;
    TextReader(const TextReader&) = delete;
    TextReader& operator=(const TextReader&) = delete;
    ~TextReader();

    bool isOpen() const { return fd_ >= 0; }
    // True when no further line can be read (end of data or a Ctrl-Z).
    bool atEnd();
    // The next line without its line end; Failure 62 when atEnd().
    std::string readLine();
    // Reads the next line into `line` (reusing its storage); false at the end.
    bool nextLine(std::string& line);
    // The same without a copy: `line` views the reader's buffer and stays
    // valid until the next read. For searches that only look at each line.
    bool nextLineView(std::string_view& line);
    // Reads on past the first line equal to `wanted` and returns true, or
    // to the end and returns false; the same answer as comparing every
    // nextLineView, found by searching the buffer for the text itself.
    bool skipPastLine(std::string_view wanted);

    // A line in parts of at most linePartLimit bytes, for lines that may be
    // too long to hold: `part` views the reader's buffer until the next
    // read, `ends` tells whether it is the line's last. False only where a
    // line would start and none is left; once a line has begun, every call
    // gives a part (perhaps empty) up to the one that ends it. The parts
    // together are the bytes nextLineView gives for the line.
    static constexpr std::size_t linePartLimit = 32 * 1024;
    bool nextLinePart(std::string_view& part, bool& ends);
    // Where in the file the next unread byte is.
    std::uint64_t position() const { return base_ + begin_; }

    // Bytes of the file read again, from the descriptor the reader keeps
    // open, a buffer at a time: a long line is shown as it is read and
    // copied into the answers from the file, never held whole. A file cut
    // shorter in the meantime is Failure 62.
    class Span final : public TextPieces {
    public:
        Span(int fd, std::uint64_t offset, std::uint64_t length) : fd_(fd), at_(offset), left_(length) {}
        bool next(std::string_view& piece) override;

    private:
        int fd_;
        std::uint64_t at_;
        std::uint64_t left_;
        std::string buffer_;
    };
    Span span(std::uint64_t offset, std::uint64_t length) const { return Span{fd_, offset, length}; }

    void close();

private:
    bool fill();

    [[noreturn]] void fail(int error) const;

    int fd_ = -1;
    std::uint64_t limit_ = 0;
    std::filesystem::path path_;
    std::uint64_t taken_ = 0;  // bytes read from the file so far
    std::uint64_t base_ = 0;   // where in the file buffer_[0] came from
    std::string buffer_;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    bool eof_ = false;      // no more bytes from the file, or Ctrl-Z seen
    bool partway_ = false;  // nextLinePart gave a part that did not end its line
};

class OwnFile;

// A file open for appending; each writeLine is one write of the text and
// CR LF at the file's end. An append lands whole or not at all: it is made
// under the file's lock (taken for it unless already held), and one that
// fails part way (a full disk) is cut off again, leaving the file exactly
// as it was before the numbered failure is raised.
//
// A SysOp's tool may replace the file by renaming a new one over it (or
// the SysOp move it away) while the door has it open. Once the lock is
// held, the file is checked to still be the one its name points to; if
// not, the name is opened again (with the same flags) and locked again, so
// no append ever lands in a file nobody will read.
class AppendFile {
public:
    AppendFile() = default;
    // `path` and `flags` are how `fd` was opened, for opening it again;
    // without a path the file is taken as it is.
    AppendFile(int fd, std::filesystem::path path, int flags, StopRequest stop = {})
        : fd_(fd), path_(std::move(path)), flags_(flags), stop_(std::move(stop)) {}
    AppendFile(AppendFile&& other) noexcept;
    AppendFile& operator=(AppendFile&& other) noexcept;
    AppendFile(const AppendFile&) = delete;
    AppendFile& operator=(const AppendFile&) = delete;
    ~AppendFile();

    bool isOpen() const { return fd_ >= 0; }
    std::uint64_t length() const;
    void writeLine(std::string_view text);
    // Writes several lines in one append.
    void writeLines(std::string_view crlfText);
    // Appends the whole of `source`, streamed, as one append.
    void writeCopyOf(const OwnFile& source);
    // An advisory lock held between doors of one BBS for a check-and-write.
    // Waiting for it ends in Failure 57 once the host asks the door to stop.
    void lockExclusive();
    void unlock();
    bool isLocked() const { return locked_; }
    void close();

private:
    template <typename Write>
    void appendWhole(Write&& write);
    bool stillNamed() const;
    [[noreturn]] void fail(int error) const;

    int fd_ = -1;
    std::filesystem::path path_;
    int flags_ = 0;
    StopRequest stop_;
    bool locked_ = false;
};

// A file of one door's own beside a shared one, named after it with a
// leading dot, eight random letters and a suffix (".PCBOARD.SYS.x7Gq2LbA").
// It is created exclusively and held under an exclusive lock for as long as
// it is open, so another door can tell a file still being written from one
// whose door was killed before it could finish or remove it.
class OwnFile {
public:
    OwnFile() = default;
    OwnFile(int fd, std::filesystem::path path) : fd_(fd), path_(std::move(path)) {}
    OwnFile(OwnFile&& other) noexcept;
    OwnFile& operator=(OwnFile&& other) noexcept;
    OwnFile(const OwnFile&) = delete;
    OwnFile& operator=(const OwnFile&) = delete;
    // Closes (and so lets go of) the file; it stays where it is.
    ~OwnFile();

    bool isOpen() const { return fd_ >= 0; }
    const std::filesystem::path& path() const { return path_; }
    int descriptor() const { return fd_; }
    // Appends the bytes whole, or leaves the file as it was (Failure).
    void append(std::string_view bytes);
    void append(TextPieces& bytes);
    // Removes the file and closes it.
    void remove();
    void close();

private:
    int fd_ = -1;
    std::filesystem::path path_;
};

class DosFiles {
public:
    // `directory` plays the DOS current directory; `stop` ends a wait for a
    // lock when the host asks the door to stop.
    explicit DosFiles(std::filesystem::path directory, StopRequest stop = {});

    const std::filesystem::path& directory() const { return directory_; }

    // The path a DOS name refers to: each component matched without regard
    // to case; a component that does not exist is kept as written.
    std::filesystem::path resolve(std::string_view name) const;
    bool exists(std::string_view name) const;

    // Every file is opened without blocking (a FIFO in a file's place
    // cannot hold the door) and must be a regular file.
    // 53 when missing; `limit` as for TextReader.
    TextReader openForInput(std::string_view name,
                            std::uint64_t limit = std::numeric_limits<std::uint64_t>::max()) const;
    // The same from byte `offset` on (a reader that takes up where it
    // stopped last time, in a file that only grows).
    TextReader openForInputFrom(std::string_view name, std::uint64_t offset) const;
    AppendFile openForAppend(std::string_view name) const;          // created when missing
    AppendFile openExistingForAppend(std::string_view name) const;  // 53 when missing
    void appendLine(std::string_view name, std::string_view text) const;

    // The whole file as bytes (for binary records, which are small); 53 when
    // missing, 6 when larger than recordLimit.
    static constexpr std::size_t recordLimit = 1024 * 1024;
    std::string readBytes(std::string_view name) const;
    // Replaces the file's contents by writing a new file beside it and
    // renaming it over the old one, keeping the old file's permissions.
    // New files left behind by an earlier door that was killed while it
    // replaced the same file are removed first.
    void replaceFile(std::string_view name, std::string_view bytes) const;
    // The same for a replacement written piece by piece: `replacement`, an
    // OwnFile made beside `name` and filled, is made durable, given the old
    // file's mode (and owner, where allowed) and renamed over it. On a
    // failure it is removed and the old file stays.
    void commitReplacement(std::string_view name, OwnFile& replacement) const;

    // A new OwnFile beside the file `name` resolves to.
    OwnFile createOwnFile(std::string_view besideName, std::string_view suffix) const;
    // The OwnFiles beside `name` with this suffix that no door holds any
    // more, each now held by the caller.
    std::vector<OwnFile> abandonedOwnFiles(std::string_view besideName, std::string_view suffix) const;

private:
    std::filesystem::path directory_;
    StopRequest stop_;
};

}  // namespace querion
