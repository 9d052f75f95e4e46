// Connecting is non-blocking: a door's full backlog (a hundred clients at
// once) is waited out until the deadline rather than in connect(2).
#include "sysop/node_connection.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

namespace querion::sysop {

namespace protocol = linuxos::protocol;

namespace {

constexpr auto backlogRetry = std::chrono::milliseconds(20);

int millisecondsUntil(Deadline deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

bool waitFor(int fd, short events, Deadline deadline) {
    for (;;) {
        pollfd entry{fd, events, 0};
        int ready = poll(&entry, 1, millisecondsUntil(deadline));
        if (ready > 0) return true;
        if (ready == 0 || errno != EINTR) return false;
    }
}

Reach reached(Reach::Outcome outcome, std::string detail = {}, int version = 0) {
    return Reach{outcome, std::move(detail), version};
}

// Connects to the socket; the outcome says why not.
linuxos::UniqueFd connectTo(const linuxos::NodeSocket& node, Deadline deadline, Reach& reach) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string& path = node.path.native();
    if (path.size() >= sizeof address.sun_path) {
        reach = reached(Reach::Outcome::unreachable, "its path is too long for a socket");
        return {};
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    linuxos::UniqueFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!fd) {
        reach = reached(Reach::Outcome::unreachable, std::strerror(errno));
        return {};
    }
    for (;;) {
        if (connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return fd;
        int error = errno;
        if (error == EINTR) continue;
        if (error == EAGAIN && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(backlogRetry);
            continue;
        }
        if (error == ECONNREFUSED) {
            unlink(path.c_str());  // may fail (another user's directory); it is stale all the same
            reach = reached(Reach::Outcome::stale);
        } else if (error == ENOENT) {
            reach = reached(Reach::Outcome::gone);
        } else {
            reach = reached(Reach::Outcome::unreachable, error == EAGAIN ? "the door is not accepting connections"
                                                                         : std::strerror(error));
        }
        return {};
    }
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

}  // namespace

NodeConnection NodeConnection::open(const linuxos::NodeSocket& socket, protocol::Purpose purpose, Deadline deadline,
                                    Reach& reach) {
    linuxos::UniqueFd fd = connectTo(socket, deadline, reach);
    if (!fd) return {};
    NodeConnection connection(std::move(fd));
    std::optional<std::string> line;
    while (!(line = connection.in_.takeLine())) {
        if (connection.in_.failed()) {
            reach = reached(Reach::Outcome::notAConsole);
            return {};
        }
        if (!connection.awaitReadable(deadline)) {
            reach = reached(Reach::Outcome::notAnswering);
            return {};
        }
        if (!connection.receive() && !(line = connection.in_.takeLine())) {
            reach = reached(Reach::Outcome::unreachable, "the door closed the connection at once");
            return {};
        }
        if (line) break;
    }
    reach = judgeGreeting(*line);
    if (reach.outcome != Reach::Outcome::connected) return {};
    if (!connection.writeAll(protocol::clientGreeting(purpose), deadline)) {
        reach = reached(Reach::Outcome::unreachable, "the door closed the connection");
        return {};
    }
    return connection;
}

bool NodeConnection::awaitReadable(Deadline deadline) const { return waitFor(fd_.get(), POLLIN, deadline); }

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

std::optional<protocol::Message> NodeConnection::awaitMessage(Deadline deadline) {
    for (;;) {
        if (auto message = in_.takeMessage()) return message;
        if (in_.failed() || !awaitReadable(deadline)) return std::nullopt;
        if (!receive()) return in_.takeMessage();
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

bool NodeConnection::writeAll(const std::string& bytes, Deadline deadline) {
    out_ += bytes;
    while (flush() && wantsToWrite())
        if (!waitFor(fd_.get(), POLLOUT, deadline)) return false;
    return !wantsToWrite();
}

}  // namespace querion::sysop
