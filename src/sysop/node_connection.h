// The SysOp's end of the nodes' console sockets: connecting (and telling a
// stale socket from a live door), checking who serves each socket before
// anything is read from it or sent to it, the exchange of greeting lines,
// and then messages in and key units out. The sockets are opened all at
// once, without blocking, and taken through their greetings in one wait
// against one deadline, so sockets that do not answer cost that deadline
// once, however many there are. Keys go out without blocking, so a door
// that stops reading never freezes the SysOp's terminal.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/console_directory.h"
#include "platform/linux/console_protocol.h"
#include "platform/linux/unique_fd.h"
#include "sysop/door_trust.h"

namespace querion::sysop {

using Deadline = std::chrono::steady_clock::time_point;

// How long the doors of a listing may take to answer, all of them together.
// A door looks at its socket whenever it waits, so a sound one answers at
// once.
inline constexpr std::chrono::milliseconds listPatience{1000};
// How long the one door attached to may take.
inline constexpr std::chrono::seconds attachPatience{5};

// What came of an attempt to reach a node.
struct Reach {
    enum class Outcome {
        connected,
        stale,         // nobody listens: the socket was left by a door that ended (now removed)
        gone,          // the socket went away meanwhile
        untrusted,     // not served by the door its name gives (detail: why)
        unreachable,   // the socket could not be connected to (detail: why)
        refused,       // the door will not serve this user (detail: its reason)
        otherVersion,  // the door speaks another protocol version (version)
        notAConsole,   // what answered is not a Querion console
        notAnswering,  // no greeting (or, for a listing, no answer) within the deadline
    };
    Outcome outcome = Outcome::unreachable;
    std::string detail;
    int version = 0;
};

class NodeConnection {
public:
    // A connection already through its greeting lines (a test's end of a
    // socket pair, say).
    static NodeConnection over(linuxos::UniqueFd fd) { return NodeConnection(std::move(fd)); }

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

    // Queues a key unit and writes what the socket takes now.
    bool sendKey(const std::string& unit);
    bool flush();
    bool wantsToWrite() const { return !out_.empty(); }

private:
    friend class NodeOpener;
    explicit NodeConnection(linuxos::UniqueFd fd) : fd_(std::move(fd)) {}

    linuxos::UniqueFd fd_;
    linuxos::protocol::StreamReader in_;
    std::string out_;
};

// One socket's opening: connected (through the greeting lines, and a
// listing's also through the door's answer), or why not.
struct NodeOpening {
    linuxos::NodeSocket socket;
    Reach reach;
    bool trusted = false;                               // served by the door its name gives
    uid_t uid = 0;                                      // the door's user, once trusted
    std::optional<linuxos::protocol::NodeFacts> facts;  // a listing's answer
    NodeConnection connection;                          // open once connected
};

// Opens every socket at once and takes them all through their greetings
// until `deadline`; one opening per socket, in the same order.
std::vector<NodeOpening> openNodes(const std::vector<linuxos::NodeSocket>& sockets, linuxos::protocol::Purpose purpose,
                                   const DoorTrust& trust, Deadline deadline);

}  // namespace querion::sysop
