// What the kernel says about a process and a socket's peer: the program a
// process runs (also once its file was replaced, as by an upgrade), its
// user, the peer of a connection, a directory's owner, a user's name.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "platform/linux/process_identity.h"
#include "support/temp_dir.h"

namespace querion::linuxos {
namespace {

namespace fs = std::filesystem;

// A copy of a program that waits, run under `name`, its file then removed.
class Sleeper {
public:
    Sleeper(const fs::path& directory, const std::string& name) : program_(directory / name) {
        fs::copy_file("/bin/sleep", program_);
        fs::permissions(program_, fs::perms::owner_all);
        int ready[2];
        if (pipe2(ready, O_CLOEXEC) != 0) throw std::runtime_error("pipe2");
        pid_ = fork();
        if (pid_ == 0) {
            execl(program_.c_str(), name.c_str(), "60", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(ready[1]);
        char byte;
        static_cast<void>(read(ready[0], &byte, 1));  // returns once the child has executed the program
        close(ready[0]);
    }
    ~Sleeper() {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    pid_t pid() const { return pid_; }
    const fs::path& program() const { return program_; }

private:
    fs::path program_;
    pid_t pid_ = -1;
};

TEST(ProcessIdentity, TheProgramOfAProcessEvenOnceItsFileWasReplaced) {
    querion::testing::TempDir directory;
    Sleeper door(directory.path(), "qrionpcb");
    EXPECT_EQ(programOf(door.pid()), "qrionpcb");
    EXPECT_EQ(commandNameOf(door.pid()), "qrionpcb");
    EXPECT_EQ(userOfProcess(door.pid()), geteuid());
    fs::remove(door.program());  // as an upgrade replaces it
    EXPECT_EQ(programOf(door.pid()), "qrionpcb") << "\" (deleted)\" is not part of the name";
    EXPECT_EQ(programOf(999'999'999), std::nullopt) << "no such process";
}

TEST(ProcessIdentity, ThePeerOfAConnectionAndTheOwnerOfADirectory) {
    int ends[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    auto peer = peerCredentials(ends[0]);
    ASSERT_TRUE(peer);
    EXPECT_EQ(peer->pid, getpid());
    EXPECT_EQ(peer->uid, geteuid());
    close(ends[0]);
    close(ends[1]);

    querion::testing::TempDir directory;
    EXPECT_EQ(ownerOfDirectory(directory.path()), geteuid());
    fs::create_directory_symlink(directory.path(), directory / "link");
    EXPECT_EQ(ownerOfDirectory(directory / "link"), std::nullopt) << "a link is not a directory of its own";
    EXPECT_EQ(ownerOfDirectory(directory / "missing"), std::nullopt);
    EXPECT_EQ(userName(0), "root");
    EXPECT_EQ(userName(43210), "43210") << "a user without an account by number";
}

}  // namespace
}  // namespace querion::linuxos
