// The Linux lines on the connections a host really hands a door: a pty
// slave named as a device path, a socket or a tty passed as fd:N. The test
// plays the caller on the other end (the pty master, the socket's peer) and
// hangs up by closing it.
#include "platform/linux/serial_lines.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "platform/failure.h"
#include "support/bounded_wait.h"
#include "support/line_emulation.h"

namespace querion::linuxos {
namespace {

// Only a guard for things that happen at once: never reached when the code
// is right, however loaded the machine.
constexpr int eventTimeoutMs = testing::hangGuardMs;

bool waitReadable(int fd) {
    pollfd handle{fd, POLLIN, 0};
    return poll(&handle, 1, eventTimeoutMs) > 0;
}

// Reads from `fd` until `count` bytes have come or nothing more comes.
std::string readExactly(int fd, std::size_t count) {
    std::string got;
    char buffer[4096];
    while (got.size() < count && waitReadable(fd)) {
        ssize_t chunk = read(fd, buffer, std::min(sizeof buffer, count - got.size()));
        if (chunk <= 0) break;
        got.append(buffer, static_cast<std::size_t>(chunk));
    }
    return got;
}

std::string allByteValues() {
    std::string bytes;
    for (int value = 0; value < 256; ++value) bytes.push_back(static_cast<char>(value));
    return bytes;
}

// Receives from the line until `count` bytes have come, the way the door
// does it: waitingCount, then receiveText of that many.
std::string receiveAll(SerialLine& line, std::size_t count) {
    std::string got;
    while (got.size() < count && waitReadable(line.pollHandle())) {
        int waiting = line.waitingCount();
        if (waiting == 0) break;
        got += line.receiveText(waiting);
    }
    return got;
}

class Pty {
public:
    Pty() {
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) throw std::runtime_error("no pty");
        slavePath_ = ptsname(master_);
    }
    ~Pty() { hangUp(); }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    int master() const { return master_; }
    const std::string& slavePath() const { return slavePath_; }
    void hangUp() {
        if (master_ >= 0) close(master_);
        master_ = -1;
    }

private:
    int master_ = -1;
    std::string slavePath_;
};

class SocketPair {
public:
    SocketPair() {
        if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends_) != 0) throw std::runtime_error("socketpair");
    }
    ~SocketPair() {
        closeDoorEnd();
        hangUp();
    }
    SocketPair(const SocketPair&) = delete;
    SocketPair& operator=(const SocketPair&) = delete;

    int doorEnd() const { return ends_[0]; }
    int caller() const { return ends_[1]; }
    std::string target() const { return "fd:" + std::to_string(ends_[0]); }
    // The line owns the door's end once it is open; close() closes it.
    void forgetDoorEnd() { ends_[0] = -1; }
    void closeDoorEnd() {
        if (ends_[0] >= 0) close(ends_[0]);
        ends_[0] = -1;
    }
    void hangUp() {
        if (ends_[1] >= 0) close(ends_[1]);
        ends_[1] = -1;
    }

private:
    int ends_[2] = {-1, -1};
};

LineTargets targetsFor(const std::string& com1, const std::string& com2 = "/nonexistent/com2") {
    LineTargets targets;
    targets.com1 = com1;
    targets.com2 = com2;
    return targets;
}

const LineSettings graphicsCom1 = parseLineSettings("COM1:2400,N,8,1,CS,DS");
const LineSettings graphicsCom2 = parseLineSettings("COM2:2400,N,8,1,CS,DS");

bool carrier(SerialLine& line) { return (line.modemStatus() & uart::dcd) != 0; }

int openDescriptorCount() {
    int count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
    return count;
}

// --- A pty slave named as a device path ---------------------------------------

class PtyDeviceLine : public ::testing::Test {
protected:
    Pty pty;
    LinuxSerialPorts ports{targetsFor(pty.slavePath())};
    SerialLine& line = ports.open(graphicsCom1);
};

// A pty takes bytes at its reader's pace whatever speed it was given: only
// a serial port is paced by its speed.
TEST_F(PtyDeviceLine, IsNotPacedBySpeed) { EXPECT_EQ(line.pacedBytesPerSecond(), 0); }

