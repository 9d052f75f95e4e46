// The SysOp's local console: something that shows the emulated text screen
// and delivers the keys typed at it. Backends: a real terminal (ncursesw),
// headless, the console offered on a socket to the SysOp's client, and the
// scripted fake of the tests.
#pragma once

#include <string>
#include <vector>

#include "platform/text_screen.h"

namespace querion {

// Who is on the node, for a console that shows more than the screen (a list
// of the running nodes, say). The status rows themselves are on the screen.
struct ConsoleVisitInfo {
    std::string callerName;  // as the drop file gives it (CP437 bytes)
    std::string enteredAt;   // the door's clock when the caller came in, hh:mm:ss
    int firstStatusRow = 0;  // the status rows run from here to the bottom; 0: none
    bool operator==(const ConsoleVisitInfo&) const = default;
};

class Console {
public:
    virtual ~Console() = default;

    // Shows the screen as it is now. Cheap to call often: backends draw
    // only what changed.
    virtual void present(const TextScreen& screen) = 0;

    // Every key unit typed since the last call, without blocking. A unit is
    // one character, or character 0 followed by the scan code of an extended
    // key ("\0B" F8, "\0C" F9, "\0D" F10).
    virtual std::vector<std::string> pollKeys() = 0;

    // A descriptor that becomes readable when a key may be waiting, or -1.
    virtual int pollHandle() const { return -1; }

    // The console's own function-key label line is switched off so row 25
    // stays free; terminals have none, so most backends do nothing.
    virtual void hideFunctionKeyLabels() {}

    // Says who is on the node; may be told again, the latest counts. Most
    // backends have nowhere to show it.
    virtual void describeVisit(const ConsoleVisitInfo&) {}

    // Gives the terminal back to the shell (called once as the run ends).
    virtual void restore() {}
};

}  // namespace querion
