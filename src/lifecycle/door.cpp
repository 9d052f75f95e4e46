// The main line of a visit: initialise, take the configuration file's name,
// read it, read and decode the drop file, open the line, check the registry,
// show the title screen and wait for Enter, then hand over to the
// questionnaire. Each step runs once, under its fixed number, which is what
// the error trap decides by and the error log records.
#include "lifecycle/door.h"

#include <filesystem>
#include <new>

#include "line/charset_codec.h"
#include "platform/ascii.h"
#include "platform/charset.h"
#include "visit/version.h"

namespace querion {

namespace {

constexpr int outOfMemory = 7;
constexpr int internalError = 51;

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

// 1 or 2 for the configuration's COM1 or COM2 (any case); 0 for anything else.
int portNumberOf(std::string_view comPort) {
    const std::string port = upperAscii(comPort);
    return port == "COM1" ? 1 : port == "COM2" ? 2 : 0;
}

}  // namespace

Door::Door(Platform& platform, const Profile& profile, std::string commandTail, std::optional<std::string> dropFilePath)
    : platform_(platform),
      profile_(profile),
      commandTail_(std::move(commandTail)),
      dropFilePath_(std::move(dropFilePath)),
      terminal_(platform, profile.terminal, state_),
      questionnaire_(terminal_, state_, platform.files, profile.questionnaire) {}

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
        noteFailureWhileLeaving(currentFailure());
    }
    questionnaire_.endRecord();
    terminal_.presentScreen();
    return status;
}

