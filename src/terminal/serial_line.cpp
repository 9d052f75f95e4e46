// The caller's line: opened at step 36 of a remote visit with the speed and
// format the drop file implies, and watched for carrier before every write
// and in every waiting pass. A lost carrier is not an error: the SysOp is
// told on the local screen and the visit leaves in order.
#include <cctype>

#include "platform/failure.h"
#include "terminal/terminal.h"

namespace querion {

namespace {

struct UartPorts {
    const char* name;
    std::uint16_t modemControl;
    std::uint16_t modemStatus;
};

constexpr UartPorts uartTable[] = {
    {"COM1", uart::com1ModemControl, uart::com1ModemStatus},
    {"COM2", uart::com2ModemControl, uart::com2ModemStatus},
};

std::string upper(std::string text) {
    for (auto& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

void Terminal::openSerialLine() {
    StepScope scope{state_, steps::shared};
    const auto& caller = state_.caller;
    if (caller.localMode) return;

    const UartPorts* chosen = nullptr;
    for (const auto& entry : uartTable)
        if (upper(caller.comPort) == entry.name) chosen = &entry;
    if (chosen == nullptr) throw Failure{errors::badFileName};
    modemControlPort_ = chosen->modemControl;
    modemStatusPort_ = chosen->modemStatus;

    lineSettingsText_ = caller.comPort + ":" + caller.baudRate +
                        (caller.ansiMode ? ",N,8,1,CS,DS" : ",E,7,1,CS,DS");
    line_ = &platform_.ports->open(parseLineSettings(lineSettingsText_));
}

void Terminal::checkCarrier() {
    StepScope scope{state_, steps::shared};
    if (state_.caller.localMode || line_ == nullptr) {
        // Without a line there is no carrier to watch, but a host that takes
        // the caller away by signal must still get the door back.
        if (platform_.waiter->hangupRequested()) loseCaller();
        return;
    }
    auto& ports = *platform_.ports;
    if ((ports.in(modemStatusPort_) & uart::dcd) != 0) return;

    line_->close();
    ports.out(modemControlPort_, static_cast<std::uint8_t>(ports.in(modemControlPort_) | uart::dtr));
    loseCaller();
}

void Terminal::loseCaller() {
    state_.wayOut.carrierLost = true;

    // The caller is gone: these lines are for the SysOp alone.
    setColour(Colour::LightRed);
    platform_.speaker->beep();
    writeLocalLine("");
    writeLocalLine("Modem connection interrupted!");
    setColour(Colour::BrightWhite);
    writeLocal("Returning to ");
    setColour(Colour::Yellow);
    writeLocal(state_.caller.bbsName);
    setColour(Colour::BrightWhite);
    writeLocalLine("...");

    state_.wayOut.exitReason = ExitReason::reasonLogged;
    state_.wayOut.exitMessage = "Dropped carrier!";
    throw EndOfVisit{EndReason::CarrierLost};
}

}  // namespace querion
