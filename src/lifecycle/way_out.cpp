// The common way out every visit takes, whatever ended it: close the file in
// use, log the reason or the failure, hand the drop file back, record the
// caller when the visit counts, and say goodbye as the build's table says.
// Also the F8 action and the error trap, the one place failures are handled.
#include "lifecycle/door.h"
#include "lifecycle/error_log.h"

namespace querion {

void Door::returnToBbs() {
    // A failure or a hang-up noticed while already leaving ends the run
    // there: the way out is never entered twice.
    if (state_.wayOut.leaving) endVisit();
    state_.wayOut.leaving = true;
    {
        StepScope scope{state_, steps::shared};
        questionnaire_.closeFirstChannel();
        writeErrorLog();
        auto& way = state_.wayOut;
        if (way.dropFileRead) dropFile_->write(platform_.files, state_.caller, state_.time);
        bool counts = way.exitReason != ExitReason::registryMissing &&
                      way.exitReason != ExitReason::alreadyAnswered && !way.carrierLost &&
                      !way.sysopReturned;
        if (way.dropFileRead && counts) questionnaire_.appendToRegistry();
    }
    StepScope scope{state_, steps::leaving};
    chooseGoodbye();
    endVisit();
}

void Door::writeErrorLog() {
    const auto& way = state_.wayOut;
    if (way.exitReason != ExitReason::none) {
        platform_.files.appendLine(errorLogName, reasonLine(state_.caller.fullName(), way.exitMessage));
    } else if (way.failureCode > 0) {
        platform_.files.appendLine(errorLogName,
                                   errorLine(state_.banner, way.failureCode, way.failureStep,
                                             terminal_.currentTimeText(), terminal_.currentDateText()));
    }
}

bool Door::goodbyeApplies(const GoodbyeRule& rule) const {
    const auto& way = state_.wayOut;
    using When = GoodbyeRule::When;
    switch (rule.when) {
        case When::CarrierLost: return way.carrierLost;
        case When::SysopReturned: return way.sysopReturned;
        case When::RegistryMissing: return way.exitReason == ExitReason::registryMissing;
        case When::AlreadyAnswered: return way.exitReason == ExitReason::alreadyAnswered;
        case When::ReasonLogged: return way.exitReason == ExitReason::reasonLogged;
        case When::AnyReason: return way.exitReason != ExitReason::none;
        case When::FailureTrapped: return way.failureCode > 0;
        case When::Otherwise: return true;
    }
    return false;
}

void Door::chooseGoodbye() {
    for (const auto& rule : profile_.goodbyes) {
        if (!goodbyeApplies(rule)) continue;
        switch (rule.goodbye) {
            case Goodbye::None: endVisit();
            case Goodbye::Farewell: farewell();
            case Goodbye::ErrorFarewell: errorFarewell();
            case Goodbye::AlreadyOnFileThenFarewell: {
                auto& out = state_.output;
                terminal_.setColour(Colour::Yellow);
                out.colourPrefix += '\a';
                out.message = "Your name is already on file!";
                out.lineEnd = true;
                terminal_.printMessage();
                farewell();
            }
        }
    }
}

void Door::printPieces(const std::vector<Piece>& pieces) {
    auto& out = state_.output;
    const auto& caller = state_.caller;
    for (const auto& piece : pieces) {
        if (piece.colour) terminal_.setColour(*piece.colour);
        switch (piece.source) {
            case Piece::Source::Text: out.message.clear(); break;
            case Piece::Source::ProductName: out.message = state_.productName; break;
            case Piece::Source::FirstName: out.message = caller.firstName; break;
            case Piece::Source::BbsName: out.message = caller.bbsName; break;
            case Piece::Source::SysopName: out.message = caller.sysopName; break;
        }
        out.message += piece.text;
        if (piece.lineEnd) {
            out.lineEnd = true;
            terminal_.printMessage();
        } else {
            terminal_.printMessageInline();
        }
    }
}

void Door::farewell() {
    state_.wayOut.leaving = true;
    StepScope scope{state_, steps::endChat};
    printPieces(profile_.farewell);
    endVisit();
}

void Door::errorFarewell() {
    state_.wayOut.leaving = true;
    StepScope scope{state_, steps::endChat};
    auto& out = state_.output;
    for (const char* text : {">> Please inform the SysOp of the errors.",
                             ">> Returning to the BBS.  One moment..."}) {
        terminal_.setColour(Colour::LightCyan);
        out.message = text;
        out.lineEnd = true;
        terminal_.printMessage();
    }
    endVisit();
}

void Door::sendCallerBack() {
    StepScope scope{state_, steps::sendCallerBack};
    terminal_.resetOutput();
    printPieces(profile_.sendCallerBack);
    auto& way = state_.wayOut;
    way.exitReason = ExitReason::reasonLogged;
    way.exitMessage = "Brought caller back to BBS.";
    way.sysopReturned = true;
    Door::returnToBbs();
}

void Door::errorTrap(Failure failure) {
    auto& way = state_.wayOut;
    // A second failure, or one while leaving, ends the run at once.
    if (way.leaving || way.failureCode > 0) {
        if (way.failureCode == 0) way.failureCode = failure.code;
        throw VisitEnded{exitFailureWhileLeaving};
    }
    way.failureCode = failure.code;
    way.failureStep = state_.step;
    StepScope scope{state_, steps::endChat};
    auto& out = state_.output;

    for (const auto& row : profile_.trapRows) {
        if (row.step != way.failureStep) continue;
        if (row.code != TrapRow::anyCode && row.code != failure.code) continue;
        for (const auto& line : row.lines) {
            if (row.shown == TrapRow::Shown::LocalOnly) {
                terminal_.writeLocalLine(line);
                continue;
            }
            if (row.colour) terminal_.setColour(*row.colour);
            out.message = line;
            out.lineEnd = true;
            terminal_.printMessage();
        }
        switch (row.road) {
            case TrapRow::Road::ErrorFarewell: errorFarewell();
            case TrapRow::Road::Farewell: farewell();
            case TrapRow::Road::RegistryMissing:
                way.exitReason = ExitReason::registryMissing;
                way.exitMessage = "Names.Qrn file not found!";
                Door::returnToBbs();
        }
    }

    terminal_.setColour(Colour::LightRed);
    out.message = ">> Error" + signedNumber(failure.code) + " line number" + signedNumber(way.failureStep);
    out.lineEnd = true;
    terminal_.printMessage();
    Door::returnToBbs();
}

void Door::endVisit() {
    int status = state_.wayOut.failureCode > 0 ? exitFailureTrapped : exitInOrder;
    throw VisitEnded{status};
}

}  // namespace querion
