// One visit, from the moment the BBS starts the program until the caller is
// handed back: the numbered steps of the main line, the configuration file,
// the single error trap, and the common way out. Read top to bottom in
// door.cpp, this is how a visit runs.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "lifecycle/profile.h"
#include "platform/failure.h"
#include "platform/platform.h"
#include "platform/settings.h"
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
    // `commandTail` is the configuration file's name as DOS passed it (the
    // text after the program name); `dropFilePath`, when the host gives one,
    // is where the drop file is: its path, or a directory that holds it
    // under its usual name.
    Door(Platform& platform, const Profile& profile, std::string commandTail,
         std::optional<std::string> dropFilePath = std::nullopt);
    ~Door();

    // Runs the whole visit and returns the exit status.
    int run();

    // The way out and the error trap; each ends the visit.
    [[noreturn]] void returnToBbs();
    [[noreturn]] void sendCallerBack();
    [[noreturn]] void errorTrap(const Failure& failure);
    // The goodbyes, printed; the caller of each ends the visit.
    void farewell();
    void errorFarewell();

    VisitState& state() { return state_; }
    Terminal& terminal() { return terminal_; }
    Questionnaire& questionnaire() { return questionnaire_; }

private:
    void visit();
    [[noreturn]] void mainLine();
    // What a lower room reported as the end of the visit.
    [[noreturn]] void leave(EndReason reason);
    void recordEnd(const EndOfVisit& end);
    void initialise();          // step 10
    void takeConfigFileName();  // step 20
    void readConfiguration();   // step 30
    void readSettings(TextReader& file);
    void readDropFile();  // step 35
    std::string locateDropFile();
    Failure inDropFile(const Failure& failure, const std::string& path) const;
    void decodeDropFile();  // step 36
    void chooseCharsets();
    void takeLineFromEnvironment();
    void refuseUnspeakableCharset();
    void openCallersLine();
    void requireRecordableNames();
    std::optional<std::string> nameInFiles(std::string_view name) const;
    void convertNames();
    void requireUsableConsole();
    void startVisit();  // step 40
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
    void noteFailureWhileLeaving(const Failure& failure);
    void showDetailLocally(const Failure& failure);
    [[noreturn]] void endAtOnce(const Failure& failure);
    [[noreturn]] void endVisit();

    Platform& platform_;
    const Profile& profile_;
    std::string commandTail_;
    std::optional<std::string> dropFilePath_;
    VisitState state_;
    Terminal terminal_;
    Questionnaire questionnaire_;
    std::unique_ptr<DropFile> dropFile_;
    DoorSettings settings_;
    // The way out proper (returnToBbs or a farewell) has begun: whatever
    // fails or hangs up from here on ends the run without starting it over.
    bool wayOutBegun_ = false;
};

// The whole program behind main: builds the visit on the given platform and
// runs it. Returns the exit status for the host.
// What the host put on the command line.
struct DoorArguments {
    std::string commandTail;  // the configuration file
    std::optional<std::string> dropFilePath;
};
// The first argument is the configuration file. A second names the drop
// file or its directory; further words belong to that path (a host that
// passes a path with blanks unquoted).
DoorArguments doorArgumentsOf(int argc, char** argv);

int runDoor(const Profile& profile, Platform& platform, DoorArguments arguments);

using Environment = std::function<std::optional<std::string>(const std::string&)>;

// Where the drop file is: the file the host named, the build's usual names
// in the directory it named (or the door's), or a file a format's
// environment variable names; the first that exists, else the first
// candidate. A FIFO or device named is Failure 53, never opened.
std::string locateDropFile(const DosFiles& files, const std::optional<std::string>& given,
                           std::span<const DropFormatId> formats, const Environment& environment);

}  // namespace querion
