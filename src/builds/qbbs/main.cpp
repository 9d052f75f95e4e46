// qrionqbs: the door as its host BBS starts it, on the real machine.
#include "builds/qbbs/profile.h"
#include "lifecycle/door.h"
#include "platform/linux/linux_platform.h"

int main(int argc, char** argv) {
    const querion::Profile& profile = querion::qbbsProfile();
    querion::Platform platform = querion::linuxos::makeLinuxPlatform(".", {.build = profile.programName});
    int status = querion::runDoor(profile, platform, querion::doorArgumentsOf(argc, argv));
    platform.console->restore();
    return status;
}
