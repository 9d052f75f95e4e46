// The questionnaire as the caller lives it: the registry is asked first,
// then QUESTION.TXT is walked from its first line to its last, and each
// answer goes into the caller's record the moment it is given, so a visit
// that ends early still leaves every answer already typed.
//
// Both files are streamed a line at a time, so neither length nor line
// width costs memory. The answers file is shared by every node of the BBS:
// the check whether a new file needs its header block is made under the
// lock, so two doors starting at once give the file exactly one, and the
// caller's record is kept in a journal of the visit's own until it ends
// and then appended whole, so records of callers answering at once never
// interleave.
#include "questionnaire/questionnaire.h"

#include <cstdlib>
#include <string>
#include <utility>

#include "platform/failure.h"
#include "questionnaire/answers_journal.h"
#include "questionnaire/answers_layout.h"
#include "questionnaire/append_lock.h"
#include "questionnaire/registry.h"

namespace querion {

namespace {

namespace step {
inline constexpr int openQuestions = 41;
inline constexpr int openAnswers = 42;
inline constexpr int stampRecord = 43;
inline constexpr int writeRecord = 44;
inline constexpr int questionLoop = 45;
}  // namespace step

}  // namespace

Questionnaire::Questionnaire(Terminal& terminal, VisitState& state, const DosFiles& files,
                             const QuestionnaireProfile& profile, WayOut& wayOut)
    : terminal_(terminal), state_(state), files_(files), profile_(profile), wayOut_(wayOut) {}

// Runs as part of the caller's step (40): a failure here, a missing registry
// above all, is that step's.
void Questionnaire::lookUpRegistry() {
    firstChannel_ = files_.openForInput(registryFileName);
    if (registryContains(firstChannel_, state_.caller.fullName())) leaveAsRegistered();
    firstChannel_.close();
}

// A caller who has answered before is sent back. One build tells him here,
// with a bell for his terminal; the other leaves the telling to the way out,
// whose first act closes the registry still open here.
void Questionnaire::leaveAsRegistered() {
    auto& out = state_.output;
    auto& leave = state_.wayOut;
    if (profile_.tellRegisteredCallerAtOnce) {
        firstChannel_.close();
        terminal_.setColour(Colour::BrightWhite);
        out.colourPrefix += '\a';
        out.message = alreadyOnFileText;
        leave.exitMessage = out.message;
        out.lineEnd = true;
        terminal_.printMessage();
    } else {
        leave.exitMessage = profile_.alreadyAnsweredReason;
    }
    leave.exitReason = ExitReason::alreadyAnswered;
    leaveVisit();
}

void Questionnaire::appendToRegistry() {
    StepScope scope{state_, steps::shared};
    appendToRegistryFile(files_, state_.caller.fullName());
}

void Questionnaire::runQuestionnaire() {
    state_.step = step::openQuestions;
    firstChannel_ = files_.openForInput(questionFileName);
    state_.step = step::openAnswers;
    openAnswersFile();
    writeRecordHeader();
    state_.step = step::questionLoop;
    walkQuestionFile();
    finishQuestionnaire();
}

// The file is created by the open when it is missing; whether it is new is
// decided by its length, under the lock, so that of two doors opening it at
// the same moment only the first writes the header block.
void Questionnaire::openAnswersFile() {
    answers_ = files_.openForAppend(answersFileName);
    afterOtherDoors([this] {
        AppendLock lock{answers_};
        if (answers_.length() == 0) createAnswersFile();
        AnswersJournal::recoverAbandoned(files_, answersFileName, answers_);
    });
}

// The shared lock may be held by another node for a while. A wait for it
// that the host's hang-up signal ended is the caller's loss, not a failure:
// the carrier check takes the visit out as after any hang-up.
template <typename Work>
void Questionnaire::afterOtherDoors(Work&& work) {
    try {
        work();
    } catch (const Failure&) {
        terminal_.checkCarrier();
        throw;
    }
}

// The header goes into the file just opened rather than into a fresh one:
// another node may hold the same file open, and removing it would lose
// that node's lines.
void Questionnaire::createAnswersFile() {
    StepScope scope{state_, steps::shared};
    const Stamp stamp = now();
    answers_.writeLines(crlfJoined(answersHeaderBlock(stamp.date, stamp.time)));
}

// The date and time are read at 43, the six lines written at 44, in one
// append so that no other node's line lands inside a record header.
void Questionnaire::writeRecordHeader() {
    state_.step = step::stampRecord;
    const Stamp stamp = now();
    const std::string header = crlfJoined(recordHeader(state_.caller.fullName(), stamp.date, stamp.time));
    state_.step = step::writeRecord;
    record_.begin(files_, answersFileName);
    record_.add(header);
}

void Questionnaire::walkQuestionFile() {
    auto& out = state_.output;
    while (firstChannel_.nextLine(out.message)) {
        out.lineEnd = true;
        handleLine(classifyQuestionLine(out.message));
    }
}

void Questionnaire::handleLine(QuestionLineKind kind) {
    switch (kind) {
        case QuestionLineKind::Comment: state_.output.message.clear(); return;
        case QuestionLineKind::Question: askQuestion(); return;
        case QuestionLineKind::Heading: showHeading(); return;
        case QuestionLineKind::Text: showText(); return;
    }
}

// A heading is shown and stands in for the next question's own prompt in
// the answers file, however many text lines and comments come between.
void Questionnaire::showHeading() {
    auto& message = state_.output.message;
    message.erase(0, 1);
    pendingQuestion_ = message;
    terminal_.printMessage();
}

void Questionnaire::showText() {
    terminal_.printMessage();
    terminal_.updateStatusClock();
}

void Questionnaire::askQuestion() {
    StepScope scope{state_, steps::shared};
    auto& out = state_.output;
    out.lineEnd = false;
    if (!out.message.empty()) out.message.erase(0, 1);
    const std::string question = pendingQuestion_.empty() ? out.message : pendingQuestion_;
    terminal_.readLine();
    const std::string& typed = state_.input.inputLine;
    const std::string_view answer = typed.empty() ? std::string_view{noAnswer} : std::string_view{typed};
    record_.add(crlfJoined(questionAndAnswer(question, answer)));
    pendingQuestion_.clear();
}

// The whole question file was read: the record gets its closing frame and
// the visit counts as done.
void Questionnaire::finishQuestionnaire() {
    writeAnswerLine(frameLine);
    afterOtherDoors([this] { record_.commit(files_, answersFileName, answers_); });
    firstChannel_.close();
    answers_.close();
    state_.wayOut.questionnaireDone = true;
    leaveVisit();
}

// The way out ends the program inside it; the compiler does not carry that
// promise across a virtual call, so it is made again here.
void Questionnaire::leaveVisit() {
    wayOut_.returnToBbs();
    std::abort();
}

void Questionnaire::closeFirstChannel() { firstChannel_.close(); }

// A record that cannot reach the answers file now (a full disk, a lock the
// host's signal gave up waiting for) stays in its journal, and the next
// door to append to the answers file appends it.
void Questionnaire::endRecord() noexcept {
    try {
        record_.commit(files_, answersFileName, answers_);
    } catch (...) {
    }
}

void Questionnaire::writeAnswerLine(std::string_view line) {
    std::string text{line};
    text += "\r\n";
    record_.add(text);
}

// Date and time as one reading: should midnight pass between the two, both
// are taken again so the stamp never pairs one day's date with the next
// day's time.
Questionnaire::Stamp Questionnaire::now() const {
    Stamp stamp{terminal_.currentDateText(), terminal_.currentTimeText()};
    std::string dateAgain = terminal_.currentDateText();
    if (dateAgain != stamp.date) stamp = {std::move(dateAgain), terminal_.currentTimeText()};
    return stamp;
}

}  // namespace querion
