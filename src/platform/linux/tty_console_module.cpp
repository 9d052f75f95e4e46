// The terminal console as a module of its own, for the programs that load
// it when a terminal console is drawn. The module and the program share
// C++ types, so the module says which version it was built as, and a
// program takes only its own.
#include "platform/linux/tty_console.h"

#define QUERION_EXPORT __attribute__((visibility("default")))

extern "C" {

QUERION_EXPORT extern const char querion_terminal_console_version[] = QUERION_VERSION;

// The console on `device` (the door's own stdin and stdout when empty), or
// null; the caller owns it.
QUERION_EXPORT querion::linuxos::TerminalConsole* querion_start_terminal_console(const char* device) {
    return querion::linuxos::TtyConsole::start(device).release();
}
}
