// What the builds do differently on the caller's terminal, as data: the
// first colour prefix, the status line's speed column, how time is counted
// and bounded, the title screen's treatment of stray keys, the chat texts.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "terminal/status_screen.h"
#include "visit/visit_state.h"

namespace querion {

// How a build reads and bounds time: seconds since midnight (PCBoard) or the
// minute of the day (QBBS).
struct TimeRules {
    bool countsMinutes = false;
    double period = 86400;   // one day in the build's units
    double idleLimit = 300;  // keyboard time-out
    // The bound of each warning level 2..5: a level is reached when the time
    // left is below its bound.
    std::array<double, 4> warningBounds{301, 121, 61, 1};
};

struct TerminalProfile {
    std::string banner;
    Colour firstColourPrefix = Colour::Yellow;
    StatusLayout status = standardStatusLayout(55);
    TimeRules time;
    // Title screen: the PCBoard rules (the PCBoard and DOOR32.SYS builds)
    // echo a stray key to the modem line before dropping it; the QBBS build
    // drops it unechoed.
    bool echoKeysWhileWaitingForEnter = true;
    // The QBBS build selects LightCyan at the start of the remote wait.
    bool cyanAtRemoteWait = false;
    bool f10ArmedFromStart = true;
    std::string chatEndText;  // without the leading CR LF
    bool bellOnChatEnd = false;
};

}  // namespace querion
