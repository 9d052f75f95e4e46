// The terminal console on a pseudo-terminal: the console opens the slave by
// name as it would a SysOp's second terminal, libvterm plays the terminal on
// the master side, and keys are typed there as terminals send them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <vterm.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/linux/tty_console.h"
#include "platform/text_screen.h"
#include "support/bounded_wait.h"
#include "support/pseudo_terminal.h"
#include "support/scoped_variable.h"
#include "support/temp_dir.h"

namespace querion::linuxos {
namespace {

using querion::testing::ScopedVariable;

using namespace std::chrono_literals;

// Generous: these only keep a broken console from hanging the run.
constexpr auto patience = 20s;

// Sets an environment variable for the life of the guard.
// A pseudo-terminal standing in for the SysOp's terminal.
class Pty {
public:
    Pty(int rows, int columns) {
        winsize size{static_cast<unsigned short>(rows), static_cast<unsigned short>(columns), 0, 0};
        char name[256] = {};
        if (openpty(&master_, &slave_, name, nullptr, &size) != 0) throw std::runtime_error("openpty");
        path_ = name;
    }
    ~Pty() {
        closeMaster();
        close(slave_);
    }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    const std::string& path() const { return path_; }

    // Everything written to the terminal so far. A marker goes out behind it
    // through the same tty and the master is read up to the marker, so the
    // answer does not depend on timing.
    std::string drain() {
        static constexpr std::string_view marker = "\x1b_querion-drain\x1b\\";
        if (write(slave_, marker.data(), marker.size()) != static_cast<ssize_t>(marker.size()))
            throw std::runtime_error("marker");
        std::string received;
        auto deadline = std::chrono::steady_clock::now() + patience;
        while (received.find(marker) == std::string::npos) {
            if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("no marker");
            readSome(received);
        }
        return received.substr(0, received.find(marker));
    }

    // Writes junk through a second end of the terminal until it takes no
    // more: a terminal whose reader has stopped (a frozen ssh session).
    // Returns how many bytes it wrote.
    std::size_t fillUp() { return querion::testing::fillTerminal(path_, master_); }

    // Reads what the terminal holds now, without waiting.
    std::string takeWaiting() {
        std::string received;
        char buffer[4096];
        ssize_t got;
        pollfd entry{master_, POLLIN, 0};
        while (poll(&entry, 1, 0) > 0 && (entry.revents & POLLIN) && (got = read(master_, buffer, sizeof buffer)) > 0)
            received.append(buffer, static_cast<std::size_t>(got));
        return received;
    }

    termios modes() const {
        termios now{};
        tcgetattr(slave_, &now);
        return now;
    }