TEST_F(PtyDeviceLine, SendsEveryByteValueUnchanged) {
    std::string bytes = allByteValues() + "\r\n\n\r";
    line.sendText(bytes);
    EXPECT_EQ(readExactly(pty.master(), bytes.size()), bytes);
}

TEST_F(PtyDeviceLine, ReceivesEveryByteValueUnchanged) {
    // ^C, ^S, ^Q, CR and DEL among them: no signals, no flow control, no
    // CR/LF translation, no line editing.
    std::string bytes = allByteValues();
    ASSERT_EQ(write(pty.master(), bytes.data(), bytes.size()), 256);
    EXPECT_EQ(receiveAll(line, bytes.size()), bytes);
    EXPECT_EQ(line.waitingCount(), 0);
}

TEST_F(PtyDeviceLine, CountsAndReceivesWaitingCharactersInOrder) {
    EXPECT_EQ(line.waitingCount(), 0);
    EXPECT_EQ(line.receiveText(5), "");
    ASSERT_EQ(write(pty.master(), "hello", 5), 5);
    ASSERT_TRUE(waitReadable(line.pollHandle()));
    for (auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(eventTimeoutMs);
         line.waitingCount() < 5;) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the five characters never all came";
        ASSERT_TRUE(waitReadable(line.pollHandle()));
    }
    EXPECT_EQ(line.waitingCount(), 5);
    EXPECT_EQ(line.receiveText(2), "he");
    EXPECT_EQ(line.waitingCount(), 3);
    // Asking for more than is waiting returns what is there without waiting.
    EXPECT_EQ(line.receiveText(10), "llo");
    EXPECT_EQ(line.waitingCount(), 0);
    EXPECT_EQ(line.receiveText(0), "");
    // Finding nothing to read is not a hang-up.
    EXPECT_EQ(line.receiveText(3), "");
    EXPECT_TRUE(carrier(line));
}

TEST_F(PtyDeviceLine, CarrierWhileTheCallerIsThere) {
    EXPECT_TRUE(carrier(line));
    EXPECT_TRUE(carrier(line));
    EXPECT_GE(readRegister(ports, uart::com1ModemStatus), 0x80);
}

TEST_F(PtyDeviceLine, NoCarrierOnceTheCallerHangsUp) {
    pty.hangUp();
    EXPECT_FALSE(carrier(line));
    EXPECT_LT(readRegister(ports, uart::com1ModemStatus), 0x80);
    // The waiter wakes for the hang-up, and the line stays usable.
    EXPECT_TRUE(waitReadable(line.pollHandle()));
    EXPECT_EQ(line.waitingCount(), 0);
    EXPECT_EQ(line.receiveText(4), "");
    EXPECT_NO_THROW(line.sendText("anybody there?"));
    EXPECT_FALSE(carrier(line));
}

TEST_F(PtyDeviceLine, DtrAndRtsAreUpAfterOpening) {
    EXPECT_EQ(readRegister(ports, uart::com1ModemControl) & 0x03, 0x03);
}

TEST_F(PtyDeviceLine, ModemControlRegisterKeepsWhatTheDoorWrites) {
    writeRegister(ports, uart::com1ModemControl, 0x00);
    EXPECT_EQ(readRegister(ports, uart::com1ModemControl), 0x00);
    writeRegister(ports, uart::com1ModemControl, 0x0B);
    EXPECT_EQ(readRegister(ports, uart::com1ModemControl), 0x0B);
}

TEST_F(PtyDeviceLine, ClosingKeepsTheRegistersUsable) {
    line.close();
    EXPECT_FALSE(line.isOpen());
    EXPECT_EQ(line.pollHandle(), -1);
    // What the door does after a carrier loss: raise DTR on the closed line.
    writeRegister(ports, uart::com1ModemControl, readRegister(ports, uart::com1ModemControl) | uart::dtr);
    EXPECT_EQ(readRegister(ports, uart::com1ModemControl) & uart::dtr, uart::dtr);
    EXPECT_NO_THROW(readRegister(ports, uart::com1ModemStatus));
}

