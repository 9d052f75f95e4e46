// The SysOp's terminal as the PC's local console. Curses keeps a copy of
// what the terminal shows and sends only the difference; on top of that the
// console keeps the last screen it presented, so a present with nothing new
// costs a comparison of cells and no curses call at all.
//
// Curses never writes to the terminal itself: its output goes into a pipe,
// and the console passes it on without blocking, holding what the terminal
// has not taken yet. While the terminal is behind, nothing new is drawn
// (the next present draws the difference), so what is held stays one
// screen's worth; a terminal that takes nothing for giveUpAfter is given
// up and the door goes on headless. The terminal modes are set and given
// back by the console directly, at once and never waiting for output to
// drain, so a stalled terminal (a frozen ssh session, a terminal under
// flow control) can never hold the door.
//
// Colours: the PC's sixteen become curses colour pairs, allocated as they
// are first used. A terminal with sixteen colours or more shows the bright
// ones as colours 8-15; an eight-colour terminal shows a bright foreground
// as its base colour in bold and a bright background as its base colour
// (white for the status rows' black on white); a terminal without colours
// gets bold and reverse video.
#include "platform/linux/tty_console.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string_view>

#include "platform/cp437.h"
#include "platform/linux/terminal_text.h"

// Last: curses defines macros (move, erase, clear, timeout, refresh) that
// would otherwise clash with the standard headers.
#include <curses.h>
#undef move
#undef erase
#undef clear
#undef timeout
#undef refresh

namespace querion::linuxos {

namespace {

// Short enough that Esc alone feels immediate, long enough for an escape
// sequence to arrive in one piece over ssh.
constexpr int escapeDelayMilliseconds = 25;
// A bound on one poll, so a flood of input can never keep the door here.
constexpr int maxKeysPerPoll = 1024;

// The PC's colour order (black, blue, green, cyan, red, magenta, brown,
// light grey) in curses' numbering.
constexpr std::array<short, 8> cursesBaseColour = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                                   COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

struct Rendition {
    attr_t attrs = A_NORMAL;
    short pair = 0;
};

// Turns PC attributes into curses renditions, giving each combination of
// curses colours its own pair the first time it is seen.
class Palette {
public:
    Palette(int colours, int pairs) : colours_(colours), pairLimit_(pairs) {}

    Rendition of(std::uint8_t attr) {
        auto& known = cache_[attr];
        if (!known) known = compute(attr);
        return *known;
    }

private:
    Rendition compute(std::uint8_t attr) {
        int foreground = foregroundOf(attr);
        int background = backgroundOf(attr);
        if (colours_ < 8) return monochrome(foreground, background);
        bool sixteen = colours_ >= 16;
        Rendition rendition;
        if (foreground >= 8 && !sixteen) rendition.attrs |= A_BOLD;
        rendition.pair = pairFor(cursesColour(foreground, sixteen), cursesColour(background, sixteen));
        return rendition;
    }

    static Rendition monochrome(int foreground, int background) {
        Rendition rendition;
        if (foreground >= 8) rendition.attrs |= A_BOLD;
        if (background != 0) rendition.attrs |= A_REVERSE;
        return rendition;
    }

    static short cursesColour(int pcColour, bool sixteen) {
        short base = cursesBaseColour[static_cast<std::size_t>(pcColour & 7)];
        return pcColour >= 8 && sixteen ? static_cast<short>(base + 8) : base;
    }

    // Out of pairs (a terminal with very few), the terminal's own colours.
    short pairFor(short foreground, short background) {
        short& pair = pairs_[static_cast<std::size_t>(foreground * 16 + background)];
        if (pair == 0 && nextPair_ < pairLimit_) {
            init_pair(nextPair_, foreground, background);
            pair = nextPair_++;
        }
        return pair;
    }

