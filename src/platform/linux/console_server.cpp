// The console server's sockets. The socket is bound under a temporary name,
// made 0600 and listening before it takes its real name, so a client never
// finds a socket that refuses it because it is not ready yet (and takes it
// for stale). Events are read with a zero timeout whenever the door has
// slept since the last look, and, while somebody is connected, at least
// every few dozen key polls while it is busy, so a key from a client is as
// live as one typed locally; a door with nobody connected makes no system
// call of the socket's between two sleeps.
//
// A client goes through three stages: greeting (until its greeting line has
// come), attached (frames out, keys in) and closing (a listing, dropped once
// its answer has gone out). Anything a client sends that is not this
// protocol drops it; so does any error on its socket.
#include "platform/linux/console_server.h"

#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <iterator>
#include <utility>

#include "platform/linux/console_directory.h"
#include "platform/linux/console_protocol.h"
#include "platform/linux/exit_cleanup.h"

namespace querion::linuxos {

namespace {

constexpr std::uint64_t listenerId = 0;
constexpr std::uint64_t localId = 1;
constexpr int backlog = 16;
constexpr unsigned servicePeriod = 32;  // key polls between two looks while busy
constexpr int eventsPerLook = 32;
constexpr int roundsPerLook = 4;
constexpr int acceptsPerLook = 64;
constexpr int readsPerLook = 4;
constexpr std::size_t maxKeysPerPoll = 1024;
constexpr std::size_t longestField = 120;
constexpr unsigned readEvents = EPOLLIN | EPOLLRDHUP;

const char* const refusedUser = "only the door's own user and root may watch this node";
const char* const refusedFull = "too many watchers on this node already";
const char* const visitOver = "the door has ended";

std::optional<sockaddr_un> addressOf(const std::filesystem::path& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string& text = path.native();
    if (text.size() >= sizeof address.sun_path) return std::nullopt;
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    return address;
}

// A listening socket under `pending`, renamed to `path` once it listens.
UniqueFd listenAt(const std::filesystem::path& pending, const std::filesystem::path& path) {
    auto address = addressOf(pending);
    if (!address || path.native().size() >= sizeof address->sun_path) return {};
    UniqueFd listener(socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!listener) return {};
    unlink(pending.c_str());
    bool ready = bind(listener.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) == 0 &&
                 chmod(pending.c_str(), 0600) == 0 && listen(listener.get(), backlog) == 0 &&
                 rename(pending.c_str(), path.c_str()) == 0;
    if (ready) return listener;
    unlink(pending.c_str());
    return {};
}

bool addToSet(int epoll, int fd, std::uint64_t id, unsigned events) {
    epoll_event event{};
    event.events = events;
    event.data.u64 = id;
    return epoll_ctl(epoll, EPOLL_CTL_ADD, fd, &event) == 0;
}

bool mayWatch(int fd) {
    ucred peer{};
    socklen_t length = sizeof peer;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || length != sizeof peer) return false;
    return peer.uid == geteuid() || peer.uid == 0;
}

// Best effort: a refused peer gets one line if its socket takes it at once.
void refuse(UniqueFd connection, const char* reason) {
    std::string line = protocol::refusal(reason);
    ssize_t sent = send(connection.get(), line.data(), line.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    static_cast<void>(sent);
}

std::string message(char type, std::string_view payload) {
    auto encoded = protocol::encodeMessage(type, payload);
    return encoded ? *encoded : std::string();
}

std::string field(std::string_view cp437) { return protocol::glyphText(cp437.substr(0, longestField)); }

long secondsSince(std::chrono::steady_clock::time_point then) {
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - then).count());
}

}  // namespace

struct ConsoleServer::Client {
    enum class Stage { greeting, attached, closing };

    UniqueFd fd;
    std::uint64_t id = 0;
    Stage stage = Stage::greeting;
    protocol::StreamReader in{2};  // a client sends key units only
    std::deque<std::string> out;
    std::size_t sentOfFront = 0;
    std::size_t queued = 0;  // bytes not yet sent
    bool behind = false;     // frames were dropped; a whole one follows once caught up
    bool writing = false;    // EPOLLOUT is watched
};

