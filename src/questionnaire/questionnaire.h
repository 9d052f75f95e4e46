// The door's own work: the registry check before the title screen, the walk
// through QUESTION.TXT with every answer appended to ANSWERS.TXT as it is
// given, and the registry append on the way out.
#pragma once

#include "platform/dos_files.h"
#include "terminal/terminal.h"

namespace querion {

struct QuestionnaireProfile {
    // PCBoard: a registered caller is told at once and then leaves;
    // QBBS: leaves at once and is told by the way out.
    bool tellRegisteredCallerAtOnce = true;
    std::string alreadyAnsweredReason;   // exitMessage of a registered caller
};

class Questionnaire {
public:
    Questionnaire(Terminal& terminal, VisitState& state, const DosFiles& files,
                  const QuestionnaireProfile& profile, WayOut& wayOut);

    void lookUpRegistry();
    void appendToRegistry();
    [[noreturn]] void runQuestionnaire();
    void askQuestion();
    void createAnswersFile();
    void writeRecordHeader();

    // The way out's first step: the file on the first channel (the question
    // file, or the registry while it is searched) is closed.
    void closeFirstChannel();
    // The answers file is closed when the program ends.
    void closeAnswersFile() { answers_.close(); }

    const std::string& pendingQuestion() const { return pendingQuestion_; }

private:
    void writeAnswerLine(std::string_view line);

    Terminal& terminal_;
    VisitState& state_;
    const DosFiles& files_;
    const QuestionnaireProfile& profile_;
    WayOut& wayOut_;
    TextReader firstChannel_;
    AppendFile answers_;
    std::string pendingQuestion_;
};

}  // namespace querion
