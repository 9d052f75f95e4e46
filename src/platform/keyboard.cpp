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
    Console* source = source_;
    if (!sourceSettled_) {
        source = console_.keySource();
        if (source != &console_) {
            source_ = source;
            sourceSettled_ = true;
        }
    }
    if (source == nullptr) return;
    polled_.clear();
    source->pollKeysInto(polled_);
    for (auto& unit : polled_) {
        auto key = functionKeyOf(unit);
        if (key && isArmed(*key))
            trapped_.push_back(*key);
        else
            keys_.push_back(std::move(unit));
    }
}

std::string Keyboard::nextKey() {
    pump();
    if (!hasKey()) return {};
    std::string unit = std::move(keys_[nextKey_++]);
    if (nextKey_ == keys_.size()) {
        keys_.clear();
        nextKey_ = 0;
    }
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