std::unique_ptr<ConsoleServer> ConsoleServer::start(std::unique_ptr<Console>& local,
                                                    const std::filesystem::path& directory, const std::string& build,
                                                    Limits limits) {
    auto server = wrap(local, build, limits);
    if (server && !server->listenIn(directory)) return giveBack(std::move(server), local);
    return server;
}

std::unique_ptr<ConsoleServer> ConsoleServer::startInPrivateDirectory(std::unique_ptr<Console>& local,
                                                                      const std::string& build) {
    auto server = wrap(local, build, Limits{});
    if (server && !server->listenInPrivateDirectory()) return giveBack(std::move(server), local);
    return server;
}

std::unique_ptr<ConsoleServer> ConsoleServer::startForUser(std::unique_ptr<Console>& local, const std::string& build,
                                                           SystemLog& log) {
    auto server = wrap(local, build, Limits{});
    if (server && !server->listenForUser(log)) return giveBack(std::move(server), local);
    return server;
}

std::unique_ptr<ConsoleServer> ConsoleServer::offerForUser(std::unique_ptr<Console>& local, std::string build,
                                                           SystemLog& log) {
    auto server = wrap(local, std::move(build), Limits{});
    if (server) server->pendingLog_ = &log;
    return server;
}

std::unique_ptr<ConsoleServer> ConsoleServer::wrap(std::unique_ptr<Console>& local, std::string build, Limits limits) {
    if (!local) return nullptr;
    UniqueFd epoll(epoll_create1(EPOLL_CLOEXEC));
    if (!epoll) return nullptr;
    return std::unique_ptr<ConsoleServer>(
        new ConsoleServer(std::move(local), std::move(epoll), std::move(build), limits));
}

std::unique_ptr<ConsoleServer> ConsoleServer::giveBack(std::unique_ptr<ConsoleServer> server,
                                                       std::unique_ptr<Console>& local) {
    server->closed_ = true;
    local = std::move(server->local_);
    return nullptr;
}

bool ConsoleServer::listenIn(const std::filesystem::path& directory) {
    if (!prepareConsoleDirectory(directory)) return false;
    removeSocketsOfEndedDoors(directory);
    std::filesystem::path pending = directory / pendingSocketName(getpid(), build_);
    std::filesystem::path path = directory / socketName(getpid(), build_);
    if (!removeAtAbnormalEnd(pending.native())) return false;
    removeAtAbnormalEnd(path.native());
    UniqueFd listener = listenAt(pending, path);
    forgetRemovalAtEnd(pending.native());
    if (!listener || !addToSet(epoll_.get(), listener.get(), listenerId, EPOLLIN)) {
        if (listener) unlink(path.c_str());
        forgetRemovalAtEnd(path.native());
        return false;
    }
    listener_ = std::move(listener);
    socketPath_ = std::move(path);
    return true;
}

bool ConsoleServer::listenInPrivateDirectory() {
    removePrivateDirectoriesOfEndedDoors();
    auto directory = makePrivateConsoleDirectory();
    if (!directory) return false;
    bool kept = removeAtAbnormalEnd(directory->native());
    if (!kept || !listenIn(*directory)) {
        int error = errno;
        if (kept) forgetRemovalAtEnd(directory->native());
        rmdir(directory->c_str());
        errno = error;
        return false;
    }
    ownDirectory_ = *directory;
    return true;
}

bool ConsoleServer::listenForUser(SystemLog& log) {
    const std::filesystem::path usual = consoleDirectory();
    const std::filesystem::path temporary = temporaryConsoleDirectory();
    if (listenIn(usual) || (usual != temporary && listenIn(temporary))) return true;
    std::string neither = usual == temporary ? temporary.string() : usual.string() + " nor " + temporary.string();
    std::string why = " could be used (not a directory of this user's own: another user's, or a link)";
    if (listenInPrivateDirectory()) {
        log.notice("console socket " + socketPath_.string() + " (in a directory of its own: neither " + neither + why +
                   ")");
        return true;
    }
    int error = errno;
    log.notice("no console socket: neither " + neither + why + ", and no directory of its own could be made in " +
               temporary.parent_path().string() + " (" + std::strerror(error) + ")");
    return false;
}

ConsoleServer::ConsoleServer(std::unique_ptr<Console> local, UniqueFd epoll, std::string build, Limits limits)
    : local_(std::move(local)), epoll_(std::move(epoll)), build_(std::move(build)), limits_(limits) {
    localKeys_ = local_->keySource();
    watchLocalHandle();
}

