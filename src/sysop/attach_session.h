// `qrionsysop attach PID`: one node's 80x25 screen in the SysOp's terminal,
// drawn by the same terminal console the door uses locally (CP437 glyphs,
// PC colours, the top-left part on a small terminal, a repaint on resize),
// kept up to date from the door's frames; every key the SysOp types goes to
// the door as a key unit, so F8, F9, F10, Esc and a chat's typing work as at
// the door's own console. Ctrl-] detaches and leaves the door running.
#pragma once

#include <string>

#include "platform/linux/console_directory.h"
#include "platform/linux/console_protocol.h"
#include "platform/linux/tty_console.h"
#include "platform/text_screen.h"
#include "sysop/node_connection.h"

namespace querion::sysop {

// Ctrl-]: no PC key a SysOp needs at the console, and telnet's old escape.
inline constexpr char detachKey = 0x1D;
inline constexpr std::string_view detachKeyName = "Ctrl-]";

struct AttachEnd {
    enum class Kind { detached, ended, lost, terminalGone } kind = Kind::lost;
    std::string detail;
};

class AttachSession {
public:
    AttachSession(NodeConnection connection, linuxos::TtyConsole& terminal, linuxos::NodeSocket node)
        : connection_(std::move(connection)), terminal_(terminal), node_(std::move(node)) {}

    AttachEnd run();

private:
    bool takeMessages(AttachEnd& end);
    bool takeKeys(AttachEnd& end);
    void waitForEither();
    void showHint();

    NodeConnection connection_;
    linuxos::TtyConsole& terminal_;
    linuxos::NodeSocket node_;
    TextScreen screen_;
    linuxos::protocol::NodeFacts facts_;
    bool closed_ = false;  // the door closed the connection
};

}  // namespace querion::sysop
