// The line format a serial device gets from the settings text. Speed, stop
// bits and raw mode are read back the kernel's own way (TCGETS2) from a pty
// slave named as the device path; data bits and parity are checked on the
// flags asked for, since a pty always runs eight bits without parity.
// This file uses the kernel's termios2 header, so <termios.h> stays out.
#include <asm/termbits.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

#include "platform/failure.h"
#include "platform/linux/serial_format.h"
#include "platform/linux/serial_lines.h"
#include "support/line_emulation.h"

namespace querion::linuxos {
namespace {

class PtySlave {
public:
    PtySlave() {
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) throw std::runtime_error("no pty");
        path_ = ptsname(master_);
    }
    ~PtySlave() { close(master_); }
    PtySlave(const PtySlave&) = delete;
    PtySlave& operator=(const PtySlave&) = delete;

    const std::string& path() const { return path_; }

    // The slave's settings as the driver holds them.
    termios2 settings() const {
        int fd = ::open(path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (fd < 0) throw std::runtime_error("cannot open the slave");
        termios2 result{};
        int got = ioctl(fd, TCGETS2, &result);
        close(fd);
        if (got != 0) throw std::runtime_error("TCGETS2 failed");
        return result;
    }

private:
    int master_ = -1;
    std::string path_;
};

LineTargets deviceTargets(const std::string& path) {
    LineTargets targets;
    targets.com1 = path;
    targets.com2 = path;
    return targets;
}

struct FlagsCase {
    const char* name;
    const char* settings;
    tcflag_t flags;
};

class LineFormatFlags : public ::testing::TestWithParam<FlagsCase> {};

TEST_P(LineFormatFlags, FollowTheSettingsText) {
    EXPECT_EQ(lineFormatFlags(parseLineSettings(GetParam().settings)), GetParam().flags);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, LineFormatFlags,
    ::testing::Values(FlagsCase{"Graphics", "COM2:2400,N,8,1,CS,DS", CS8 | CLOCAL | CREAD},
                      FlagsCase{"Plain", "COM1:1200,E,7,1,CS,DS", CS7 | PARENB | CLOCAL | CREAD},
                      FlagsCase{"OddTwoStop", "COM1:14400,O,8,2", CS8 | PARENB | PARODD | CSTOPB | CLOCAL | CREAD},
                      FlagsCase{"SixBits", "COM1:300,n,6,1", CS6 | CLOCAL | CREAD},
                      FlagsCase{"FiveBitsEven", "COM1:110,e,5,2", CS5 | PARENB | CSTOPB | CLOCAL | CREAD}),
    [](const auto& test) { return std::string(test.param.name); });

struct DeviceCase {
    const char* name;
    const char* settings;
    speed_t speed;
    tcflag_t speedCode;  // what the CBAUD bits hold
    bool twoStopBits;
};

class DeviceLineFormat : public ::testing::TestWithParam<DeviceCase> {};

TEST_P(DeviceLineFormat, RunsAtTheSpeedOfTheSettingsText) {
    const DeviceCase& format = GetParam();
    PtySlave pty;
    LinuxSerialPorts ports{deviceTargets(pty.path())};
    ports.open(parseLineSettings(format.settings));
    termios2 settings = pty.settings();

    EXPECT_EQ(settings.c_ospeed, format.speed);
    EXPECT_EQ(settings.c_ispeed, format.speed);
    EXPECT_EQ(settings.c_cflag & CBAUD, format.speedCode);
    EXPECT_EQ((settings.c_cflag & CSTOPB) != 0, format.twoStopBits);
}

TEST_P(DeviceLineFormat, IsRawWithoutFlowControlOrModemWaits) {
    PtySlave pty;
    LinuxSerialPorts ports{deviceTargets(pty.path())};
    ports.open(parseLineSettings(GetParam().settings));
    termios2 settings = pty.settings();

    EXPECT_EQ(settings.c_lflag & (ICANON | ECHO | ECHONL | ISIG | IEXTEN), 0u);
    EXPECT_EQ(settings.c_oflag & OPOST, 0u);
    EXPECT_EQ(settings.c_iflag & (ICRNL | INLCR | IGNCR | ISTRIP | IXON | IXOFF | IXANY), 0u);
    EXPECT_EQ(settings.c_cflag & CRTSCTS, 0u);
    EXPECT_EQ(settings.c_cflag & HUPCL, 0u);  // the door's end must not hang up the caller
    EXPECT_NE(settings.c_cflag & CLOCAL, 0u);
    EXPECT_NE(settings.c_cflag & CREAD, 0u);
    EXPECT_EQ(settings.c_cc[VMIN], 1);
    EXPECT_EQ(settings.c_cc[VTIME], 0);
}

INSTANTIATE_TEST_SUITE_P(Settings, DeviceLineFormat,
                         ::testing::Values(DeviceCase{"Graphics2400", "COM1:2400,N,8,1,CS,DS", 2400, B2400, false},
                                           DeviceCase{"Plain2400", "COM1:2400,E,7,1,CS,DS", 2400, B2400, false},
                                           DeviceCase{"Graphics28800", "COM2:28800,N,8,1,CS,DS", 28800, BOTHER, false},
                                           DeviceCase{"Plain28800", "COM2:28800,E,7,1,CS,DS", 28800, BOTHER, false},
                                           DeviceCase{"Odd14400TwoStop", "COM1:14400,O,8,2", 14400, BOTHER, true},
                                           DeviceCase{"Plain1200", "com1:1200,E,7,1,CS,DS", 1200, B1200, false},
                                           DeviceCase{"Fast115200", "COM1:115200,N,8,1", 115200, B115200, false},
                                           DeviceCase{"Odd31250", "COM1:31250,N,8,1", 31250, BOTHER, false}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(DeviceLineSpeed, ASpeedTheDriverCannotTakeIsADeviceUnavailable) {
    PtySlave pty;
    LinuxSerialPorts ports{deviceTargets(pty.path())};
    LineSettings settings = parseLineSettings("COM1:2400,N,8,1");
    settings.baud = 5'000'000'000L;
    try {
        ports.open(settings);
        FAIL() << "opened at an impossible speed";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.code, errors::deviceUnavailable);
    }
    EXPECT_EQ(readRegister(ports, uart::com1ModemStatus), 0);
}

TEST(DeviceLineSpeed, ReopeningChangesTheSpeed) {
    PtySlave pty;
    LinuxSerialPorts ports{deviceTargets(pty.path())};
    ports.open(parseLineSettings("COM1:28800,N,8,1"));
    ports.open(parseLineSettings("COM1:9600,E,7,1"));
    termios2 settings = pty.settings();
    EXPECT_EQ(settings.c_ospeed, 9600u);
    EXPECT_EQ(settings.c_cflag & CBAUD, static_cast<tcflag_t>(B9600));
}

}  // namespace
}  // namespace querion::linuxos
