// The keyboard as the door sees it: key units taken without blocking, and the
// SysOp's function keys F8, F9 and F10, which can be trapped. A trapped key
// that is armed never reaches a key poll; it waits in its own queue until the
// door services it between two operations.
#pragma once

#include <array>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "platform/console.h"

namespace querion {

enum class FunctionKey { F8, F9, F10 };

namespace keys {
inline const std::string f8{"\0B", 2};
inline const std::string f9{"\0C", 2};
inline const std::string f10{"\0D", 2};
}  // namespace keys

class Keyboard {
public:
    explicit Keyboard(Console& console) : console_(console) {}

    void arm(FunctionKey key) { armed_[index(key)] = true; }
    void disarm(FunctionKey key) { armed_[index(key)] = false; }
    bool isArmed(FunctionKey key) const { return armed_[index(key)]; }

    // Takes what the console has typed: armed function keys to the trap
    // queue, everything else to the key queue.
    void pump();

    // The next key unit, or empty when none was typed.
    std::string nextKey();
    bool hasKey() const { return nextKey_ < keys_.size(); }

    bool hasTrapped() const { return !trapped_.empty(); }
    // The next trapped function key to service, if any.
    std::optional<FunctionKey> nextTrapped();

private:
    static std::size_t index(FunctionKey key) { return static_cast<std::size_t>(key); }

    Console& console_;
    // The console polled for keys, once the console says which it is.
    Console* source_ = nullptr;
    bool sourceSettled_ = false;
    std::array<bool, 3> armed_{};
    // The keys are polled at every print and every pass of a wait: what a
    // poll gives and the queue of keys not yet taken keep their storage, so
    // a key typed costs no allocation.
    std::vector<std::string> polled_;
    std::vector<std::string> keys_;
    std::size_t nextKey_ = 0;
    std::deque<FunctionKey> trapped_;
};

}  // namespace querion
