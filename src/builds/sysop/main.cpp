// qrionsysop: the SysOp's console for the running doors.
#include <csignal>
#include <string>
#include <vector>

#include "sysop/sysop_command.h"

int main(int argc, char** argv) {
    std::signal(SIGPIPE, SIG_IGN);  // a door that goes away is a message, not a crash
    std::vector<std::string> arguments(argv + 1, argv + argc);
    return querion::sysop::runSysopCommand(arguments, QUERION_VERSION);
}
