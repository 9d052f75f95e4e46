// qriondoor: the door as a host that writes DOOR32.SYS or DOOR.SYS starts it,
// on the real machine.
#include "builds/door/profile.h"
#include "lifecycle/door.h"
#include "lifecycle/door_command.h"
#include "platform/linux/linux_platform.h"
#include "platform/linux/system_clock.h"

int main(int argc, char** argv) {
    const querion::Profile& profile = querion::doorProfile();
    const querion::DoorCommand command = querion::doorCommandOf(argc, argv);
    // The SysOp's own requests touch no file and no line.
    if (auto status = querion::answerSysopRequest(profile, command, querion::linuxos::SystemClock().now(),
                                                  querion::linuxos::environmentVariable))
        return *status;
    querion::Platform platform = querion::linuxos::makeLinuxPlatform(
        ".", {.lineFromDropFile = profile.lineFromDropFile, .build = profile.programName});
    int status = querion::runDoor(profile, platform, command.arguments);
    platform.console->restore();
    return status;
}
