#include "e2e/programs.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>

#include <array>
#include <cerrno>
#include <cstring>

extern char** environ;

namespace querion::e2e {

namespace fs = std::filesystem;

namespace {

// Only a guard against a hung program, never a timing assertion.
constexpr std::chrono::seconds programPatience{120};

// Reads the two pipes until both end or the deadline passes.
void collect(int outFd, int errFd, Finished& finished, std::chrono::steady_clock::time_point deadline) {
    std::array<pollfd, 2> fds = {{{outFd, POLLIN, 0}, {errFd, POLLIN, 0}}};
    std::array<std::string*, 2> into = {&finished.out, &finished.err};
    int open = 2;
    while (open > 0 && std::chrono::steady_clock::now() < deadline) {
        if (::poll(fds.data(), fds.size(), 100) <= 0) continue;
        for (std::size_t i = 0; i < fds.size(); ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char chunk[65536];
            ssize_t got = ::read(fds[i].fd, chunk, sizeof chunk);
            if (got > 0) {
                into[i]->append(chunk, static_cast<std::size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                fds[i].fd = -1;
                --open;
            }
        }
    }
}

// The exit status once the program has ended; killed at the deadline (-1).
int awaitExit(pid_t pid, std::chrono::steady_clock::time_point deadline, long& maxResidentKiB) {
    int status = 0;
    rusage usage{};
    while (::wait4(pid, &status, WNOHANG, &usage) == 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return -1;
        }
        ::poll(nullptr, 0, 5);
    }
    maxResidentKiB = usage.ru_maxrss;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

Finished runProgram(const std::vector<std::string>& argv, const fs::path& directory, int terminal, int terminalMaster,
                    const std::vector<std::string>& environment) {
    int outPipe[2], errPipe[2];
    if (::pipe2(outPipe, O_CLOEXEC) != 0 || ::pipe2(errPipe, O_CLOEXEC) != 0) return {};
    if (terminal >= 0) {
        ::close(outPipe[0]);
        outPipe[0] = terminalMaster;
        ::close(outPipe[1]);
        outPipe[1] = terminal;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
    std::vector<std::string> words = argv;
    std::vector<char*> pointers;
    pointers.reserve(words.size() + 1);
    for (auto& word : words) pointers.push_back(word.data());
    pointers.push_back(nullptr);
    pid_t pid = -1;
    std::vector<std::string> variables = environment;
    for (char** variable = environ; *variable != nullptr; ++variable) variables.emplace_back(*variable);
    std::vector<char*> environmentPointers;
    environmentPointers.reserve(variables.size() + 1);
    for (auto& variable : variables) environmentPointers.push_back(variable.data());
    environmentPointers.push_back(nullptr);
    int error = posix_spawnp(&pid, pointers[0], &actions, nullptr, pointers.data(), environmentPointers.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    Finished finished;
    if (error == 0) {
        auto deadline = std::chrono::steady_clock::now() + programPatience;
        collect(outPipe[0], errPipe[0], finished, deadline);
        finished.status = awaitExit(pid, deadline, finished.maxResidentKiB);
        if (finished.status < 0) finished.err += "\n(killed: still running after the guard time)";
    } else {
        finished.err = std::string("cannot start ") + argv[0] + ": " + std::strerror(error);
    }
    ::close(outPipe[0]);
    ::close(errPipe[0]);
    return finished;
}

// The output takes the place of a terminal, and what runProgram would read
// back from the terminal's other side is /dev/null, at its end at once.
Finished runProgramWritingTo(const std::vector<std::string>& argv, const fs::path& directory,
                             const fs::path& outputPath) {
    int output = ::open(outputPath.c_str(), O_WRONLY | O_CLOEXEC);
    int nothing = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (output < 0 || nothing < 0) {
        Finished failed;
        failed.err = "cannot open " + outputPath.string() + " or /dev/null: " + std::strerror(errno);
        if (output >= 0) ::close(output);
        if (nothing >= 0) ::close(nothing);
        return failed;
    }
    return runProgram(argv, directory, output, nothing);  // closes both
}

}  // namespace querion::e2e
