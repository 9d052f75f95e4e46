// What the builds do differently on the caller's terminal, as data: the
// first colour prefix, the status line's speed column, how time is counted
// and bounded, the title screen's treatment of stray keys, the chat texts.
#pragma once

#include <array>
#include <string>
#include <vector>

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

// The SysOp's status rows below the dialogue: where each field of the caller
// row goes, and the legend of the SysOp keys. Columns count from 1; nothing
// is drawn past lastColumn (column 80 would wrap onto the next row).
enum class StatusField { CallerName, Banner, Speed, Graphics, EntryTime, Clock };
struct StatusPlace {
    StatusField field;
    int row;
    int column;  // for the banner: where it goes when the name leaves room
};
struct LegendPlace {
    int row;
    int column;
    const char* text;
};
struct StatusLayout {
    int dialogueTop = 1;
    int dialogueBottom = 23;  // the rows below it are the status rows
    int lastColumn = 79;
    std::vector<StatusPlace> fields;
    std::vector<LegendPlace> legend;

    int firstStatusRow() const { return dialogueBottom + 1; }
    const StatusPlace& place(StatusField field) const;
};
// The layout every build shares, with the speed field at `speedColumn`.
StatusLayout standardStatusLayout(int speedColumn);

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