// Every failure, wherever it was raised, ends up in the one trap, and every
// end a lower room reports ends up in the way out; either may meet the other
// on its way (a hang-up while the trap reports, a failure while the caller is
// sent back), so each road is run until one of them ends the visit. The end
// of the visit passes through untouched.
void Door::visit() {
    enum class Road { MainLine, Trap, Leave };
    Road road = Road::MainLine;
    Failure failure{0};
    EndReason reason{};
    for (;;) {
        try {
            switch (road) {
                case Road::MainLine: mainLine();
                case Road::Trap: errorTrap(failure);
                case Road::Leave: leave(reason);
            }
        } catch (const VisitEnded&) {
            throw;
        } catch (const EndOfVisit& end) {
            road = Road::Leave;
            reason = end.reason;
            recordEnd(end);
        } catch (...) {
            road = Road::Trap;
            failure = currentFailure();
        }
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
    returnToBbs();
}

// The one place the way out learns why a lower room ended the visit.
void Door::recordEnd(const EndOfVisit& end) {
    auto& way = state_.wayOut;
    if (end.reason == EndReason::CarrierLost) way.carrierLost = true;
    if (end.logLine.empty()) return;
    way.exitReason = ExitReason::reasonLogged;
    way.exitMessage = end.logLine;
}

void Door::leave(EndReason reason) {
    if (reason == EndReason::SysopSendsBack) sendCallerBack();
    returnToBbs();
}

void Door::initialise() {
    state_.step = 10;
    terminal_.screen().clearAll();
    state_.banner = profile_.terminal.banner;
    state_.productName = std::string(productName);
    platform_.console->hideFunctionKeyLabels();
}

void Door::takeConfigFileName() {
    state_.step = 20;
    std::string name = commandTail_;
    name.erase(0, name.find_first_not_of(' ') == std::string::npos ? name.size() : name.find_first_not_of(' '));
    state_.configFile = upperAscii(name);
    if (state_.configFile.empty())
        throw Failure{errors::fileNotFound,
                      "no configuration file was named: the BBS must start the door with "
                      "its name, as in \"" +
                          profile_.programName + " QUERION.CNF\""};
}

// Three short lines; a file whose lines run past the bound of a record no
// host or SysOp writes is an overflow, not a name to hold in memory.
void Door::readConfiguration() {
    state_.step = 30;
    TextReader file = platform_.files.openForInput(state_.configFile, DosFiles::recordLimit);
    auto& caller = state_.caller;
    try {
        caller.comPort = file.readLine();
        caller.bbsName = file.readLine();
        caller.sysopName = file.readLine();
    } catch (const Failure& failure) {
        if (failure.code != errors::inputPastEnd) throw;
        throw fileFailure(platform_.files.resolve(state_.configFile), failure.code,
                          "has fewer than its three lines (the COM port and its settings, the BBS's name, the "
                          "SysOp's name)");
    }
    readSettings(file);
}

// The lines after the third are settings; a name the door does not know
// is a warning, so a configuration written for a later version still runs.
void Door::readSettings(TextReader& file) {
    std::vector<std::string> warnings;
    std::string line;
    for (int number = 4; file.nextLine(line); ++number)
        readSettingLine(line, state_.configFile + " line " + std::to_string(number), settings_, warnings);
    for (const auto& warning : warnings) terminal_.logNotice(warning, state_.step);
    state_.charsets.files = settings_.filesCharset;
}

// The line's charset, from the first place that names one. Set but empty is
// not set: a wrapper script that exports the variable for some callers only.
void Door::chooseCharsets() {
    std::optional<std::string> asked = platform_.environment("QUERION_CHARSET");
    if (asked && asked->empty()) asked.reset();
    const LineCharsetChoice choice = chooseLineCharset(asked, state_.caller.lineCharset, settings_);
    state_.charsets.line = choice.charset;
    state_.charsets.measureLine = choice.measure;
}

void Door::readDropFile() {
    state_.step = 35;
    const std::string path = locateDropFile();
    try {
        dropFile_ = querion::readDropFile(platform_.files, path, profile_.dropFormats, platform_.clock->now(),
                                          profile_.readerOf, profile_.programName);
    } catch (const Failure& failure) {
        throw inDropFile(failure, path);
    }
    requireRecordableNames();
    state_.wayOut.dropFileRead = true;
}

// What the drop file's reader found wrong, said of the drop file where the
// reader knew no more than the number.
Failure Door::inDropFile(const Failure& failure, const std::string& path) const {
    if (!failure.detail.empty()) return failure;
    return fileFailure(platform_.files.resolve(path), failure.code,
                       "the BBS wrote what the door cannot read: " + failureInWords(failure.code));
}

// The caller's name as the files keep it. Drop files hold CP437 (a host of
// today may write UTF-8, read as UTF-8 where it is valid); CP437 files keep
// the bytes as written.
std::optional<std::string> Door::nameInFiles(std::string_view name) const {
    if (state_.charsets.files == Charset::cp437) return std::string(name);
    std::string converted;
    if (!convertText(name, Charset::utf8, state_.charsets.files, converted)) return std::nullopt;
    return converted;
}

// A name the files' charset cannot hold is refused at reading, as a name
// with controls is, so nothing of the caller is kept or recorded. The names
// are taken from what was read without keeping anything; a fault of the
// record itself is the decoding's to report.
void Door::requireRecordableNames() {
    if (state_.charsets.files == Charset::cp437) return;
    CallerRecord names;
    try {
        dropFile_->decode(names);
    } catch (const Failure&) {
        return;
    }
    if (!nameInFiles(names.firstName) || !nameInFiles(names.lastName)) {
        dropFile_.reset();
        throw Failure{errors::illegalFunctionCall, "the caller's name in the drop file has letters " +
                                                       std::string(charsetName(state_.charsets.files)) +
                                                       " files cannot hold; set Charset = UTF-8 to keep it."};
    }
}

void Door::convertNames() {
    auto& caller = state_.caller;
    caller.firstName = nameInFiles(caller.firstName).value_or(std::string());
    caller.lastName = nameInFiles(caller.lastName).value_or(std::string());
}

// Hosts of today keep the drop file in a node directory, under a name of
// their own (DORINFO2.DEF, a lower-case door.sys), or name it in an
// environment variable of the format's own. The shared files stay in the
// door's directory either way. What the host names must be a directory or a
// regular file (or nothing yet, found missing on reading): anything else (a
// FIFO, a device) is no drop file and is never opened. Where several of the
// build's files are there, the first of its list is taken.
std::string locateDropFile(const DosFiles& files, const std::optional<std::string>& given,
                           std::span<const DropFormatId> formats, const Environment& environment) {
    std::string directory;
    if (given) {
        const std::string& path = *given;
        if (path.empty())
            throw Failure{errors::fileNotFound,
                          "the drop file's path the BBS passed is empty; pass the drop file "
                          "or its directory, or nothing"};
        std::error_code error;
        const auto status = std::filesystem::status(files.resolve(path), error);
        if (!std::filesystem::is_directory(status)) {
            if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status))
                throw fileFailure(files.resolve(path), errors::fileNotFound,
                                  "is neither a file nor a directory (a FIFO or a device?); pass the drop file or "
                                  "its directory");
            return path;
        }
        directory = path + "/";
    }
    std::vector<std::string> candidates;
    for (DropFormatId id : formats)
        for (const std::string& variable : dropFormat(id).variables)
            if (auto named = environment(variable); named && !named->empty()) candidates.push_back(*named);
    for (DropFormatId id : formats)
        for (const std::string& usual : dropFormat(id).usualNames) candidates.push_back(directory + usual);
    for (const std::string& candidate : candidates)
        if (files.exists(candidate)) return candidate;
    return candidates.front();
}

