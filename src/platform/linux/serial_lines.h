// COM1 and COM2 on a Linux host. Each port leads somewhere the environment
// names: a serial device, the door's own stdin/stdout (a BBS that starts
// native doors on a pty), or a descriptor the host passed down (a socket or
// a tty). Whatever carries the bytes, the door sees an 8250's two modem
// registers: carrier comes from the modem lines of a real port, or from
// "not hung up" on a pty, pipe or socket; a SIGHUP or SIGTERM from the host
// drops it on every line.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include <poll.h>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/serial_port.h"

namespace querion::linuxos {

// Where COM1 and COM2 lead: QUERION_COM1 / QUERION_COM2, each a device path
// (default /dev/ttyS0, /dev/ttyS1), "stdio", "fd:N", or "tcp:HOST:PORT" (the
// door connects there and the connection is the caller's line).
struct LineTargets {
    std::string com1 = "/dev/ttyS0";
    std::string com2 = "/dev/ttyS1";
    // Which of the two the environment named: those win over a connection a
    // drop file hands over.
    bool com1Named = false;
    bool com2Named = false;
    // How long a write may make no progress before the caller counts as gone.
    std::chrono::milliseconds writeTimeout{10'000};
    // Hold sent bytes back and write them in large pieces: when enough have
    // gathered, when the door is about to wait (LinuxSerialPorts::beforeWait)
    // and when the line closes. A pty or socket costs a system call per
    // write, so a long question file sent line by line would crawl; the door
    // program turns this on, direct users of the ports get every byte at once.
    bool holdOutput = false;
    // The descriptors open when the door started, the only ones a drop
    // file can hand over; nothing when they could not be listed.
    std::optional<std::set<int>> inherited;

    static LineTargets fromEnvironment();
};

class LinuxSerialPorts : public SerialPorts {
public:
    explicit LinuxSerialPorts(LineTargets targets);
    ~LinuxSerialPorts() override;
    LinuxSerialPorts(const LinuxSerialPorts&) = delete;
    LinuxSerialPorts& operator=(const LinuxSerialPorts&) = delete;

    // Opening a port again replaces its line; the old line is gone.
    SerialLine& open(const LineSettings& settings) override;
    bool environmentNames(int port) const override { return port == 1 ? targets_.com1Named : targets_.com2Named; }
    bool connectsItself(int port) const override;

    // True when a line uses the door's own stdin/stdout, so the local
    // console must not: by the targets, or as the line opened.
    bool usesStdio() const;
    // Every target a line leads to, in the form of QUERION_COMn: the two the
    // environment names and those a drop file handed over ("stdio", "fd:N"),
    // so that the console is never put on one of them.
    std::vector<std::string> lineTargets() const;

    // The door is about to wait: bytes held back go out now, and the next
    // carrier check looks at the line afresh. True when writing them found
    // a caller gone, which the door must see before it sleeps.
    bool beforeWait();
    // The door's wait has just looked at the lines' descriptors.
    void afterWait(std::span<const pollfd> events);
    // True when an open line has lost its carrier: the caller is gone.
    bool callerGone();
    // Entries for poll that wake on a hang-up of an open line only, not on
    // its data.
    void hangupWatch(std::vector<pollfd>& entries) const;

protected:
    SerialLine* lineFor(int port) override;

private:
    LineTargets targets_;
    bool openedOnStdio_ = false;
    std::vector<std::string> handedOver_;
    std::array<std::unique_ptr<SerialLine>, 2> lines_;
};

// The descriptor number of an "fd:N" target; nothing for another target or
// an "fd:" without a number.
std::optional<int> inheritedDescriptor(std::string_view target);

// The modem status register as an 8250 would show these TIOCM_* lines:
// CTS 0x10, DSR 0x20, RI 0x40, DCD 0x80.
std::uint8_t modemStatusFromLines(int lines);
// The TIOCM_* lines that bits 0 (DTR) and 1 (RTS) of a modem control
// register value ask for.
int modemLinesFromControl(std::uint8_t control);

}  // namespace querion::linuxos
