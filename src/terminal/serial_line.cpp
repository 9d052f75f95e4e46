// The caller's line: opened at step 36 of a remote visit with the speed and
// format the drop file implies, and watched for carrier before every write
// and in every waiting pass. A lost carrier is not an error: the SysOp is
// told on the local screen and the visit leaves in order.
#include "line/charset_probe.h"
#include "platform/failure.h"
#include "terminal/terminal.h"

namespace querion {

void Terminal::openSerialLine() {
    StepScope scope{state_, steps::shared};
    const auto& caller = state_.caller;
    if (caller.localMode) return;

    // A caller with graphics gets eight bits; the others the seven bits
    // with even parity of a plain terminal.
    LineSettings settings;
    try {
        settings = lineSettingsFor(caller.comPort, caller.baudRate, caller.ansiMode);
    } catch (const Failure& failure) {
        throw Failure{failure.code,
                      "the line cannot be set up: the configuration's first line must be COM1 or "
                      "COM2 (it is \"" +
                          caller.comPort +
                          "\") and the drop file's speed a number (it "
                          "is \"" +
                          caller.baudRate + "\")"};
    }
    settings.handle = caller.lineHandle;
    try {
        line_.open(*platform_.ports, settings);
    } catch (Failure& failure) {
        if (failure.detail.empty())
            failure.detail = "the caller's line (" + settings.device +
                             ") cannot be opened: " + failureInWords(failure.code) +
                             "; QUERION_COM1 and QUERION_COM2 say where COM1 and COM2 lead";
        throw;
    }
    batchLimit_ = batchLimitFor(line_.pacedBytesPerSecond());
    // The layers above the line, each on the one below it.
    protocol_ = makeLineProtocol(line_, caller.lineIsTelnet);
    charset_ = makeCharsetLayer(*protocol_, state_.charsets.files, state_.charsets.line);
}

void Terminal::measureLineCharset() {
    StepScope scope{state_, steps::shared};
    if (!protocol_ || !line_.isOpen()) return;
    constexpr double answerWait = 1.0;
    checkCarrier();
    protocol_->send(charsetProbe);
    ProbeAnswer answer;
    const double start = platform_.clock->now().secondsOfDay;
    for (;;) {
        if (protocol_->hasInput()) answer.take(protocol_->receive());
        if (answer.complete()) break;
        double waited = platform_.clock->now().secondsOfDay - start;
        if (waited < 0) waited += 86400;  // across midnight
        if (waited >= answerWait) break;
        checkCarrier();
        int handles[] = {line_.pollHandle()};
        platform_.waiter->waitForInput(answerWait - waited, handles);
    }
    protocol_->send(answer.eraser());
    state_.charsets.line = answer.verdict();
    charset_ = makeCharsetLayer(*protocol_, state_.charsets.files, state_.charsets.line);
}

void Terminal::sendRawToCaller(std::string_view bytes) {
    StepScope scope{state_, steps::shared};
    if (!remote() || !line_.isOpen() || !protocol_) return;
    checkCarrier();
    protocol_->send(bytes);
}

void Terminal::checkCarrier() {
    StepScope scope{state_, steps::shared};
    if (state_.caller.localMode || !line_.exists()) {
        // Without a line there is no carrier to watch, but a host that takes
        // the caller away by signal must still get the door back.
        if (platform_.waiter->hangupRequested()) loseCaller();
        return;
    }
    if (!line_.carrierPresent()) loseCaller();
}

void Terminal::loseCaller() {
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
    logForSysop("Modem connection interrupted! Returning to " + state_.caller.bbsName + "...", state_.step);
    throw EndOfVisit{EndReason::CarrierLost, "Dropped carrier!"};
}

}  // namespace querion
