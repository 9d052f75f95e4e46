// Preloaded into a door under test, this stands in for the C library's
// syslog functions: every line the door logs is appended to the file named
// by QUERION_TEST_SYSLOG as "identity|facility|priority|message", so a test
// reads exactly what the system log would have received.
#include <fcntl.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" {
extern char* program_invocation_short_name;
}

namespace {

std::string identity;
int facility = LOG_USER;

void record(int priority, const char* format, va_list arguments) {
    const char* path = std::getenv("QUERION_TEST_SYSLOG");
    if (path == nullptr) return;
    char message[4096];
    std::vsnprintf(message, sizeof message, format, arguments);
    const int itsFacility = (priority & LOG_FACMASK) != 0 ? (priority & LOG_FACMASK) : facility;
    std::string line = (identity.empty() ? std::string(program_invocation_short_name) : identity) + "|" +
                       std::to_string(itsFacility >> 3) + "|" + std::to_string(priority & LOG_PRIMASK) + "|" +
                       message + "\n";
    const int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return;
    [[maybe_unused]] ssize_t written = ::write(fd, line.data(), line.size());
    ::close(fd);
}

}  // namespace

extern "C" {

void openlog(const char* ident, int, int itsFacility) {
    identity = ident != nullptr ? ident : "";
    facility = itsFacility;
}

void closelog() {}

void vsyslog(int priority, const char* format, va_list arguments) { record(priority, format, arguments); }

void syslog(int priority, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    record(priority, format, arguments);
    va_end(arguments);
}

void __syslog_chk(int priority, int, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    record(priority, format, arguments);
    va_end(arguments);
}

}  // extern "C"
