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
                             const QuestionnaireProfile& profile)
    : terminal_(terminal), state_(state), files_(files), profile_(profile) {}

// Runs as part of the caller's step (40): a failure here, a missing registry
// above all, is that step's.
bool Questionnaire::lookUpRegistry() {
    firstChannel_ = files_.openForInput(registryFileName);
    if (registryContains(firstChannel_, state_.caller.fullName())) {
        noteRegisteredCaller();
        return true;
    }
    firstChannel_.close();
    return false;
}

// A caller who has answered before is sent back. One build tells him here,
// with a bell for his terminal; the other leaves the telling to the way out,
// whose first act closes the registry still open here.
void Questionnaire::noteRegisteredCaller() {
    auto& leave = state_.wayOut;
    if (profile_.tellRegisteredCallerAtOnce) {
        firstChannel_.close();
        leave.exitMessage = alreadyOnFileText;
        terminal_.alert(Colour::BrightWhite, alreadyOnFileText);
    } else {
        leave.exitMessage = profile_.alreadyAnsweredReason;
    }
    leave.exitReason = ExitReason::alreadyAnswered;
}

void Questionnaire::appendToRegistry() {
    StepScope scope{state_, steps::shared};
    afterOtherDoors([this] { appendToRegistryFile(files_, state_.caller.fullName()); });
}

// A marked question file is read whole at the step that opens it, so a
// directive error stops the visit before any answer is asked or any file
// written; an unmarked one is walked as it is read.
void Questionnaire::runQuestionnaire() {
    state_.step = step::openQuestions;
    firstChannel_ = files_.openForInput(questionFileName);
    QuestionFileLine line{firstChannel_};
    bool haveLine = false;
    {
        // Reading a line is the question loop's work, whenever it happens.
        StepScope scope{state_, steps::shared};
        haveLine = line.start();
    }
    const bool marked = haveLine && line.whole() && survey::isMarkLine(line.head());
    if (marked) readMarkedFile();
    state_.step = step::openAnswers;
    openAnswersFile();
    writeRecordHeader();
    state_.step = step::questionLoop;
    if (marked) {
        walkSurvey();
    } else {
        walkQuestionFile(line, haveLine);
    }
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
// that a hang-up ended (the caller's line gone, or the host's signal) is
// the caller's loss, not a failure: the carrier check takes the visit out
// as after any hang-up.
template <typename Work>
void Questionnaire::afterOtherDoors(Work&& work) {
    try {
        work();
    } catch (const Failure&) {
        terminal_.checkCarrier();
        throw;
    }
}

// The answers file's length under the lock: every record below it is whole.
std::uint64_t Questionnaire::wholeRecordsLength() {
    std::uint64_t length = 0;
    afterOtherDoors([&] {
        AppendLock lock{answers_};
        length = answers_.length();
    });
    return length;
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

// The first line may have been read already, to see whether it is the mark.
// The lines shown between two questions go out in batches.
void Questionnaire::walkQuestionFile(QuestionFileLine& line, bool haveLine) {
    for (bool more = haveLine; more; more = line.start()) {
        handleLine(classifyQuestionLine(line.head()), line);
        line.finish();
    }
    terminal_.endBatch();
}

void Questionnaire::handleLine(QuestionLineKind kind, QuestionFileLine& line) {
    switch (kind) {
        case QuestionLineKind::Comment: return;
        case QuestionLineKind::Question:
            terminal_.endBatch();
            askQuestion(line);
            return;
        case QuestionLineKind::Heading: showHeading(line); return;
        case QuestionLineKind::Text: showText(line); return;
    }
}

// A heading is shown and stands in for the next question's own prompt in
// the answers file, however many text lines and comments come between. A
// heading too long to hold is kept as the place it has in the file.
void Questionnaire::showHeading(QuestionFileLine& line) {
    if (line.whole()) {
        pendingQuestion_ = line.head().substr(1);
        pendingInFile_.reset();
        terminal_.printBatched(pendingQuestion_);
        return;
    }
    terminal_.printBatched(line.from(1));
    pendingQuestion_.clear();
    pendingInFile_ = line.span(1);
}

void Questionnaire::showText(QuestionFileLine& line) { terminal_.printBatched(line.from(0)); }

// The prompt is the question line without its mark; what goes into the
// answers file is the heading before it, when there was one.
void Questionnaire::askQuestion(QuestionFileLine& line) {
    StepScope scope{state_, steps::shared};
    const std::string typed = terminal_.readLine(line.from(1));
    const std::string_view answer = typed.empty() ? std::string_view{noAnswer} : std::string_view{typed};
    if (!pendingQuestion_.empty())
        record_.add(crlfJoined(questionAndAnswer(pendingQuestion_, answer)));
    else if (pendingInFile_)
        recordAnswer(*pendingInFile_, answer);
    else if (line.whole())
        record_.add(crlfJoined(questionAndAnswer(promptOf(line.head()), answer)));
    else
        recordAnswer(line.span(1), answer);
    pendingQuestion_.clear();
    pendingInFile_.reset();
}

std::string_view Questionnaire::promptOf(std::string_view line) { return line.empty() ? line : line.substr(1); }

// A question too long to hold goes into the record as it is read again
// from the question file, in the one append of its group.
void Questionnaire::recordAnswer(LineSpan question, std::string_view answer) {
    const AnswerFrame frame = answerFrame(answer);
    OnePiece before{frame.beforeQuestion};
    TextReader::Span text = firstChannel_.span(question.offset, question.length);
    OnePiece after{frame.afterQuestion};
    PiecesInOrder group{before, text, after};
    record_.add(group);
}

// The whole question file was read: the record gets its closing frame and
// the visit counts as done.
void Questionnaire::finishQuestionnaire() {
    if (survey_.review) review();
    recordHeld();
    writeAnswerLine(frameLine);
    afterOtherDoors([this] { commitRecord(); });
    firstChannel_.close();
    answers_.close();
}

void Questionnaire::closeFirstChannel() { firstChannel_.close(); }

// A record that cannot reach the answers file now (a full disk, a lock the
// host's signal gave up waiting for) stays in its journal, and the next
// door to append to the answers file appends it.
void Questionnaire::endRecord() noexcept {
    try {
        if (record_.isOpen()) recordHeld();
        commitRecord();
    } catch (...) {}
}

// The answers file found under its name once the lock is held may be a new
// one (the SysOp moved the old one away while the caller answered): an
// empty file gets its header block before the record, as at the start.
void Questionnaire::commitRecord() {
    if (!record_.isOpen()) return;
    AppendLock lock{answers_};
    if (answers_.length() == 0) createAnswersFile();
    record_.commit(files_, answersFileName, answers_);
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
