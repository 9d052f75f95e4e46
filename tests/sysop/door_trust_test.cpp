// Sockets that lie about whose they are, each served by a process of an
// unprivileged user (the test drops to it in a child, as root); the client
// is root. A liar greets every connection as a door would, so a client
// that talked to it would list it; what it was sent is counted. Neither a
// listing nor an attach may list it or send it a byte, and both must have
// connected to it, so it is the check of who serves it that stopped them.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/console_directory.h"
#include "platform/linux/console_protocol.h"
#include "platform/linux/process_identity.h"
#include "support/temp_dir.h"
#include "sysop/node_list.h"

namespace querion::sysop {
namespace {

namespace fs = std::filesystem;
namespace protocol = linuxos::protocol;
using Outcome = Reach::Outcome;

constexpr uid_t liarUser = 65534;   // nobody
constexpr uid_t thirdUser = 43211;  // no account

struct Tally {
    long connections = -1;
    long bytes = -1;
};

// Reads exactly `size` bytes from a pipe, or fails.
bool readWhole(int fd, void* into, std::size_t size) {
    auto* at = static_cast<char*>(into);
    while (size > 0) {
        pollfd entry{fd, POLLIN, 0};
        if (poll(&entry, 1, 20'000) <= 0) return false;
        ssize_t got = read(fd, at, size);
        if (got <= 0) return false;
        at += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

// The liar's life in the child: only calls that need nothing of the parent.
[[noreturn]] void lie(const fs::path& directory, std::optional<pid_t> named, int ready, int control, int result) {
    if (setgroups(0, nullptr) != 0 || setresgid(liarUser, liarUser, liarUser) != 0 ||
        setresuid(liarUser, liarUser, liarUser) != 0)
        _exit(125);
    std::string stem = (directory / std::to_string(named.value_or(getpid()))).string() + ".qriondoor.sock";
    std::string pending = stem + ".new";
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, pending.c_str(), sizeof address.sun_path - 1);
    int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener, 8) != 0 ||
        rename(pending.c_str(), stem.c_str()) != 0)
        _exit(124);
    static_cast<void>(write(ready, "r", 1));
    std::string greeting =
        protocol::doorGreeting() + protocol::encodeMessage(protocol::type::node, "caller=JOHN SMITH\n").value_or("");
    Tally tally{0, 0};
    std::vector<int> connections;
    // What is waiting is taken before the test's word to stop is heeded,
    // so a connection made just before it is counted.
    auto sweep = [&] {
        for (int connection; (connection = accept4(listener, nullptr, nullptr, SOCK_NONBLOCK)) >= 0;) {
            ++tally.connections;
            static_cast<void>(send(connection, greeting.data(), greeting.size(), MSG_NOSIGNAL));
            connections.push_back(connection);
        }
        char buffer[256];
        std::erase_if(connections, [&](int connection) {
            ssize_t got = 0;
            while ((got = recv(connection, buffer, sizeof buffer, MSG_DONTWAIT)) > 0) tally.bytes += got;
            if (got == 0) close(connection);
            return got == 0;  // the client has gone
        });
    };
    fcntl(listener, F_SETFL, O_NONBLOCK);
    for (;;) {
        std::vector<pollfd> watched{{control, POLLIN, 0}, {listener, POLLIN, 0}};
        for (int connection : connections) watched.push_back({connection, POLLIN, 0});
        poll(watched.data(), watched.size(), 100);
        sweep();
        if (watched[0].revents != 0) break;  // the test closed its end
    }
    static_cast<void>(write(result, &tally, sizeof tally));
    _exit(0);
}

class Liar {
public:
    Liar(const fs::path& directory, std::optional<pid_t> named) {
        int ready[2], control[2], result[2];
        if (pipe(ready) != 0 || pipe(control) != 0 || pipe(result) != 0) throw std::runtime_error("pipe");
        pid_ = fork();
        if (pid_ == 0) {
            close(ready[0]);
            close(control[1]);
            close(result[0]);
            lie(directory, named, ready[1], control[0], result[1]);
        }
        close(ready[1]);
        close(control[0]);
        close(result[1]);
        control_ = control[1];
        result_ = result[0];
        char mark = 0;
        bool listening = readWhole(ready[0], &mark, 1);
        close(ready[0]);
        if (!listening) throw std::runtime_error("the liar never listened");
        socket_ = directory / (std::to_string(named.value_or(pid_)) + ".qriondoor.sock");
    }
    ~Liar() {
        if (control_ >= 0) stop();
    }
    pid_t pid() const { return pid_; }
    const fs::path& socket() const { return socket_; }

    Tally stop() {
        Tally tally;
        close(control_);
        control_ = -1;
        if (!readWhole(result_, &tally, sizeof tally)) tally = {};
        close(result_);
        waitpid(pid_, nullptr, 0);
        return tally;
    }

private:
    pid_t pid_ = -1;
    int control_ = -1;
    int result_ = -1;
    fs::path socket_;
};

fs::path directoryFor(const fs::path& path, uid_t uid, mode_t mode) {
    fs::create_directory(path);
    EXPECT_EQ(chown(path.c_str(), uid, uid), 0);
    EXPECT_EQ(chmod(path.c_str(), mode), 0);
    return path;
}

// The doors' programs, and this test's program as one of them where a case
// needs its liar to pass that check and fail another.
DoorTrust trustingThisProgram() {
    DoorTrust trust;
    trust.programs.push_back(linuxos::programOf(getpid()).value_or("?"));
    return trust;
}

TEST(DoorTrust, ASocketIsTrustedOnlyWhenTheDoorItNamesServesItFromItsUsersDirectory) {
    ASSERT_EQ(geteuid(), 0u) << "the liars are made by dropping to another user";
    querion::testing::TempDir base;
    fs::permissions(base.path(), fs::perms::others_exec, fs::perm_options::add);
    const std::string liar = "nobody (uid 65534)";
    const std::string self = linuxos::programOf(getpid()).value_or("?");
    struct Case {
        const char* name;
        uid_t directoryOwner;
        mode_t mode;
        bool namedAfterAnother;  // the liar's socket takes this process's id
        bool liarsProgramTrusted;
        std::string reason;  // with LIAR for the liar's process id
    };
    const Case cases[] = {
        {"the process id of another", liarUser, 0700, true, true,
         "served by process LIAR, not by process " + std::to_string(getpid()) + " its name gives"},
        {"a directory of a third user", thirdUser, 0777, false, true,
         "served by user " + liar + ", but its directory belongs to 43211 (uid 43211)"},
        {"not a door's program", liarUser, 0700, false, false, "process LIAR runs " + self + ", not a Querion door"},
        {"a door of another user in the client's own directory", 0, 0777, false, true,
         "served by user " + liar + ", but its directory belongs to root (uid 0)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::path directory = directoryFor(base / ("case-" + std::to_string(&c - cases)), c.directoryOwner, c.mode);
        Liar liarProcess(directory, c.namedAfterAnother ? std::optional<pid_t>(getpid()) : std::nullopt);
        std::string reason = c.reason;
        if (auto at = reason.find("LIAR"); at != std::string::npos)
            reason.replace(at, 4, std::to_string(liarProcess.pid()));
        SurveyOptions options;
        if (c.liarsProgramTrusted) options.trust = trustingThisProgram();

        std::vector<NodeReport> reports = surveyNodes({directory}, options);
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].reach.outcome, Outcome::untrusted);
        EXPECT_EQ(reports[0].reach.detail, reason);
        EXPECT_FALSE(isListed(reports[0]));
        EXPECT_EQ(formatNodeList(reports, {.verbose = true, .users = true}), "No node is running.\n");
        EXPECT_EQ(leftOutNotes(reports),
                  "qrionsysop: left out " + liarProcess.socket().string() + ": not a door's: " + reason + "\n");

        auto socket = linuxos::parseSocketName(directory, liarProcess.socket().filename().string());
        ASSERT_TRUE(socket);
        auto deadline = std::chrono::steady_clock::now() + attachPatience;
        auto openings = openNodes({*socket}, protocol::Purpose::attach, options.trust, deadline);
        EXPECT_EQ(openings[0].reach.outcome, Outcome::untrusted);
        EXPECT_FALSE(openings[0].connection.isOpen());

        Tally tally = liarProcess.stop();
        EXPECT_EQ(tally.connections, 2) << "both connected, and saw who listens";
        EXPECT_EQ(tally.bytes, 0) << "the liar was sent something";
    }
}

}  // namespace
}  // namespace querion::sysop