    int colours_;
    int pairLimit_;
    short nextPair_ = 1;
    std::array<short, 256> pairs_{};
    std::array<std::optional<Rendition>, 256> cache_{};
};

// What the terminal is to draw for a cell's character, taking `columns`
// (1, or 2 for a wide one). A character no terminal should be sent (none of
// which a cell of the door's should hold, but a door's frame may) is a
// blank. Then the terminal's own idea of the character's width decides,
// since that is where it moves its cursor: one it would draw on the
// character before is a blank too, and one it cannot show in the columns the
// screen gives it, or cannot show in its character set at all, is a
// question mark.
wchar_t drawnCharacter(char32_t glyph, int columns, bool utf8Terminal) {
    if (!drawsAsItself(glyph)) return L' ';
    const auto character = static_cast<wchar_t>(glyph);
    const int width = ::wcwidth(character);
    if (width < 1) return L' ';
    if (width != columns) return L'?';
    if (!utf8Terminal) {
        char bytes[MB_LEN_MAX];
        std::mbstate_t state{};
        if (std::wcrtomb(bytes, character, &state) == static_cast<std::size_t>(-1)) return L'?';
    }
    return character;
}

// What a terminal is to draw for the character that begins at a cell: one
// character, over one column or (wide) two; or two of one column each, when
// a wide character cannot be shown as it is.
struct Drawn {
    wchar_t first = L' ';
    wchar_t second = 0;
    int columns = 1;
};

// A wide character is drawn at its left half and covers the right one; a
// half without its other half (a wide character cut by the terminal's last
// column, or a pair broken in a door's frame) is a blank or a question mark
// in one column.
Drawn drawnAt(const TextScreen& screen, int row, int column, int lastColumn, bool utf8) {
    const Cell& cell = screen.cell(row, column);
    switch (cell.partOf()) {
        case CellPart::whole: return {drawnCharacter(cell.glyph, 1, utf8), 0, 1};
        case CellPart::wideRight: return {};
        case CellPart::wideLeft: break;
    }
    if (column >= lastColumn || screen.cell(row, column + 1).partOf() != CellPart::wideRight) return {L'?', 0, 1};
    const wchar_t shown = drawnCharacter(cell.glyph, 2, utf8);
    if (shown == L'?') return {L'?', L' ', 2};
    return {shown, 0, 2};
}

// The CP437 byte (128-255) that shows a typed Unicode character, if any.
// The glyphs below 128 are left out: typing a heart must not become Ctrl-C.
std::optional<std::uint8_t> cp437Of(char32_t unicode) {
    static const std::map<char32_t, std::uint8_t> table = [] {
        std::map<char32_t, std::uint8_t> bytes;
        for (int byte = 128; byte < 256; ++byte)
            bytes.emplace(cp437ToUnicode(static_cast<std::uint8_t>(byte)), static_cast<std::uint8_t>(byte));
        return bytes;
    }();
    auto found = table.find(unicode);
    if (found == table.end()) return std::nullopt;
    return found->second;
}

// What a curses key code means on the PC: a plain character (second == 0)
// or 0 followed by the scan code.
struct KeyUnit {
    int key;
    char first;
    char second;
};

constexpr KeyUnit keyUnits[] = {
    {KEY_F(1), 0, 0x3B},  {KEY_F(2), 0, 0x3C},  {KEY_F(3), 0, 0x3D},    {KEY_F(4), 0, 0x3E},
    {KEY_F(5), 0, 0x3F},  {KEY_F(6), 0, 0x40},  {KEY_F(7), 0, 0x41},    {KEY_F(8), 0, 0x42},
    {KEY_F(9), 0, 0x43},  {KEY_F(10), 0, 0x44}, {KEY_F(11), 0, '\x85'}, {KEY_F(12), 0, '\x86'},
    {KEY_UP, 0, 0x48},    {KEY_LEFT, 0, 0x4B},  {KEY_RIGHT, 0, 0x4D},   {KEY_DOWN, 0, 0x50},
    {KEY_HOME, 0, 0x47},  {KEY_END, 0, 0x4F},   {KEY_PPAGE, 0, 0x49},   {KEY_NPAGE, 0, 0x51},
    {KEY_IC, 0, 0x52},    {KEY_DC, 0, 0x53},    {KEY_A1, 0, 0x47},      {KEY_A3, 0, 0x49},
    {KEY_B2, 0, 0x4C},    {KEY_C1, 0, 0x4F},    {KEY_C3, 0, 0x51},      {KEY_BACKSPACE, '\b', 0},
    {KEY_ENTER, '\r', 0},
};

std::optional<std::string> unitOfKeyCode(unsigned code) {
    for (const KeyUnit& unit : keyUnits) {
        if (static_cast<unsigned>(unit.key) != code) continue;
        if (unit.second == 0) return std::string(1, unit.first);
        return std::string{unit.first, unit.second};
    }
    return std::nullopt;
}

// A typed character as one byte: ASCII as it is (NUL is dropped, it would
// read as the start of an extended key), anything else through CP437.
std::optional<std::string> unitOfCharacter(unsigned character) {
    if (character == 0) return std::nullopt;
    if (character < 0x80) return std::string(1, static_cast<char>(character));
    auto byte = cp437Of(static_cast<char32_t>(character));
    if (!byte) return std::nullopt;
    return std::string(1, static_cast<char>(*byte));
}

// Escape sequences of common terminals (xterm, tmux and screen, rxvt, the
// Linux console) that a terminfo entry may lack, in either cursor-key mode.
struct Sequence {
    const char* bytes;
    int key;
};

constexpr Sequence extraSequences[] = {
    {"\033OP", KEY_F(1)},    {"\033OQ", KEY_F(2)},   {"\033OR", KEY_F(3)},    {"\033OS", KEY_F(4)},
    {"\033[11~", KEY_F(1)},  {"\033[12~", KEY_F(2)}, {"\033[13~", KEY_F(3)},  {"\033[14~", KEY_F(4)},
    {"\033[[A", KEY_F(1)},   {"\033[[B", KEY_F(2)},  {"\033[[C", KEY_F(3)},   {"\033[[D", KEY_F(4)},
    {"\033[[E", KEY_F(5)},   {"\033[15~", KEY_F(5)}, {"\033[17~", KEY_F(6)},  {"\033[18~", KEY_F(7)},
    {"\033[19~", KEY_F(8)},  {"\033[20~", KEY_F(9)}, {"\033[21~", KEY_F(10)}, {"\033[23~", KEY_F(11)},
    {"\033[24~", KEY_F(12)}, {"\033[A", KEY_UP},     {"\033[B", KEY_DOWN},    {"\033[C", KEY_RIGHT},
    {"\033[D", KEY_LEFT},    {"\033OA", KEY_UP},     {"\033OB", KEY_DOWN},    {"\033OC", KEY_RIGHT},
    {"\033OD", KEY_LEFT},    {"\033[H", KEY_HOME},   {"\033OH", KEY_HOME},    {"\033[1~", KEY_HOME},
    {"\033[7~", KEY_HOME},   {"\033[F", KEY_END},    {"\033OF", KEY_END},     {"\033[4~", KEY_END},
    {"\033[8~", KEY_END},    {"\033[2~", KEY_IC},    {"\033[3~", KEY_DC},     {"\033[5~", KEY_PPAGE},
    {"\033[6~", KEY_NPAGE},
};

// Adds the sequences terminfo did not bind; a binding of its own wins.
void defineExtraKeys() {
    for (const Sequence& sequence : extraSequences)
        if (key_defined(sequence.bytes) == 0) define_key(sequence.bytes, sequence.key);
}

bool isUtf8Codeset() {
    std::string_view codeset = nl_langinfo(CODESET);
    return codeset == "UTF-8" || codeset == "utf8";
}

// Curses needs a character set that has the box-drawing glyphs. A locale
// the SysOp chose is kept; a process left in the plain C locale (as hosts
// often start doors) gets C.UTF-8. Only the character type is touched.
void chooseUnicodeLocale() {
    const char* chosen = std::setlocale(LC_CTYPE, "");
    if (isUtf8Codeset()) return;
    std::string_view name = chosen ? chosen : "C";
    if (name == "C" || name == "POSIX") std::setlocale(LC_CTYPE, "C.UTF-8");
}

}  // namespace

namespace {

// The curses side of the console's way out: a pipe curses writes into. It
// holds far more than one full repaint, so curses never waits on it.
constexpr int curseOutputPipeSize = 1024 * 1024;

void closeIfOpen(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// An environment variable set (or, empty, unset) for as long as it lives.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value.empty())
            ::unsetenv(name);
        else
            ::setenv(name, value.c_str(), 1);
    }
    ~ScopedVariable() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

// The terminal modes curses would set (raw(), noecho(), nonl(),
// intrflush(FALSE)), set here because curses only sees its pipe.
termios consoleModes(termios modes) {
    modes.c_iflag &= ~static_cast<tcflag_t>(BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | INPCK);
    modes.c_oflag &= ~static_cast<tcflag_t>(ONLCR);
    modes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ISIG | IEXTEN | ECHO | ECHONL);
    modes.c_lflag |= NOFLSH;
    modes.c_cc[VMIN] = 1;
    modes.c_cc[VTIME] = 0;
    return modes;
}

// A write end of its own on the terminal `fd` is open on, without blocking:
// the terminal is opened afresh, so the flag is not shared with the
// descriptors the door inherited (and the shell after it).
int nonBlockingWriter(int fd) {
    std::string path = "/proc/self/fd/" + std::to_string(fd);
    return ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
}

}  // namespace