ConsoleServer::~ConsoleServer() { shutDown(); }

// ---- The door's side -------------------------------------------------------------

void ConsoleServer::present(const TextScreen& screen) {
    local_->present(screen);
    if (closed_) return;
    ScreenChange change = current_.follow(screen);
    if (!change.any()) return;
    // A change above the status rows is the visit's dialogue moving on.
    const int dialogueRows = std::clamp(firstStatusRow() - 1, 1, TextScreen::rows);
    if (change.rows & ((std::uint32_t{1} << dialogueRows) - 1)) lastActivity_ = Clock::now();
    dirty_ = true;
}

void ConsoleServer::pollKeysInto(std::vector<std::string>& keys) {
    const std::size_t before = keys.size();
    if (localKeys_ != nullptr) localKeys_->pollKeysInto(keys);
    if (!closed_) {
        if (serviceDue()) service();
        watchLocalHandle();
    }
    if (!keys_.empty()) {
        keys.insert(keys.end(), std::make_move_iterator(keys_.begin()), std::make_move_iterator(keys_.end()));
        keys_.clear();
    }
    if (keys.size() > before) lastActivity_ = Clock::now();
}

int ConsoleServer::pollHandle() const { return closed_ ? local_->pollHandle() : epoll_.get(); }

void ConsoleServer::setStatusRows(int firstRow) {
    Console::setStatusRows(firstRow);
    local_->setStatusRows(firstRow);
}

void ConsoleServer::describeVisit(const ConsoleVisitInfo& info) {
    local_->describeVisit(info);
    if (visit_ && *visit_ == info) return;
    if (!visit_) visitStart_ = Clock::now();
    visit_ = info;
    if (attached_ > 0) tellAttached(nodeMessage());
}

void ConsoleServer::restore() {
    local_->restore();
    shutDown();
}

void ConsoleServer::beforeWait() {
    if (closed_) return;
    // The caller's line has been written by now: the socket's files cost
    // the title's first byte nothing. One that cannot be made leaves the
    // console as it was, its handle (the set with the local console's) the
    // same.
    if (SystemLog* log = std::exchange(pendingLog_, nullptr)) listenForUser(*log);
    waited_ = true;
    watchLocalHandle();
    if (attached_ > 0) broadcast();
}

// With nobody connected only a new connection can be waiting, and it can
// wait for the door's next sleep.
void ConsoleServer::afterWait(std::span<const pollfd> events) {
    const int handle = pollHandle();
    for (const pollfd& entry : events)
        if (entry.fd == handle && !(entry.revents & (POLLIN | POLLHUP | POLLERR))) waited_ = false;
}

bool ConsoleServer::serviceDue() {
    if (!waited_ && (clients_.empty() || ++pollsSinceService_ < servicePeriod)) return false;
    waited_ = false;
    pollsSinceService_ = 0;
    return true;
}

// Everything that is ready now, so that the door's next wait does not find
// the same events again and spin.
void ConsoleServer::service() {
    epoll_event events[eventsPerLook];
    for (int round = 0; round < roundsPerLook; ++round) {
        int count = epoll_wait(epoll_.get(), events, eventsPerLook, 0);
        for (int i = 0; i < count; ++i) {
            std::uint64_t id = events[i].data.u64;
            if (id == listenerId)
                acceptAll();
            else if (id != localId)
                serviceClient(id, events[i].events);
        }
        if (count < eventsPerLook) return;
    }
}

// ---- Connections -----------------------------------------------------------------

