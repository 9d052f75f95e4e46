// "tcp:HOST:PORT" as a line (ENiGMA's io: socket hands the door a port to
// connect to): connected, it is the caller's line both ways; nothing
// listening, or a target that names no port, is a numbered failure at once
// with a sentence for the SysOp. Also the one rule for a handed-over handle
// when the door knows what it inherited, and a speed on a line that is no
// serial port.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <unistd.h>

#include <set>
#include <string>

#include "platform/failure.h"
#include "platform/linux/serial_lines.h"
#include "support/bounded_wait.h"

namespace querion::linuxos {
namespace {

LineTargets com1At(const std::string& target) {
    LineTargets targets;
    targets.com1 = target;
    targets.com1Named = true;
    targets.com2 = "/nonexistent/querion-com2";
    return targets;
}

// A listening socket on a port of the loopback the kernel chose.
struct Listener {
    int fd = -1;
    int port = 0;
    explicit Listener(bool listening) {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        socklen_t size = sizeof address;
        EXPECT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size), 0);
        port = ntohs(address.sin_port);
        if (listening) {
            EXPECT_EQ(::listen(fd, 1), 0);
        }
    }
    ~Listener() { ::close(fd); }
};

Failure failureOf(LinuxSerialPorts& ports, const LineSettings& settings) {
    try {
        ports.open(settings);
    } catch (const Failure& failure) {
        return failure;
    }
    return Failure{0};
}

TEST(TcpLine, AListeningPortIsTheCallersLine) {
    for (const char* host : {"127.0.0.1", "localhost"}) {
        SCOPED_TRACE(host);
        Listener listener(true);
        LinuxSerialPorts ports{com1At("tcp:" + std::string(host) + ":" + std::to_string(listener.port))};
        SerialLine& line = ports.open(lineSettingsFor("COM1", "0", true));
        const int peer = ::accept4(listener.fd, nullptr, nullptr, SOCK_CLOEXEC);
        ASSERT_GE(peer, 0);
        line.sendText("hello");
        char buffer[8] = {};
        pollfd ready{peer, POLLIN, 0};
        ASSERT_EQ(poll(&ready, 1, testing::hangGuardMs), 1);
        ASSERT_EQ(::read(peer, buffer, sizeof buffer), 5);
        EXPECT_EQ(std::string(buffer, 5), "hello");
        ASSERT_EQ(::write(peer, "42\r", 3), 3);
        pollfd incoming{line.pollHandle(), POLLIN, 0};
        ASSERT_EQ(poll(&incoming, 1, testing::hangGuardMs), 1);
        EXPECT_EQ(line.receiveText(line.waitingCount()), "42\r");
        EXPECT_TRUE(line.carrierDetected());
        EXPECT_FALSE(ports.usesStdio());
        ::close(peer);
    }
}

TEST(TcpLine, NothingListeningIsAFailureAtOnce) {
    Listener closed(false);  // bound, so nobody else takes the port, but not listening
    LinuxSerialPorts ports{com1At("tcp:127.0.0.1:" + std::to_string(closed.port))};
    const Failure failure = failureOf(ports, lineSettingsFor("COM1", "2400", true));
    EXPECT_EQ(failure.code, errors::deviceUnavailable);
    EXPECT_NE(failure.detail.find("nothing listens there"), std::string::npos) << failure.detail;
    EXPECT_NE(failure.detail.find(std::to_string(closed.port)), std::string::npos) << failure.detail;
}

TEST(TcpLine, ATargetThatNamesNoPortIsAFailure) {
    for (const char* target : {"tcp:127.0.0.1:0", "tcp:127.0.0.1:65536", "tcp:127.0.0.1:", "tcp:127.0.0.1", "tcp::23",
                               "tcp:127.0.0.1:23x", "tcp:bbs.example.com:23", "tcp:"}) {
        SCOPED_TRACE(target);
        LinuxSerialPorts ports{com1At(target)};
        const Failure failure = failureOf(ports, lineSettingsFor("COM1", "2400", true));
        EXPECT_EQ(failure.code, errors::badFileName);
        EXPECT_NE(failure.detail.find("no HOST:PORT"), std::string::npos) << failure.detail;
    }
}

// Only a tcp: target is a connection the door makes itself, whatever follows
// the prefix; a device, stdio or an inherited descriptor is not.
TEST(TcpLine, OnlyATcpTargetIsAConnectionTheDoorMakes) {
    for (const char* target : {"tcp:127.0.0.1:23", "tcp:localhost:0", "tcp:"}) {
        SCOPED_TRACE(target);
        const LinuxSerialPorts ports{com1At(target)};
        EXPECT_TRUE(ports.connectsItself(1));
        EXPECT_FALSE(ports.connectsItself(2));
    }
    for (const char* target : {"/nonexistent/querion-com1", "stdio", "fd:5", "TCP:127.0.0.1:23"}) {
        SCOPED_TRACE(target);
        EXPECT_FALSE(LinuxSerialPorts{com1At(target)}.connectsItself(1));
    }
}

// With what the door inherited known, a handle it opened itself is no
// connection the host handed over.
TEST(HandedOverHandle, TheDoorsOwnDescriptorIsFiftyTwoNamingIt) {
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    LineTargets targets;
    targets.com1 = "/nonexistent/querion-com1";
    targets.com2 = "/nonexistent/querion-com2";
    targets.inherited = std::set<int>{0, 1, 2};
    LinuxSerialPorts ports{targets};
    LineSettings settings = lineSettingsFor("COM1", "2400", true);
    settings.handle = pair[0];
    const Failure failure = failureOf(ports, settings);
    EXPECT_EQ(failure.code, errors::badFileNumber);
    EXPECT_NE(failure.detail.find("handle " + std::to_string(pair[0])), std::string::npos) << failure.detail;
    EXPECT_NE(failure.detail.find("the door's own"), std::string::npos) << failure.detail;

    targets.inherited->insert(pair[0]);
    LinuxSerialPorts inheritedPorts{targets};
    EXPECT_NO_THROW(inheritedPorts.open(settings)) << "the same socket, inherited, is the line";
    ::close(pair[0]);
    ::close(pair[1]);
}

// A pty given as the line runs at no speed: a drop file's speed of 0, or
// text, opens it all the same.
TEST(LineSpeed, ASpeedOpensNothingOnALineThatIsNoSerialPort) {
    for (const char* speed : {"0", "-300", "fast", "", "38400"}) {
        SCOPED_TRACE(speed);
        int master = -1, slave = -1;
        char name[128] = {};
        ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
        LinuxSerialPorts ports{com1At(name)};
        EXPECT_NO_THROW(ports.open(lineSettingsFor("COM1", speed, true)));
        ::close(master);
        ::close(slave);
    }
}

}  // namespace
}  // namespace querion::linuxos