// The curses screen, the terminal it is shown on, and the output on its way
// there.
struct TtyConsole::Session {
    SCREEN* screen = nullptr;
    FILE* input = nullptr;
    FILE* curses = nullptr;  // the pipe's write end, as curses' output
    int cursesOutput = -1;   // the pipe's read end
    int terminal = -1;       // the terminal's own non-blocking write end
    bool ownsInput = false;
    bool modesSet = false;
    bool utf8 = true;  // the locale's character set is UTF-8
    termios savedModes{};
    std::string pending;  // taken from curses, not yet by the terminal
    std::chrono::steady_clock::time_point lastProgress;
    std::optional<Palette> palette;

    Session() = default;
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    ~Session() {
        if (screen) delscreen(screen);
        if (curses) std::fclose(curses);
        closeIfOpen(cursesOutput);
        closeIfOpen(terminal);
        if (ownsInput && input) std::fclose(input);
    }

    bool openStdio() {
        if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) return false;
        input = stdin;
        terminal = nonBlockingWriter(STDOUT_FILENO);
        return terminal >= 0;
    }

    // Opened without blocking, as every file the door opens by name: a
    // FIFO named as the console must not hold the door. The input is then
    // made blocking again for curses, which polls before it reads.
    bool openDevice(const std::string& device) {
        int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return false;
        if (!isatty(fd) || fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
            ::close(fd);
            return false;
        }
        ownsInput = true;
        input = fdopen(fd, "r");
        if (!input) {
            ::close(fd);
            return false;
        }
        terminal = nonBlockingWriter(fd);
        return terminal >= 0;
    }

    bool openCursesOutput() {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0) return false;
        cursesOutput = ends[0];
        fcntl(cursesOutput, F_SETFL, O_NONBLOCK);
        fcntl(ends[1], F_SETPIPE_SZ, curseOutputPipeSize);  // as large as allowed
        curses = fdopen(ends[1], "w");
        if (!curses) ::close(ends[1]);
        return curses != nullptr;
    }

    bool setModes() {
        int fd = fileno(input);
        if (tcgetattr(fd, &savedModes) != 0) return false;
        termios modes = consoleModes(savedModes);
        modesSet = tcsetattr(fd, TCSANOW, &modes) == 0;
        return modesSet;
    }

    void giveModesBack() {
        if (modesSet) tcsetattr(fileno(input), TCSANOW, &savedModes);
        modesSet = false;
    }

    void select() const { set_term(screen); }

    // Curses asks its output for the size, and a pipe has none: it is told
    // the terminal's own through LINES and COLUMNS while it starts (those
    // of the environment describe the shell's terminal, which need not be
    // this one), so that what it sets up at once (the scrolling region)
    // fits the terminal.
    SCREEN* newScreen() const {
        winsize size{};
        bool known = ioctl(terminal, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0;
        ScopedVariable lines("LINES", known ? std::to_string(size.ws_row) : std::string());
        ScopedVariable columns("COLUMNS", known ? std::to_string(size.ws_col) : std::string());
        use_env(known ? TRUE : FALSE);
        use_tioctl(FALSE);
        return newterm(nullptr, curses, input);
    }

    void setUp() {
        select();
        bool colours = has_colors();
        if (colours) start_color();
        palette.emplace(colours ? COLORS : 0, colours ? COLOR_PAIRS : 0);
        raw();
        noecho();
        nonl();
        typeahead(-1);  // otherwise pending input cuts an update short
        set_escdelay(escapeDelayMilliseconds);
        keypad(stdscr, TRUE);
        nodelay(stdscr, TRUE);
        meta(stdscr, TRUE);
        intrflush(stdscr, FALSE);
        scrollok(stdscr, FALSE);
        leaveok(stdscr, FALSE);
        curs_set(1);
        defineExtraKeys();
        fitToTerminal();
    }

    // Takes the size the terminal reports: curses, seeing only its pipe,
    // cannot ask.
    void fitToTerminal() const {
        winsize size{};
        if (ioctl(terminal, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0) return;
        if (size.ws_row != LINES || size.ws_col != COLS) resize_term(size.ws_row, size.ws_col);
    }

    int visibleRows() const { return std::clamp(LINES, 0, TextScreen::rows); }
    int visibleColumns() const { return std::clamp(COLS, 0, TextScreen::columns); }

    // Draws the cell of the PC screen (1-based) that begins a character, if
    // the terminal is big enough. The columns it took.
    int draw(const TextScreen& shown, int row, int column) {
        if (row > visibleRows() || column > visibleColumns()) return 1;
        const Drawn drawn = drawnAt(shown, row, column, visibleColumns(), utf8);
        put(row, column, drawn.first, shown.cell(row, column));
        if (drawn.columns == 2 && drawn.second != 0) put(row, column + 1, drawn.second, shown.cell(row, column + 1));
        return drawn.columns;
    }

    void put(int row, int column, wchar_t shown, const Cell& cell) {
        wchar_t text[2] = {shown, L'\0'};
        Rendition rendition = palette->of(static_cast<std::uint8_t>(cell.attr));
        cchar_t character;
        setcchar(&character, text, rendition.attrs, rendition.pair, nullptr);
        // The bottom-right cell reports an error (the cursor cannot advance)
        // but is drawn all the same.
        mvwadd_wch(stdscr, row - 1, column - 1, &character);
    }

    // True when the terminal is gone (its other end closed).
    bool hungUp() const {
        pollfd entry{fileno(input), POLLIN, 0};
        if (poll(&entry, 1, 0) <= 0) return false;
        return (entry.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
    }

    // Moves what curses wrote into `pending`.
    void takeCursesOutput() {
        std::fflush(curses);
        char chunk[16 * 1024];
        for (;;) {
            ssize_t got = ::read(cursesOutput, chunk, sizeof chunk);
            if (got > 0) {
                if (pending.empty()) lastProgress = std::chrono::steady_clock::now();
                pending.append(chunk, static_cast<std::size_t>(got));
            } else if (got < 0 && errno == EINTR) {
                continue;
            } else {
                return;
            }
        }
    }

    // Gives the terminal what it takes now. False once it has taken nothing
    // for giveUpAfter, or can no longer be written to.
    bool passOn(std::chrono::milliseconds giveUpAfter) {
        while (!pending.empty()) {
            ssize_t written = ::write(terminal, pending.data(), pending.size());
            if (written > 0) {
                pending.erase(0, static_cast<std::size_t>(written));
                lastProgress = std::chrono::steady_clock::now();
            } else if (written < 0 && errno == EINTR) {
                continue;
            } else if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                return std::chrono::steady_clock::now() - lastProgress < giveUpAfter;
            } else {
                return false;
            }
        }
        return true;
    }

    // The last bytes before the terminal is given back: a short while for
    // the terminal to take them, never long enough to hold the door's end.
    void passOnLast(std::chrono::milliseconds giveUpAfter) {
        auto deadline = std::chrono::steady_clock::now() + std::min(giveUpAfter, lastBytesWait);
        while (passOn(giveUpAfter) && !pending.empty()) {
            auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) break;
            pollfd entry{terminal, POLLOUT, 0};
            ::poll(&entry, 1, static_cast<int>(left.count()));
        }
        pending.clear();
    }

    static constexpr std::chrono::milliseconds lastBytesWait{200};
};

