// The console socket in one process: the server wraps a scripted local
// console, and the test plays the clients on real sockets. Every wait turns
// the server as the door would (beforeWait, then a wait on its handle, then
// a key poll) until the whole state it then checks is there.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/fake/fake_platform.h"
#include "platform/linux/console_directory.h"
#include "platform/linux/console_protocol.h"
#include "platform/linux/console_server.h"
#include "platform/linux/unique_fd.h"
#include "support/scoped_variable.h"
#include "support/temp_dir.h"

namespace querion::linuxos {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using fake::FakeConsole;

constexpr auto patience = 20s;  // only a guard against a hung server

TextScreen screenWith(std::string_view text, int row = 1) {
    TextScreen screen;
    screen.moveCursor(row, 1);
    screen.write(text);
    return screen;
}

TextScreen filledWith(char glyph) {
    TextScreen screen;
    for (int row = 1; row <= TextScreen::rows; ++row)
        for (int column = 1; column <= TextScreen::columns; ++column)
            screen.setCell(row, column, cellOf(static_cast<char32_t>(glyph), attribute(7, 0)));
    return screen;
}

bool looksTheSame(const TextScreen& a, const TextScreen& b) { return protocol::frameChanges(a, b).empty(); }

// One client as the test plays it: what it has been sent, taken apart.
class TestClient {
public:
    explicit TestClient(const fs::path& socket) : fd_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
        connected_ = connect(fd_.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }

    bool connected() const { return connected_; }
    int handle() const { return fd_.get(); }

    void send(std::string_view bytes) { ASSERT_TRUE(offer(bytes)); }
    // Sends unless the server has let this client go.
    bool offer(std::string_view bytes) {
        return ::send(fd_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    }
    void attach() { send(protocol::clientGreeting(protocol::Purpose::attach)); }
    void key(std::string_view unit) { send(protocol::encodeMessage(protocol::type::key, unit).value()); }
    void close() { fd_.reset(); }

    // Takes what has arrived, unless the test holds this client back.
    void read() {
        if (!fd_ || holding_) return;
        char buffer[8192];
        ssize_t got;
        while ((got = recv(fd_.get(), buffer, sizeof buffer, MSG_DONTWAIT)) > 0) {
            received_ += static_cast<std::size_t>(got);
            in_.feed(std::string_view(buffer, static_cast<std::size_t>(got)));
        }
        if (got == 0) ended_ = true;
        takeWhatCame();
    }
    void hold(bool holding) { holding_ = holding; }

    const std::string& greeting() const { return greeting_; }
    const TextScreen& screen() const { return screen_; }
    const protocol::NodeFacts& facts() const { return facts_; }
    int frames() const { return frames_; }
    int nodeMessages() const { return nodeMessages_; }
    const std::string& bye() const { return bye_; }
    bool ended() const { return ended_; }
    bool wellFormed() const { return !in_.failed() && badFrames_ == 0; }
    std::size_t received() const { return received_; }

private:
    void takeWhatCame() {
        if (greeting_.empty())
            if (auto line = in_.takeLine()) greeting_ = *line;
        if (greeting_.empty()) return;
        while (auto message = in_.takeMessage()) {
            if (message->type == protocol::type::frame) {
                ++frames_;
                if (!protocol::applyFrame(message->payload, screen_)) ++badFrames_;
            } else if (message->type == protocol::type::node) {
                facts_ = protocol::decodeNode(message->payload);
                ++nodeMessages_;
            } else if (message->type == protocol::type::bye) {
                bye_ = message->payload;
            }
        }
    }

    UniqueFd fd_;
    bool connected_ = false;
    bool holding_ = false;
    protocol::StreamReader in_;
    std::string greeting_;
    TextScreen screen_;
    protocol::NodeFacts facts_;
    int frames_ = 0;
    int badFrames_ = 0;
    int nodeMessages_ = 0;
    std::string bye_;
    bool ended_ = false;
    std::size_t received_ = 0;
};

class ConsoleServerTest : public ::testing::Test {
protected:
    void SetUp() override { start(); }