TEST_F(PtyDeviceLine, NothingTravelsOnAClosedLine) {
    line.close();
    EXPECT_NO_THROW(line.sendText("gone"));
    EXPECT_EQ(line.waitingCount(), 0);
    EXPECT_EQ(line.receiveText(4), "");
    fcntl(pty.master(), F_SETFL, O_NONBLOCK);
    char buffer[8];
    EXPECT_LE(read(pty.master(), buffer, sizeof buffer), 0);
}

TEST_F(PtyDeviceLine, ClosingTwiceIsHarmless) {
    line.close();
    EXPECT_NO_THROW(line.close());
}

TEST_F(PtyDeviceLine, TheUnopenedPortReadsAsZeroAndIgnoresWrites) {
    writeRegister(ports, uart::com2ModemControl, 0x01);
    EXPECT_EQ(readRegister(ports, uart::com2ModemControl), 0);
    EXPECT_EQ(readRegister(ports, uart::com2ModemStatus), 0);
}

TEST_F(PtyDeviceLine, OpeningAgainReplacesTheFirstLine) {
    int before = openDescriptorCount();
    SerialLine& second = ports.open(graphicsCom1);
    EXPECT_EQ(openDescriptorCount(), before);  // the first line's descriptor went
    EXPECT_TRUE(second.isOpen());
    second.sendText("again");
    EXPECT_EQ(readExactly(pty.master(), 5), "again");
}

TEST(PtyDeviceLineSettings, TheDoorNeverGetsTheDeviceAsControllingTerminal) {
    Pty pty;
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A session leader without a terminal would acquire the first tty
        // it opens without O_NOCTTY.
        setsid();
        LinuxSerialPorts ports{targetsFor(pty.slavePath())};
        ports.open(graphicsCom1);
        int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY);
        _exit(fd < 0 ? 0 : 1);
    }
    int status = testing::waitForChild(child, "the process opening the line");
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// --- Opening failures ------------------------------------------------------------

struct OpenFailure {
    const char* name;
    std::string target;
    int code;
};

class LineOpenFailure : public ::testing::TestWithParam<OpenFailure> {};

TEST_P(LineOpenFailure, RaisesTheFailure) {
    LinuxSerialPorts ports{targetsFor(GetParam().target)};
    try {
        ports.open(graphicsCom1);
        FAIL() << "opened " << GetParam().target;
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.code, GetParam().code);
    }
    EXPECT_EQ(readRegister(ports, uart::com1ModemStatus), 0);
}

