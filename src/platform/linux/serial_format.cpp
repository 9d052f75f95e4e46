// Line formats through termios2: the classic B-constant where one exists, so
// tools that only know those still read the speed right, and BOTHER with the
// rate itself for everything else. A UART driver rounds to what its clock
// divides to, so the speed is read back and checked. Going through the
// kernel's call directly also keeps the C library from calling a pty's
// fixed eight bits a failure.
#include "platform/linux/serial_format.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <cstdlib>
#include <limits>

#include "platform/failure.h"

namespace querion::linuxos {

namespace {

struct Choice {
    long value;
    tcflag_t flags;
};

constexpr Choice classicSpeeds[] = {
    {50, B50},       {75, B75},         {110, B110},       {134, B134},       {150, B150},
    {200, B200},     {300, B300},       {600, B600},       {1200, B1200},     {1800, B1800},
    {2400, B2400},   {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},
    {57600, B57600}, {115200, B115200}, {230400, B230400}, {460800, B460800}, {921600, B921600},
};
constexpr Choice dataBitChoices[] = {{5, CS5}, {6, CS6}, {7, CS7}, {8, CS8}};
constexpr Choice parityChoices[] = {{'N', 0}, {'E', PARENB}, {'O', PARENB | PARODD}};
constexpr Choice stopBitChoices[] = {{1, 0}, {2, CSTOPB}};

// The bits of c_cflag the settings decide.
constexpr tcflag_t formatMask = CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS | HUPCL | CLOCAL | CREAD;

// Real UARTs tolerate a few percent between the two ends; more than that is
// not the speed that was asked for.
constexpr long tolerancePercent = 3;

template <std::size_t N>
tcflag_t chosen(const Choice (&choices)[N], long value) {
    for (const auto& choice : choices)
        if (choice.value == value) return choice.flags;
    throw Failure{errors::badFileName};
}

tcflag_t speedCode(long baud) {
    for (const auto& speed : classicSpeeds)
        if (speed.value == baud) return speed.flags;
    return BOTHER;
}

bool closeEnough(long wanted, long actual) { return std::labs(actual - wanted) * 100 <= wanted * tolerancePercent; }

[[noreturn]] void failFromErrno() {
    if (errno == EINVAL) throw Failure{errors::deviceUnavailable};
    throw Failure{failureCodeFromErrno(errno)};
}

void setSpeed(termios2& settings, long baud) {
    tcflag_t code = speedCode(baud);
    settings.c_cflag &= ~(CBAUD | (CBAUD << IBSHIFT));
    settings.c_cflag |= code | (code << IBSHIFT);
    settings.c_ispeed = static_cast<speed_t>(baud);
    settings.c_ospeed = static_cast<speed_t>(baud);
}

}  // namespace

// CLOCAL keeps opening and writing from waiting on the modem lines; HUPCL
// is left out so that the door's end does not drop DTR and hang up a
// caller the BBS wants back.
unsigned int lineFormatFlags(const LineSettings& settings) {
    return chosen(dataBitChoices, settings.dataBits) | chosen(parityChoices, settings.parity) |
           chosen(stopBitChoices, settings.stopBits) | CLOCAL | CREAD;
}

void setLineFormat(int fd, const LineSettings& settings) {
    if (settings.baud <= 0) throw Failure{errors::badFileName};
    if (settings.baud > std::numeric_limits<speed_t>::max()) throw Failure{errors::deviceUnavailable};
    termios2 mode{};
    if (ioctl(fd, TCGETS2, &mode) != 0) failFromErrno();
    mode.c_cflag = (mode.c_cflag & ~formatMask) | lineFormatFlags(settings);
    mode.c_iflag &= ~static_cast<tcflag_t>(INPCK);
    setSpeed(mode, settings.baud);
    if (ioctl(fd, TCSETS2, &mode) != 0) failFromErrno();
    long actual = lineSpeed(fd);
    if (actual < 0) failFromErrno();
    if (!closeEnough(settings.baud, actual)) throw Failure{errors::deviceUnavailable};
}

long lineSpeed(int fd) {
    termios2 mode{};
    if (ioctl(fd, TCGETS2, &mode) != 0) return -1;
    return static_cast<long>(mode.c_ospeed);
}

}  // namespace querion::linuxos