    // One console per process: the one before goes first (it would take
    // its socket, of the same name, with it).
    void start(ConsoleServer::Limits limits = {}) {
        server.reset();
        std::unique_ptr<Console> local = std::make_unique<FakeConsole>();
        localConsole = static_cast<FakeConsole*>(local.get());
        server = ConsoleServer::start(local, directory(), "qrionpcb", limits);
        ASSERT_NE(server, nullptr);
    }

    fs::path directory() const { return runtime.path() / "querion"; }

    TestClient& connect() {
        clients.push_back(std::make_unique<TestClient>(server->socketPath()));
        EXPECT_TRUE(clients.back()->connected());
        return *clients.back();
    }

    // Turns the server as the door does until `condition` holds.
    ::testing::AssertionResult until(const std::function<bool()>& condition, const char* what) {
        auto deadline = std::chrono::steady_clock::now() + patience;
        for (;;) {
            for (auto& client : clients) client->read();
            if (condition()) return ::testing::AssertionSuccess();
            if (std::chrono::steady_clock::now() > deadline)
                return ::testing::AssertionFailure() << "waited in vain for " << what;
            server->beforeWait();
            std::vector<pollfd> handles{{server->pollHandle(), POLLIN, 0}};
            for (auto& client : clients)
                if (client->handle() >= 0) handles.push_back({client->handle(), POLLIN, 0});
            poll(handles.data(), handles.size(), 50);
            for (auto& key : server->pollKeys()) keys.push_back(key);
        }
    }

    // One pass of the door's loop, without sleeping.
    void turn() {
        server->beforeWait();
        for (auto& key : server->pollKeys()) keys.push_back(key);
    }

    ::testing::AssertionResult attached(TestClient& client, const TextScreen& screen) {
        client.attach();
        return until([&] { return client.frames() > 0 && looksTheSame(client.screen(), screen); }, "the whole screen");
    }

    // True when the door's wait would sleep: nothing left for it to serve.
    bool idle() const {
        pollfd entry{server->pollHandle(), POLLIN, 0};
        return poll(&entry, 1, 0) == 0;
    }

