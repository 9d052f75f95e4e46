// The console of a door that has no terminal of its own (run detached, or
// its standard input and output are the caller's line): the screen is kept
// only in the door's memory, and no key ever arrives.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/console.h"

namespace querion::linuxos {

class HeadlessConsole : public Console {
public:
    HeadlessConsole() = default;
    // Headless because the terminal at `device` (empty: the door's own
    // stdout) could not be driven, for `reason`.
    HeadlessConsole(std::string device, std::string reason) : device_(std::move(device)), reason_(std::move(reason)) {}

    void present(const TextScreen& screen) override;
    void pollKeysInto(std::vector<std::string>& units) override;
    // No key ever arrives here.
    Console* keySource() override { return nullptr; }
    int pollHandle() const override;
    bool showsScreen() const override { return false; }
    std::string unusableTerminal() const override { return reason_; }
    void sayOnUnusableTerminal(std::string_view text) override;

private:
    std::string device_;
    std::string reason_;
};

}  // namespace querion::linuxos
