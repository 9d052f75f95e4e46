// The machine the door runs on, as one bundle of the pieces it expects:
// clock, local console and keyboard, serial ports, files, speaker, the
// system log, and the waiter in which every waiting loop blocks. The Linux backends and the fake
// of the tests each build one.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/dos_files.h"
#include "platform/serial_port.h"
#include "platform/speaker.h"
#include "platform/system_log.h"
#include "platform/waiter.h"

namespace querion {

struct Platform {
    std::unique_ptr<Clock> clock;
    std::unique_ptr<Console> console;
    std::unique_ptr<SerialPorts> ports;
    std::unique_ptr<Speaker> speaker;
    std::unique_ptr<Waiter> waiter;
    DosFiles files{"."};
    std::unique_ptr<SystemLog> log = std::make_unique<NoSystemLog>();
    // The value of an environment variable the host sets for the door;
    // nothing when it is not set.
    std::function<std::optional<std::string>(const std::string&)> environment = [](const std::string&) {
        return std::optional<std::string>();
    };
};

}  // namespace querion