void ConsoleServer::acceptAll() {
    for (int accepted = 0; accepted < acceptsPerLook; ++accepted) {
        UniqueFd connection(accept4(listener_.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
        if (connection) {
            admit(std::move(connection));
            continue;
        }
        if (errno == EINTR || errno == ECONNABORTED) continue;
        // Out of descriptors or memory: the connection waits in the backlog,
        // and the listener leaves the set until a client goes, so the door
        // does not wake for it again and again.
        if (errno != EAGAIN && errno != EWOULDBLOCK) epoll_ctl(epoll_.get(), EPOLL_CTL_DEL, listener_.get(), nullptr);
        return;
    }
}

void ConsoleServer::admit(UniqueFd connection) {
    if (!mayWatch(connection.get())) return refuse(std::move(connection), refusedUser);
    if (clients_.size() >= limits_.clients) return refuse(std::move(connection), refusedFull);
    auto client = std::make_unique<Client>();
    client->id = nextId_++;
    client->fd = std::move(connection);
    if (!addToSet(epoll_.get(), client->fd.get(), client->id, readEvents)) return;
    Client& added = *client;
    clients_.emplace(added.id, std::move(client));
    queue(added, protocol::doorGreeting());
    if (!flush(added)) drop(added.id);
}

void ConsoleServer::serviceClient(std::uint64_t id, unsigned events) {
    auto found = clients_.find(id);
    if (found == clients_.end()) return;
    Client& client = *found->second;
    bool fine = true;
    if ((events & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR)) != 0) fine = readFrom(client);
    if (fine && (events & EPOLLOUT) != 0) fine = flush(client);
    if (!fine) drop(client.id);
}

// False when the client is to go: it hung up, failed, or spoke nonsense.
bool ConsoleServer::readFrom(Client& client) {
    char buffer[1024];
    for (int reads = 0; reads < readsPerLook && keys_.size() < maxKeysPerPoll; ++reads) {
        ssize_t got = recv(client.fd.get(), buffer, sizeof buffer, MSG_DONTWAIT);
        if (got == 0) return false;
        if (got < 0) {
            if (errno == EINTR) continue;
            return errno == EAGAIN || errno == EWOULDBLOCK;
        }
        if (client.stage == Client::Stage::closing) continue;
        client.in.feed(std::string_view(buffer, static_cast<std::size_t>(got)));
        if (client.stage == Client::Stage::greeting && !takeGreeting(client)) return false;
        if (client.stage == Client::Stage::attached && !takeKeys(client)) return false;
    }
    return true;
}

bool ConsoleServer::takeGreeting(Client& client) {
    auto line = client.in.takeLine();
    if (!line) return !client.in.failed();
    // A client of another version has read this door's version in its
    // greeting and says so to its user; here it is simply let go.
    protocol::Greeting greeting = protocol::parseGreeting(*line);
    auto purpose = protocol::parsePurpose(greeting.rest);
    if (greeting.kind != protocol::Greeting::Kind::speaks || greeting.version != protocol::version || !purpose)
        return false;
    if (*purpose == protocol::Purpose::attach) {
        attach(client);
        return flush(client);
    }
    client.stage = Client::Stage::closing;
    queue(client, nodeMessage());
    return flush(client);
}

bool ConsoleServer::takeKeys(Client& client) {
    while (auto received = client.in.takeMessage()) {
        if (received->type != protocol::type::key || !protocol::isKeyUnit(received->payload)) return false;
        keys_.push_back(std::move(received->payload));
    }
    return !client.in.failed();
}

void ConsoleServer::attach(Client& client) {
    broadcast();  // the others first, so every attached client has seen sent_
    client.stage = Client::Stage::attached;
    ++attached_;
    queue(client, nodeMessage());
    queue(client, wholeFrameMessage());
}

void ConsoleServer::drop(std::uint64_t id) {
    auto found = clients_.find(id);
    if (found == clients_.end()) return;
    if (found->second->stage == Client::Stage::attached) --attached_;
    clients_.erase(found);  // closing the socket takes it out of the set
    // A listener that left the set for want of descriptors comes back.
    if (listener_) addToSet(epoll_.get(), listener_.get(), listenerId, EPOLLIN);
}

// ---- Output to clients ------------------------------------------------------------

// Past the bound the client misses frames: what it has not started to
// receive is dropped (a message half sent is finished, so the stream stays
// whole), and it is sent the whole screen once it has caught up.
void ConsoleServer::queue(Client& client, const std::string& bytes) {
    if (client.behind || bytes.empty()) return;
    if (client.queued + bytes.size() <= limits_.queuedBytes) {
        client.out.push_back(bytes);
        client.queued += bytes.size();
        return;
    }
    client.behind = true;
    bool started = client.sentOfFront > 0;
    while (client.out.size() > (started ? 1u : 0u)) client.out.pop_back();
    client.queued = started ? client.out.front().size() - client.sentOfFront : 0;
}

// Writes what the socket takes now; false when the client is to go. A
// client that has caught up after falling behind is sent the whole screen.
bool ConsoleServer::flush(Client& client) {
    for (;;) {
        if (!writeQueued(client)) return false;
        bool drained = client.out.empty();
        watchWrites(client, !drained);
        if (!drained) return true;
        if (client.stage == Client::Stage::closing) return false;
        if (!client.behind) return true;
        client.behind = false;
        queue(client, nodeMessage());
        queue(client, wholeFrameMessage());
    }
}

// Sends queued messages until the socket is full; false on an error.
bool ConsoleServer::writeQueued(Client& client) {
    while (!client.out.empty()) {
        const std::string& front = client.out.front();
        ssize_t sent = send(client.fd.get(), front.data() + client.sentOfFront, front.size() - client.sentOfFront,
                            MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0 && errno == EINTR) continue;
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
        if (sent <= 0) return false;
        client.sentOfFront += static_cast<std::size_t>(sent);
        client.queued -= static_cast<std::size_t>(sent);
        if (client.sentOfFront < front.size()) continue;
        client.out.pop_front();
        client.sentOfFront = 0;
    }
    return true;
}

void ConsoleServer::watchWrites(Client& client, bool wanted) {
    if (client.writing == wanted) return;
    epoll_event event{};
    event.events = readEvents | (wanted ? EPOLLOUT : 0u);
    event.data.u64 = client.id;
    if (epoll_ctl(epoll_.get(), EPOLL_CTL_MOD, client.fd.get(), &event) == 0) client.writing = wanted;
}

// The changes since the last frame, computed once for every attached client.
void ConsoleServer::broadcast() {
    if (!dirty_) return;
    dirty_ = false;
    if (attached_ > 0) {
        std::string changes = protocol::frameChanges(sent_, current_);
        if (!changes.empty()) tellAttached(message(protocol::type::frame, changes));
    }
    sent_.follow(current_);
}

void ConsoleServer::tellAttached(const std::string& bytes) {
    std::vector<std::uint64_t> gone;
    for (auto& [id, client] : clients_) {
        if (client->stage != Client::Stage::attached) continue;
        queue(*client, bytes);
        if (!flush(*client)) gone.push_back(id);
    }
    for (std::uint64_t id : gone) drop(id);
}

std::string ConsoleServer::nodeMessage() const {
    protocol::NodeFacts facts;
    facts.pid = static_cast<long>(getpid());
    facts.build = build_;
    facts.secondsIdle = secondsSince(lastActivity_);
    if (visit_) {
        facts.caller = field(visit_->callerName);
        facts.enteredAt = field(visit_->enteredAt);
        facts.about = field(visit_->aboutCaller);
        facts.secondsOn = secondsSince(visitStart_);
        if (firstStatusRow() >= 1 && firstStatusRow() <= TextScreen::rows)
            facts.status = current_.rowText(firstStatusRow());
    }
    return message(protocol::type::node, protocol::encodeNode(facts));
}

std::string ConsoleServer::wholeFrameMessage() const {
    return message(protocol::type::frame, protocol::wholeFrame(sent_));
}

// ---- The rest ---------------------------------------------------------------------------

void ConsoleServer::watchLocalHandle() {
    int handle = local_->pollHandle();
    if (handle == localHandle_) return;
    if (localHandle_ >= 0) epoll_ctl(epoll_.get(), EPOLL_CTL_DEL, localHandle_, nullptr);
    localHandle_ = handle >= 0 && addToSet(epoll_.get(), handle, localId, EPOLLIN) ? handle : -1;
}

// Whether the screen changed above the status rows: what "idle" in a
// listing goes by.
void ConsoleServer::shutDown() {
    if (closed_) return;
    broadcast();
    tellAttached(message(protocol::type::bye, visitOver));
    closed_ = true;
    clients_.clear();
    attached_ = 0;
    listener_.reset();
    epoll_.reset();
    if (socketPath_.empty()) return;
    unlink(socketPath_.c_str());
    forgetRemovalAtEnd(socketPath_.native());
    if (ownDirectory_.empty()) return;
    rmdir(ownDirectory_.c_str());
    forgetRemovalAtEnd(ownDirectory_.native());
}

}  // namespace querion::linuxos
