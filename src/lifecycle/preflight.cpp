// The checks in the order a visit meets what they look at: the
// configuration and its settings, the drop file and the caller it
// describes, the line and the console, then the files the questionnaire
// reads and writes. A file is looked at with stat() and access() first, so
// a FIFO, a device or a dangling link is named without being opened, and a
// file the door appends to is judged appendable without being opened.
#include "lifecycle/preflight.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>

#include "hostfiles/drop_formats.h"
#include "lifecycle/error_log.h"
#include "platform/ascii.h"
#include "platform/charset.h"
#include "platform/serial_port.h"
#include "questionnaire/registry.h"
#include "survey/survey.h"

namespace querion {

namespace {

Finding ok(std::string text) { return Finding{Finding::Grade::ok, std::move(text)}; }
Finding note(std::string text) { return Finding{Finding::Grade::note, std::move(text)}; }
Finding fault(std::string text) { return Finding{Finding::Grade::fault, std::move(text)}; }

// What stands at `path`, in words, when it is not a regular file the door
// can read; empty when it is one. Nothing is opened.
std::string notAReadableFile(const std::filesystem::path& path) {
    struct stat link {};
    if (::lstat(path.c_str(), &link) != 0) return sentenceOf(fileFailure(path, errno));
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return path.filename().string() + " (in " + directoryInWords(path) +
               "): a symbolic link to nothing; correct the link";
    if (S_ISFIFO(info.st_mode))
        return sentenceOf(
            fileFailure(path, errors::pathFileAccess, "is a FIFO, not a file; put the file itself there"));
    if (!S_ISREG(info.st_mode))
        return sentenceOf(fileFailure(path, errors::pathFileAccess,
                                      "is not a regular file (a directory, a device or a socket); put the file "
                                      "itself there"));
    if (::access(path.c_str(), R_OK) != 0) return sentenceOf(fileFailure(path, errno));
    return {};
}

std::string sizeInWords(std::uintmax_t bytes) {
    if (bytes < 10 * 1024) return std::to_string(bytes) + " bytes";
    if (bytes < 10ull * 1024 * 1024) return std::to_string(bytes / 1024) + " KiB";
    return std::to_string(bytes / (1024 * 1024)) + " MiB";
}

// A file the door appends to: it may be there (a regular file the door may
// write) or be created (in a directory the door may write).
Finding appendable(const DosFiles& files, std::string_view name, std::string_view created) {
    const std::filesystem::path path = files.resolve(name);
    struct stat link {};
    if (::lstat(path.c_str(), &link) != 0) {
        if (errno != ENOENT) return fault(sentenceOf(fileFailure(path, errno)));
        const std::filesystem::path directory = path.has_parent_path() ? path.parent_path() : ".";
        if (::access(directory.c_str(), W_OK | X_OK) != 0)
            return fault(path.filename().string() + " cannot be created in " + directoryInWords(path) + ": " +
                         std::strerror(errno) + "; let the door's user write the directory");
        return ok(std::string(name) + " is not there yet; " + std::string(created));
    }
    const std::string problem = notAReadableFile(path);
    if (!problem.empty()) return fault(problem);
    if (::access(path.c_str(), W_OK) != 0) return fault(sentenceOf(fileFailure(path, errno)));
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    return ok(fileInWords(path) + ", " + (error ? std::string("size unknown") : sizeInWords(size)) +
              ", can be appended to");
}

// --- The checks --------------------------------------------------------------

std::vector<Finding> checkConfiguration(CheckContext& c) {
    const std::string name = upperAscii(c.arguments.commandTail);
    if (name.find_first_not_of(' ') == std::string::npos)
        return {fault("no configuration file was named: --check CONFIG [DROP]")};
    const auto path = c.files.resolve(name);
    if (const std::string problem = notAReadableFile(path); !problem.empty()) return {fault(problem)};
    std::vector<Finding> found;
    try {
        TextReader file = c.files.openForInput(name, DosFiles::recordLimit);
        std::string lines[3];
        for (auto& line : lines) {
            if (!file.nextLine(line))
                return {fault(fileInWords(path) + " has fewer than its three lines (the COM port and its "
                                                  "settings, the BBS's name, the SysOp's name)")};
        }
        c.comPort = lines[0];
        std::vector<std::string> warnings;
        std::string line;
        for (int number = 4; file.nextLine(line); ++number)
            readSettingLine(line, name + " line " + std::to_string(number), c.settings, warnings);
        found.push_back(ok(fileInWords(path) + ": port \"" + lines[0] + "\", BBS \"" + lines[1] + "\", SysOp \"" +
                           lines[2] + "\""));
        for (const auto& warning : warnings) found.push_back(note(warning));
    } catch (const Failure& failure) {
        found.push_back(fault(sentenceOf(failure)));
    }
    return found;
}

std::vector<Finding> checkDropFile(CheckContext& c) {
    std::string name;
    try {
        name = locateDropFile(c.files, c.arguments.dropFilePath, c.profile.dropFormats, c.environment);
    } catch (const Failure& failure) {
        return {fault(sentenceOf(failure))};
    }
    const auto path = c.files.resolve(name);
    if (const std::string problem = notAReadableFile(path); !problem.empty())
        return {fault(problem + " (" + c.profile.programName + " reads " + kindsOf(c.profile.dropFormats) + ")")};
    const DropFormat* format = formatOfFile(c.files, name);
    try {
        c.dropFile =
            readDropFile(c.files, name, c.profile.dropFormats, c.now, c.profile.readerOf, c.profile.programName);
        CallerRecord caller;
        caller.comPort = c.comPort;
        c.dropFile->decode(caller);
        c.caller = caller;
    } catch (const Failure& failure) {
        return {fault(failure.detail.empty() ? fileInWords(path) + ": " + failureInWords(failure.code)
                                             : sentenceOf(failure))};
    }
    return {ok(fileInWords(path) + ", " + (format ? std::string(format->kind) : std::string("read as its name says")))};
}

std::string timeInWords(const TimeAllowance& time) {
    const long amount = std::lround(time.amount);
    if (time.unit == TimeUnit::Minutes) return std::to_string(amount) + " minutes";
    return std::to_string(amount / 60) + " minutes " + std::to_string(amount % 60) + " seconds";
}

std::vector<Finding> checkCaller(CheckContext& c) {
    if (!c.caller) return {note("no caller: the drop file could not be read")};
    const CallerRecord& caller = *c.caller;
    std::string text = "\"" + caller.fullName() + "\", " + timeInWords(caller.timeLeft) + " left, " +
                       (caller.ansiMode ? "ANSI" : "no ANSI") + ", ";
    text += caller.localMode ? "at the console (local)" : "remote at " + caller.baudRate;
    return {ok(text)};
}

std::vector<Finding> checkLine(CheckContext& c) {
    if (c.caller && c.caller->localMode) return {ok("a local visit: no line is opened")};
    std::vector<Finding> found;
    try {
        const LineSettings settings =
            lineSettingsFor(c.comPort, c.caller ? c.caller->baudRate : std::string("2400"), true);
        const std::string variable = "QUERION_COM" + std::to_string(settings.port);
        if (c.caller && c.caller->lineHandle && !c.environment(variable)) {
            found.push_back(ok(settings.device + ": the drop file hands over " +
                               (*c.caller->lineHandle < 0 ? std::string("the door's own stdin and stdout")
                                                          : "descriptor " + std::to_string(*c.caller->lineHandle)) +
                               " (not opened by the check)"));
        } else if (auto named = c.environment(variable); named && !named->empty()) {
            found.push_back(
                ok(settings.device + " leads to " + *named + " (" + variable + "; not opened by the check)"));
        } else {
            found.push_back(ok(settings.device + " leads to " +
                               std::string(settings.port == 1 ? "/dev/ttyS0" : "/dev/ttyS1") + " (" + variable +
                               " is not set; not opened by the check)"));
        }
    } catch (const Failure&) {
        found.push_back(
            fault("the configuration's first line, \"" + c.comPort + "\", names no COM port: it must be COM1 or COM2"));
    }
    return found;
}

std::vector<Finding> checkConsole(CheckContext& c) {
    const auto wanted = c.environment("QUERION_CONSOLE");
    const auto term = c.environment("TERM");
    std::string text = wanted && !wanted->empty()
                           ? "QUERION_CONSOLE=" + *wanted
                           : std::string("chosen as the door starts (QUERION_CONSOLE is not set)");
    if (c.caller && c.caller->localMode && (!term || term->empty()))
        return {fault(text + "; a local visit needs a terminal as the SysOp's console, and TERM is not set")};
    return {ok(text + (term && !term->empty() ? ", TERM=" + *term : std::string(", TERM is not set")))};
}

std::vector<Finding> checkCharsets(CheckContext& c) {
    try {
        auto asked = c.environment("QUERION_CHARSET");
        if (asked && asked->empty()) asked.reset();
        const LineCharsetChoice line =
            chooseLineCharset(asked, c.caller ? c.caller->lineCharset : std::nullopt, c.settings);
        return {ok("files " + std::string(charsetName(c.settings.filesCharset)) + ", line " +
                   (line.measure ? std::string("measured on the caller's terminal")
                                 : std::string(charsetName(line.charset))))};
    } catch (const Failure& failure) {
        return {fault(sentenceOf(failure))};
    }
}

std::vector<Finding> checkQuestionFile(CheckContext& c) {
    const std::string name = "QUESTION.TXT";
    const auto path = c.files.resolve(name);
    if (const std::string problem = notAReadableFile(path); !problem.empty()) return {fault(problem)};
    try {
        const survey::Reading reading = survey::readSurvey(c.files, name);
        std::vector<Finding> found;
        for (const auto& error : reading.errors)
            found.push_back(fault(name + " line " + std::to_string(error.line) + ": " + error.text));
        if (found.empty())
            found.push_back(
                ok(fileInWords(path) + ", " +
                   (reading.survey.marked ? std::to_string(reading.survey.questions.size()) + " questions, marked"
                                          : std::string("a plain question file"))));
        return found;
    } catch (const Failure& failure) {
        return {fault(sentenceOf(failure))};
    }
}

std::vector<Finding> checkRegistry(CheckContext& c) {
    const auto path = c.files.resolve(registryFileName);
    struct stat link {};
    if (::lstat(path.c_str(), &link) != 0 && errno == ENOENT)
        return {fault(std::string(registryFileName) + ": no such file in " + directoryInWords(path) +
                      "; the door never creates it: create it empty (touch " + std::string(registryFileName) +
                      ") to let callers in")};
    if (const std::string problem = notAReadableFile(path); !problem.empty()) return {fault(problem)};
    if (::access(path.c_str(), W_OK) != 0) return {fault(sentenceOf(fileFailure(path, errno)))};
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    return {ok(fileInWords(path) + ", " + (error ? std::string("size unknown") : sizeInWords(size)) +
               ", readable and appendable")};
}

std::vector<Finding> checkAnswersFile(CheckContext& c) {
    return {appendable(c.files, "ANSWERS.TXT", "the first caller's answers create it")};
}

std::vector<Finding> checkErrorLog(CheckContext& c) {
    return {appendable(c.files, errorLogName, "the first line to log creates it")};
}

}  // namespace

const std::vector<PreflightCheck>& preflightChecks() {
    static const std::vector<PreflightCheck> checks = {
        {"configuration", checkConfiguration},
        {"drop file", checkDropFile},
        {"caller", checkCaller},
        {"line", checkLine},
        {"console", checkConsole},
        {"charsets", checkCharsets},
        {"question file", checkQuestionFile},
        {"registry", checkRegistry},
        {"answers file", checkAnswersFile},
        {"error log", checkErrorLog},
    };
    return checks;
}

int runPreflight(CheckContext& context, std::ostream& out) {
    bool faults = false;
    for (const auto& check : preflightChecks()) {
        for (const Finding& finding : check.run(context)) {
            const char* grade = finding.grade == Finding::Grade::ok     ? "ok   "
                                : finding.grade == Finding::Grade::note ? "note "
                                                                        : "FAULT";
            out << grade << " " << check.name << ": " << finding.text << "\n";
            faults = faults || finding.grade == Finding::Grade::fault;
        }
    }
    out << (faults ? "A visit would not start: see the lines marked FAULT.\n" : "A visit would start.\n");
    return faults ? 1 : 0;
}

}  // namespace querion
