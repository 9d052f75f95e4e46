// A line a drop file hands over (DOOR32.SYS): the descriptor the host
// passed when it is an open connection, the door's own stdin and stdout for
// -1, 0, 1 or a handle not open, a numbered failure for an open descriptor
// that is no connection; a line the environment names wins over it. What
// was handed over counts among the line's targets, which the console keeps
// off.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/failure.h"
#include "platform/linux/serial_lines.h"
#include "support/bounded_wait.h"

namespace querion::linuxos {
namespace {

LineSettings withHandle(int handle) {
    LineSettings settings = lineSettingsFor("COM1", "2400", true);
    settings.handle = handle;
    return settings;
}

// Targets as a host's environment leaves them: nothing named.
LineTargets unnamed() {
    LineTargets targets;
    targets.com1 = "/nonexistent/querion-com1";
    targets.com2 = "/nonexistent/querion-com2";
    return targets;
}

int failureOf(LinuxSerialPorts& ports, const LineSettings& settings) {
    try {
        ports.open(settings);
    } catch (const Failure& failure) {
        return failure.code;
    }
    return 0;
}

TEST(HandedOverLine, AnOpenSocketIsTheCallersLine) {
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    LinuxSerialPorts ports{unnamed()};
    SerialLine& line = ports.open(withHandle(pair[0]));
    EXPECT_FALSE(ports.usesStdio());
    EXPECT_EQ(ports.lineTargets(),
              (std::vector<std::string>{unnamed().com1, unnamed().com2, "fd:" + std::to_string(pair[0])}));
    line.sendText("hello");
    char buffer[8] = {};
    pollfd ready{pair[1], POLLIN, 0};
    ASSERT_EQ(poll(&ready, 1, testing::hangGuardMs), 1);
    ASSERT_EQ(read(pair[1], buffer, sizeof buffer), 5);
    EXPECT_EQ(std::string(buffer, 5), "hello");
    EXPECT_TRUE(line.carrierDetected());
    close(pair[1]);
}

TEST(HandedOverLine, NoHandleOrOneNotOpenIsTheDoorsStdio) {
    int closed = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(closed, 0);
    ::close(closed);
    for (int handle : {-1, 0, 1, closed}) {
        SCOPED_TRACE(handle);
        LinuxSerialPorts ports{unnamed()};
        EXPECT_FALSE(ports.usesStdio());
        ports.open(withHandle(handle));
        EXPECT_TRUE(ports.usesStdio()) << "the console must keep off the caller's stdio";
        EXPECT_EQ(ports.lineTargets(), (std::vector<std::string>{unnamed().com1, unnamed().com2, "stdio"}));
    }
}

TEST(HandedOverLine, AnOpenDescriptorThatIsNoConnectionIsAFailure) {
    int pipeEnds[2];
    ASSERT_EQ(pipe2(pipeEnds, O_CLOEXEC), 0);
    int directory = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int file = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(directory, 0);
    ASSERT_GE(file, 0);
    for (int handle : {pipeEnds[0], directory, file}) {
        SCOPED_TRACE(handle);
        LinuxSerialPorts ports{unnamed()};
        EXPECT_EQ(failureOf(ports, withHandle(handle)), errors::badFileNumber);
    }
    for (int fd : {pipeEnds[0], pipeEnds[1], directory, file}) ::close(fd);
}

// QUERION_COM1 names the line: the handle is not used.
TEST(HandedOverLine, TheEnvironmentWinsOverTheHandle) {
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    LineTargets targets = unnamed();
    targets.com1 = "fd:" + std::to_string(pair[0]);
    targets.com1Named = true;
    LinuxSerialPorts ports{targets};
    ports.open(withHandle(-1));
    EXPECT_FALSE(ports.usesStdio()) << "the handle's stdio was taken instead of the named socket";
    EXPECT_EQ(ports.lineTargets(), (std::vector<std::string>{targets.com1, targets.com2}));
    close(pair[1]);
}

}  // namespace
}  // namespace querion::linuxos