    querion::testing::TempDir runtime;
    FakeConsole* localConsole = nullptr;
    std::unique_ptr<ConsoleServer> server;
    std::vector<std::unique_ptr<TestClient>> clients;
    std::vector<std::string> keys;
};

// ---- Frames and keys ----------------------------------------------------------------

TEST_F(ConsoleServerTest, AClientSeesTheWholeScreenOnAttachThenEachChangeOnce) {
    TextScreen title = screenWith("Press [ Enter ] to continue", 20);
    server->present(title);
    EXPECT_TRUE(looksTheSame(localConsole->presented(), title)) << "the local console is shown everything";
    TestClient& client = connect();
    ASSERT_TRUE(attached(client, title));
    EXPECT_EQ(client.greeting(), "querion-console 2");
    EXPECT_EQ(client.frames(), 1);

    TextScreen question = screenWith("Your age: ", 3);
    server->present(question);
    server->present(question);
    ASSERT_TRUE(until([&] { return looksTheSame(client.screen(), question); }, "the question"));
    ASSERT_TRUE(until([&] { return idle(); }, "nothing left to serve"));
    EXPECT_EQ(client.frames(), 2) << "one frame per change, and none for the same screen again";
    EXPECT_TRUE(client.wellFormed());
}

TEST_F(ConsoleServerTest, KeysOfEveryClientJoinTheLocalKeys) {
    TestClient& first = connect();
    TestClient& second = connect();
    ASSERT_TRUE(attached(first, TextScreen{}));
    ASSERT_TRUE(attached(second, TextScreen{}));
    localConsole->type("l");
    first.key(std::string("\0B", 2));
    second.key("a");
    second.key("\x1b");
    ASSERT_TRUE(until([&] { return keys.size() == 4; }, "four keys"));
    EXPECT_EQ(keys.front(), "l") << "the local console's keys first";
    std::vector<std::string> fromClients(keys.begin() + 1, keys.end());
    std::sort(fromClients.begin(), fromClients.end());
    EXPECT_EQ(fromClients, (std::vector<std::string>{std::string("\0B", 2), "\x1b", "a"}));
}

// Every client starts from the screen it was sent: a late one gets the
// whole of the latest, the others only the change.
TEST_F(ConsoleServerTest, SeveralClientsEachSeeTheLatestScreen) {
    TestClient& early = connect();
    ASSERT_TRUE(attached(early, TextScreen{}));
    server->present(screenWith("one"));
    ASSERT_TRUE(until([&] { return looksTheSame(early.screen(), screenWith("one")); }, "the first change"));
    server->present(screenWith("two", 2));
    TestClient& late = connect();
    ASSERT_TRUE(attached(late, screenWith("two", 2)));
    server->present(screenWith("three", 3));
    for (TestClient* client : {&early, &late})
        ASSERT_TRUE(until([&] { return looksTheSame(client->screen(), screenWith("three", 3)); }, "the latest"));
    EXPECT_TRUE(early.wellFormed());
    EXPECT_TRUE(late.wellFormed());
}

// ---- Who is on the node --------------------------------------------------------------

TEST_F(ConsoleServerTest, AListingTellsWhoIsOnTheNodeAndEnds) {
    server->setStatusRows(24);
    EXPECT_EQ(localConsole->firstStatusRow(), 24) << "told on to the local console";
    TextScreen screen = screenWith(" JOHN SMITH     Querion for PCB 12.x", 24);
    server->present(screen);
    TestClient& before = connect();
    before.send(protocol::clientGreeting(protocol::Purpose::list));
    ASSERT_TRUE(until([&] { return before.ended(); }, "the listing before the visit is known"));
    EXPECT_EQ(before.nodeMessages(), 1);
    EXPECT_EQ(before.facts().pid, getpid());
    EXPECT_EQ(before.facts().build, "qrionpcb");
    EXPECT_EQ(before.facts().caller, "");
    EXPECT_EQ(before.facts().secondsOn, -1);

    server->describeVisit({"JOHN SMITH", "21:04:11"});
    TestClient& after = connect();
    after.send(protocol::clientGreeting(protocol::Purpose::list));
    ASSERT_TRUE(until([&] { return after.ended(); }, "the listing"));
    const auto& facts = after.facts();
    EXPECT_EQ(facts.caller, "JOHN SMITH");
    EXPECT_EQ(facts.enteredAt, "21:04:11");
    EXPECT_GE(facts.secondsOn, 0);
    EXPECT_GE(facts.secondsIdle, 0);
    EXPECT_EQ(facts.status, " JOHN SMITH     Querion for PCB 12.x");
    EXPECT_EQ(after.frames(), 0);
    EXPECT_EQ(server->clientCount(), 0u);
}

TEST_F(ConsoleServerTest, AttachedClientsHearOfTheVisitAsItIsDescribed) {
    TestClient& client = connect();
    ASSERT_TRUE(attached(client, TextScreen{}));
    ASSERT_TRUE(until([&] { return client.nodeMessages() == 1; }, "the node as it is"));
    server->describeVisit({"JOHN SMITH", "21:04:11"});
    server->describeVisit({"JOHN SMITH", "21:04:11"});
    ASSERT_TRUE(until([&] { return client.facts().caller == "JOHN SMITH"; }, "the caller"));
    ASSERT_TRUE(until([&] { return idle(); }, "nothing left to serve"));
    EXPECT_EQ(client.nodeMessages(), 2) << "told again only of a change";
}

// ---- Trouble from clients ---------------------------------------------------------------

TEST_F(ConsoleServerTest, AClientSpeakingAnythingElseIsLetGoAndTheOthersGoOn) {
    struct Case {
        const char* name;
        std::string bytes;
        bool attachFirst;
    };
    const Case cases[] = {
        {"another program", "GET / HTTP/1.0\n", false},
        {"an older version", "querion-console 1 attach\n", false},
        {"a newer version", "querion-console 3 attach\n", false},
        {"an unknown purpose", "querion-console 2 steal\n", false},
        {"an endless line", std::string(protocol::longestLine + 10, 'x'), false},
        {"a message of another kind", protocol::encodeMessage(protocol::type::frame, "ab").value(), true},
        {"a key of three bytes", protocol::encodeMessage(protocol::type::key, "abc").value(), true},
        {"a lone NUL", protocol::encodeMessage(protocol::type::key, std::string(1, '\0')).value(), true},
    };
    TestClient& watcher = connect();
    ASSERT_TRUE(attached(watcher, TextScreen{}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestClient& client = connect();
        if (c.attachFirst) {
            ASSERT_TRUE(attached(client, TextScreen{}));
        }
        client.send(c.bytes);
        ASSERT_TRUE(until([&] { return client.ended(); }, "the client let go"));
        EXPECT_EQ(client.greeting(), "querion-console 2") << "it was told this door's version first";
        ASSERT_TRUE(until([&] { return server->clientCount() == 1; }, "one client left"));
    }
    server->present(screenWith("still here"));
    ASSERT_TRUE(until([&] { return looksTheSame(watcher.screen(), screenWith("still here")); }, "the watcher served"));
    EXPECT_TRUE(keys.empty());
}

TEST_F(ConsoleServerTest, AHundredClientsComingAndGoingLeaveTheConsoleAsItWas) {
    server->present(screenWith("the visit"));
    // The door takes them in as they come (a full backlog would hold up the
    // next connect); those beyond its limit it refuses.
    for (int i = 0; i < 100; ++i) {
        TestClient& client = connect();
        turn();
        if (i % 3 == 0) client.offer(protocol::clientGreeting(protocol::Purpose::attach));
        if (i % 3 == 1) client.offer("querion-console 2 att");  // cut off in the middle
        if (i % 5 == 0) client.offer(std::string(50, '\xff'));
    }
    ASSERT_TRUE(until([&] { return server->clientCount() > 0; }, "the clients taken in"));
    for (auto& client : clients) client->close();
    ASSERT_TRUE(until([&] { return server->clientCount() == 0; }, "every client gone"));
    EXPECT_TRUE(keys.empty());
    TestClient& last = connect();
    ASSERT_TRUE(attached(last, screenWith("the visit")));
}

TEST_F(ConsoleServerTest, ClientsBeyondTheLimitAreRefused) {
    start({.queuedBytes = 64 * 1024, .clients = 2});
    TestClient& first = connect();
    TestClient& second = connect();
    ASSERT_TRUE(until([&] { return server->clientCount() == 2; }, "two clients"));
    TestClient& third = connect();
    ASSERT_TRUE(until([&] { return third.ended(); }, "the third let go"));
    EXPECT_EQ(third.greeting(), "querion-console refused too many watchers on this node already");
    first.close();
    ASSERT_TRUE(until([&] { return server->clientCount() == 1; }, "room again"));
    TestClient& fourth = connect();
    ASSERT_TRUE(attached(fourth, TextScreen{}));
    static_cast<void>(second);
}

// Another user reaches the socket only if its modes let him; the peer's
// credentials refuse him all the same.
TEST_F(ConsoleServerTest, AnotherUserIsRefusedWhateverTheFileModes) {
    if (geteuid() != 0) GTEST_SKIP() << "only root can play another user here";
    for (const fs::path& path : {runtime.path(), directory()}) chmod(path.c_str(), 0755);
    chmod(server->socketPath().c_str(), 0777);
    int ends[2];
    ASSERT_EQ(pipe2(ends, O_CLOEXEC | O_NONBLOCK), 0);
    UniqueFd answer(ends[0]), answerEnd(ends[1]);
    pid_t child = fork();
    if (child == 0) {
        if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
        TestClient client(server->socketPath());
        if (!client.connected()) _exit(4);
        char buffer[256];
        ssize_t got;
        while ((got = recv(client.handle(), buffer, sizeof buffer, 0)) > 0)
            if (write(answerEnd.get(), buffer, static_cast<std::size_t>(got)) != got) _exit(5);
        _exit(0);
    }
    answerEnd.reset();
    std::string said;
    bool over = false;
    ASSERT_TRUE(until(
        [&] {
            char buffer[256];
            ssize_t got = read(answer.get(), buffer, sizeof buffer);
            if (got > 0) said.append(buffer, static_cast<std::size_t>(got));
            if (got == 0) over = true;
            return over;
        },
        "the other user's answer"));
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(said, "querion-console refused only the door's own user and root may watch this node\n");
    EXPECT_EQ(server->clientCount(), 0u);
}

// ---- The door never waits ----------------------------------------------------------------

// A client that reads nothing costs at most its bound; once it reads again
// it is sent the whole of the latest screen, and the stream stays whole.
TEST_F(ConsoleServerTest, AClientThatReadsNothingFallsBehindAndCatchesUpWithAWholeFrame) {
    start({.queuedBytes = 16 * 1024, .clients = 64});
    TestClient& slow = connect();
    TestClient& quick = connect();
    ASSERT_TRUE(attached(slow, TextScreen{}));
    ASSERT_TRUE(attached(quick, TextScreen{}));
    slow.hold(true);
    constexpr int changes = 200;
    for (int i = 0; i < changes; ++i) {
        server->present(filledWith(static_cast<char>('A' + i % 26)));
        turn();
        ASSERT_TRUE(until([&] { return looksTheSame(quick.screen(), filledWith(static_cast<char>('A' + i % 26))); },
                          "the quick client keeping up"));
    }
    TextScreen latest = filledWith(static_cast<char>('A' + (changes - 1) % 26));
    ASSERT_TRUE(until([&] { return looksTheSame(quick.screen(), latest); }, "the quick client up to date"));
    EXPECT_EQ(quick.frames(), changes + 1) << "the quick client misses nothing";
    slow.hold(false);
    ASSERT_TRUE(until([&] { return looksTheSame(slow.screen(), latest); }, "the slow client caught up"));
    EXPECT_TRUE(slow.wellFormed());
    EXPECT_LT(slow.frames(), changes) << "frames were dropped rather than kept";
    EXPECT_LT(slow.received(), quick.received());
    EXPECT_EQ(server->clientCount(), 2u);
}

TEST_F(ConsoleServerTest, NothingWakesTheDoorOnceEverythingIsServed) {
    EXPECT_TRUE(idle()) << "nobody attached";
    TestClient& client = connect();
    ASSERT_TRUE(attached(client, TextScreen{}));
    ASSERT_TRUE(until([&] { return idle(); }, "the attach served"));
    client.hold(true);
    for (int i = 0; i < 100; ++i) {
        server->present(filledWith(static_cast<char>('a' + i % 26)));
        turn();
    }
    EXPECT_TRUE(idle()) << "a client with output waiting wakes the door only once it can take some";
}

// ---- The socket itself ----------------------------------------------------------------------

TEST_F(ConsoleServerTest, TheSocketIsTheProcesssOwnAndGoesWithTheConsole) {
    fs::path path = server->socketPath();
    EXPECT_EQ(path, directory() / (std::to_string(getpid()) + ".qrionpcb.sock"));
    struct stat info {};
    ASSERT_EQ(lstat(path.c_str(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(stat(directory().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(nodeSockets(directory(), true).size(), 1u) << "no name left from setting it up";

    TestClient& client = connect();
    ASSERT_TRUE(attached(client, TextScreen{}));
    server->present(screenWith("Goodbye"));
    server->restore();
    EXPECT_FALSE(fs::exists(path));
    ASSERT_TRUE(until([&] { return client.ended(); }, "the client told"));
    EXPECT_EQ(client.bye(), "the door has ended");
    EXPECT_TRUE(looksTheSame(client.screen(), screenWith("Goodbye"))) << "the last screen goes out first";

    start();
    path = server->socketPath();
    EXPECT_TRUE(fs::exists(path));
    server.reset();
    EXPECT_FALSE(fs::exists(path));
}

pid_t endedProcess() {
    pid_t child = fork();
    if (child == 0) _exit(0);
    waitpid(child, nullptr, 0);
    return child;
}

TEST_F(ConsoleServerTest, AStartingConsoleRemovesTheSocketsOfDoorsThatEnded) {
    server.reset();
    fs::path dead = directory() / socketName(endedProcess(), "qrionqbs");
    fs::path deadPending = directory() / pendingSocketName(endedProcess(), "qrionpcb");
    fs::path live = directory() / socketName(getppid(), "qrionqbs");
    fs::path ours = directory() / socketName(getpid(), "qrionqbs");
    fs::path other = directory() / "notes.txt";
    for (const fs::path& path : {dead, deadPending, live, ours, other}) querion::testing::writeFile(path, "");
    start();
    EXPECT_FALSE(fs::exists(dead));
    EXPECT_FALSE(fs::exists(deadPending));
    EXPECT_FALSE(fs::exists(ours)) << "left by an earlier process of this id";
    EXPECT_TRUE(fs::exists(live));
    EXPECT_TRUE(fs::exists(other));
}

}  // namespace
}  // namespace querion::linuxos

namespace querion::linuxos {
namespace {

// The runtime directory is not set and querion-UID in the temporary
// directory is another user's, or a link: the socket goes into a private
// directory, which the log names, a client finds, and the console removes
// as it ends. A private directory a killed door left is cleared by the
// next door that needs one.
TEST(ConsoleServerPlace, ADoorWhoseDirectoriesAreTakenMakesOneOfItsOwnAndSaysWhere) {
    ASSERT_EQ(geteuid(), 0u) << "the squatter is another user";
    struct Squat {
        const char* name;
        void (*make)(const fs::path& usual, const fs::path& elsewhere);
    };
    const Squat squats[] = {
        {"another user's directory",
         [](const fs::path& usual, const fs::path&) {
             fs::create_directory(usual);
             ASSERT_EQ(chown(usual.c_str(), 65534, 65534), 0);
         }},
        {"a link",
         [](const fs::path& usual, const fs::path& elsewhere) { fs::create_directory_symlink(elsewhere, usual); }},
        {"a file", [](const fs::path& usual, const fs::path&) { querion::testing::writeFile(usual, ""); }},
    };
    for (const Squat& squat : squats) {
        SCOPED_TRACE(squat.name);
        querion::testing::TempDir temporary, elsewhere;
        querion::testing::ScopedVariable runtime("XDG_RUNTIME_DIR", nullptr);
        querion::testing::ScopedVariable tmpdir("TMPDIR", temporary.path().c_str());
        const fs::path usual = temporaryConsoleDirectory();
        squat.make(usual, elsewhere.path());
        fs::path left = temporary / (usual.filename().string() + "-AbC123");  // a killed door's
        fs::create_directory(left);
        querion::testing::writeFile(left / socketName(endedProcess(), "qrionqbs"), "");

        fake::FakeSystemLog log;
        std::unique_ptr<Console> local = std::make_unique<FakeConsole>();
        auto server = ConsoleServer::startForUser(local, "qrionpcb", log);
        ASSERT_NE(server, nullptr);
        const fs::path own = server->socketPath().parent_path();
        EXPECT_EQ(own.parent_path(), temporary.path());
        EXPECT_TRUE(own.filename().string().starts_with(usual.filename().string() + "-")) << own;
        struct stat info {};
        ASSERT_EQ(lstat(own.c_str(), &info), 0);
        EXPECT_TRUE(S_ISDIR(info.st_mode));
        EXPECT_EQ(info.st_mode & 07777, 0700u);
        EXPECT_EQ(info.st_uid, geteuid());
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_EQ(log.lines()[0], "console socket " + server->socketPath().string() +
                                      " (in a directory of its own: neither " + usual.string() +
                                      " could be used (not a directory of this user's own: another user's, or a "
                                      "link))");
        auto searched = consoleDirectoriesToSearch();
        EXPECT_NE(std::find(searched.begin(), searched.end(), own), searched.end()) << "a client looks there";
        EXPECT_FALSE(fs::exists(left)) << "what a killed door left is cleared";
        EXPECT_TRUE(fs::is_empty(elsewhere.path()));
        server->restore();
        EXPECT_FALSE(fs::exists(own)) << "the private directory goes with the console";
    }
}

}  // namespace
}  // namespace querion::linuxos
