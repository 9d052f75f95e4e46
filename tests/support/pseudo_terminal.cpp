#include "support/pseudo_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

#include "support/bounded_wait.h"

namespace querion::testing {

PseudoTerminal::PseudoTerminal(int rows, int columns) {
    winsize size{static_cast<unsigned short>(rows), static_cast<unsigned short>(columns), 0, 0};
    char name[256] = {};
    if (openpty(&master_, &slave_, name, nullptr, &size) != 0) throw std::runtime_error("openpty");
    path_ = name;
}

PseudoTerminal::~PseudoTerminal() {
    closeMaster();
    close(slave_);
}

void PseudoTerminal::closeMaster() {
    if (master_ >= 0) close(master_);
    master_ = -1;
}

std::string PseudoTerminal::readUntil(std::string_view wanted, std::chrono::milliseconds patience) {
    auto deadline = std::chrono::steady_clock::now() + patience;
    while (received_.find(wanted) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd entry{master_, POLLIN, 0};
        char buffer[4096];
        if (poll(&entry, 1, 50) <= 0) continue;
        ssize_t got = read(master_, buffer, sizeof buffer);
        if (got > 0) received_.append(buffer, static_cast<std::size_t>(got));
    }
    return received_;
}

namespace {

// What the line discipline of the reader's side holds at most: N_TTY's
// buffer, less the byte it keeps free.
constexpr int lineDisciplineHolds = 4095;

}  // namespace

// What is written through the terminal waits in the tty's own buffer until
// the kernel moves it on to the reader's side, a moment later. Once that side
// holds all it takes nothing moves any more, and a write that then finds no
// room finds none for good.
std::size_t fillTerminal(const std::string& path, int reader) {
    int writer = open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (writer < 0) throw std::runtime_error("fillTerminal");
    const std::string junk(4096, 'x');
    std::size_t total = 0;
    auto writeWhatFits = [&] {
        ssize_t written;
        while ((written = write(writer, junk.data(), junk.size())) > 0) total += static_cast<std::size_t>(written);
    };
    auto held = [reader] {
        int waiting = -1;
        return ioctl(reader, FIONREAD, &waiting) == 0 ? waiting : -1;
    };
    writeWhatFits();
    auto filled = waitFor(
        [&] {
            if (held() >= lineDisciplineHolds) return true;
            writeWhatFits();
            return false;
        },
        "the reader's side of " + path + " to fill",
        [&] { return std::to_string(held()) + " bytes there, " + std::to_string(total) + " written in all"; });
    writeWhatFits();
    close(writer);
    if (!filled) ADD_FAILURE() << filled.message();
    return total;
}

}  // namespace querion::testing
