// The session's loop sleeps in poll on the SysOp's terminal (its input, and
// its output while some is held back) and the door's socket; an interrupted poll (a resize) simply goes round once more, where
// the terminal console takes the resize from curses and repaints.
#include "sysop/attach_session.h"

#include <poll.h>

#include <cerrno>

#include "sysop/node_list.h"

namespace querion::sysop {

namespace protocol = linuxos::protocol;

namespace {

AttachEnd ending(AttachEnd::Kind kind, std::string detail = {}) { return AttachEnd{kind, std::move(detail)}; }

}  // namespace

// Each frame is shown before the session ends, so the SysOp keeps the
// node's last screen (the goodbye, say) in view.
AttachEnd AttachSession::run() {
    AttachEnd end;
    for (;;) {
        bool going = takeMessages(end);
        terminal_.present(screen_);
        if (!going) return end;
        if (closed_) return ending(AttachEnd::Kind::lost, "the connection to the door was lost");
        if (!takeKeys(end)) return end;
        waitForEither();
    }
}

bool AttachSession::takeMessages(AttachEnd& end) {
    while (auto message = connection_.takeMessage()) {
        if (message->type == protocol::type::frame && !protocol::applyFrame(message->payload, screen_)) {
            end = ending(AttachEnd::Kind::lost, "the door sent a frame this qrionsysop cannot read");
            return false;
        }
        if (message->type == protocol::type::node) {
            facts_ = protocol::decodeNode(message->payload);
            showHint();
        }
        if (message->type == protocol::type::bye) {
            end = ending(AttachEnd::Kind::ended, printable(message->payload));
            return false;
        }
    }
    if (!connection_.failed()) return true;
    end = ending(AttachEnd::Kind::lost, "the door's messages cannot be read");
    return false;
}

bool AttachSession::takeKeys(AttachEnd& end) {
    for (const std::string& unit : terminal_.pollKeys()) {
        if (unit.size() == 1 && unit[0] == detachKey) {
            end = ending(AttachEnd::Kind::detached);
            return false;
        }
        if (!connection_.sendKey(unit)) {
            end = ending(AttachEnd::Kind::lost, "the connection to the door was lost");
            return false;
        }
    }
    if (terminal_.pollHandle() >= 0) return true;
    end = ending(AttachEnd::Kind::terminalGone);
    return false;
}

// A connection that ended is noted; the messages that came before its end
// are read first. What the SysOp's terminal has not taken yet (a whole
// screen over a slow ssh line, at attach or after a resize) is passed on as
// soon as it takes more, so the screen is completed without waiting for the
// door's next change: the terminal console draws nothing new while it holds
// output back.
void AttachSession::waitForEither() {
    short socketEvents = static_cast<short>(POLLIN | (connection_.wantsToWrite() ? POLLOUT : 0));
    pollfd entries[3] = {{terminal_.pollHandle(), POLLIN, 0},
                         {connection_.handle(), socketEvents, 0},
                         {terminal_.pendingOutputHandle(), POLLOUT, 0}};
    if (poll(entries, 3, -1) < 0) {
        closed_ = errno != EINTR;
        return;
    }
    if ((entries[2].revents & (POLLOUT | POLLERR | POLLHUP)) != 0) terminal_.flushOutput();
    bool open = true;
    if ((entries[1].revents & POLLOUT) != 0) open = connection_.flush();
    if (open && (entries[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0) open = connection_.receive();
    closed_ = !open;
}

void AttachSession::showHint() {
    std::string who = facts_.caller.empty() ? "no caller yet" : printable(facts_.caller);
    terminal_.showHint("qrionsysop: node " + std::to_string(node_.pid) + " (" + printable(facts_.build) + "), " + who +
                       ". " + std::string(detachKeyName) + " detaches.");
}

}  // namespace querion::sysop
