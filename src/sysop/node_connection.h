// The SysOp's end of one node's console socket: connecting (and telling a
// stale socket from a live door), the exchange of greeting lines, and then
// messages in and key units out. Nothing here ever blocks for longer than
// the deadline it is given; keys go out without blocking, so a door that
// stops reading never freezes the SysOp's terminal.
#pragma once

#include <chrono>
#include <deque>
#include <optional>
#include <string>

#include "platform/linux/console_directory.h"
#include "platform/linux/console_protocol.h"
#include "platform/linux/unique_fd.h"

namespace querion::sysop {

using Deadline = std::chrono::steady_clock::time_point;

// How long a door may take to answer before it counts as not answering. A
// door looks at its socket whenever it waits, so a sound one answers at once.
inline constexpr std::chrono::seconds answerPatience{5};

// What came of an attempt to reach a node.
struct Reach {
    enum class Outcome {
        connected,
        stale,          // nobody listens: the socket was left by a door that ended (now removed)
        gone,           // the socket went away meanwhile
        unreachable,    // the socket could not be connected to (detail: why)
        refused,        // the door will not serve this user (detail: its reason)
        otherVersion,   // the door speaks another protocol version (version)
        notAConsole,    // what answered is not a Querion console
        notAnswering,   // no greeting within the deadline
    };
    Outcome outcome = Outcome::unreachable;
    std::string detail;
    int version = 0;
};

class NodeConnection {
public:
    // Connects, reads the door's greeting and answers with `purpose`.
    static NodeConnection open(const linuxos::NodeSocket& socket, linuxos::protocol::Purpose purpose,
                               Deadline deadline, Reach& reach);

    NodeConnection() = default;
    bool isOpen() const { return static_cast<bool>(fd_); }
    int handle() const { return fd_.get(); }

    // Reads what has arrived; false once the door has closed the connection
    // or it failed.
    bool receive();
    // The next whole message, if one has arrived; a stream that is not this
    // protocol is reported by failed().
    std::optional<linuxos::protocol::Message> takeMessage() { return in_.takeMessage(); }
    bool failed() const { return in_.failed(); }
    // Waits until a message arrives, the door closes, or the deadline.
    std::optional<linuxos::protocol::Message> awaitMessage(Deadline deadline);

    // Queues a key unit and writes what the socket takes now.
    bool sendKey(const std::string& unit);
    bool flush();
    bool wantsToWrite() const { return !out_.empty(); }

private:
    explicit NodeConnection(linuxos::UniqueFd fd) : fd_(std::move(fd)) {}
    bool awaitReadable(Deadline deadline) const;
    bool writeAll(const std::string& bytes, Deadline deadline);

    linuxos::UniqueFd fd_;
    linuxos::protocol::StreamReader in_;
    std::string out_;
};

}  // namespace querion::sysop
