// The SysOp's console on a terminal, as the door sees it: a console with a
// bell and output that is held back while the terminal does not take it.
// What draws it (curses) is a part of its own: the shared programs load it
// only when a terminal console is drawn, so a headless door never maps it;
// the static ones have it linked in. Which of the two a program has is
// its build's choice, not the door's.
#pragma once

#include <memory>
#include <string>

#include "platform/console.h"

namespace querion::linuxos {

class TerminalConsole : public Console {
public:
    // The terminal's bell (the PC speaker's stand-in).
    virtual void beep() = 0;
    // Output never blocks: what the terminal has not taken yet is held.
    // flushOutput passes on what it takes now (the door calls it before it
    // waits); pendingOutputHandle is the descriptor to wait on until it
    // takes more, or -1 while nothing is held.
    virtual void flushOutput() = 0;
    virtual int pendingOutputHandle() const = 0;
};

struct TerminalStart {
    std::unique_ptr<TerminalConsole> console;
    // Why there is none although the terminal may be fine (the part that
    // draws it could not be loaded); empty when the terminal itself cannot
    // be driven (not a terminal, TERM unknown).
    std::string trouble;
};

// The console on the door's own stdin and stdout when `device` is empty,
// else on the terminal device named.
TerminalStart startTerminalConsole(const std::string& device);

}  // namespace querion::linuxos