std::unique_ptr<TtyConsole> TtyConsole::start(const std::string& device, std::chrono::milliseconds giveUpAfter) {
    auto session = std::make_unique<Session>();
    bool opened = device.empty() ? session->openStdio() : session->openDevice(device);
    if (!opened || !session->openCursesOutput()) return nullptr;
    chooseUnicodeLocale();
    session->utf8 = isUtf8Codeset();
    // The terminal type is checked before the terminal's modes change.
    session->screen = session->newScreen();
    if (!session->screen || !session->setModes()) return nullptr;
    session->setUp();
    auto console = std::unique_ptr<TtyConsole>(new TtyConsole(std::move(session), giveUpAfter));
    console->passOn();
    return console;
}

TtyConsole::TtyConsole(std::unique_ptr<Session> session, std::chrono::milliseconds giveUpAfter)
    : session_(std::move(session)), giveUpAfter_(giveUpAfter) {}

TtyConsole::~TtyConsole() { restore(); }

bool TtyConsole::usable() const { return !restored_ && !lost_; }

void TtyConsole::flushOutput() {
    if (usable()) passOn();
}

int TtyConsole::pendingOutputHandle() const { return usable() && !session_->pending.empty() ? session_->terminal : -1; }

void TtyConsole::passOn() {
    session_->takeCursesOutput();
    if (session_->passOn(giveUpAfter_)) return;
    // The terminal took nothing for too long: the door goes on without it.
    lost_ = true;
    stalled_ = true;
    session_->pending.clear();
    noteGivenUp();
}

