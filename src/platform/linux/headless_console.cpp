// A console with nowhere to show anything: the door's screen stays in its
// memory (where the tests and the error trap still read it).
#include "platform/linux/headless_console.h"

namespace querion::linuxos {

void HeadlessConsole::present(const TextScreen&) {}

std::vector<std::string> HeadlessConsole::pollKeys() { return {}; }

int HeadlessConsole::pollHandle() const { return -1; }

}  // namespace querion::linuxos