    void type(std::string_view bytes) {
        if (write(master_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
            throw std::runtime_error("type");
    }

    void resize(int rows, int columns) {
        winsize size{static_cast<unsigned short>(rows), static_cast<unsigned short>(columns), 0, 0};
        ioctl(master_, TIOCSWINSZ, &size);
    }

    // The SysOp's terminal goes away.
    void closeMaster() {
        if (master_ >= 0) close(master_);
        master_ = -1;
    }

private:
    void readSome(std::string& received) {
        pollfd entry{master_, POLLIN, 0};
        if (poll(&entry, 1, 100) <= 0) return;
        char buffer[4096];
        ssize_t got = read(master_, buffer, sizeof buffer);
        if (got > 0) received.append(buffer, static_cast<std::size_t>(got));
    }

    int master_ = -1;
    int slave_ = -1;
    std::string path_;
};

// libvterm as the SysOp's terminal emulator.
class Emulator {
public:
    Emulator(int rows, int columns) : vt_(vterm_new(rows, columns)) {
        vterm_set_utf8(vt_, 1);
        screen_ = vterm_obtain_screen(vt_);
        vterm_screen_reset(screen_, 1);
    }
    ~Emulator() { vterm_free(vt_); }
    Emulator(const Emulator&) = delete;
    Emulator& operator=(const Emulator&) = delete;

    void feed(std::string_view bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }
    void resize(int rows, int columns) { vterm_set_size(vt_, rows, columns); }

    // 1-based, as the PC screen counts.
    VTermScreenCell cell(int row, int column) const {
        VTermScreenCell cell{};
        vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
        return cell;
    }
    char32_t glyph(int row, int column) const { return cell(row, column).chars[0]; }

    std::u32string text(int row, int column, int length) const {
        std::u32string out;
        for (int i = 0; i < length; ++i) {
            char32_t c = glyph(row, column + i);
            out += c == 0 ? U' ' : c;
        }
        return out;
    }

    std::pair<int, int> cursor() const {
        VTermPos position{};
        vterm_state_get_cursorpos(vterm_obtain_state(vt_), &position);
        return {position.row + 1, position.col + 1};
    }

private:
    VTerm* vt_;
    VTermScreen* screen_;
};

// The palette index a terminal was told, or -1 for its default colour.
int paletteIndex(const VTermColor& colour) {
    if (VTERM_COLOR_IS_DEFAULT_FG(&colour) || VTERM_COLOR_IS_DEFAULT_BG(&colour)) return -1;
    if (!VTERM_COLOR_IS_INDEXED(&colour)) return -2;
    return colour.indexed.idx;
}

std::u32string u32(std::string_view ascii) { return std::u32string(ascii.begin(), ascii.end()); }

// The screen the drawing tests show: text in a bright colour, a box in
// light cyan on blue, a black-on-white status row, the cursor at 7,12.
TextScreen sampleScreen() {
    TextScreen screen;
    screen.setAttribute(attribute(14, 0));
    screen.moveCursor(3, 5);
    screen.write("Hello");
    screen.setAttribute(attribute(11, 1));
    screen.moveCursor(5, 10);
    for (int glyph : {0xC9, 0xCD, 0xBB}) screen.put(static_cast<std::uint8_t>(glyph));
    screen.setWindow(1, 25);
    screen.setAttribute(attribute(0, 15));
    screen.moveCursor(24, 1);
    screen.write(std::string(79, ' '));
    screen.moveCursor(24, 2);
    screen.write("Ann Smith");
    screen.setWindow(1, 23);
    screen.setAttribute(attribute(15, 0));
    screen.moveCursor(7, 12);
    return screen;
}

class TtyConsoleTest : public ::testing::Test {
protected:
    std::unique_ptr<TtyConsole> start(Pty& pty, const char* term = "xterm-256color",
                                      std::chrono::milliseconds giveUpAfter = TtyConsole::defaultGiveUpAfter) {
        ScopedVariable terminal("TERM", term);
        auto console = TtyConsole::start(pty.path(), giveUpAfter);
        if (!console) throw std::runtime_error(std::string("console did not start on ") + (term ? term : "no TERM"));
        return console;
    }

    // Types bytes and collects key units until `count` have come.
    static std::vector<std::string> typeAndCollect(Pty& pty, TtyConsole& console, std::string_view bytes,
                                                   std::size_t count) {
        pty.type(bytes);
        std::vector<std::string> units;
        auto deadline = std::chrono::steady_clock::now() + patience;
        while (units.size() < count && std::chrono::steady_clock::now() < deadline) {
            pollfd entry{console.pollHandle(), POLLIN, 0};
            poll(&entry, 1, 50);
            for (auto& unit : console.pollKeys()) units.push_back(unit);
        }
        return units;
    }
};

// What each terminal kind should show for the sample screen.
struct Rendering {
    const char* term;
    int textColour;  // palette index of the bright yellow text
    bool textBold;
    int boxForeground;     // light cyan
    int boxBackground;     // blue
    int statusForeground;  // black
    int statusBackground;  // white
    bool statusReverse;
};

TEST_F(TtyConsoleTest, ShowsGlyphsColoursAndStatusRowsOnEachKindOfTerminal) {
    // PC colours in the terminal's (ANSI) order: 14 yellow is 11, 11 light
    // cyan is 14, 1 blue is 4; eight-colour terminals use the base colour.
    const Rendering renderings[] = {
        {"xterm-256color", 11, false, 14, 4, 0, 15, false},
        {"linux", 3, true, 6, 4, 0, 7, false},
        {"xterm", 3, true, 6, 4, 0, 7, false},
        {"vt100", -1, true, -1, -1, -1, -1, true},
    };
    for (const Rendering& expected : renderings) {
        SCOPED_TRACE(expected.term);
        Pty pty(25, 80);
        auto console = start(pty, expected.term);
        console->present(sampleScreen());
        Emulator terminal(25, 80);
        terminal.feed(pty.drain());

        EXPECT_EQ(terminal.text(3, 5, 5), U"Hello");
        EXPECT_EQ(paletteIndex(terminal.cell(3, 5).fg), expected.textColour);
        EXPECT_EQ(terminal.cell(3, 5).attrs.bold != 0, expected.textBold);

        EXPECT_EQ(terminal.text(5, 10, 3), U"\u2554\u2550\u2557");
        EXPECT_EQ(paletteIndex(terminal.cell(5, 11).fg), expected.boxForeground);
        EXPECT_EQ(paletteIndex(terminal.cell(5, 11).bg), expected.boxBackground);

        EXPECT_EQ(terminal.text(24, 1, 12), U" Ann Smith  ");
        for (int column : {1, 2, 40, 79}) {
            SCOPED_TRACE(column);
            EXPECT_EQ(paletteIndex(terminal.cell(24, column).fg), expected.statusForeground);
            EXPECT_EQ(paletteIndex(terminal.cell(24, column).bg), expected.statusBackground);
            EXPECT_EQ(terminal.cell(24, column).attrs.reverse != 0, expected.statusReverse);
        }
        EXPECT_EQ(terminal.cursor(), std::make_pair(7, 12));
    }
}

TEST_F(TtyConsoleTest, CallerBytesAreShownAsGlyphsNeverObeyed) {
    Pty pty(25, 80);
    auto console = start(pty);
    TextScreen screen = sampleScreen();
    screen.moveCursor(10, 1);
    screen.write("\x1b[2J\x1b[H\x1b]0;title");
    console->present(screen);
    Emulator terminal(25, 80);
    terminal.feed(pty.drain());

    EXPECT_EQ(terminal.glyph(10, 1), U'\u2190');  // CP437 27 is an arrow
    EXPECT_EQ(terminal.text(10, 2, 3), U"[2J");
    EXPECT_EQ(terminal.text(3, 5, 5), U"Hello") << "the screen was not cleared";
}

// Text of UTF-8 files: letters beyond CP437 and wide characters, each in its
// colour, drawn as the characters themselves; a wide character the screen
// broke, or one cut by a small terminal's last column, never leaves half a
// character behind.
TEST_F(TtyConsoleTest, ShowsCharactersBeyondCp437AndWideOnesInTheirColours) {
    TextScreen screen = sampleScreen();
    auto put = [&screen](std::u32string_view text, int width) {
        for (char32_t c : text) screen.putCharacter(c, width);
    };
    screen.moveCursor(9, 1);
    screen.setAttribute(attribute(10, 0));
    put(U"Caf\u00e9 ", 1);
    screen.setAttribute(attribute(12, 1));
    put(U"\u0395\u03bb\u03bb\u03ac\u03b4\u03b1", 1);
    screen.moveCursor(11, 39);
    screen.setAttribute(attribute(15, 4));
    put(U"\u65e5\u672c\u8a9e", 2);  // columns 39 to 44
    screen.moveCursor(11, 41);
    screen.write("x");  // the second of them broken: its right half goes blank
    screen.moveCursor(7, 12);

    for (int columns : {80, 39}) {
        SCOPED_TRACE(columns);
        Pty pty(25, columns);
        auto console = start(pty);
        console->present(screen);
        Emulator terminal(25, columns);
        terminal.feed(pty.drain());

        EXPECT_EQ(terminal.text(9, 1, 11), U"Caf\u00e9 \u0395\u03bb\u03bb\u03ac\u03b4\u03b1");
        EXPECT_EQ(paletteIndex(terminal.cell(9, 4).fg), 10);
        EXPECT_EQ(paletteIndex(terminal.cell(9, 6).fg), 9);
        EXPECT_EQ(paletteIndex(terminal.cell(9, 6).bg), 4);
        EXPECT_EQ(terminal.text(3, 5, 5), U"Hello");
        if (columns == 80) {
            EXPECT_EQ(terminal.glyph(11, 39), U'\u65e5');
            EXPECT_EQ(terminal.cell(11, 39).width, 2);
            EXPECT_EQ(paletteIndex(terminal.cell(11, 39).fg), 15);
            EXPECT_EQ(paletteIndex(terminal.cell(11, 39).bg), 1);  // the PC's red
            EXPECT_EQ(terminal.glyph(11, 41), U'x');
            EXPECT_EQ(terminal.glyph(11, 42), U' ');
            EXPECT_EQ(terminal.glyph(11, 43), U'\u8a9e');
            EXPECT_EQ(terminal.cell(11, 43).width, 2);
        } else {
            // Column 39 is the last: the wide character there shows as '?'.
            EXPECT_EQ(terminal.glyph(11, 39), U'?');
        }
        EXPECT_EQ(terminal.cursor(), std::make_pair(7, 12));
    }
}

TEST_F(TtyConsoleTest, DrawsOnlyWhatChanged) {
    Pty pty(25, 80);
    auto console = start(pty);
    TextScreen screen = sampleScreen();
    console->present(screen);
    Emulator terminal(25, 80);
    terminal.feed(pty.drain());

    console->present(screen);
    EXPECT_EQ(pty.drain(), "") << "an unchanged screen wrote something";

    screen.moveCursor(12, 30);
    screen.write("Z");
    console->present(screen);
    std::string update = pty.drain();
    terminal.feed(update);
    EXPECT_EQ(terminal.glyph(12, 30), U'Z');
    EXPECT_EQ(terminal.cursor(), std::make_pair(12, 31));
    EXPECT_EQ(terminal.text(3, 5, 5), U"Hello");
    EXPECT_LT(update.size(), 100u) << "one new cell redrew far more";

    screen.moveCursor(1, 1);
    console->present(screen);
    terminal.feed(pty.drain());
    EXPECT_EQ(terminal.cursor(), std::make_pair(1, 1)) << "a cursor move alone is shown too";
}

// Rows of distinct text, the whole width of the screen.
TextScreen rulerScreen() {
    TextScreen screen;
    screen.setWindow(1, 25);
    for (int row = 1; row <= TextScreen::rows; ++row) {
        std::string line = "R" + std::to_string(row) + ":";
        while (line.size() < 80) line += static_cast<char>('a' + line.size() % 26);
        screen.moveCursor(row, 1);
        screen.write(line.substr(0, row == 25 ? 79 : 80));
    }
    screen.moveCursor(25, 80);
    return screen;
}

TEST_F(TtyConsoleTest, SmallTerminalShowsTheTopLeftPart) {
    Pty pty(10, 40);
    auto console = start(pty);
    TextScreen screen = rulerScreen();
    console->present(screen);
    Emulator terminal(10, 40);
    terminal.feed(pty.drain());

    EXPECT_EQ(terminal.text(1, 1, 40), u32(screen.rowText(1).substr(0, 40)));
    EXPECT_EQ(terminal.text(10, 1, 40), u32(screen.rowText(10).substr(0, 40)));
    EXPECT_EQ(terminal.cursor(), std::make_pair(10, 40));
    EXPECT_EQ(typeAndCollect(pty, *console, "q", 1), std::vector<std::string>{"q"});
}

TEST_F(TtyConsoleTest, ResizeRedrawsEverything) {
    Pty pty(10, 40);
    auto console = start(pty);
    TextScreen screen = rulerScreen();
    console->present(screen);
    Emulator terminal(10, 40);
    terminal.feed(pty.drain());

    // The pty is not the test's controlling terminal, so the window-size
    // signal is sent by hand, as the kernel would for the SysOp's own.
    pty.resize(25, 80);
    terminal.resize(25, 80);
    std::raise(SIGWINCH);
    EXPECT_TRUE(console->pollKeys().empty());
    terminal.feed(pty.drain());

    EXPECT_EQ(terminal.text(1, 1, 80), u32(screen.rowText(1)));
    EXPECT_EQ(terminal.text(20, 1, 80), u32(screen.rowText(20)));
    EXPECT_EQ(terminal.text(25, 1, 79), u32(screen.rowText(25)));
}

struct KeyCase {
    std::string typed;
    std::vector<std::string> units;
};

std::string extended(char scan) { return std::string{'\0', scan}; }

TEST_F(TtyConsoleTest, KeysArriveAsPcKeyUnits) {
    const std::string f1 = extended(0x3B), f5 = extended(0x3F), f8 = extended(0x42), f9 = extended(0x43),
                      f10 = extended(0x44);
    const std::map<std::string, std::vector<KeyCase>> casesByTerminal = {
        {"xterm-256color",
         {
             {"\x1b[19~", {f8}},
             {"\x1b[20~", {f9}},
             {"\x1b[21~", {f10}},
             {"\x1bOP", {f1}},
             {"\x1bOA", {extended(0x48)}},
             {"\x1b[A", {extended(0x48)}},
             {"\x1b[D", {extended(0x4B)}},
             {"\x1b[C", {extended(0x4D)}},
             {"\x1b[B", {extended(0x50)}},
             {"\x1b[H", {extended(0x47)}},
             {"\x1b[F", {extended(0x4F)}},
             {"\x1b[5~", {extended(0x49)}},
             {"\x1b[6~", {extended(0x51)}},
             {"\x1b[2~", {extended(0x52)}},
             {"\x1b[3~", {extended(0x53)}},
             {"\r", {"\r"}},
             {"\x7f", {"\b"}},  // xterm's backspace key
             {"\b", {"\b"}},
             {"ab", {"a", "b"}},
             {"\xc3\xa9", {"\x82"}},          // e acute
             {"\xe2\x95\x94", {"\xc9"}},      // a box corner
             {"x\xe2\x82\xacy", {"x", "y"}},  // the euro sign has no CP437 glyph
             {"\x1b", {"\x1b"}},
         }},
        {"vt100",
         {
             {"\x1b[19~", {f8}},  // not in its terminfo entry
             {"\x1b[21~", {f10}},
             {"\x1bOP", {f1}},
             {"\x7f", {"\x7f"}},  // its backspace key sends 8
             {"\b", {"\b"}},
         }},
        {"linux",
         {
             {"\x1b[[A", {f1}},
             {"\x1b[[E", {f5}},
             {"\x1b[20~", {f9}},
             {"\x7f", {"\b"}},
         }},
        {"screen",
         {
             {"\x1b[19~", {f8}},
             {"\x1bOP", {f1}},
             {"\x1b[21~", {f10}},
         }},
    };
    for (const auto& [term, cases] : casesByTerminal) {
        SCOPED_TRACE(term);
        Pty pty(25, 80);
        auto console = start(pty, term.c_str());
        console->present(sampleScreen());
        for (const KeyCase& keyCase : cases) {
            SCOPED_TRACE(::testing::PrintToString(keyCase.typed));
            EXPECT_EQ(typeAndCollect(pty, *console, keyCase.typed, keyCase.units.size()), keyCase.units);
        }
    }
}

TEST_F(TtyConsoleTest, KeysTypedBeforeTheFirstPresentStillArrive) {
    Pty pty(25, 80);
    auto console = start(pty);
    EXPECT_EQ(typeAndCollect(pty, *console, "\x1b[19~k", 2), (std::vector<std::string>{extended(0x42), "k"}));
}

TEST_F(TtyConsoleTest, BeepRingsTheTerminalBell) {
    Pty pty(25, 80);
    auto console = start(pty);
    console->present(sampleScreen());
    pty.drain();
    console->beep();
    EXPECT_NE(pty.drain().find('\a'), std::string::npos);
}

TEST_F(TtyConsoleTest, RestoreGivesTheTerminalBackOnce) {
    Pty pty(25, 80);
    auto console = start(pty);
    console->present(sampleScreen());
    pty.drain();

    console->restore();
    console->restore();
    std::string restored = pty.drain();
    const std::string leaveAlternateScreen = "\x1b[?1049l";
    auto first = restored.find(leaveAlternateScreen);
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(restored.find(leaveAlternateScreen, first + 1), std::string::npos);

    EXPECT_EQ(console->pollHandle(), -1);
    EXPECT_TRUE(console->pollKeys().empty());
    TextScreen changed = sampleScreen();
    changed.write("more");
    console->present(changed);
    console->beep();
    console.reset();
    EXPECT_EQ(pty.drain(), "") << "nothing is drawn after the terminal was given back";
}

TEST_F(TtyConsoleTest, TerminalThatGoesAwayIsLetAlone) {
    Pty pty(25, 80);
    auto console = start(pty);
    console->present(sampleScreen());
    pty.drain();
    int handle = console->pollHandle();
    EXPECT_GE(handle, 0);

    pty.closeMaster();
    EXPECT_TRUE(console->pollKeys().empty());
    EXPECT_EQ(console->pollHandle(), -1) << "a waiter would spin on the hung-up terminal";
    console->present(rulerScreen());
    console->restore();
}

// The SysOp's terminal stops reading: presenting goes on without waiting,
// holds back no more than one screen, and once the terminal reads again it
// catches up with the screen as it is by then.
TEST_F(TtyConsoleTest, AStalledTerminalNeverHoldsTheDoorAndCatchesUpWhenItReadsAgain) {
    Pty pty(25, 80);
    auto console = start(pty);
    console->present(sampleScreen());
    Emulator emulator(25, 80);
    emulator.feed(pty.drain());
    std::size_t junk = pty.fillUp();

    TextScreen screen = sampleScreen();
    for (int i = 0; i < 300; ++i) {
        screen.moveCursor(1, 1);
        screen.write("screen " + std::to_string(i) + "   ");
        console->present(screen);
        console->flushOutput();
    }
    EXPECT_GE(console->pendingOutputHandle(), 0) << "nothing is held back for the stalled terminal";
    EXPECT_FALSE(console->givenUp());

    // The terminal reads again: first the junk that filled it, then what
    // the console held back for it.
    std::string received;
    ASSERT_TRUE(querion::testing::waitFor(
        [&] {
            received += pty.takeWaiting();
            console->present(screen);
            return received.size() > junk && console->pendingOutputHandle() < 0;
        },
        "the junk and all the output held back",
        [&] {
            return std::to_string(received.size()) + " bytes of " + std::to_string(junk) + " junk and more, " +
                   (console->pendingOutputHandle() >= 0 ? "output still held back" : "nothing held back");
        }));
    console->present(screen);
    received += pty.drain();
    ASSERT_GT(received.size(), junk);
    EXPECT_EQ(received.find_first_not_of('x'), junk);
    emulator.feed(std::string_view(received).substr(junk));
    EXPECT_EQ(console->pendingOutputHandle(), -1);
    EXPECT_EQ(emulator.text(1, 1, 13), U"screen 299   ");
    EXPECT_EQ(emulator.text(3, 5, 5), U"Hello") << "the rest of the screen as drawn";
    EXPECT_EQ(emulator.text(24, 2, 9), U"Ann Smith");
}

// A terminal that takes nothing for the whole give-up time is left: the
// console goes on headless, and gives the terminal's modes back at once.
TEST_F(TtyConsoleTest, ATerminalThatTakesNothingIsGivenUpAndItsModesGivenBack) {
    Pty pty(25, 80);
    const termios before = pty.modes();
    auto console = start(pty, "xterm-256color", std::chrono::milliseconds(0));
    pty.drain();
    pty.fillUp();
    console->present(sampleScreen());
    EXPECT_TRUE(console->givenUp());
    EXPECT_EQ(console->pollHandle(), -1);
    EXPECT_EQ(console->pendingOutputHandle(), -1);
    EXPECT_TRUE(console->pollKeys().empty());
    console->present(rulerScreen());
    console->beep();
    console->restore();
    const termios after = pty.modes();
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
}

TEST_F(TtyConsoleTest, StartsOnlyOnATerminalItKnows) {
    querion::testing::TempDir directory;
    directory.write("plain.txt", "not a terminal");
    Pty pty(25, 80);
    struct Refusal {
        std::string device;
        const char* term;
    };
    const Refusal refusals[] = {
        {(directory / "plain.txt").string(), "xterm-256color"},
        {(directory / "missing").string(), "xterm-256color"},
        {pty.path(), "no-such-terminal-type"},
        {pty.path(), nullptr},
    };
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.device + " " + (refusal.term ? refusal.term : "(no TERM)"));
        ScopedVariable terminal("TERM", refusal.term);
        EXPECT_EQ(TtyConsole::start(refusal.device), nullptr);
    }
}

}  // namespace
}  // namespace querion::linuxos
