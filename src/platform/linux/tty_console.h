// The SysOp's console on a real terminal, drawn with ncursesw. The door's
// emulated 80x25 PC screen is the only thing ever shown: each cell becomes
// its CP437 glyph as Unicode in the PC colour, so no byte a caller sends can
// reach the terminal as a control sequence. Only cells that changed since the
// last present are drawn; a terminal smaller than 80x25 shows the top-left
// part, and a resize repaints everything. Keys are read without blocking and
// turned into the PC's key units: one character, or 0 and a scan code.
//
// The console has no function-key label line, so hiding it is a no-op.
// A program that shows a screen from elsewhere (the SysOp's client) may put
// a line of its own below the 80x25 screen, where a taller terminal has room.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/terminal_console.h"
#include "platform/text_screen.h"

namespace querion::linuxos {

class TtyConsole : public TerminalConsole {
public:
    // How long a terminal may take no output before it is given up.
    static constexpr std::chrono::milliseconds defaultGiveUpAfter{10'000};

    // Starts on the door's own stdin and stdout when `device` is empty, else
    // on the terminal device named (another terminal of the SysOp's). Null
    // when that is not a terminal curses can drive (not a tty, TERM unknown).
    static std::unique_ptr<TtyConsole> start(const std::string& device = {},
                                             std::chrono::milliseconds giveUpAfter = defaultGiveUpAfter);

    ~TtyConsole() override;
    TtyConsole(const TtyConsole&) = delete;
    TtyConsole& operator=(const TtyConsole&) = delete;

    void present(const TextScreen& screen) override;
    void pollKeysInto(std::vector<std::string>& units) override;
    // The terminal's input descriptor; -1 once the terminal is given back or
    // has gone away, so a waiter never spins on a dead terminal.
    int pollHandle() const override;
    // Ends curses mode once; later calls, and the destructor, do nothing more.
    void restore() override;

    // Nobody sees a terminal that was given back, went away or was given up.
    bool showsScreen() const override { return usable(); }

    void beep() override;
    void flushOutput() override;
    int pendingOutputHandle() const override;
    // True once the terminal took nothing for giveUpAfter and the console
    // went on without it.
    bool givenUp() const { return stalled_; }
    // A line below the screen (row 26), shown while the terminal has that
    // row; nothing otherwise.
    void showHint(std::string text);

private:
    void leaveLastScreen();
    void passOn();
    static void noteGivenUp();
    struct Session;  // the curses side, kept out of this header

    TtyConsole(std::unique_ptr<Session> session, std::chrono::milliseconds giveUpAfter);
    bool usable() const;
    void drawRow(const TextScreen& screen, int row);
    std::string shownText(int row) const;
    void placeCursor(const TextScreen& screen);
    void repaint();
    void drawHint();
    void takeKey(int kind, unsigned code, std::vector<std::string>& keys);

    std::unique_ptr<Session> session_;
    std::chrono::milliseconds giveUpAfter_;
    std::optional<TextScreen> shown_;
    std::string hint_;
    bool restored_ = false;
    bool lost_ = false;
    bool stalled_ = false;
};

}  // namespace querion::linuxos