INSTANTIATE_TEST_SUITE_P(Targets, LineOpenFailure,
                         ::testing::Values(OpenFailure{"MissingDevice", "/nonexistent/ttyQ9", errors::fileNotFound},
                                           OpenFailure{"NotATerminal", "/dev/null", errors::deviceIoError},
                                           OpenFailure{"FdWithoutNumber", "fd:", errors::badFileName},
                                           OpenFailure{"FdWithWord", "fd:three", errors::badFileName},
                                           OpenFailure{"FdNegative", "fd:-1", errors::badFileName},
                                           OpenFailure{"FdNotOpen", "fd:987", errors::badFileNumber}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(LineOpen, APortOtherThanCom1OrCom2IsRefused) {
    LinuxSerialPorts ports{targetsFor("/dev/null")};
    LineSettings settings = graphicsCom1;
    settings.port = 3;
    EXPECT_THROW(ports.open(settings), Failure);
}

TEST(LineOpen, EachPortUsesItsOwnTarget) {
    Pty first;
    Pty second;
    LinuxSerialPorts ports{targetsFor(first.slavePath(), second.slavePath())};
    ports.open(graphicsCom2).sendText("two");
    ports.open(graphicsCom1).sendText("one");
    EXPECT_EQ(readExactly(second.master(), 3), "two");
    EXPECT_EQ(readExactly(first.master(), 3), "one");
}

// --- A socket passed as fd:N ------------------------------------------------------

class SocketLine : public ::testing::Test {
protected:
    SerialLine& openLine(std::chrono::milliseconds writeTimeout = std::chrono::seconds(10)) {
        LineTargets targets = targetsFor(sockets.target());
        targets.writeTimeout = writeTimeout;
        ports.emplace(targets);
        SerialLine& line = ports->open(graphicsCom1);
        sockets.forgetDoorEnd();
        return line;
    }

    SocketPair sockets;
    std::optional<LinuxSerialPorts> ports;
};

TEST_F(SocketLine, CarriesBytesBothWays) {
    SerialLine& line = openLine();
    std::string bytes = allByteValues();
    line.sendText(bytes);
    EXPECT_EQ(readExactly(sockets.caller(), bytes.size()), bytes);
    ASSERT_EQ(write(sockets.caller(), bytes.data(), bytes.size()), 256);
    EXPECT_EQ(receiveAll(line, bytes.size()), bytes);
}

TEST_F(SocketLine, IsNotPacedBySpeed) { EXPECT_EQ(openLine().pacedBytesPerSecond(), 0); }

TEST_F(SocketLine, CarrierUntilThePeerCloses) {
    SerialLine& line = openLine();
    EXPECT_TRUE(carrier(line));
    sockets.hangUp();
    EXPECT_FALSE(carrier(line));
}

TEST_F(SocketLine, WhatArrivedBeforeTheHangUpCanStillBeRead) {
    SerialLine& line = openLine();
    ASSERT_EQ(write(sockets.caller(), "bye", 3), 3);
    sockets.hangUp();
    EXPECT_FALSE(carrier(line));
    EXPECT_EQ(line.waitingCount(), 3);
    EXPECT_EQ(line.receiveText(10), "bye");
}

TEST_F(SocketLine, SendingAfterThePeerClosedIsCarrierLossNotAFailure) {
    SerialLine& line = openLine();
    sockets.hangUp();
    EXPECT_NO_THROW(line.sendText("are you there?"));
    EXPECT_FALSE(carrier(line));
}

TEST_F(SocketLine, AFailedWriteAloneDropsTheCarrier) {
    SerialLine& line = openLine();
    // The peer stops reading without closing: nothing for poll to report,
    // only the write finds out.
    ASSERT_EQ(shutdown(sockets.caller(), SHUT_RD), 0);
    ASSERT_TRUE(carrier(line));
    EXPECT_NO_THROW(line.sendText("hello"));
    EXPECT_FALSE(carrier(line));
    EXPECT_NO_THROW(line.sendText("still nobody"));
}

TEST_F(SocketLine, ALongTextArrivesWholeAtTheReadersPace) {
    int small = 4096;
    setsockopt(sockets.doorEnd(), SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    SerialLine& line = openLine();
    std::string text;
    for (int i = 0; text.size() < 1'000'000; ++i) text += "line " + std::to_string(i) + "\r\n";
    std::string received;
    std::thread reader([&] { received = readExactly(sockets.caller(), text.size()); });
    line.sendText(text);
    reader.join();
    EXPECT_EQ(received.size(), text.size());
    EXPECT_TRUE(received == text);
    EXPECT_TRUE(carrier(line));
}

TEST_F(SocketLine, APeerThatTakesNothingCountsAsGoneAfterTheWriteTimeout) {
    SerialLine& line = openLine(std::chrono::milliseconds(20));
    std::string text(4'000'000, 'x');
    line.sendText(text);  // returns although the peer never reads
    EXPECT_FALSE(carrier(line));
}

TEST_F(SocketLine, ClosingClosesTheDescriptorAndGivesBackItsFlags) {
    int witness = dup(sockets.doorEnd());
    ASSERT_GE(witness, 0);
    int flagsBefore = fcntl(witness, F_GETFL);
    SerialLine& line = openLine();
    EXPECT_NE(fcntl(witness, F_GETFL) & O_NONBLOCK, 0);
    line.close();
    EXPECT_EQ(fcntl(witness, F_GETFL), flagsBefore);
    // The peer sees the close once the witness goes too.
    close(witness);
    char byte;
    EXPECT_EQ(read(sockets.caller(), &byte, 1), 0);
}

TEST_F(SocketLine, RegistersOfASocketLine) {
    SerialLine& line = openLine();
    EXPECT_EQ(readRegister(*ports, uart::com1ModemStatus), uart::dcd);
    EXPECT_EQ(readRegister(*ports, uart::com1ModemControl), 0x03);
    line.close();
    writeRegister(*ports, uart::com1ModemControl, 0x01);
    EXPECT_EQ(readRegister(*ports, uart::com1ModemControl), 0x01);
}

// --- A tty passed as fd:N -----------------------------------------------------------

TEST(InheritedTtyLine, IsRawWhileOpenAndRestoredOnClose) {
    Pty pty;
    int slave = ::open(pty.slavePath().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    int witness = ::open(pty.slavePath().c_str(), O_RDWR | O_NOCTTY);
    termios before{};
    ASSERT_EQ(tcgetattr(witness, &before), 0);
    ASSERT_NE(before.c_lflag & ICANON, 0u);

    LinuxSerialPorts ports{targetsFor("fd:" + std::to_string(slave))};
    SerialLine& line = ports.open(graphicsCom1);
    termios during{};
    ASSERT_EQ(tcgetattr(witness, &during), 0);
    EXPECT_EQ(during.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(during.c_oflag & OPOST, 0u);
    EXPECT_EQ(during.c_iflag & (ICRNL | IXON), 0u);
    // The line format and speed belong to whoever set up the connection.
    EXPECT_EQ(during.c_cflag, before.c_cflag);

    line.sendText("raw\n");
    EXPECT_EQ(readExactly(pty.master(), 4), "raw\n");

    line.close();
    termios after{};
    ASSERT_EQ(tcgetattr(witness, &after), 0);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
    EXPECT_EQ(after.c_cflag, before.c_cflag);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(after.c_cc), NCCS),
              std::string(reinterpret_cast<const char*>(before.c_cc), NCCS));
    EXPECT_EQ(fcntl(slave, F_GETFD), -1);  // the line closed its descriptor
    close(witness);
}

TEST(InheritedTtyLine, DestroyingThePortsRestoresTheTerminal) {
    Pty pty;
    int slave = ::open(pty.slavePath().c_str(), O_RDWR | O_NOCTTY);
    int witness = ::open(pty.slavePath().c_str(), O_RDWR | O_NOCTTY);
    termios before{};
    ASSERT_EQ(tcgetattr(witness, &before), 0);
    {
        LinuxSerialPorts ports{targetsFor("fd:" + std::to_string(slave))};
        ports.open(graphicsCom1);
    }
    termios after{};
    ASSERT_EQ(tcgetattr(witness, &after), 0);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
    close(witness);
}

TEST(InheritedTtyLine, TwoPortsOnOneTerminalRestoreItWhenTheLastCloses) {
    Pty pty;
    int slave = ::open(pty.slavePath().c_str(), O_RDWR | O_NOCTTY);
    int witness = ::open(pty.slavePath().c_str(), O_RDWR | O_NOCTTY);
    termios before{};
    ASSERT_EQ(tcgetattr(witness, &before), 0);
    std::string target = "fd:" + std::to_string(slave);
    int other = dup(slave);
    LinuxSerialPorts ports{targetsFor(target, "fd:" + std::to_string(other))};
    SerialLine& first = ports.open(graphicsCom1);
    SerialLine& second = ports.open(graphicsCom2);
    first.close();
    termios between{};
    ASSERT_EQ(tcgetattr(witness, &between), 0);
    EXPECT_EQ(between.c_lflag & ICANON, 0u);  // the second line still runs raw
    second.close();
    termios after{};
    ASSERT_EQ(tcgetattr(witness, &after), 0);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    close(witness);
}

// --- Targets --------------------------------------------------------------------------

struct StdioCase {
    std::string com1;
    std::string com2;
    bool usesStdio;
};

class StdioUse : public ::testing::TestWithParam<StdioCase> {};

TEST_P(StdioUse, IsToldFromTheTargets) {
    LinuxSerialPorts ports{targetsFor(GetParam().com1, GetParam().com2)};
    EXPECT_EQ(ports.usesStdio(), GetParam().usesStdio);
}

INSTANTIATE_TEST_SUITE_P(
    Targets, StdioUse,
    ::testing::Values(StdioCase{"/dev/pts/990", "/dev/pts/991", false}, StdioCase{"stdio", "/dev/pts/991", true},
                      StdioCase{"/dev/pts/990", "stdio", true}, StdioCase{"fd:0", "/dev/pts/991", true},
                      StdioCase{"fd:1", "/dev/pts/991", true}, StdioCase{"fd:5", "fd:7", false},
                      StdioCase{"STDIO", "/dev/pts/991", false}, StdioCase{"fd:x", "/dev/pts/991", false}));

class Environment : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : names) {
            const char* value = std::getenv(name);
            saved.emplace_back(value ? std::optional<std::string>(value) : std::nullopt);
            unsetenv(name);
        }
    }
    void TearDown() override {
        for (std::size_t i = 0; i < saved.size(); ++i) {
            if (saved[i])
                setenv(names[i], saved[i]->c_str(), 1);
            else
                unsetenv(names[i]);
        }
    }

    static constexpr const char* names[] = {"QUERION_COM1", "QUERION_COM2"};
    std::vector<std::optional<std::string>> saved;
};

