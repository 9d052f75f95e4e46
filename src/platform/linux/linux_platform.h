// The real machine: builds the platform from the environment.
//   QUERION_CONSOLE  tty | none | path of a terminal device (default: tty
//                    when stdin and stdout are a terminal not used as the
//                    line, else none); any of them with "+socket" behind it
//                    offers a terminal console on the console socket too,
//                    where a console that is not a terminal always is
//   QUERION_COM1/2   a device path (default /dev/ttyS0, /dev/ttyS1), stdio,
//                    or fd:N for an inherited descriptor
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "platform/platform.h"

namespace querion::linuxos {

struct PlatformOptions {
    // The drop file may hand the door its line (a socket, or stdio): the
    // console is then chosen once the line is open, so it never draws on
    // the caller's terminal. Otherwise it is chosen at once.
    bool lineFromDropFile = false;
    // The program's name on the console socket (by default the name it was
    // started under).
    std::string build;
};

// The process's environment variable `name`; nothing when it is not set.
std::optional<std::string> environmentVariable(const std::string& name);

Platform makeLinuxPlatform(const std::filesystem::path& directory = ".", const PlatformOptions& options = {});

}  // namespace querion::linuxos