std::string Door::locateDropFile() {
    return querion::locateDropFile(platform_.files, dropFilePath_, profile_.dropFormats, platform_.environment);
}

void Door::decodeDropFile() {
    state_.step = 36;
    try {
        dropFile_->decode(state_.caller);
    } catch (const Failure& failure) {
        throw inDropFile(failure, dropFile_->name());
    }
    takeLineFromEnvironment();
    convertNames();
    chooseCharsets();
    if (state_.caller.localMode) requireUsableConsole();
    if (state_.caller.ansiMode) terminal_.loadAnsiColours();
    openCallersLine();
    // Before the sides are known, so the trap's lines stay on the SysOp's
    // side: the caller's terminal could not read them.
    refuseUnspeakableCharset();
    terminal_.visitKnown();
    state_.output.printColumn = 1;
    terminal_.armStartupKeys();
}

// A drop file that says only how the host started the door (a local comm
// type, a handle of -1) gives way to a line the machine's settings name for
// the configured port: Synchronet's Standard I/O writes comm type 0 for a
// caller on stdio. A file that says the visit is local in a way of its own
// (PCBOARD.SYS, DORINFO's COM0, DOOR.SYS's COM0:) stays local.
void Door::takeLineFromEnvironment() {
    auto& caller = state_.caller;
    if (!caller.lineFromEnvironment) return;
    const int number = portNumberOf(caller.comPort);
    if (number == 0 || !platform_.ports->environmentNames(number)) return;
    caller.localMode = false;
    caller.lineHandle.reset();
    deriveStatusTexts(caller);
}

// A connection the door makes itself (tcp:) that cannot be made had nobody
// on it: the failure is the SysOp's, and no caller is recorded.
void Door::openCallersLine() {
    try {
        terminal_.openSerialLine();
    } catch (const Failure&) {
        const int number = portNumberOf(state_.caller.comPort);
        if (number != 0 && platform_.ports->connectsItself(number)) state_.wayOut.callerNotServed = true;
        throw;
    }
}

