// The door's own work: the registry check before the title screen, the walk
// through QUESTION.TXT with every answer appended to ANSWERS.TXT as it is
// given, and the registry append on the way out.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_files.h"
#include "questionnaire/answers_journal.h"
#include "questionnaire/question_line.h"
#include "survey/survey.h"
#include "terminal/terminal.h"

namespace querion {

inline constexpr std::string_view questionFileName = "QUESTION.TXT";
inline constexpr std::string_view answersFileName = "ANSWERS.TXT";
inline constexpr std::string_view alreadyOnFileText = "Your name is already on file!";

struct QuestionnaireProfile {
    // PCBoard: a registered caller is told at once and then leaves;
    // QBBS: leaves at once and is told by the way out.
    bool tellRegisteredCallerAtOnce = true;
    std::string alreadyAnsweredReason;  // exitMessage of a registered caller
};

class Questionnaire {
public:
    Questionnaire(Terminal& terminal, VisitState& state, const DosFiles& files, const QuestionnaireProfile& profile);

    // True when the caller is in Names.Qrn: the reason is then recorded (and
    // told, where the build tells it here) and the visit is to leave. A
    // missing registry is a Failure 53.
    bool lookUpRegistry();
    // Appends the caller's name to the registry (whether the visit counts is
    // the way out's decision).
    void appendToRegistry();
    // Steps 41 to 45: returns when the whole question file was asked and the
    // record closed; the visit then leaves.
    void runQuestionnaire();
    // Asks a question line of QUESTION.TXT and records its answer.
    void askQuestion(QuestionFileLine& line);
    // Writes the header block into the open, empty answers file.
    void createAnswersFile();
    // Opens the caller's record in the answers file (steps 43 and 44).
    void writeRecordHeader();

    // The way out's first step: the file on the first channel (the question
    // file, or the registry while it is searched) is closed.
    void closeFirstChannel();
    // The visit ends: the caller's record, as far as it got, goes into the
    // answers file whole. Never fails; see questionnaire.cpp.
    void endRecord() noexcept;

    const std::string& pendingQuestion() const { return pendingQuestion_; }

private:
    struct Stamp {
        std::string date;
        std::string time;
    };

    // One question of a marked file as this visit has it: what the answers
    // file records for it, its prompt, and its answer (none while it is
    // skipped or not reached).
    struct Given {
        std::string text;  // the recorded question, when held
        std::optional<LineSpan> textInFile;
        LineSpan prompt;  // read again whenever it is shown
        std::optional<std::string> answer;
    };

    void noteRegisteredCaller();
    void openAnswersFile();
    void walkQuestionFile(QuestionFileLine& line, bool haveLine);
    void handleLine(QuestionLineKind kind, QuestionFileLine& line);

    // A marked file (survey_visit.cpp).
    void readMarkedFile();
    void walkSurvey();
    void handleSurveyLine(survey::LineKind kind, QuestionFileLine& line);
    void takeSurveyQuestion(QuestionFileLine& line);
    Given givenOf(QuestionFileLine& line);
    std::string askUntilAccepted(const survey::Question& question, const Given& given);
    std::string typedAnswer(const survey::Question& question, const Given& given);
    void showPrompt(const Given& given, bool lineEnd);
    bool holds(std::size_t index) const;
    void showResults(std::size_t index);
    std::uint64_t wholeRecordsLength();
    void review();
    void listAnswers(const std::vector<std::size_t>& shown);
    void reconsiderAfter(std::size_t index);
    void recordGiven(const Given& given);
    void recordHeld();
    void showHeading(QuestionFileLine& line);
    void showText(QuestionFileLine& line);
    static std::string_view promptOf(std::string_view line);
    void recordAnswer(LineSpan question, std::string_view answer);
    void finishQuestionnaire();
    void writeAnswerLine(std::string_view line);
    template <typename Work>
    void afterOtherDoors(Work&& work);
    void commitRecord();
    Stamp now() const;

    Terminal& terminal_;
    VisitState& state_;
    const DosFiles& files_;
    const QuestionnaireProfile& profile_;
    TextReader firstChannel_;
    AppendFile answers_;
    AnswersJournal record_;
    std::string pendingQuestion_;
    std::optional<LineSpan> pendingInFile_;  // a heading too long to hold
    // A marked file: its description, and this visit's questions of it. With
    // a review the pairs are held until the caller leaves it.
    survey::Survey survey_;
    std::vector<Given> given_;
    std::size_t reached_ = 0;  // "?" lines walked so far
    bool holdPairs_ = false;
};

}  // namespace querion