TEST_F(Environment, WithoutVariablesTheBuiltInPortsStand) {
    LineTargets targets = LineTargets::fromEnvironment();
    EXPECT_EQ(targets.com1, LineTargets{}.com1);
    EXPECT_EQ(targets.com2, LineTargets{}.com2);
    EXPECT_NE(targets.com1, targets.com2);
    EXPECT_EQ(targets.writeTimeout, std::chrono::seconds(10));
}

TEST_F(Environment, EachVariableOverridesItsPort) {
    setenv("QUERION_COM1", "fd:3", 1);
    LineTargets targets = LineTargets::fromEnvironment();
    EXPECT_EQ(targets.com1, "fd:3");
    EXPECT_EQ(targets.com2, LineTargets{}.com2);

    setenv("QUERION_COM2", "stdio", 1);
    targets = LineTargets::fromEnvironment();
    EXPECT_EQ(targets.com1, "fd:3");
    EXPECT_EQ(targets.com2, "stdio");
}

TEST_F(Environment, AnEmptyVariableKeepsTheDefault) {
    setenv("QUERION_COM1", "", 1);
    setenv("QUERION_COM2", "/dev/pts/7", 1);
    LineTargets targets = LineTargets::fromEnvironment();
    EXPECT_EQ(targets.com1, LineTargets{}.com1);
    EXPECT_EQ(targets.com2, "/dev/pts/7");
}

