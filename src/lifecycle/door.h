// One visit, from the moment the BBS starts the program until the caller is
// handed back: the numbered steps of the main line, the configuration file,
// the single error trap, and the common way out. Read top to bottom in
// door.cpp, this is how a visit runs.
#pragma once

#include <memory>
#include <string>

#include "lifecycle/profile.h"
#include "platform/failure.h"
#include "platform/platform.h"
#include "questionnaire/questionnaire.h"
#include "terminal/terminal.h"

namespace querion {

// Thrown at the very end of a visit; main turns it into the exit status.
// Deliberately not a std::exception, so nothing in between swallows it.
struct VisitEnded {
    int status;
};

inline constexpr int exitInOrder = 0;
inline constexpr int exitFailureTrapped = 1;
inline constexpr int exitFailureWhileLeaving = 2;

// Every routine of the way out and the error trap ends the visit by throwing
// VisitEnded; a routine that comes back would be a fault, and the visit then
// ends in order where it returned to.
class Door {
public:
    // `commandTail` is the text after the program name, as DOS passed it.
    Door(Platform& platform, const Profile& profile, std::string commandTail);
    ~Door();

    // Runs the whole visit and returns the exit status.
    int run();

    // The way out and the error trap; each ends the visit.
    [[noreturn]] void returnToBbs();
    [[noreturn]] void sendCallerBack();
    [[noreturn]] void errorTrap(Failure failure);
    // The goodbyes, printed; the caller of each ends the visit.
    void farewell();
    void errorFarewell();

    VisitState& state() { return state_; }
    Terminal& terminal() { return terminal_; }
    Questionnaire& questionnaire() { return questionnaire_; }
    DropFile& dropFile() { return *dropFile_; }

private:
    void visit();
    [[noreturn]] void mainLine();
    // What a lower room reported as the end of the visit.
    [[noreturn]] void leave(EndReason reason);
    void initialise();             // step 10
    void takeConfigFileName();     // step 20
    void readConfiguration();      // step 30
    void readDropFile();           // step 35
    void decodeDropFile();         // step 36
    void startVisit();             // step 40
    void showTitleScreen();
    void writeErrorLog();
    void writeDropFileBack();
    void recordCaller();
    Goodbye chooseGoodbye() const;
    void sayGoodbye(Goodbye goodbye);
    void printPieces(const std::vector<Piece>& pieces);
    std::string textOf(TextSource source) const;
    bool goodbyeApplies(const GoodbyeRule& rule) const;
    const TrapRow* trapRowFor(const Failure& failure) const;
    void showTrapRow(const TrapRow& row);
    void beginWayOut();
    void noteFailureWhileLeaving(int code);
    [[noreturn]] void endAtOnce(int code);
    [[noreturn]] void endVisit();

    Platform& platform_;
    const Profile& profile_;
    std::string commandTail_;
    VisitState state_;
    Terminal terminal_;
    Questionnaire questionnaire_;
    std::unique_ptr<DropFile> dropFile_;
    // The way out proper (returnToBbs or a farewell) has begun: whatever
    // fails or hangs up from here on ends the run without starting it over.
    bool wayOutBegun_ = false;
};

// The whole program behind main: builds the visit on the given platform and
// runs it. Returns the exit status for the host.
int runDoor(const Profile& profile, Platform& platform, std::string commandTail);
// DOS gave a program its command tail as one text; argv is joined back with
// single blanks.
std::string commandTailOf(int argc, char** argv);

}  // namespace querion