// Said where the host logs what doors write to stderr; never waiting for
// it, since stderr may be that very terminal.
void TtyConsole::noteGivenUp() {
    int fd = nonBlockingWriter(STDERR_FILENO);
    if (fd < 0) return;
    constexpr std::string_view note = "querion: the console took no output for a while; going on without it\n";
    [[maybe_unused]] ssize_t ignored = ::write(fd, note.data(), note.size());
    ::close(fd);
}

// While the terminal is still taking the last screen, nothing new is drawn:
// what is held back stays one screen's worth, and the next present draws
// the rows that differ from what the terminal will show (curses then sends
// only the cells of them that changed).
void TtyConsole::present(const TextScreen& screen) {
    if (!usable()) return;
    passOn();
    if (!usable() || !session_->pending.empty()) return;
    const bool first = !shown_;
    if (first) shown_.emplace();
    const ScreenChange change = shown_->follow(screen);
    if (!first && !change.any()) return;
    session_->select();
    for (int row = 1; row <= TextScreen::rows; ++row)
        if (first || (change.rows & (std::uint32_t{1} << (row - 1))) != 0) drawRow(screen, row);
    if (first) drawHint();
    placeCursor(screen);
    wnoutrefresh(stdscr);
    doupdate();
    passOn();
}

void TtyConsole::drawRow(const TextScreen& screen, int row) {
    for (int column = 1; column <= TextScreen::columns;) column += session_->draw(screen, row, column);
}

