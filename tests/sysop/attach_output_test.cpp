// What an attached qrionsysop writes to the SysOp's terminal: the session
// runs on a pseudo-terminal against a socket pair whose other end plays the
// door. Every byte value goes in (in the caller's name, in the reason the
// door gives for the end; and in the cells of a frame every code point up
// to 255, every CP437 glyph, and characters no terminal should be sent:
// bidirectional overrides, separators, surrogates, noncharacters, halves of
// wide characters without their other half) and every byte that comes out
// is checked to be part of an escape sequence or of valid UTF-8 of a
// printable character. A terminal that takes the first screen slowly still
// gets all of it, status rows included, without the door sending more.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <utf8proc.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/cp437.h"
#include "platform/linux/console_protocol.h"
#include "platform/linux/tty_console.h"
#include "platform/text_screen.h"
#include "support/bounded_wait.h"
#include "support/pseudo_terminal.h"
#include "support/scoped_variable.h"
#include "sysop/attach_session.h"

namespace querion::sysop {
namespace {

namespace protocol = linuxos::protocol;

// The bytes a terminal is sent are escape sequences (CSI, a character set's
// designation, or ESC and one character) and text; text is printable ASCII,
// the line controls curses moves with, or valid UTF-8 of a character that
// is not a control. Returns what breaks that, or empty.
std::string firstFault(std::string_view out) {
    for (std::size_t at = 0; at < out.size();) {
        auto byte = static_cast<unsigned char>(out[at]);
        if (byte == 0x1B) {
            if (at + 1 >= out.size()) return "a lone ESC at the end";
            char kind = out[at + 1];
            std::size_t end = at + 2;
            if (kind == '[') {
                while (end < out.size() && out[end] >= 0x20 && out[end] <= 0x3F) ++end;
                if (end >= out.size() || out[end] < 0x40 || out[end] > 0x7E)
                    return "a CSI cut short at " + std::to_string(at);
                ++end;
            } else if (kind == '(' || kind == ')') {
                ++end;
            } else if (kind < 0x30 || kind > 0x7E) {
                return "ESC and " + std::to_string(kind) + " at " + std::to_string(at);
            }
            at = end;
            continue;
        }
        if (byte == '\r' || byte == '\n' || byte == '\b' || byte == '\t' || byte == 0x07 ||
            (byte >= 0x20 && byte < 0x7F)) {
            ++at;
            continue;
        }
        if (byte < 0x80) return "the control byte " + std::to_string(byte) + " at " + std::to_string(at);
        utf8proc_int32_t codePoint = -1;
        auto length = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(out.data() + at),
                                       static_cast<utf8proc_ssize_t>(out.size() - at), &codePoint);
        if (length <= 0) return "a byte not in valid UTF-8 (" + std::to_string(byte) + ") at " + std::to_string(at);
        switch (utf8proc_category(codePoint)) {
            case UTF8PROC_CATEGORY_CC:
            case UTF8PROC_CATEGORY_CF:
            case UTF8PROC_CATEGORY_CS:
            case UTF8PROC_CATEGORY_CN:
            case UTF8PROC_CATEGORY_ZL:
            case UTF8PROC_CATEGORY_ZP:
                return "the character U+" + std::to_string(codePoint) + " at " + std::to_string(at) +
                       ", which a terminal takes as no character of its own";
            default: break;
        }
        at += static_cast<std::size_t>(length);
    }
    return {};
}

std::string utf8Of(char32_t codePoint) {
    std::string out;
    appendUtf8(out, codePoint);
    return out;
}

std::string everyByte() {
    std::string bytes;
    for (int byte = 0; byte < 256; ++byte) bytes += static_cast<char>(byte);
    return bytes;
}

// Bytes of ours the other end has not read yet.
int unread(int socket) {
    int count = -1;
    return ioctl(socket, SIOCOUTQ, &count) == 0 ? count : -1;
}

// Whether thread `tid` of this process sleeps in poll(2) or ppoll(2).
bool sleepsInPoll(pid_t tid) {
    if (tid == 0) return false;
    std::ifstream file("/proc/self/task/" + std::to_string(tid) + "/syscall");
    long number = -1;
    file >> number;
    return number == SYS_poll || number == SYS_ppoll;
}

std::string sent(char type, std::string_view payload) { return protocol::encodeMessage(type, payload).value(); }

// The door's end of a session already through its greetings.
struct Session {
    querion::testing::PseudoTerminal pty{26, 80};
    int door = -1;
    std::unique_ptr<linuxos::TtyConsole> terminal;
    std::optional<AttachSession> session;
    querion::testing::ScopedVariable term{"TERM", "xterm-256color"};

