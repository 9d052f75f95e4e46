#include "platform/linux/system_log.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/linux/unique_fd.h"

extern "C" {
extern char* program_invocation_short_name;
}

namespace querion::linuxos {

namespace {

constexpr const char* defaultSocket = "/dev/log";

// "Jan  2 04:29:39", as syslog(3) stamps its lines.
std::string syslogStamp(std::time_t now) {
    std::tm local{};
    ::localtime_r(&now, &local);
    char text[32];
    return std::string(text, std::strftime(text, sizeof text, "%b %e %H:%M:%S", &local));
}

std::string fileStamp(std::time_t now) {
    std::tm local{};
    ::localtime_r(&now, &local);
    char text[32];
    return std::string(text, std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local));
}

bool writeAllTo(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

}  // namespace

std::string SyslogOptions::socketPathFromEnvironment() {
    const char* path = std::getenv("QUERION_SYSLOG_SOCKET");
    return path != nullptr && *path != '\0' ? path : defaultSocket;
}

Syslog::Syslog(SyslogOptions options) : options_(std::move(options)), identity_(program_invocation_short_name) {}

// One datagram per notice, on a socket of its own: a notice is rare, and a
// socket kept open would go stale when the daemon restarts. Never waits: a
// daemon that does not keep up is a log that cannot take the notice.
bool Syslog::send(std::string_view line) const {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (options_.socketPath.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, options_.socketPath.data(), options_.socketPath.size());
    UniqueFd socket(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!socket) return false;
    if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return false;
    const std::string datagram = "<" + std::to_string(LOG_USER | LOG_NOTICE) + ">" + syslogStamp(std::time(nullptr)) +
                                 " " + identity_ + "[" + std::to_string(::getpid()) + "]: " + std::string(line);
    for (;;) {
        ssize_t sent = ::send(socket.get(), datagram.data(), datagram.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (sent >= 0) return true;
        if (errno != EINTR) return false;
    }
}

void Syslog::showOnStandardError(std::string_view line) const {
    if (options_.standardErrorTaken && options_.standardErrorTaken()) return;
    [[maybe_unused]] bool written = writeAllTo(STDERR_FILENO, identity_ + ": " + std::string(line) + "\n");
}

void Syslog::appendToNoticeLog(std::string_view line) const {
    try {
        options_.files.appendLine(noticeLogName, fileStamp(std::time(nullptr)) + " " + identity_ + "[" +
                                                     std::to_string(::getpid()) + "]: " + std::string(line));
    } catch (...) {
        // Nowhere is left to write it; standard error has it where it could.
    }
}

void Syslog::notice(std::string_view line) {
    if (send(line)) return;
    showOnStandardError(line);
    appendToNoticeLog(line);
}

void Syslog::show(std::string_view line) { showOnStandardError(line); }

// Shown once on standard error, whether or not the log took it.
void Syslog::noticeAndShow(std::string_view line) {
    const bool sent = send(line);
    showOnStandardError(line);
    if (!sent) appendToNoticeLog(line);
}

}  // namespace querion::linuxos