// A row as the terminal shows it, in the locale's character set, with the
// blanks at its end left off.
std::string TtyConsole::shownText(int row) const {
    std::string text;
    std::size_t used = 0;
    std::mbstate_t state{};
    char bytes[MB_LEN_MAX];
    auto append = [&](wchar_t character) {
        std::size_t length = std::wcrtomb(bytes, character, &state);
        if (length == static_cast<std::size_t>(-1)) return;
        text.append(bytes, length);
        if (character != L' ') used = text.size();
    };
    for (int column = 1; column <= TextScreen::columns;) {
        const Drawn drawn = drawnAt(*shown_, row, column, TextScreen::columns, session_->utf8);
        append(drawn.first);
        if (drawn.second != 0) append(drawn.second);
        column += drawn.columns;
    }
    text.resize(used);
    return text;
}

void TtyConsole::drawHint() {
    if (hint_.empty() || LINES <= TextScreen::rows) return;
    std::wstring wide(hint_.size(), L' ');
    std::size_t length = std::mbstowcs(wide.data(), hint_.c_str(), wide.size());
    if (length == static_cast<std::size_t>(-1)) return;
    wide.resize(std::min(length, static_cast<std::size_t>(std::max(COLS - 1, 0))));
    wmove(stdscr, TextScreen::rows, 0);
    wclrtoeol(stdscr);
    waddnwstr(stdscr, wide.c_str(), static_cast<int>(wide.size()));
}

