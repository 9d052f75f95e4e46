// Connecting is non-blocking: a door's full backlog (a hundred clients at
// once) is tried again every few milliseconds until the deadline rather
// than waited out in connect(2). Each socket goes through its phases in one
// poll over all of them; the peer is judged the moment the connection is
// made, before its greeting is read.
#include "sysop/node_connection.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/linux/process_identity.h"

namespace querion::sysop {

namespace protocol = linuxos::protocol;

namespace {

constexpr auto backlogRetry = std::chrono::milliseconds(20);

int millisecondsUntil(Deadline deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

Reach reached(Reach::Outcome outcome, std::string detail = {}, int version = 0) {
    return Reach{outcome, std::move(detail), version};
}

Reach judgeGreeting(const std::string& line) {
    protocol::Greeting greeting = protocol::parseGreeting(line);
    switch (greeting.kind) {
        case protocol::Greeting::Kind::refused: return reached(Reach::Outcome::refused, greeting.rest);
        case protocol::Greeting::Kind::speaks:
            if (greeting.version != protocol::version)
                return reached(Reach::Outcome::otherVersion, {}, greeting.version);
            return reached(Reach::Outcome::connected);
        case protocol::Greeting::Kind::foreign: break;
    }
    return reached(Reach::Outcome::notAConsole);
}

// Only in a directory of this user's own, and only a socket: root does not
// remove files in the directories of other users, whose next door clears
// them. The socket is stale all the same.
void removeStale(const std::filesystem::path& socket) {
    auto owner = linuxos::ownerOfDirectory(socket.parent_path());
    struct stat info {};
    if (!owner || *owner != geteuid() || lstat(socket.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode)) return;
    unlink(socket.c_str());
}

}  // namespace

class NodeOpener {
public:
    NodeOpener(const std::vector<linuxos::NodeSocket>& sockets, protocol::Purpose purpose, const DoorTrust& trust,
               Deadline deadline)
        : purpose_(purpose), trust_(trust), deadline_(deadline) {
        for (const auto& socket : sockets)
            probes_.push_back(Probe{NodeOpening{socket, {}, false, 0, {}, {}}, Phase::connecting});
    }

    std::vector<NodeOpening> run() {
        for (Probe& probe : probes_) connect(probe);
        while (waiting() && std::chrono::steady_clock::now() < deadline_) {
            awaitEvents();
            for (Probe& probe : probes_)
                if (probe.phase == Phase::connecting) connect(probe);
        }
        std::vector<NodeOpening> openings;
        for (Probe& probe : probes_) {
            if (probe.phase != Phase::done) giveUp(probe);
            openings.push_back(std::move(probe.opening));
        }
        return openings;
    }

private:
    enum class Phase { connecting, greeting, answering, awaitingFacts, done };
    struct Probe {
        NodeOpening opening;
        Phase phase = Phase::connecting;
    };

    bool waiting() const {
        return std::any_of(probes_.begin(), probes_.end(), [](const Probe& p) { return p.phase != Phase::done; });
    }

    void finish(Probe& probe, Reach reach) {
        probe.opening.reach = std::move(reach);
        probe.phase = Phase::done;
        if (probe.opening.reach.outcome != Reach::Outcome::connected) probe.opening.connection = NodeConnection();
    }

    void giveUp(Probe& probe) {
        if (probe.phase == Phase::connecting)
            finish(probe, reached(Reach::Outcome::unreachable, "the door is not accepting connections"));
        else
            finish(probe, reached(Reach::Outcome::notAnswering));
    }

