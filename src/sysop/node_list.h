// The list of running nodes: every node socket the SysOp may look at, each
// asked who is on it, and the table `qrionsysop` prints of them. Only
// sockets served by the door their name gives are listed; the others, and
// doors that do not answer in time, are left out (and said, when asked). A
// socket nobody listens on any more is removed on the way and not listed.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/linux/console_directory.h"
#include "platform/linux/console_protocol.h"
#include "sysop/door_trust.h"
#include "sysop/node_connection.h"

namespace querion::sysop {

struct NodeReport {
    linuxos::NodeSocket socket;
    Reach reach;           // connected: `facts` are the door's
    bool trusted = false;  // served by the door its name gives
    uid_t uid = 0;         // the door's user, when trusted
    linuxos::protocol::NodeFacts facts;
};

struct SurveyOptions {
    std::chrono::milliseconds patience = listPatience;  // for all the sockets together
    DoorTrust trust;
};

std::vector<NodeReport> surveyNodes(const std::vector<std::filesystem::path>& directories,
                                    const SurveyOptions& options = {});

// A row of the table: a trusted door that answered, or said why it would not.
bool isListed(const NodeReport& report);

struct ListStyle {
    bool verbose = false;  // the time the caller came in and the status row
    bool users = false;    // a column of each node's user
};

// The table: one row per listed node (process id, build, caller, time on,
// idle, and the user when asked).
std::string formatNodeList(const std::vector<NodeReport>& reports, ListStyle style);

// One line for each socket left out of the table, and why.
std::string leftOutNotes(const std::vector<NodeReport>& reports);

// What went wrong in reaching a node, as a SysOp reads it.
std::string describeTrouble(const Reach& reach);

// Seconds as h:mm:ss; "-" for a negative count.
std::string durationText(long seconds);

// Text from a door as it may go to the SysOp's terminal: valid UTF-8 of
// printable characters only; a control character (C0, DEL, C1, raw or
// encoded) or a byte that is not part of valid UTF-8 is shown as '?'.
std::string printable(std::string_view utf8);

}  // namespace querion::sysop
