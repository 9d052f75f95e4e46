// The main line of a visit: initialise, take the configuration file's name,
// read it, read and decode the drop file, open the line, check the registry,
// show the title screen and wait for Enter, then hand over to the
// questionnaire. Each step runs once, under its fixed number, which is what
// the error trap decides by and the error log records.
#include "lifecycle/door.h"

#include <cctype>
#include <new>

namespace querion {

namespace {

constexpr int outOfMemory = 7;
constexpr int internalError = 51;

std::string upper(std::string text) {
    for (auto& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// The number of the failure being handled. Numbered failures are the door's
// own; anything else thrown out of a step is still a failure of the run and
// gets a fixed number of its own.
Failure currentFailure() {
    try {
        throw;
    } catch (const Failure& failure) {
        return failure;
    } catch (const std::bad_alloc&) {
        return Failure{outOfMemory};
    } catch (...) {
        return Failure{internalError};
    }
}

}  // namespace

Door::Door(Platform& platform, const Profile& profile, std::string commandTail)
    : platform_(platform),
      profile_(profile),
      commandTail_(std::move(commandTail)),
      terminal_(platform, profile.terminal, state_, *this),
      questionnaire_(terminal_, state_, platform.files, profile.questionnaire, *this),
      dropFile_(profile.makeDropFile()) {}

Door::~Door() = default;

int Door::run() {
    int status = exitFailureWhileLeaving;
    try {
        visit();
    } catch (const VisitEnded& end) {
        status = end.status;
    } catch (...) {
        // Only a failure of the error trap's own report, or of the way out
        // it entered, gets this far: the run ends here.
        noteFailureWhileLeaving(currentFailure().code);
    }
    questionnaire_.endRecord();
    terminal_.presentScreen();
    return status;
}

// Every failure of the main line, wherever it was raised, ends up in the one
// trap. The end of the visit passes through untouched.
void Door::visit() {
    try {
        mainLine();
    } catch (const VisitEnded&) {
        throw;
    } catch (...) {
        errorTrap(currentFailure());
    }
}

void Door::mainLine() {
    initialise();
    takeConfigFileName();
    readConfiguration();
    readDropFile();
    decodeDropFile();
    startVisit();
    questionnaire_.runQuestionnaire();
}

void Door::initialise() {
    state_.step = 10;
    terminal_.screen().clearAll();
    state_.banner = profile_.terminal.banner;
    state_.productName = "Querion";
    state_.input.chatMode = false;
    platform_.console->hideFunctionKeyLabels();
}

void Door::takeConfigFileName() {
    state_.step = 20;
    std::string name = commandTail_;
    name.erase(0, name.find_first_not_of(' ') == std::string::npos ? name.size()
                                                                   : name.find_first_not_of(' '));
    state_.configFile = upper(name);
    if (state_.configFile.empty()) throw Failure{errors::fileNotFound};
}

void Door::readConfiguration() {
    state_.step = 30;
    TextReader file = platform_.files.openForInput(state_.configFile);
    auto& caller = state_.caller;
    caller.comPort = file.readLine();
    caller.bbsName = file.readLine();
    caller.sysopName = file.readLine();
}

void Door::readDropFile() {
    state_.step = 35;
    dropFile_->read(platform_.files, platform_.clock->now(), state_.caller);
    state_.wayOut.dropFileRead = true;
}

void Door::decodeDropFile() {
    state_.step = 36;
    dropFile_->decode(state_.caller);
    if (state_.caller.ansiMode) terminal_.loadAnsiColours();
    terminal_.openSerialLine();
    terminal_.visitKnown();
    state_.output.printColumn = 1;
    terminal_.armStartupKeys();
}

void Door::startVisit() {
    state_.step = 40;
    questionnaire_.lookUpRegistry();
    state_.status.entryTime = terminal_.currentTimeText();
    terminal_.drawStatusLine();
    terminal_.startTiming();
    auto& out = state_.output;
    for (int i = 0; i < 4; ++i) {
        out.message = " ";
        out.lineEnd = true;
        terminal_.printMessage();
    }
    showTitleScreen();

    auto& in = state_.input;
    in.waitingForEnter = true;
    do {
        terminal_.awaitEnter();
    } while (in.keyUnit != "\r");
    in.waitingForEnter = false;
    terminal_.drawStatusLine();
    terminal_.markStatusClock();
}

void Door::showTitleScreen() {
    auto& out = state_.output;
    const auto& caller = state_.caller;
    for (const auto& line : profile_.titleCentred) {
        switch (line.source) {
            case TitleLine::Source::Text: out.message = line.text; break;
            case TitleLine::Source::BbsName: out.message = caller.bbsName; break;
            case TitleLine::Source::SysopName: out.message = caller.sysopName; break;
        }
        out.lineEnd = true;
        terminal_.setColour(line.colour);
        terminal_.centreMessage();
        terminal_.printMessage();
    }
    for (int i = 0; i < 2; ++i) {
        out.message = " ";
        out.lineEnd = true;
        terminal_.setColour(Colour::BrightWhite);
        terminal_.printMessage();
    }
    const char* const prompt[] = {"Press [ ", "Enter", " ] to continue"};
    for (int i = 0; i < 3; ++i) {
        out.message = prompt[i];
        out.lineEnd = false;
        if (i == 0) out.printColumn = 28;
        terminal_.setColour(profile_.pressEnterColours[static_cast<std::size_t>(i)]);
        terminal_.printMessage();
    }
}

int runDoor(const Profile& profile, Platform& platform, std::string commandTail) {
    Door door(platform, profile, std::move(commandTail));
    return door.run();
}

std::string commandTailOf(int argc, char** argv) {
    std::string tail;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) tail += ' ';
        tail += argv[i];
    }
    return tail;
}

}  // namespace querion
