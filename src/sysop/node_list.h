// The list of running nodes: every node socket the SysOp may look at, each
// asked who is on it, and the table `qrionsysop` prints of them. A socket
// nobody listens on any more is removed on the way and not listed.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/linux/console_directory.h"
#include "platform/linux/console_protocol.h"
#include "sysop/node_connection.h"

namespace querion::sysop {

struct NodeReport {
    linuxos::NodeSocket socket;
    Reach reach;                          // connected: `facts` are the door's
    linuxos::protocol::NodeFacts facts;
};

std::vector<NodeReport> surveyNodes(const std::vector<std::filesystem::path>& directories);

// The table: one row per node (process id, build, caller, time on, idle);
// `verbose` adds the time the caller came in and the status row.
std::string formatNodeList(const std::vector<NodeReport>& reports, bool verbose);

// What went wrong in reaching a node, as a SysOp reads it.
std::string describeTrouble(const Reach& reach);

// Seconds as h:mm:ss; "-" for a negative count.
std::string durationText(long seconds);

// Text from a door as it may go to the SysOp's terminal: no control
// characters, which would be obeyed there.
std::string printable(std::string_view utf8);

}  // namespace querion::sysop
