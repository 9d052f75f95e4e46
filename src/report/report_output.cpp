// Writing out: the whole buffer, going on after a short write.
#include "report/report_output.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "report/answers_source.h"

namespace querion::report {

void Output::flush() {
    if (target_) {
        target_->append(buffer_);
        buffer_.clear();
        return;
    }
    std::string_view rest = buffer_;
    while (!rest.empty()) {
        ssize_t written = ::write(fd_, rest.data(), rest.size());
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) throw ReportError(name_ + ": " + std::strerror(errno));
        rest.remove_prefix(static_cast<std::size_t>(written));
    }
    buffer_.clear();
}

}  // namespace querion::report
