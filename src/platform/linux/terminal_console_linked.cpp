// The terminal console linked into the program (the static build, and the
// tests that drive it in-process).
#include "platform/linux/terminal_console.h"
#include "platform/linux/tty_console.h"

namespace querion::linuxos {

TerminalStart startTerminalConsole(const std::string& device) { return {TtyConsole::start(device), {}}; }

}  // namespace querion::linuxos
