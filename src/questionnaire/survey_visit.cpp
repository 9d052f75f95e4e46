// A visit through a marked question file. The file was read whole at the
// step that opened it (survey::readSurvey), so every question's kind and
// conditions are known before the first is asked; the walk then reads the
// file again line by line as always: text and headings are shown whatever
// the conditions, "%" lines never, and each "?" line is the next question
// of the description. A typed answer is checked against the question's
// kind and asked again, with one line saying what is allowed, until it is
// accepted; the keyboard time-out and the time limits end the visit in
// the middle of that as anywhere else.
//
// Prompts are read again from the file when they are shown, so a question
// asked a second time (a refused answer, a change in the review) costs no
// memory of its own. With a review the question-and-answer pairs wait in
// the visit until the caller leaves it, and reach the journal then, or on
// whatever way out the visit takes.
#include <algorithm>

#include "platform/ascii.h"
#include "platform/failure.h"
#include "questionnaire/answers_layout.h"
#include "questionnaire/questionnaire.h"
#include "questionnaire/results_tally.h"

namespace querion {

namespace {

constexpr std::string_view choicePrompt = "Your choice: ";
constexpr std::string_view choicesPrompt = "Your choices: ";
constexpr std::string_view resultsHeading = "Answers so far, yours included";
constexpr std::string_view reviewHeading = "Your answers:";
constexpr std::string_view reviewPrompt = "Type a number to change that answer, or press Enter to send: ";

// "(1 = Poor, 5 = Excellent) ": a scale's labels as the line the caller types on.
std::string scaleLine(const survey::Question& q) {
    std::string line = "(" + q.low + " = " + q.lowLabel;
    if (!q.highLabel.empty()) line += ", " + q.high + " = " + q.highLabel;
    return line + ") ";
}

}  // namespace

// A directive error is the SysOp's to mend: the caller was asked nothing,
// so he is not recorded as having answered.
void Questionnaire::readMarkedFile() {
    survey::Reading reading = survey::readSurvey(files_, questionFileName);
    if (!reading.ok()) {
        state_.wayOut.callerNotServed = true;
        throw survey::directiveFailure(questionFileName, reading.errors.front());
    }
    survey_ = std::move(reading.survey);
    given_.assign(survey_.questions.size(), Given{});
    holdPairs_ = survey_.review;
    firstChannel_ = files_.openForInput(questionFileName);
}

void Questionnaire::walkSurvey() {
    QuestionFileLine line{firstChannel_};
    for (bool mark = true; line.start(); mark = false) {
        if (!mark) handleSurveyLine(survey::classifyLine(line.head(), true), line);
        line.finish();
    }
    terminal_.endBatch();
}

void Questionnaire::handleSurveyLine(survey::LineKind kind, QuestionFileLine& line) {
    switch (kind) {
        case survey::LineKind::Comment:
        case survey::LineKind::Directive: return;
        case survey::LineKind::Question:
            terminal_.endBatch();
            takeSurveyQuestion(line);
            return;
        case survey::LineKind::Heading: showHeading(line); return;
        case survey::LineKind::Text: showText(line); return;
    }
}

// The file may have been changed since it was read: a question beyond the
// description is asked as free text.
void Questionnaire::takeSurveyQuestion(QuestionFileLine& line) {
    StepScope scope{state_, steps::shared};
    const std::size_t index = given_.size() > reached_ ? reached_ : given_.size();
    ++reached_;
    if (index == given_.size()) {
        survey_.questions.emplace_back();
        given_.emplace_back();
    }
    Given& given = given_[index];
    given = givenOf(line);
    if (!holds(index)) return;
    given.answer = askUntilAccepted(survey_.questions[index], given);
    if (!holdPairs_) recordGiven(given);
    if (survey_.questions[index].results) showResults(index);
}

// What the answers file records for the question is the heading before it
// when there was one, as for any question line.
Questionnaire::Given Questionnaire::givenOf(QuestionFileLine& line) {
    Given given;
    const bool whole = line.whole();
    const std::string_view prompt = promptOf(line.head());
    if (!pendingQuestion_.empty()) {
        given.text = std::move(pendingQuestion_);
    } else if (pendingInFile_) {
        given.textInFile = pendingInFile_;
    } else if (whole) {
        given.text = prompt;
    }
    given.prompt = line.span(1);
    if (!whole && given.text.empty() && !given.textInFile) given.textInFile = given.prompt;
    pendingQuestion_.clear();
    pendingInFile_.reset();
    return given;
}

std::string Questionnaire::askUntilAccepted(const survey::Question& question, const Given& given) {
    for (;;) {
        const std::string typed = typedAnswer(question, given);
        survey::Verdict verdict = survey::checkAnswer(question, typed);
        if (verdict.accepted) return verdict.stored.empty() ? std::string(noAnswer) : std::move(verdict.stored);
        terminal_.printMessage(verdict.refusal);
    }
}

// Options are listed below the prompt, one a line; a scale with labels
// shows them on the line the caller types on.
std::string Questionnaire::typedAnswer(const survey::Question& question, const Given& given) {
    using survey::Kind;
    if (question.kind == Kind::Choice || question.kind == Kind::Choices) {
        showPrompt(given, true);
        for (std::size_t i = 0; i < question.options.size(); ++i)
            terminal_.printMessage("  " + std::to_string(i + 1) + ") " + question.options[i]);
        return terminal_.readLine(question.kind == Kind::Choice ? choicePrompt : choicesPrompt);
    }
    if (question.kind == Kind::Scale && !question.lowLabel.empty()) {
        showPrompt(given, true);
        return terminal_.readLine(scaleLine(question));
    }
    TextReader::Span prompt = firstChannel_.span(given.prompt.offset, given.prompt.length);
    return terminal_.readLine(prompt);
}

void Questionnaire::showPrompt(const Given& given, bool lineEnd) {
    TextReader::Span prompt = firstChannel_.span(given.prompt.offset, given.prompt.length);
    terminal_.printMessage(prompt, lineEnd);
}

// A question whose %if names a question that was skipped is asked only
// for "!=": a skipped question has no answer to equal anything.
bool Questionnaire::holds(std::size_t index) const {
    const auto answerOf = [this, index](std::string_view id) -> std::optional<std::string_view> {
        const auto named = survey_.find(id);
        if (!named || *named >= index || !given_[*named].answer) return std::nullopt;
        return std::string_view{*given_[*named].answer};
    };
    return survey::conditionsHold(survey_.questions[index], answerOf);
}

// The lock is held only to learn how far the file holds whole records;
// the counting reads below that length, which no other door changes.
void Questionnaire::showResults(std::size_t index) {
    const std::uint64_t length = wholeRecordsLength();
    const survey::Question& question = survey_.questions[index];
    Tally tally = std::move(tallyResults(files_, answersFileName, length, survey_)[index]);
    const auto own = survey::optionsOf(question, given_[index].answer.value_or(std::string{}));
    if (!own.empty()) ++tally.answers;
    for (std::size_t n : own) ++tally.counts[n];

    terminal_.printMessage(std::string(resultsHeading) + " (" + std::to_string(tally.answers) + "):");
    const bool ansi = state_.caller.ansiMode;
    for (const ResultRow& row : resultRows(question, tally)) {
        const std::string start = "  " + row.label + " ";
        if (!ansi) {
            std::string line = start + std::string(row.bar, '#');
            line.append(resultsWidth - line.size() - row.figures.size(), ' ');
            terminal_.printMessage(line + row.figures);
            continue;
        }
        terminal_.setColour(Colour::BrightWhite);
        terminal_.printMessageInline(start);
        terminal_.setColour(Colour::LightCyan);
        std::string bar(row.bar, '\xdb');
        bar.append(resultsWidth - start.size() - row.bar - row.figures.size(), ' ');
        terminal_.printMessageInline(bar);
        terminal_.setColour(Colour::Yellow);
        terminal_.printMessage(row.figures);
    }
}

// The caller sees the answers numbered and may answer any of them again;
// a changed answer asks at once the questions its %if lines now let in,
// and drops the answers of those they now leave out.
void Questionnaire::review() {
    StepScope scope{state_, steps::shared};
    for (;;) {
        std::vector<std::size_t> shown;
        for (std::size_t i = 0; i < given_.size(); ++i)
            if (given_[i].answer) shown.push_back(i);
        listAnswers(shown);
        const std::string typed = terminal_.readLine(reviewPrompt);
        const std::string_view choice = trimmedBlanks(typed);
        if (choice.empty()) return;
        std::size_t number = 0;
        const bool digits = choice.size() <= 6 &&
                            std::all_of(choice.begin(), choice.end(), [](char c) { return c >= '0' && c <= '9'; });
        if (digits) number = std::stoul(std::string(choice));
        if (number == 0 || number > shown.size()) {
            terminal_.printMessage("Please type a number from 1 to " + std::to_string(shown.size()) +
                                   ", or press Enter to send.");
            continue;
        }
        const std::size_t index = shown[number - 1];
        given_[index].answer = askUntilAccepted(survey_.questions[index], given_[index]);
        reconsiderAfter(index);
    }
}

void Questionnaire::listAnswers(const std::vector<std::size_t>& shown) {
    terminal_.printMessage("");
    terminal_.printMessage(reviewHeading);
    for (std::size_t n = 0; n < shown.size(); ++n) {
        const Given& given = given_[shown[n]];
        const std::string number = std::to_string(n + 1) + ") ";
        OnePiece before{number};
        OnePiece held{given.text};
        if (given.textInFile) {
            TextReader::Span text = firstChannel_.span(given.textInFile->offset, given.textInFile->length);
            PiecesInOrder line{before, text};
            terminal_.printMessage(line);
        } else {
            PiecesInOrder line{before, held};
            terminal_.printMessage(line);
        }
        terminal_.printMessage("   " + *given.answer);
    }
}

void Questionnaire::reconsiderAfter(std::size_t index) {
    for (std::size_t later = index + 1; later < given_.size(); ++later) {
        const bool asked = holds(later);
        if (asked && !given_[later].answer) {
            given_[later].answer = askUntilAccepted(survey_.questions[later], given_[later]);
        } else if (!asked) {
            given_[later].answer.reset();
        }
    }
}

void Questionnaire::recordGiven(const Given& given) {
    if (given.textInFile) {
        recordAnswer(*given.textInFile, *given.answer);
    } else {
        record_.add(crlfJoined(questionAndAnswer(given.text, *given.answer)));
    }
}

// The held pairs go into the record once, in the file's order.
void Questionnaire::recordHeld() {
    if (!holdPairs_) return;
    holdPairs_ = false;
    for (const Given& given : given_)
        if (given.answer) recordGiven(given);
}

}  // namespace querion
