// The door's console offered on a Unix-domain socket, for the SysOp's
// client (qrionsysop) to watch and work from: a console that wraps the local
// one (a terminal, or none) and adds the clients. Every screen it is shown
// goes to the local console as before; the keys of every client join the
// local console's keys; the clients are told who is on the node.
//
// The door never waits for a client. Every client's socket is non-blocking;
// what a client has not taken yet is kept up to a bound, and a client past
// it loses the frames it missed and gets one whole frame once it has caught
// up. The listening socket, the clients and the local console's terminal
// are all in one epoll set whose descriptor is the console's poll handle, so
// they join the door's one wait; with nobody attached only the listening
// socket is there, and nothing wakes the door. Frames go out as the door
// goes to sleep (after the caller's line has been written), one change
// computed once for every client that saw the same last frame.
//
// Only the door's own user and root may connect (the peer's credentials are
// checked on every connection, whatever the file's mode); anyone else gets
// a one-line refusal and is disconnected at once.
#pragma once

#include <poll.h>

#include <span>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"
#include "platform/linux/unique_fd.h"
#include "platform/system_log.h"
#include "platform/text_screen.h"

namespace querion::linuxos {

class ConsoleServer : public Console {
public:
    struct Limits {
        std::size_t queuedBytes = 64 * 1024;  // per client
        std::size_t clients = 64;
    };

    // Opens the socket for this process and `build` in `directory` and takes
    // over `local`; null (and `local` left as it was) when no socket can be
    // made there.
    static std::unique_ptr<ConsoleServer> start(std::unique_ptr<Console>& local, const std::filesystem::path& directory,
                                                const std::string& build, Limits limits);
    static std::unique_ptr<ConsoleServer> start(std::unique_ptr<Console>& local, const std::filesystem::path& directory,
                                                const std::string& build) {
        return start(local, directory, build, Limits{});
    }

    // The same in a private directory made for this door alone (see
    // makePrivateConsoleDirectory), which goes with the socket; for when the
    // user's own directories cannot be used.
    static std::unique_ptr<ConsoleServer> startInPrivateDirectory(std::unique_ptr<Console>& local,
                                                                  const std::string& build);

    // Where a door offers its console: the user's directory (the runtime
    // one, else the one under the temporary directory), else a private one,
    // which is said in `log` (the door's standard output may be the
    // caller's line, so the log is where a SysOp hears of it); so is a door
    // that can offer no socket at all.
    static std::unique_ptr<ConsoleServer> startForUser(std::unique_ptr<Console>& local, const std::string& build,
                                                       SystemLog& log);
    // The same, but the socket is made at the first beforeWait, once the
    // door has written to the caller's line: its directory and files never
    // delay the first byte. Until then, and when it cannot be made, the
    // console is the local one as it was.
    static std::unique_ptr<ConsoleServer> offerForUser(std::unique_ptr<Console>& local, std::string build,
                                                       SystemLog& log);

    ~ConsoleServer() override;
    ConsoleServer(const ConsoleServer&) = delete;
    ConsoleServer& operator=(const ConsoleServer&) = delete;

    void present(const TextScreen& screen) override;
    void pollKeysInto(std::vector<std::string>& units) override;
    int pollHandle() const override;
    void hideFunctionKeyLabels() override { local_->hideFunctionKeyLabels(); }
    void setStatusRows(int firstRow) override;
    void describeVisit(const ConsoleVisitInfo& info) override;
    // Somebody sees the screen: at the local console, or through a client.
    bool showsScreen() const override { return local_->showsScreen() || attached_ > 0; }
    std::string unusableTerminal() const override { return local_->unusableTerminal(); }
    void sayOnUnusableTerminal(std::string_view text) override { local_->sayOnUnusableTerminal(text); }
    // Restores the local console, tells the clients the visit is over and
    // removes the socket.
    void restore() override;

    // Sends the latest screen to the attached clients; the waiter calls it
    // as the door goes to sleep.
    void beforeWait();
    // What the door's wait found on the console's descriptor: when it was not
    // readable, nothing waits for the console and the look after the wait is
    // saved.
    void afterWait(std::span<const pollfd> events);

    Console& local() { return *local_; }
    const std::filesystem::path& socketPath() const { return socketPath_; }
    std::size_t clientCount() const { return clients_.size(); }

private:
    struct Client;
    using Clock = std::chrono::steady_clock;

    ConsoleServer(std::unique_ptr<Console> local, UniqueFd epoll, std::string build, Limits limits);
    // The server around `local`, with no socket yet; null (and `local` left
    // as it was) when it cannot even have its set of descriptors.
    static std::unique_ptr<ConsoleServer> wrap(std::unique_ptr<Console>& local, std::string build, Limits limits);
    // Hands `local` back from a server whose socket could not be made.
    static std::unique_ptr<ConsoleServer> giveBack(std::unique_ptr<ConsoleServer> server,
                                                   std::unique_ptr<Console>& local);
    bool listenIn(const std::filesystem::path& directory);
    bool listenInPrivateDirectory();
    bool listenForUser(SystemLog& log);
    bool serviceDue();
    void service();
    void acceptAll();
    void admit(UniqueFd connection);
    void serviceClient(std::uint64_t id, unsigned events);
    bool readFrom(Client& client);
    bool takeGreeting(Client& client);
    bool takeKeys(Client& client);
    void attach(Client& client);
    void queue(Client& client, const std::string& bytes);
    bool flush(Client& client);
    bool writeQueued(Client& client);
    void watchWrites(Client& client, bool wanted);
    void drop(std::uint64_t id);
    void broadcast();
    void tellAttached(const std::string& message);
    std::string nodeMessage() const;
    std::string wholeFrameMessage() const;
    void watchLocalHandle();
    void shutDown();

    std::unique_ptr<Console> local_;
    // Where the local console's keys come from: null for a headless one,
    // which is then never asked.
    Console* localKeys_ = nullptr;
    UniqueFd epoll_;
    UniqueFd listener_;
    std::filesystem::path socketPath_;    // empty until the socket is made
    SystemLog* pendingLog_ = nullptr;     // the socket is still to be made, and this hears of it
    std::filesystem::path ownDirectory_;  // made for this door, removed with its socket
    std::string build_;
    Limits limits_;
    int localHandle_ = -1;
    std::map<std::uint64_t, std::unique_ptr<Client>> clients_;
    std::uint64_t nextId_ = 2;  // 0 and 1 stand for the listener and the local console
    std::size_t attached_ = 0;
    std::vector<std::string> keys_;

    TextScreen current_;  // the latest screen presented
    TextScreen sent_;     // the latest screen the attached clients were sent
    bool dirty_ = false;  // current_ has not been sent
    bool waited_ = true;  // the door has slept since the last look at the sockets
    unsigned pollsSinceService_ = 0;

    std::optional<ConsoleVisitInfo> visit_;
    Clock::time_point visitStart_{};
    Clock::time_point lastActivity_ = Clock::now();
    bool closed_ = false;
};

}  // namespace querion::linuxos