    Session() {
        int ends[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) throw std::runtime_error("socketpair");
        door = ends[0];
        terminal = linuxos::TtyConsole::start(pty.path());
        if (!terminal) throw std::runtime_error("no terminal console");
        session.emplace(NodeConnection::over(linuxos::UniqueFd(ends[1])), *terminal,
                        linuxos::NodeSocket{4242, "qrionpcb", {}, false});
    }
    ~Session() { close(door); }
    void send(const std::string& bytes) const {
        if (write(door, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
            throw std::runtime_error("send");
    }
};

TEST(AttachOutput, EveryByteValueFromTheDoorReachesTheTerminalOnlyAsPrintableText) {
    Session s;
    TextScreen screen;
    const std::u32string strays = U"\u202E\u2066\u200F\u2028\u2029\uFEFF\uFFFF\U0010FFFF\U000E0001";
    for (int index = 0; index < 2000; ++index) {
        auto attr = static_cast<std::uint8_t>(index / 256 * 37 % 256);
        char32_t glyph = index < 256 ? static_cast<char32_t>(index) : cp437ToUnicode(static_cast<std::uint8_t>(index));
        CellPart part = CellPart::whole;
        if (index >= 512 && index < 512 + static_cast<int>(strays.size())) glyph = strays[index - 512];
        if (index >= 600 && index < 610) glyph = 0xD800 + static_cast<char32_t>(index);  // surrogates
        if (index >= 700 && index < 720) {
            glyph = index % 2 == 0 ? U'\u65E5' : U' ';
            part = index % 2 == 0 ? CellPart::wideLeft : CellPart::wideRight;
        }
        if (index == 800 || index == 803) part = CellPart::wideLeft;  // no right half after it
        if (index == 806) part = CellPart::wideRight;                 // no left half before it
        if (index == 879) {                                           // a wide character in the last column
            glyph = U'\u65E5';
            part = CellPart::wideLeft;
        }
        screen.setCell(index / 80 + 1, index % 80 + 1, cellOf(glyph, attr, part));
    }
    protocol::NodeFacts facts;
    facts.caller = everyByte();
    facts.status = everyByte();
    s.send(sent(protocol::type::node, protocol::encodeNode(facts)));
    s.send(sent(protocol::type::frame, protocol::wholeFrame(screen)));
    s.send(sent(protocol::type::bye, everyByte()));

    AttachEnd end = s.session->run();
    s.terminal->restore();
    EXPECT_EQ(end.kind, AttachEnd::Kind::ended);
    EXPECT_EQ(firstFault(end.detail), "") << "the reason, as qrionsysop says it";
    // Everything qrionsysop wrote is in the terminal once restore() has
    // returned; a mark written after it through the slave comes behind all
    // of it, so the check sees the whole output and never a sequence cut
    // where one read of the master happened to end.
    const std::string mark =
        "\x01"
        "end of the session's output";
    ASSERT_EQ(write(s.pty.slave(), mark.data(), mark.size()), static_cast<ssize_t>(mark.size()));
    std::string out = s.pty.readUntil(mark);
    ASSERT_NE(out.find(mark), std::string::npos) << "the terminal never passed everything on";
    out.resize(out.find(mark));
    EXPECT_EQ(firstFault(out), "");
    for (int byte = 1; byte < 256; ++byte) {
        char32_t glyph = cp437ToUnicode(static_cast<std::uint8_t>(byte));
        EXPECT_NE(out.find(utf8Of(glyph)), std::string::npos) << "the glyph of " << byte;
        auto codePoint = static_cast<char32_t>(byte);
        auto category = utf8proc_category(static_cast<utf8proc_int32_t>(codePoint));
        if (category == UTF8PROC_CATEGORY_CC || category == UTF8PROC_CATEGORY_CF) continue;  // shown as blanks
        EXPECT_NE(out.find(utf8Of(codePoint)), std::string::npos) << "U+" << byte;
    }
    EXPECT_NE(out.find(utf8Of(U'\u65E5')), std::string::npos) << "the wide character";
}

// The first screen is held back while the terminal takes nothing; once it
// takes output again, the rest goes out, and with it the status rows at the
// bottom of the screen, with no further frame from the door.
TEST(AttachOutput, ATerminalThatTakesTheFirstScreenSlowlyStillGetsAllOfIt) {
    Session s;
    TextScreen screen;
    screen.moveCursor(24, 2);
    screen.write("JOHN SMITH          STATUS ROW");
    screen.moveCursor(1, 1);
    screen.write("Your age: ");
    s.send(sent(protocol::type::node, protocol::encodeNode({})));
    s.send(sent(protocol::type::frame, protocol::wholeFrame(screen)));
    ASSERT_GT(querion::testing::fillTerminal(s.pty.path(), s.pty.master()), 0u);
    std::atomic<pid_t> runner{0};
    std::thread run([&] {
        runner = gettid();
        s.session->run();
    });
    // Only once the session has taken both messages and sleeps is the
    // terminal read again: the screen is drawn, and held back, by then.
    ASSERT_TRUE(querion::testing::waitFor([&] { return unread(s.door) == 0 && sleepsInPoll(runner); },
                                          "the session to take both messages and sleep",
                                          [&] {
                                              return std::to_string(unread(s.door)) + " bytes unread, " +
                                                     (sleepsInPoll(runner) ? "asleep in poll" : "not asleep in poll");
                                          }));
    std::string out = s.pty.readUntil("STATUS ROW");
    s.send(sent(protocol::type::bye, "the door has ended"));
    run.join();
    s.terminal->restore();
    EXPECT_NE(out.find("STATUS ROW"), std::string::npos) << "the bottom of the screen never came";
}

}  // namespace
}  // namespace querion::sysop
