#include "platform/keyboard.h"

namespace querion {

namespace {
std::optional<FunctionKey> functionKeyOf(const std::string& unit) {
    if (unit == keys::f8) return FunctionKey::F8;
    if (unit == keys::f9) return FunctionKey::F9;
    if (unit == keys::f10) return FunctionKey::F10;
    return std::nullopt;
}
}  // namespace

void Keyboard::pump() {
    for (auto& unit : console_.pollKeys()) {
        auto key = functionKeyOf(unit);
        if (key && isArmed(*key))
            trapped_.push_back(*key);
        else
            keys_.push_back(std::move(unit));
    }
}

std::string Keyboard::nextKey() {
    pump();
    if (keys_.empty()) return {};
    std::string unit = std::move(keys_.front());
    keys_.pop_front();
    return unit;
}

std::optional<FunctionKey> Keyboard::nextTrapped() {
    pump();
    if (trapped_.empty()) return std::nullopt;
    FunctionKey key = trapped_.front();
    trapped_.pop_front();
    return key;
}

}  // namespace querion
