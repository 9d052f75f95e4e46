// The SysOp's list of nodes: the table as the SysOp reads it, text from a
// door made safe for a terminal, and the survey of a socket directory in
// which one door runs (its console turned by a thread of the test, as the
// door's own loop would), one socket was left by a door that ended, one is
// a door of another protocol version and one is not a console at all.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <thread>

#include "platform/fake/fake_platform.h"
#include "platform/linux/console_directory.h"
#include "platform/linux/console_server.h"
#include "platform/linux/process_identity.h"
#include "platform/linux/unique_fd.h"
#include "support/bounded_wait.h"
#include "support/temp_dir.h"
#include "sysop/node_list.h"

namespace querion::sysop {
namespace {

namespace fs = std::filesystem;
using linuxos::NodeSocket;
using linuxos::UniqueFd;
using Outcome = Reach::Outcome;

NodeReport answered(pid_t pid, linuxos::protocol::NodeFacts facts) {
    facts.pid = pid;
    return NodeReport{NodeSocket{pid, facts.build, {}, false}, Reach{Outcome::connected, {}, 0}, true, 0, facts};
}

TEST(NodeList, OneRowPerNodeWithWhoIsOnItAndForHowLong) {
    std::vector<NodeReport> reports = {
        answered(812, {0, "qrionpcb", "JOHN SMITH", "21:04:11", 312, 3, " JOHN SMITH   Querion for PCB 12.x"}),
        answered(4242, {0, "qrionqbs", "", "", -1, 75, ""}),
        NodeReport{NodeSocket{5000, "qrionpcb", {}, false}, Reach{Outcome::otherVersion, {}, 3}, true, 0, {}},
        NodeReport{NodeSocket{5002, "qrionpcb", {}, false}, Reach{Outcome::otherVersion, {}, 1}, true, 0, {}},
        NodeReport{NodeSocket{5001, "qrionqbs", {}, false},
                   Reach{Outcome::refused, "only the door's own user", 0},
                   true,
                   0,
                   {}},
    };
    EXPECT_EQ(formatNodeList(reports, {}),
              "    PID  BUILD      CALLER                    TIME ON  IDLE\n"
              "    812  qrionpcb   JOHN SMITH                0:05:12  0:00:03\n"
              "   4242  qrionqbs   (no caller yet)           -        0:01:15\n"
              "   5000  qrionpcb   speaks console protocol version 3, this qrionsysop speaks version 2 "
              "(the door is newer): use the qrionsysop of the door's own Querion\n"
              "   5002  qrionpcb   speaks console protocol version 1, this qrionsysop speaks version 2 "
              "(the door is older): use the qrionsysop of the door's own Querion\n"
              "   5001  qrionqbs   refused the connection: only the door's own user\n");
    EXPECT_EQ(formatNodeList({reports[0]}, {.verbose = true}),
              "    PID  BUILD      CALLER                    TIME ON  IDLE\n"
              "    812  qrionpcb   JOHN SMITH                0:05:12  0:00:03\n"
              "         came in at 21:04:11\n"
              "         status:  JOHN SMITH   Querion for PCB 12.x\n");
    EXPECT_EQ(formatNodeList({}, {}), "No node is running.\n");
    linuxos::protocol::NodeFacts told{0, "qriondoor", "Tessa Tester", "21:04:11", 312, 3, ""};
    told.about = "alias Tess, node 3, user key 42-1693526400, terminal 132x37, charset UTF-8\x1b[2J";
    EXPECT_EQ(
        formatNodeList({answered(77, told)}, {.verbose = true}),
        "    PID  BUILD      CALLER                    TIME ON  IDLE\n"
        "     77  qriondoor  Tessa Tester              0:05:12  0:00:03\n"
        "         came in at 21:04:11\n"
        "         the host says: alias Tess, node 3, user key 42-1693526400, terminal 132x37, charset UTF-8?[2J\n");
    EXPECT_EQ(formatNodeList({answered(77, told)}, {}).find("the host says"), std::string::npos) << "-v alone";
}

// A name longer than its column is cut, counted in characters, not bytes.
TEST(NodeList, LongAndForeignNamesKeepTheColumns) {
    std::string table = formatNodeList(
        {answered(1, {0, "qrionpcb", "J\u00D6RG M\u00DCLLER-L\u00DCDENSCHEID VON UND ZU BERG", "", 0, 0, ""})}, {});
    EXPECT_NE(table.find("J\u00D6RG M\u00DCLLER-L\u00DCDENSCHEID V 0:00:00  0:00:00"), std::string::npos) << table;
}

TEST(Printable, NothingATerminalWouldObeyGetsThrough) {
    struct Case {
        std::string from;
        std::string shown;
    };
    const Case cases[] = {
        {"JOHN SMITH", "JOHN SMITH"},
        {"\x1b]0;owned\x07", "?]0;owned?"},
        {"a\r\nb\tc\x7f", "a??b?c?"},
        {"\xC2\x9B"
         "2J",
         "?2J"},  // the C1 control introducer in UTF-8
        {"\u00FCber \u2591", "\u00FCber \u2591"},
    };
    for (const Case& c : cases) EXPECT_EQ(printable(c.from), c.shown);
}

// Every byte value alone, and each of them in the second place of a
// two-byte sequence: what comes out is valid UTF-8 of printable characters
// ('?' for the rest), whatever went in.
TEST(Printable, EveryByteValueComesOutAsAPrintableCharacterOrAQuestionMark) {
    for (int first = 0; first < 256; ++first) {
        std::string alone(1, static_cast<char>(first));
        std::string shown = printable(alone);
        EXPECT_EQ(shown, first >= 0x20 && first < 0x7F ? alone : "?") << first;
        for (int second = 0; second < 256; ++second) {
            std::string pair = {static_cast<char>(first), static_cast<char>(second)};
            std::string out = printable(pair);
            for (unsigned char byte : out) EXPECT_FALSE(byte < 0x20 || byte == 0x7F) << first << " " << second;
            // The C1 controls in UTF-8 (U+0080 to U+009F) never pass.
            EXPECT_EQ(out.find("\xC2\x80"), std::string::npos);
            if (first == 0xC2 && second >= 0x80 && second <= 0x9F) {
                EXPECT_EQ(out, "?") << second;
            }
            if (first == 0xC2 && second >= 0xA0 && second <= 0xBF && second != 0xAD) {  // U+00AD: a format character
                EXPECT_EQ(out, pair) << second;
            }
        }
    }
    EXPECT_EQ(printable("\xE2\x80\xAE"
                        "evil"),
              "?evil")
        << "a direction override";
    EXPECT_EQ(printable("\xED\xA0\x80"), "???") << "a surrogate";
    EXPECT_EQ(printable("\xC0\x80"), "??") << "an overlong NUL";
}

TEST(DurationText, HoursMinutesSeconds) {
    EXPECT_EQ(durationText(0), "0:00:00");
    EXPECT_EQ(durationText(59), "0:00:59");
    EXPECT_EQ(durationText(3600 + 61), "1:01:01");
    EXPECT_EQ(durationText(-1), "-");
}

// ---- A survey of a socket directory -------------------------------------------------------

// A socket at `path` that does what a test needs of it.
UniqueFd listeningAt(const fs::path& path) {
    UniqueFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    EXPECT_EQ(bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(listen(fd.get(), 4), 0);
    return fd;
}

// Answers each connection with one line, then closes it.
class OneLiner {
public:
    OneLiner(const fs::path& path, std::string line) : listener_(listeningAt(path)), line_(std::move(line)) {
        thread_ = std::thread([this] { serve(); });
    }
    ~OneLiner() {
        stop_ = true;
        thread_.join();
    }

private:
    void serve() {
        while (!stop_) {
            pollfd entry{listener_.get(), POLLIN, 0};
            if (poll(&entry, 1, 10) <= 0) continue;
            UniqueFd connection(accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
            if (connection) static_cast<void>(send(connection.get(), line_.data(), line_.size(), MSG_NOSIGNAL));
        }
    }

    UniqueFd listener_;
    std::string line_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// A door's console, turned as the door's loop turns it.
class RunningConsole {
public:
    explicit RunningConsole(const fs::path& directory) {
        std::unique_ptr<Console> local = std::make_unique<fake::FakeConsole>();
        server_ = linuxos::ConsoleServer::start(local, directory, "qrionpcb");
        EXPECT_NE(server_, nullptr);
        server_->describeVisit({"JOHN SMITH", "21:04:11"});
        thread_ = std::thread([this] {
            while (!stop_) {
                server_->beforeWait();
                pollfd entry{server_->pollHandle(), POLLIN, 0};
                poll(&entry, 1, 10);
                server_->pollKeys();
            }
        });
    }
    ~RunningConsole() {
        stop_ = true;
        thread_.join();
    }

private:
    std::unique_ptr<linuxos::ConsoleServer> server_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// This test's program counts as a door: the sockets of the tests are all
// served by it, under its own process id.
SurveyOptions trustingThisProgram(std::chrono::milliseconds patience = listPatience) {
    SurveyOptions options;
    options.patience = patience;
    options.trust.programs.push_back(linuxos::programOf(getpid()).value_or("?"));
    return options;
}

const NodeReport* reportOf(const std::vector<NodeReport>& reports, std::string_view build) {
    for (const auto& report : reports)
        if (report.socket.build == build) return &report;
    return nullptr;
}

TEST(SurveyNodes, AsksEachDoorAndClearsAwayWhatALostDoorLeft) {
    querion::testing::TempDir base;
    fs::path directory = base / "querion";
    ASSERT_TRUE(linuxos::prepareConsoleDirectory(directory));
    fs::path stale = directory / linuxos::socketName(1, "qrionqbs");
    listeningAt(stale).reset();      // bound, then its door was gone
    RunningConsole door(directory);  // first: a door clears away what an earlier process of its id left
    OneLiner newer(directory / linuxos::socketName(getpid(), "later"), "querion-console 3\n");
    OneLiner stranger(directory / linuxos::socketName(getpid(), "smtp"), "220 mail.example.org ESMTP\n");

    std::vector<NodeReport> reports = surveyNodes({directory}, trustingThisProgram());
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_FALSE(fs::exists(stale));
    const NodeReport* later = reportOf(reports, "later");
    const NodeReport* smtp = reportOf(reports, "smtp");
    const NodeReport* pcb = reportOf(reports, "qrionpcb");
    ASSERT_TRUE(later && smtp && pcb);
    EXPECT_EQ(later->reach.outcome, Outcome::otherVersion);
    EXPECT_EQ(later->reach.version, 3);
    EXPECT_EQ(smtp->reach.outcome, Outcome::notAConsole);
    ASSERT_EQ(pcb->reach.outcome, Outcome::connected);
    EXPECT_EQ(pcb->facts.caller, "JOHN SMITH");
    EXPECT_EQ(pcb->facts.build, "qrionpcb");
    EXPECT_EQ(pcb->uid, geteuid());
    for (const NodeReport& report : reports) EXPECT_TRUE(report.trusted && isListed(report));
}

// Sockets that take a connection and never greet: once the one deadline
// has passed they are left out, each with a note.
TEST(SurveyNodes, TwentySilentSocketsCostOneDeadlineAndAreLeftOut) {
    constexpr auto patience = std::chrono::milliseconds(2000);
    constexpr int silentCount = 20;
    querion::testing::TempDir base;
    fs::path directory = base / "querion";
    ASSERT_TRUE(linuxos::prepareConsoleDirectory(directory));
    RunningConsole door(directory);
    std::vector<UniqueFd> silent;
    silent.reserve(silentCount);
    for (int i = 0; i < silentCount; ++i)
        silent.push_back(listeningAt(directory / linuxos::socketName(getpid(), "silent" + std::to_string(i))));

    std::vector<NodeReport> reports = surveyNodes({directory}, trustingThisProgram(patience));
    ASSERT_EQ(reports.size(), static_cast<std::size_t>(silentCount + 1));
    std::string table = formatNodeList(reports, {});
    EXPECT_NE(table.find("JOHN SMITH"), std::string::npos) << table;
    EXPECT_EQ(table.find("silent"), std::string::npos) << table;
    int notAnswering = 0;
    for (const NodeReport& report : reports)
        if (report.reach.outcome == Outcome::notAnswering && report.trusted) ++notAnswering;
    EXPECT_EQ(notAnswering, silentCount);
    std::string notes = leftOutNotes(reports);
    EXPECT_EQ(std::count(notes.begin(), notes.end(), '\n'), silentCount) << notes;
    EXPECT_NE(notes.find(".silent7.sock: is not answering\n"), std::string::npos) << notes;
}

// All the sockets are connected before any is waited for, so a listing
// costs one deadline, not one a socket. With a deadline longer than the
// test waits, every silent socket has its connection while the survey still
// waits for the first to greet; one after the other, the second would have
// none until the first deadline had passed. Each then greets as a mail
// server does, which ends the survey at once.
TEST(SurveyNodes, EverySocketIsConnectedBeforeAnyIsWaitedFor) {
    constexpr int silentCount = 20;
    querion::testing::TempDir base;
    fs::path directory = base / "querion";
    ASSERT_TRUE(linuxos::prepareConsoleDirectory(directory));
    std::vector<UniqueFd> silent;
    silent.reserve(silentCount);
    for (int i = 0; i < silentCount; ++i)
        silent.push_back(listeningAt(directory / linuxos::socketName(getpid(), "silent" + std::to_string(i))));
    auto connected = [&] {
        int count = 0;
        for (const UniqueFd& listener : silent) {
            pollfd entry{listener.get(), POLLIN, 0};
            if (poll(&entry, 1, 0) > 0) ++count;
        }
        return count;
    };

    std::vector<NodeReport> reports;
    std::atomic<bool> surveyed{false};
    std::thread survey([&] {
        reports = surveyNodes({directory}, trustingThisProgram(querion::testing::hangGuard * 2));
        surveyed = true;
    });
    EXPECT_TRUE(querion::testing::waitFor([&] { return connected() == silentCount; },
                                          "a connection at every silent socket at once",
                                          [&] { return std::to_string(connected()) + " connected"; }));
    // Greeted as something else, the survey ends; a survey that connects one
    // socket at a time is also greeted on, so that it ends here too.
    while (!surveyed) {
        for (const UniqueFd& listener : silent) {
            // The listeners block: an accept where the survey is not
            // connecting again would wait for ever.
            pollfd entry{listener.get(), POLLIN, 0};
            if (poll(&entry, 1, 0) <= 0) continue;
            UniqueFd connection(accept4(listener.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
            if (!connection) continue;
            constexpr std::string_view mailServer = "220 mail.example.org ESMTP\n";
            static_cast<void>(send(connection.get(), mailServer.data(), mailServer.size(), MSG_NOSIGNAL));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    survey.join();
    ASSERT_EQ(reports.size(), static_cast<std::size_t>(silentCount));
    for (const NodeReport& report : reports) EXPECT_EQ(report.reach.outcome, Outcome::notAConsole);
}

// Root's table names each node's user.
TEST(NodeList, RootsTableHasTheUserOfEachNode) {
    NodeReport report = answered(812, {0, "qrionpcb", "JOHN SMITH", "21:04:11", 312, 3, ""});
    report.uid = 0;
    EXPECT_EQ(formatNodeList({report}, {.users = true}),
              "    PID  BUILD      CALLER                    TIME ON  IDLE     USER\n"
              "    812  qrionpcb   JOHN SMITH                0:05:12  0:00:03  root\n");
}

}  // namespace
}  // namespace querion::sysop
