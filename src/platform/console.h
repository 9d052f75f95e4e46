// The SysOp's local console: something that shows the emulated text screen
// and delivers the keys typed at it. Backends: a real terminal (ncursesw),
// headless, the console offered on a socket to the SysOp's client, and the
// scripted fake of the tests.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/text_screen.h"

namespace querion {

// Who is on the node, for a console that shows more than the screen (a list
// of the running nodes, say). The status rows themselves are on the screen.
struct ConsoleVisitInfo {
    std::string callerName;     // as the drop file gives it (CP437 bytes)
    std::string enteredAt;      // the door's clock when the caller came in, hh:mm:ss
    std::string aboutCaller{};  // what the host told beyond the name (CP437 bytes); may be empty
    bool operator==(const ConsoleVisitInfo&) const = default;
};

class Console {
public:
    virtual ~Console() = default;

    // Shows the screen as it is now. Cheap to call often: backends draw
    // only what changed.
    virtual void present(const TextScreen& screen) = 0;

    // Every key unit typed since the last call, without blocking, added to
    // the end of `units`. A unit is one character, or character 0 followed by
    // the scan code of an extended key ("\0B" F8, "\0C" F9, "\0D" F10). The
    // door polls at every print and every pass of a wait, so the units go
    // into storage the caller keeps from one poll to the next.
    virtual void pollKeysInto(std::vector<std::string>& units) = 0;
    // The same as a list of their own, for callers that poll seldom.
    std::vector<std::string> pollKeys() {
        std::vector<std::string> units;
        pollKeysInto(units);
        return units;
    }

    // The console whose pollKeysInto gives every key this one would give: this
    // console itself, or the one it stands for once that is settled (a
    // choice made later, or a wrapper that adds no keys of its own), or null
    // when no key can ever arrive. An answer other than this console stays
    // the answer for the rest of the run, so a caller may keep it and poll
    // that console directly.
    virtual Console* keySource() { return this; }

    // A descriptor that becomes readable when a key may be waiting, or -1.
    virtual int pollHandle() const { return -1; }

    // The console's own function-key label line is switched off so row 25
    // stays free; terminals have none, so most backends do nothing.
    virtual void hideFunctionKeyLabels() {}

    // Rows from `firstRow` to the bottom are the SysOp's status rows, not
    // part of the dialogue (the door tells this once, as it starts).
    virtual void setStatusRows(int firstRow) { statusRow_ = firstRow; }
    int firstStatusRow() const { return statusRow_; }

    // Says who is on the node; may be told again, the latest counts. Most
    // backends have nowhere to show it.
    virtual void describeVisit(const ConsoleVisitInfo&) {}

    // Gives the terminal back to the shell (called once as the run ends).
    virtual void restore() {}

    // Whether anybody can see the screen: false for a headless console,
    // whose notices for the SysOp must go elsewhere.
    virtual bool showsScreen() const { return true; }
    // Why the terminal meant to be the console could not be driven (an
    // unknown TERM, say); empty when none was meant or it works.
    virtual std::string unusableTerminal() const { return {}; }
    // Tells the SysOp at that terminal, in plain text, as it cannot be
    // driven as a console.
    virtual void sayOnUnusableTerminal(std::string_view) {}

private:
    int statusRow_ = TextScreen::rows + 1;  // none until told
};

}  // namespace querion
