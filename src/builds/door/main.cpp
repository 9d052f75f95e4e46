// qriondoor: the door as a host that writes DOOR32.SYS or DOOR.SYS starts it,
// on the real machine.
#include "builds/door/profile.h"
#include "lifecycle/door.h"
#include "platform/linux/linux_platform.h"

int main(int argc, char** argv) {
    const querion::Profile& profile = querion::doorProfile();
    querion::Platform platform =
        querion::linuxos::makeLinuxPlatform(".", {.lineFromDropFile = profile.lineFromDropFile,
                                                  .build = profile.programName});
    int status = querion::runDoor(profile, platform, querion::doorArgumentsOf(argc, argv));
    platform.console->restore();
    return status;
}
