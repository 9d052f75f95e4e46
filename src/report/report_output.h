// Where a report goes: a descriptor (standard output, the HTML file) written
// in large pieces, or a string for tests. A failed write is a ReportError,
// so a full disk or a closed pipe never passes for a finished report.
#pragma once

#include <string>
#include <string_view>
#include <utility>

namespace querion::report {

class Output {
public:
    Output(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}
    explicit Output(std::string& target) : target_(&target) {}
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    void write(std::string_view text) {
        buffer_.append(text);
        if (buffer_.size() >= flushSize) flush();
    }
    Output& operator<<(std::string_view text) {
        write(text);
        return *this;
    }
    void flush();

private:
    static constexpr std::size_t flushSize = 64 * 1024;

    int fd_ = -1;
    std::string* target_ = nullptr;
    std::string name_;
    std::string buffer_;
};

}  // namespace querion::report
