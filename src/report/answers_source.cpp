// Reading the answers file. Line ends are found with memchr over the
// buffer; a Ctrl-Z is looked for once over each stretch of new bytes, not
// once per line, since nearly every file holds none. Bytes come by pread
// from the report's own offset, so a door's appends never move it.
#include "report/answers_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace querion::report {

namespace {

// The buffer doubles only while a line does not fit, up to the longest
// line taken and a read beside it.
constexpr std::size_t readChunk = 8 * 1024;
constexpr char ctrlZ = 0x1A;

std::string describeErrno(const std::filesystem::path& path) { return path.string() + ": " + std::strerror(errno); }

}  // namespace

// O_NONBLOCK keeps the open itself from waiting on a FIFO; the descriptor
// is then used only if it is a regular file, for which the flag means
// nothing.
AnswersFile::AnswersFile(const std::filesystem::path& path) : path_(path) {
    do fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    while (fd_ < 0 && errno == EINTR);
    if (fd_ < 0) throw ReportError(describeErrno(path));
    struct stat info {};
    if (::fstat(fd_, &info) != 0) {
        std::string message = describeErrno(path);
        ::close(fd_);
        throw ReportError(message);
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd_);
        throw ReportError(path.string() + ": not a regular file");
    }
}

AnswersFile::~AnswersFile() { ::close(fd_); }

LineReader::LineReader(const AnswersFile& file, std::optional<std::uint64_t> limit, std::uint64_t start,
                       std::size_t firstBuffer)
    : fd_(file.fd()),
      path_(file.path()),
      limit_(limit),
      buffer_(firstBuffer),
      base_(start),
      noCtrlZBefore_(start),
      lineEnd_(start) {}

bool LineReader::next(Line& line) {
    for (;;) {
        std::size_t end = 0;
        if (findLineEnd(end)) {
            bool skipped = std::exchange(skipping_, false);
            std::size_t length = end - begin_;
            if (buffer_[end] == '\n' && length > 0 && buffer_[end - 1] == '\r') --length;
            std::string_view text(buffer_.data() + begin_, length);
            begin_ = end + 1;
            scanned_ = 0;
            lineEnd_ = absolute(begin_);
            if (skipped) continue;
            bool overlong = length > maxLineLength;
            line = {overlong ? std::string_view{} : text, ++lineNumber_, overlong, false};
            return true;
        }
        // More bytes without a line end than the longest line and its CR.
        if (!skipping_ && end_ - begin_ > maxLineLength + 1) {
            skipping_ = true;
            begin_ = end_;
            scanned_ = 0;
            line = {{}, ++lineNumber_, true, false};
            return true;
        }
        if (skipping_) {
            begin_ = end_;
            scanned_ = 0;
        }
        if (!fill()) return takeTail(line);
    }
}

// The end of the line that starts at begin_: an LF, or a Ctrl-Z before it.
bool LineReader::findLineEnd(std::size_t& end) {
    const char* data = buffer_.data();
    std::size_t from = begin_ + scanned_;
    const void* lf = std::memchr(data + from, '\n', end_ - from);
    std::size_t stop = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - data) : end_;
    std::size_t markFrom = static_cast<std::size_t>(std::max(absolute(begin_), noCtrlZBefore_) - base_);
    if (markFrom < stop) {
        const void* mark = std::memchr(data + markFrom, ctrlZ, end_ - markFrom);
        std::size_t at = mark ? static_cast<std::size_t>(static_cast<const char*>(mark) - data) : end_;
        noCtrlZBefore_ = absolute(at);
        if (at < stop) {
            end = at;
            noCtrlZBefore_ = absolute(at + 1);
            return true;
        }
    }
    if (lf) {
        end = stop;
        return true;
    }
    scanned_ = end_ - begin_;
    return false;
}

// What follows the last line end, once: it may be whole or a door's line
// half written; the reader cannot tell, so it says so.
bool LineReader::takeTail(Line& line) {
    if (skipping_ || begin_ == end_) return false;
    std::string_view text(buffer_.data() + begin_, end_ - begin_);
    if (text.back() == '\r') text.remove_suffix(1);
    begin_ = end_;
    scanned_ = 0;
    lineEnd_ = absolute(end_);
    line = {text, ++lineNumber_, false, true};
    return true;
}

bool LineReader::fill() {
    if (atEnd_) return false;
    compact();
    if (buffer_.size() - end_ < readChunk && buffer_.size() < maxLineLength + readChunk)
        buffer_.resize(std::min(buffer_.size() * 2, maxLineLength + readChunk));
    std::uint64_t room = buffer_.size() - end_;
    if (limit_) room = std::min(room, *limit_ > absolute(end_) ? *limit_ - absolute(end_) : 0);
    ssize_t got = 0;
    if (room > 0) {
        do
            got =
                ::pread(fd_, buffer_.data() + end_, static_cast<std::size_t>(room), static_cast<off_t>(absolute(end_)));
        while (got < 0 && errno == EINTR);
        if (got < 0) throw ReportError(describeErrno(path_));
    }
    if (got == 0) {
        atEnd_ = true;
        endedEarly_ = limit_ && absolute(end_) < *limit_;
        return false;
    }
    end_ += static_cast<std::size_t>(got);
    return true;
}

// Moves the line begun to the front when the room behind it runs short.
void LineReader::compact() {
    if (begin_ == 0 || buffer_.size() - end_ >= readChunk) return;
    std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
    base_ += begin_;
    end_ -= begin_;
    begin_ = 0;
}

}  // namespace querion::report
