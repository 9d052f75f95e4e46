// The qrionsysop command: list the running nodes (the default), or attach to
// one of them. Returns the exit status: 0 done (also a node that ended while
// watched), 1 the node could not be listed or watched, 2 a usage error.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace querion::sysop {

int runSysopCommand(const std::vector<std::string>& arguments, std::string_view version);

}  // namespace querion::sysop
