// The line format of a serial device: speed in bits per second (any rate the
// driver takes, 14400 and 28800 included, not only the B-constants of
// <termios.h>), data bits, parity and stop bits, no flow control. It lives
// apart because the kernel's termios2 header cannot share a translation unit
// with <termios.h>.
#pragma once

#include "platform/serial_port.h"

namespace querion::linuxos {

// The c_cflag bits the settings ask for besides the speed: data bits,
// parity, stop bits, CLOCAL and CREAD.
unsigned int lineFormatFlags(const LineSettings& settings);

// Puts the tty `fd` at the settings' speed and format with no hardware flow
// control, no waiting on the modem lines and no hang-up on the last close,
// leaving its other settings alone. A rate the driver refuses or cannot
// come near raises Failure{errors::deviceUnavailable}; a failing call raises
// the errno's code. A pty keeps the speed but, having no wire, always runs
// eight bits without parity.
void setLineFormat(int fd, const LineSettings& settings);

// The output speed the driver holds for `fd`, or -1 when it cannot be read.
long lineSpeed(int fd);

}  // namespace querion::linuxos
