// The paths live in fixed arrays, because a signal handler may only read
// memory that is never allocated or freed under it, and may only call
// async-signal-safe functions (unlink, rmdir, sigaction, raise). A slot is marked
// used only once its path is complete.
#include "platform/linux/exit_cleanup.h"

#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace querion::linuxos {

namespace {

constexpr std::size_t slotCount = 8;
constexpr std::size_t longestPath = sizeof(sockaddr_un::sun_path);

constexpr int endingSignals[] = {SIGINT,    SIGQUIT, SIGILL,  SIGTRAP, SIGABRT,   SIGBUS,  SIGFPE,
                                 SIGSEGV,   SIGUSR1, SIGUSR2, SIGALRM, SIGSTKFLT, SIGXCPU, SIGXFSZ,
                                 SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSYS};
constexpr std::size_t endingCount = std::size(endingSignals);

// True globals: the signal handler and atexit reach nothing else. The
// handlers found before are kept for the ending signals alone, in their
// order: a table for every possible signal spread these writes over three
// pages of every door's memory, where they now fit in one.
char paths[slotCount][longestPath];
volatile std::sig_atomic_t used[slotCount];
struct sigaction previous[endingCount];
const struct sigaction noHandlerBefore {};
bool installed = false;

std::size_t endingIndex(int signal) {
    std::size_t index = 0;
    while (index < endingCount && endingSignals[index] != signal) ++index;
    return index;
}

// A directory kept here goes once the files in it have gone.
void removeAll() {
    for (std::size_t slot = 0; slot < slotCount; ++slot)
        if (used[slot]) unlink(paths[slot]);
    for (std::size_t slot = 0; slot < slotCount; ++slot)
        if (used[slot]) rmdir(paths[slot]);
}

void passOn(int signal, siginfo_t* info, void* context) {
    const std::size_t index = endingIndex(signal);
    const struct sigaction& before = index < endingCount ? previous[index] : noHandlerBefore;
    if ((before.sa_flags & SA_SIGINFO) != 0) {
        if (before.sa_sigaction) before.sa_sigaction(signal, info, context);
        return;
    }
    if (before.sa_handler != SIG_DFL && before.sa_handler != SIG_IGN) {
        before.sa_handler(signal);
        return;
    }
    // As without us: the default action, once this handler returns (or at
    // once, for a fault that happens again on return).
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    sigaction(signal, &byDefault, nullptr);
    raise(signal);
}

void onEndingSignal(int signal, siginfo_t* info, void* context) {
    removeAll();
    passOn(signal, info, context);
}

void installOnce() {
    if (installed) return;
    installed = true;
    std::atexit(removeAll);
    for (std::size_t index = 0; index < endingCount; ++index) {
        const int signal = endingSignals[index];
        struct sigaction current {};
        if (sigaction(signal, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) continue;
        previous[index] = current;
        struct sigaction ours {};
        ours.sa_sigaction = onEndingSignal;
        sigemptyset(&ours.sa_mask);
        ours.sa_flags = SA_SIGINFO | (current.sa_flags & SA_RESTART);
        sigaction(signal, &ours, nullptr);
    }
}

}  // namespace

bool removeAtAbnormalEnd(const std::string& path) {
    if (path.size() >= longestPath) return false;
    for (std::size_t slot = 0; slot < slotCount; ++slot) {
        if (used[slot]) continue;
        std::memcpy(paths[slot], path.c_str(), path.size() + 1);
        std::atomic_signal_fence(std::memory_order_seq_cst);
        used[slot] = 1;
        installOnce();
        return true;
    }
    return false;
}

void forgetRemovalAtEnd(const std::string& path) {
    for (std::size_t slot = 0; slot < slotCount; ++slot)
        if (used[slot] && path == paths[slot]) used[slot] = 0;
}

}  // namespace querion::linuxos
