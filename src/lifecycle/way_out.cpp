// The common way out every visit takes, whatever ended it: close the file in
// use, log the reason or the failure, hand the drop file back, record the
// caller when the visit counts, and say goodbye as the build's table says.
// Also the F8 action and the error trap, the one place failures are handled.
//
// Leaving is one way only. Once the trap has taken a failure, or F8 its
// request, no SysOp key starts anything new; once the way out proper has
// begun, a further failure ends the run where it struck (the host sees it in
// the exit status) and a hang-up during the goodbye simply ends it. Neither
// starts the way out over, so no line is logged twice and the drop file,
// which is replaced whole, is never left half written.
#include "lifecycle/door.h"
#include "lifecycle/error_log.h"
#include "survey/survey.h"

namespace querion {

void Door::returnToBbs() {
    if (wayOutBegun_) endVisit();
    beginWayOut();
    {
        StepScope scope{state_, steps::shared};
        questionnaire_.closeFirstChannel();
        writeErrorLog();
        writeDropFileBack();
        recordCaller();
    }
    StepScope scope{state_, steps::leaving};
    sayGoodbye(chooseGoodbye());
    endVisit();
}

void Door::beginWayOut() {
    wayOutBegun_ = true;
    terminal_.stopSysopActions();
}

void Door::writeErrorLog() {
    const auto& way = state_.wayOut;
    if (way.exitReason != ExitReason::none) {
        platform_.files.appendLine(errorLogName, reasonLine(state_.caller.fullName(), way.exitMessage));
    } else if (way.failureCode > 0) {
        platform_.files.appendLine(errorLogName, errorLine(state_.banner, way.failureCode, way.failureStep,
                                                           terminal_.currentTimeText(), terminal_.currentDateText()));
        if (!way.failureDetail.empty())
            platform_.files.appendLine(errorLogName, detailLine(state_.banner, way.failureDetail));
    }
}

// Values that were never read are never written: before the drop file was
// read in full there is nothing to hand back.
void Door::writeDropFileBack() {
    if (state_.wayOut.dropFileRead) dropFile_->write(platform_.files, state_.caller, state_.time);
}

// The caller counts as having answered unless he was sent away before he
// could (registry missing or already in it, F8) or lost the line. A drop file
// whose name could not be decoded leaves no name to record, and a line of
// blanks in the registry would only stand for callers who do not exist.
void Door::recordCaller() {
    const auto& way = state_.wayOut;
    const auto& caller = state_.caller;
    bool counts = way.exitReason != ExitReason::registryMissing && way.exitReason != ExitReason::alreadyAnswered &&
                  !way.carrierLost && !way.sysopReturned && !way.callerNotServed;
    bool named = !caller.firstName.empty() || !caller.lastName.empty();
    if (way.dropFileRead && counts && named) questionnaire_.appendToRegistry();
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

// The build's rules in their order; the first that applies decides.
Goodbye Door::chooseGoodbye() const {
    for (const auto& rule : profile_.goodbyes) {
        if (goodbyeApplies(rule)) return rule.goodbye;
    }
    return Goodbye::None;
}

void Door::sayGoodbye(Goodbye goodbye) {
    switch (goodbye) {
        case Goodbye::None: return;
        case Goodbye::Farewell: farewell(); return;
        case Goodbye::ErrorFarewell: errorFarewell(); return;
        case Goodbye::AlreadyOnFileThenFarewell:
            terminal_.alert(Colour::Yellow, alreadyOnFileText);
            farewell();
            return;
    }
}

void Door::printPieces(const std::vector<Piece>& pieces) {
    for (const auto& piece : pieces) {
        if (piece.colour) terminal_.setColour(*piece.colour);
        terminal_.printMessage(textOf(piece.source) + piece.text, piece.lineEnd);
    }
}

void Door::farewell() {
    beginWayOut();
    StepScope scope{state_, steps::endChat};
    printPieces(profile_.farewell);
}

void Door::errorFarewell() {
    beginWayOut();
    StepScope scope{state_, steps::endChat};
    for (const char* text : {">> Please inform the SysOp of the errors.", ">> Returning to the BBS.  One moment..."}) {
        terminal_.setColour(Colour::LightCyan);
        terminal_.printMessage(text);
    }
}

// F8. The request line is the first thing of the way out: a second F8, or
// F10, pressed while it is printed does nothing. A failure while printing it
// is still an ordinary failure for the trap, since nothing has been logged
// or handed back yet.
void Door::sendCallerBack() {
    StepScope scope{state_, steps::sendCallerBack};
    terminal_.stopSysopActions();
    terminal_.resetOutput();
    printPieces(profile_.sendCallerBack);
    auto& way = state_.wayOut;
    way.exitReason = ExitReason::reasonLogged;
    way.exitMessage = "Brought caller back to BBS.";
    way.sysopReturned = true;
    returnToBbs();
}

// A directive error of a marked question file says itself what is wrong;
// no row's guess about a missing file stands in for it.
const TrapRow* Door::trapRowFor(const Failure& failure) const {
    if (failure.code == survey::syntaxError) return nullptr;
    for (const auto& row : profile_.trapRows) {
        if (row.step != state_.wayOut.failureStep) continue;
        if (row.code != TrapRow::anyCode && row.code != failure.code) continue;
        return &row;
    }
    return nullptr;
}

// Notices for the SysOp alone go to the local screen in the colour then in
// force; the others go to both sides like any print.
void Door::showTrapRow(const TrapRow& row) {
    // Lines for the SysOp alone, or any line before the visit's sides are
    // known (the local screen alone shows it then).
    if (row.shown == TrapRow::Shown::LocalOnly || !state_.output.visitKnown) {
        std::string joined;
        for (const auto& line : row.lines) joined += (joined.empty() ? "" : " ") + line;
        terminal_.logForSysop(joined, state_.wayOut.failureStep, state_.wayOut.failureCode);
    }
    for (const auto& line : row.lines) {
        if (row.shown == TrapRow::Shown::LocalOnly) {
            terminal_.writeLocalLine(line);
            continue;
        }
        if (row.colour) terminal_.setColour(*row.colour);
        terminal_.printMessage(line);
    }
}

// The failing step is never resumed: the trap reports the failure by the
// build's rows (or the general row) and ends the visit.
void Door::errorTrap(const Failure& failure) {
    auto& way = state_.wayOut;
    if (wayOutBegun_ || way.failureCode > 0) endAtOnce(failure);
    way.failureCode = failure.code;
    way.failureStep = state_.step;
    terminal_.stopSysopActions();
    if (failure.code == survey::syntaxError) way.failureDetail = failure.detail;
    StepScope scope{state_, steps::endChat};

    const TrapRow* row = trapRowFor(failure);
    if (row == nullptr) {
        const std::string message = errorMessage(failure.code, way.failureStep);
        if (!state_.output.visitKnown) terminal_.logForSysop(message, way.failureStep, failure.code);
        terminal_.setColour(Colour::LightRed);
        terminal_.printMessage(message);
        terminal_.tellSysop(sentenceOf(failure), way.failureStep, failure.code);
        if (failure.code == survey::syntaxError) showDetailLocally(failure);
        returnToBbs();
    }
    showTrapRow(*row);
    terminal_.tellSysop(sentenceOf(failure), way.failureStep, failure.code);
    switch (row->road) {
        case TrapRow::Road::ErrorFarewell: errorFarewell(); break;
        case TrapRow::Road::Farewell: farewell(); break;
        case TrapRow::Road::RegistryMissing:
            way.exitReason = ExitReason::registryMissing;
            way.exitMessage = "Names.Qrn file not found!";
            returnToBbs();
    }
    endVisit();
}

// A directive error's sentence is shown to the SysOp on the local screen
// too, beside the number (never on the caller's line: it names the door's
// files).
void Door::showDetailLocally(const Failure& failure) {
    if (!failure.detail.empty()) terminal_.writeLocalLine(">> " + failure.detail);
}

// A failure while leaving can no longer be logged or told to the caller; the
// SysOp at least sees it, on the local screen, which cannot fail in turn.
void Door::noteFailureWhileLeaving(const Failure& failure) {
    const int step = state_.step;
    terminal_.setColour(Colour::LightRed);
    terminal_.writeLocalLine(errorMessage(failure.code, step));
    terminal_.setColour(Colour::BrightWhite);
    terminal_.logForSysop(errorMessage(failure.code, step), step, failure.code);
    terminal_.tellSysop(sentenceOf(failure), step, failure.code);
}

void Door::endAtOnce(const Failure& failure) {
    noteFailureWhileLeaving(failure);
    throw VisitEnded{exitFailureWhileLeaving};
}

void Door::endVisit() {
    int status = state_.wayOut.failureCode > 0 ? exitFailureTrapped : exitInOrder;
    throw VisitEnded{status};
}

}  // namespace querion
