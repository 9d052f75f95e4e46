// A console with nowhere to show anything: the door's screen stays in its
// memory (where the tests and the error trap still read it). When it stands
// in for a terminal that could not be driven, it can still tell that
// terminal why, in plain text.
#include "platform/linux/headless_console.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace querion::linuxos {

void HeadlessConsole::present(const TextScreen&) {}

void HeadlessConsole::pollKeysInto(std::vector<std::string>&) {}

int HeadlessConsole::pollHandle() const { return -1; }

// One attempt, never waiting: a terminal that takes nothing now is not
// worth holding the door for.
void HeadlessConsole::sayOnUnusableTerminal(std::string_view text) {
    if (reason_.empty()) return;
    int fd = STDOUT_FILENO;
    if (!device_.empty()) fd = ::open(device_.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    while (!text.empty()) {
        const ssize_t written = ::write(fd, text.data(), text.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) break;
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    if (fd != STDOUT_FILENO) ::close(fd);
}

}  // namespace querion::linuxos
