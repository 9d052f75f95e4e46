// The SysOp chat: F10 breaks into whatever the door is doing, and both
// keyboards type into one stream shown on both screens until the SysOp
// presses Esc. Time keeps running meanwhile.
#include "terminal/terminal.h"

namespace querion {

void Terminal::startChat() {
    StepScope scope{state_, steps::startChat};
    auto& out = state_.output;
    state_.input.idleStart = clockReading();
    keyboard_.disarm(FunctionKey::F10);
    setColour(Colour::Yellow);
    out.colourPrefix += '\a';
    out.message = "\r\n>> Excuse me for interrupting...";
    printMessage();
    out.lineEnd = true;
    printMessage();
    state_.input.chatMode = true;
    setColour(Colour::LightCyan);
    chatLoop();
}

void Terminal::chatLoop() {
    StepScope scope{state_, steps::chatLoop};
    auto& in = state_.input;
    for (;;) {
        serviceKeys();
        if (remote() && line_->waitingCount() > 0) {
            in.keyUnit.clear();
            readKey();
            continue;
        }
        checkCarrier();
        checkTime();
        in.keyUnit = keyboard_.nextKey();
        if (in.keyUnit.empty()) {
            waitForActivity();
            continue;
        }
        if (in.keyUnit == "\x1b") {
            endChat();
            return;
        }
        readKey();
    }
}

void Terminal::endChat() {
    StepScope scope{state_, steps::endChat};
    auto& out = state_.output;
    setColour(Colour::Yellow);
    if (profile_.bellOnChatEnd) out.colourPrefix += '\a';
    out.message = "\r\n" + profile_.chatEndText;
    out.lineEnd = true;
    printMessage();
    state_.input.inputLine.clear();
    state_.input.chatMode = false;
}

}  // namespace querion
