// The SysOp's console, chosen at its first real use (showing a screen,
// reading keys) rather than when the door starts: a drop file can hand the
// door its line (DOOR32.SYS names the caller's socket, or stdio), and the
// console must never draw on the caller's line. Until then only what the
// door tells it is kept (the status rows, the function-key labels), to be
// handed on. Once chosen, the keys are polled at the chosen console itself
// (keySource), so a key does not pass through this one on its way.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/console.h"
#include "platform/linux/terminal_console.h"

namespace querion::linuxos {

class ConsoleServer;

struct ConsoleChoice {
    std::unique_ptr<Console> console;
    TerminalConsole* tty = nullptr;   // the terminal console, wherever it is
    ConsoleServer* server = nullptr;  // the console socket, when offered
};

class DeferredConsole : public Console {
public:
    explicit DeferredConsole(std::function<ConsoleChoice()> choose) : choose_(std::move(choose)) {}

    void present(const TextScreen& screen) override { chosen().present(screen); }
    void pollKeysInto(std::vector<std::string>& units) override { chosen().pollKeysInto(units); }
    // This console until the choice is made (polling it makes the choice),
    // then the keys' own console.
    Console* keySource() override { return choice_.console ? choice_.console->keySource() : this; }
    int pollHandle() const override { return choice_.console ? choice_.console->pollHandle() : -1; }
    void hideFunctionKeyLabels() override { hideLabels_ = true; }
    void setStatusRows(int firstRow) override {
        Console::setStatusRows(firstRow);
        if (choice_.console) choice_.console->setStatusRows(firstRow);
    }
    void describeVisit(const ConsoleVisitInfo& info) override { chosen().describeVisit(info); }
    void restore() override {
        if (choice_.console) choice_.console->restore();
    }
    bool showsScreen() const override { return chosen().showsScreen(); }
    std::string unusableTerminal() const override { return chosen().unusableTerminal(); }
    void sayOnUnusableTerminal(std::string_view text) override { chosen().sayOnUnusableTerminal(text); }
    TerminalConsole* tty() const { return choice_.tty; }
    ConsoleServer* server() const { return choice_.server; }

    // The console itself, chosen now if it was not yet.
    Console& chosen() const {
        if (!choice_.console) {
            choice_ = choose_();
            choice_.console->setStatusRows(firstStatusRow());
            if (hideLabels_) choice_.console->hideFunctionKeyLabels();
        }
        return *choice_.console;
    }

private:
    std::function<ConsoleChoice()> choose_;
    mutable ConsoleChoice choice_;
    bool hideLabels_ = false;
};

}  // namespace querion::linuxos
