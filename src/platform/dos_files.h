// Files as the door knows them: DOS names matched without regard to case in
// every component of a path, text read with CR LF or a lone LF as line end
// and stopping at Ctrl-Z, text written with CR LF. Shared files (answers,
// registry, error log) are appended to a whole line per write, so doors on
// several nodes never tear each other's lines; a drop file is replaced by
// writing a new file beside it and renaming it over the old one.
//
// Every failure is raised as a numbered Failure (53 for a missing file,
// 62 for reading past the end, the errno mapping for the rest).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace querion {

// A text file open for reading, streamed through a fixed buffer so memory
// stays flat however large the file is.
class TextReader {
public:
    TextReader() = default;
    explicit TextReader(int fd);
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
    void close();

private:
    bool fill();

    int fd_ = -1;
    std::string buffer_;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    bool eof_ = false;  // no more bytes from the file, or Ctrl-Z seen
};

// A file open for appending; each writeLine is one write of the text and
// CR LF at the file's end.
class AppendFile {
public:
    AppendFile() = default;
    explicit AppendFile(int fd) : fd_(fd) {}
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
    // An advisory lock held between doors of one BBS for a check-and-write.
    void lockExclusive();
    void unlock();
    void close();

private:
    int fd_ = -1;
};

class DosFiles {
public:
    // `directory` plays the DOS current directory.
    explicit DosFiles(std::filesystem::path directory);

    const std::filesystem::path& directory() const { return directory_; }

    // The path a DOS name refers to: each component matched without regard
    // to case; a component that does not exist is kept as written.
    std::filesystem::path resolve(std::string_view name) const;
    bool exists(std::string_view name) const;

    TextReader openForInput(std::string_view name) const;  // 53 when missing
    AppendFile openForAppend(std::string_view name) const; // created when missing
    void appendLine(std::string_view name, std::string_view text) const;

    // The whole file as bytes (for binary records); 53 when missing.
    std::string readBytes(std::string_view name) const;
    // Replaces the file's contents by writing a new file beside it and
    // renaming it over the old one, keeping the old file's permissions.
    void replaceFile(std::string_view name, std::string_view bytes) const;

private:
    std::filesystem::path directory_;
};

}  // namespace querion