// --- Modem lines as register bits --------------------------------------------------------

struct StatusCase {
    int lines;
    std::uint8_t status;
};

class ModemStatusBits : public ::testing::TestWithParam<StatusCase> {};

TEST_P(ModemStatusBits, MapLikeAn8250) { EXPECT_EQ(modemStatusFromLines(GetParam().lines), GetParam().status); }

INSTANTIATE_TEST_SUITE_P(Lines, ModemStatusBits,
                         ::testing::Values(StatusCase{0, 0x00}, StatusCase{TIOCM_CAR, 0x80},
                                           StatusCase{TIOCM_CTS, 0x10}, StatusCase{TIOCM_DSR, 0x20},
                                           StatusCase{TIOCM_RNG, 0x40}, StatusCase{TIOCM_CTS | TIOCM_DSR, 0x30},
                                           StatusCase{TIOCM_CAR | TIOCM_CTS | TIOCM_DSR, 0xB0},
                                           // Output lines are not part of the status register.
                                           StatusCase{TIOCM_DTR | TIOCM_RTS | TIOCM_LE, 0x00}));

struct ControlCase {
    std::uint8_t control;
    int lines;
};

class ModemControlBits : public ::testing::TestWithParam<ControlCase> {};

TEST_P(ModemControlBits, MapLikeAn8250) { EXPECT_EQ(modemLinesFromControl(GetParam().control), GetParam().lines); }

INSTANTIATE_TEST_SUITE_P(Bits, ModemControlBits,
                         ::testing::Values(ControlCase{0x00, 0}, ControlCase{0x01, TIOCM_DTR},
                                           ControlCase{0x02, TIOCM_RTS}, ControlCase{0x03, TIOCM_DTR | TIOCM_RTS},
                                           ControlCase{0x0C, 0}, ControlCase{0xFD, TIOCM_DTR}));

}  // namespace
}  // namespace querion::linuxos