// A line in a charset the door cannot speak (PETSCII, ATASCII, ...) gets
// one short line that reads the same on every terminal, as the newer drop
// files ask (upper-case ASCII: on PETSCII lower case shows as graphics),
// ended as that terminal ends a line, and nothing else; the visit ends
// there and he is not recorded as having answered. The bytes go past the
// charset layer, whatever the line's charset was taken to be.
void Door::refuseUnspeakableCharset() {
    const std::string& named = state_.caller.unspeakableCharset;
    if (named.empty()) return;
    std::string shown;
    for (char c : upperAscii(named))
        if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-') shown += c;
    terminal_.sendRawToCaller("SORRY, THIS DOOR CANNOT SEND " + shown.substr(0, 20) +
                              " TEXT. RETURNING YOU TO THE BBS." + std::string(lineEndOfForeignCharset(named)));
    state_.wayOut.callerNotServed = true;
    throw Failure{errors::deviceUnavailable,
                  "The drop file says the caller's line is " + shown.substr(0, 20) +
                      ", which the door cannot speak (it speaks CP437, UTF-8 and US-ASCII); the caller was told so."};
}

// A local caller sits at the console: when the terminal meant for it cannot
// be driven, he would wait unseen and unheard until the keyboard time-out.
// He is told why there, in plain text, and the visit ends at once.
void Door::requireUsableConsole() {
    const std::string reason = platform_.console->unusableTerminal();
    if (reason.empty()) return;
    platform_.console->sayOnUnusableTerminal(profile_.programName + ": " + reason +
                                             "; a local visit needs it as the SysOp's console, so it ends.\r\n");
    state_.wayOut.callerNotServed = true;
    throw Failure{errors::deviceUnavailable,
                  reason + "; a local visit needs it as the SysOp's console: set TERM to the terminal's type"};
}

void Door::startVisit() {
    state_.step = 40;
    if (questionnaire_.lookUpRegistry()) returnToBbs();
    state_.status.entryTime = terminal_.currentTimeText();
    // Measured before the form feed that starts the title: a caller
    // without ANSI gets no probe and stays CP437.
    if (state_.charsets.measureLine && state_.caller.ansiMode && !state_.caller.localMode)
        terminal_.measureLineCharset();
    terminal_.drawStatusLine();
    terminal_.startTiming();
    for (int i = 0; i < 4; ++i) terminal_.printMessage(" ");
    showTitleScreen();

    terminal_.awaitEnter(EnterWait::TitleScreen);
    terminal_.drawStatusLine();
    terminal_.markStatusClock();
}

// Each centred line is followed by an empty one.
void Door::showTitleScreen() {
    for (const auto& line : profile_.titleCentred) {
        terminal_.setColour(line.colour);
        terminal_.centreMessage(textOf(line.source) + line.text);
        terminal_.printMessage("");
    }
    for (int i = 0; i < 2; ++i) {
        terminal_.setColour(Colour::BrightWhite);
        terminal_.printMessage(" ");
    }
    const char* const prompt[] = {"Press [ ", "Enter", " ] to continue"};
    terminal_.setPrintColumn(28);
    for (std::size_t i = 0; i < 3; ++i) {
        terminal_.setColour(profile_.pressEnterColours[i]);
        terminal_.printMessageInline(prompt[i]);
    }
}

std::string Door::textOf(TextSource source) const {
    const auto& caller = state_.caller;
    switch (source) {
        case TextSource::Literal: return {};
        case TextSource::ProductName: return state_.productName;
        case TextSource::FirstName: return caller.firstName;
        case TextSource::BbsName: return caller.bbsName;
        case TextSource::SysopName: return caller.sysopName;
    }
    return {};
}

int runDoor(const Profile& profile, Platform& platform, DoorArguments arguments) {
    Door door(platform, profile, std::move(arguments.commandTail), std::move(arguments.dropFilePath));
    return door.run();
}

DoorArguments doorArgumentsOf(int argc, char** argv) {
    DoorArguments arguments;
    if (argc > 1) arguments.commandTail = argv[1];
    for (int i = 2; i < argc; ++i) {
        if (!arguments.dropFilePath)
            arguments.dropFilePath.emplace();
        else
            *arguments.dropFilePath += ' ';
        *arguments.dropFilePath += argv[i];
    }
    return arguments;
}

}  // namespace querion