void TtyConsole::showHint(std::string text) {
    if (text == hint_) return;
    hint_ = std::move(text);
    if (!usable() || !shown_) return;
    session_->select();
    drawHint();
    placeCursor(*shown_);
    wnoutrefresh(stdscr);
    doupdate();
}

// The terminal's cursor where the PC's is, or as near as a small terminal allows.
void TtyConsole::placeCursor(const TextScreen& screen) {
    int rows = session_->visibleRows();
    int columns = session_->visibleColumns();
    if (rows == 0 || columns == 0) return;
    wmove(stdscr, std::min(screen.cursorRow(), rows) - 1, std::min(screen.cursorColumn(), columns) - 1);
}

// After a resize the terminal's contents are unknown: draw every cell again.
void TtyConsole::repaint() {
    session_->fitToTerminal();
    if (!shown_) return;
    TextScreen last = *shown_;
    shown_.reset();
    werase(stdscr);
    clearok(curscr, TRUE);
    present(last);
}

void TtyConsole::pollKeysInto(std::vector<std::string>& keys) {
    if (!usable()) return;
    session_->select();
    for (int taken = 0; taken < maxKeysPerPoll; ++taken) {
        wint_t code = 0;
        int kind = wget_wch(stdscr, &code);
        if (kind == ERR) break;
        takeKey(kind, code, keys);
    }
    if (session_->hungUp()) lost_ = true;
}

void TtyConsole::takeKey(int kind, unsigned code, std::vector<std::string>& keys) {
    if (kind == KEY_CODE_YES && code == static_cast<unsigned>(KEY_RESIZE)) {
        repaint();
        return;
    }
    auto unit = kind == KEY_CODE_YES ? unitOfKeyCode(code) : unitOfCharacter(code);
    if (unit) keys.push_back(std::move(*unit));
}

int TtyConsole::pollHandle() const { return usable() ? fileno(session_->input) : -1; }

void TtyConsole::restore() {
    if (restored_) return;
    restored_ = true;
    if (!lost_) {
        session_->select();
        endwin();
        session_->takeCursesOutput();
        leaveLastScreen();
        session_->passOnLast(giveUpAfter_);
    }
    session_->giveModesBack();
}

// Curses draws on the terminal's alternate screen, which vanishes as the
// door ends, and with it notices that went to the SysOp alone (a missing
// question file, say). The last screen is written once more as plain text
// into the terminal's own scrollback, so the SysOp can still read it.
void TtyConsole::leaveLastScreen() {
    if (lost_ || !shown_) return;
    // The dialogue up to its last written row, then the status rows.
    const int dialogueRows = firstStatusRow() - 1;
    int last = dialogueRows;
    while (last > 0 && shownText(last).empty()) --last;
    std::string text;
    for (int row = 1; row <= last; ++row) text += shownText(row) + "\r\n";
    for (int row = dialogueRows + 1; row <= TextScreen::rows; ++row)
        if (std::string shown = shownText(row); !shown.empty()) text += shown + "\r\n";
    session_->pending += text;
}

void TtyConsole::beep() {
    if (!usable()) return;
    session_->select();
    ::beep();
    passOn();
}

}  // namespace querion::linuxos
