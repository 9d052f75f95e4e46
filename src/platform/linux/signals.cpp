// The host's hang-up signals. The handler does the two things that are safe
// in a handler: it sets a flag that the lines read as carrier lost, and it
// writes a byte to a self-pipe so a waiter asleep in poll wakes up at once.
#include "platform/linux/signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace querion::linuxos {

namespace {

// True globals: a signal handler can reach nothing else.
volatile std::sig_atomic_t hangupFlag = 0;
int wakePipe[2] = {-1, -1};

constexpr int hangupSignals[] = {SIGHUP, SIGTERM};

void onHangup(int) {
    int savedErrno = errno;
    hangupFlag = 1;
    if (wakePipe[1] >= 0) {
        // A full pipe already wakes the waiter; the byte may be dropped.
        char byte = 'H';
        ssize_t written = write(wakePipe[1], &byte, 1);
        static_cast<void>(written);
    }
    errno = savedErrno;
}

// Without a pipe (no descriptors left) the signal still interrupts poll and
// the flag still reads as carrier lost; only the wake-up may come late.
void ensureWakePipe() {
    if (wakePipe[0] >= 0) return;
    int ends[2];
    if (pipe2(ends, O_NONBLOCK | O_CLOEXEC) != 0) return;
    wakePipe[0] = ends[0];
    wakePipe[1] = ends[1];
}

void drainWakePipe() {
    if (wakePipe[0] < 0) return;
    char buffer[256];
    while (read(wakePipe[0], buffer, sizeof buffer) > 0) {}
}

}  // namespace

void installHangupSignals() {
    ensureWakePipe();
    struct sigaction action {};
    action.sa_handler = onHangup;
    sigemptyset(&action.sa_mask);
    for (int signal : hangupSignals) sigaddset(&action.sa_mask, signal);
    // No SA_RESTART: a call the signal interrupts returns EINTR, so a door
    // blocked anywhere (a lock another node holds, a write) gets back to its
    // checks at once instead of sleeping on until the host's SIGKILL.
    action.sa_flags = 0;
    for (int signal : hangupSignals) sigaction(signal, &action, nullptr);

    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
}

bool hangupSignalled() { return hangupFlag != 0; }

int hangupWakeHandle() {
    ensureWakePipe();
    return wakePipe[0];
}

void resetHangupSignal() {
    hangupFlag = 0;
    drainWakePipe();
}

}  // namespace querion::linuxos