    // One try; a full backlog leaves the probe connecting for the next.
    void connect(Probe& probe) {
        const std::string& path = probe.opening.socket.path.native();
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (path.size() >= sizeof address.sun_path)
            return finish(probe, reached(Reach::Outcome::unreachable, "its path is too long for a socket"));
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        NodeConnection& connection = probe.opening.connection;
        if (!connection.fd_) connection.fd_.reset(socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
        if (!connection.fd_) return finish(probe, reached(Reach::Outcome::unreachable, std::strerror(errno)));
        int result = 0;
        do result = ::connect(connection.fd_.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
        while (result != 0 && errno == EINTR);
        if (result == 0) return judge(probe);
        int error = errno;
        if (error == EAGAIN) return;
        if (error == ECONNREFUSED) {
            removeStale(probe.opening.socket.path);
            return finish(probe, reached(Reach::Outcome::stale));
        }
        if (error == ENOENT) return finish(probe, reached(Reach::Outcome::gone));
        finish(probe, reached(Reach::Outcome::unreachable, std::strerror(error)));
    }

    void judge(Probe& probe) {
        PeerVerdict verdict = judgePeer(probe.opening.connection.handle(), probe.opening.socket, trust_);
        if (!verdict.trusted) return finish(probe, reached(Reach::Outcome::untrusted, verdict.reason));
        probe.opening.trusted = true;
        probe.opening.uid = verdict.uid;
        probe.phase = Phase::greeting;
    }

    void awaitEvents() {
        std::vector<pollfd> entries;
        std::vector<Probe*> polled;
        bool connecting = false;
        for (Probe& probe : probes_) {
            if (probe.phase == Phase::connecting) connecting = true;
            if (probe.phase == Phase::done || probe.phase == Phase::connecting) continue;
            short events = probe.phase == Phase::answering ? POLLOUT : POLLIN;
            entries.push_back({probe.opening.connection.handle(), events, 0});
            polled.push_back(&probe);
        }
        int timeout = millisecondsUntil(deadline_);
        if (connecting) timeout = std::min(timeout, static_cast<int>(backlogRetry.count()));
        if (poll(entries.data(), entries.size(), timeout) <= 0) return;
        for (std::size_t i = 0; i < entries.size(); ++i)
            if (entries[i].revents != 0) advance(*polled[i]);
    }

    void advance(Probe& probe) {
        NodeConnection& connection = probe.opening.connection;
        if (probe.phase == Phase::answering) return answered(probe);
        bool open = connection.receive();
        if (probe.phase == Phase::greeting) {
            auto line = connection.in_.takeLine();
            if (connection.in_.failed()) return finish(probe, reached(Reach::Outcome::notAConsole));
            if (!line && !open)
                return finish(probe, reached(Reach::Outcome::unreachable, "the door closed the connection at once"));
            if (!line) return;
            Reach reach = judgeGreeting(*line);
            if (reach.outcome != Reach::Outcome::connected) return finish(probe, reach);
            connection.out_ += protocol::clientGreeting(purpose_);
            return answered(probe);
        }
        takeFacts(probe, open);
    }

    void takeFacts(Probe& probe, bool open) {
        NodeConnection& connection = probe.opening.connection;
        auto message = connection.takeMessage();
        if (connection.failed()) return finish(probe, reached(Reach::Outcome::notAConsole));
        if (message && message->type == protocol::type::node) {
            probe.opening.facts = protocol::decodeNode(message->payload);
            return finish(probe, reached(Reach::Outcome::connected));
        }
        if (message || !open) finish(probe, reached(Reach::Outcome::notAnswering));
    }

    // Our greeting line written (or on its way): an attach is open now, a
    // listing waits for the door's answer.
    void answered(Probe& probe) {
        NodeConnection& connection = probe.opening.connection;
        if (!connection.flush())
            return finish(probe, reached(Reach::Outcome::unreachable, "the door closed the connection"));
        if (connection.wantsToWrite()) {
            probe.phase = Phase::answering;
            return;
        }
        if (purpose_ == protocol::Purpose::attach) return finish(probe, reached(Reach::Outcome::connected));
        probe.phase = Phase::awaitingFacts;
        takeFacts(probe, true);
    }

    protocol::Purpose purpose_;
    const DoorTrust& trust_;
    Deadline deadline_;
    std::vector<Probe> probes_;
};

std::vector<NodeOpening> openNodes(const std::vector<linuxos::NodeSocket>& sockets, protocol::Purpose purpose,
                                   const DoorTrust& trust, Deadline deadline) {
    return NodeOpener(sockets, purpose, trust, deadline).run();
}

bool NodeConnection::receive() {
    char buffer[8192];
    for (;;) {
        ssize_t got = recv(fd_.get(), buffer, sizeof buffer, MSG_DONTWAIT);
        if (got > 0) {
            in_.feed(std::string_view(buffer, static_cast<std::size_t>(got)));
            continue;
        }
        if (got < 0 && errno == EINTR) continue;
        return got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
}

bool NodeConnection::sendKey(const std::string& unit) {
    auto message = protocol::encodeMessage(protocol::type::key, unit);
    if (!message) return true;
    out_ += *message;
    return flush();
}

bool NodeConnection::flush() {
    while (!out_.empty()) {
        ssize_t sent = send(fd_.get(), out_.data(), out_.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent > 0) {
            out_.erase(0, static_cast<std::size_t>(sent));
            continue;
        }
        if (sent < 0 && errno == EINTR) continue;
        return sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
    return true;
}

}  // namespace querion::sysop
