// The real machine: builds the platform from the environment.
//   QUERION_CONSOLE  tty | none | path of a terminal device (default: tty
//                    when stdin and stdout are a terminal not used as the
//                    line, else none)
//   QUERION_COM1/2   a device path (default /dev/ttyS0, /dev/ttyS1), stdio,
//                    or fd:N for an inherited descriptor
#pragma once

#include <filesystem>

#include "platform/platform.h"

namespace querion::linuxos {

Platform makeLinuxPlatform(const std::filesystem::path& directory = ".");

}  // namespace querion::linuxos
