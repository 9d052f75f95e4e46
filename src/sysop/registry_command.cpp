// The registry's commands: their arguments and what the SysOp is told.
// The listing goes to standard output, one name a line; messages go to
// standard error. A name is shown as the terminal can take it: bytes of
// the PC character set as their Unicode characters, controls as \xNN.
#include "sysop/registry_command.h"

#include <cerrno>
#include <cstring>
#include <iostream>
#include <span>
#include <string_view>

#include "platform/cp437.h"
#include "sysop/registry_edit.h"
#include "sysop/sysop_command.h"

namespace querion::sysop {

namespace fs = std::filesystem;

namespace {

constexpr int done = 0;
constexpr int refused = 1;
constexpr int misused = 2;

constexpr std::string_view usage =
    "qrionsysop names [-d DIRECTORY]\n"
    "       qrionsysop forget [--all-case] [-d DIRECTORY] FIRST LAST\n"
    "    list the callers in the door directory's Names.Qrn, or remove one of\n"
    "    them (the words of the name are joined by one blank) so that he may\n"
    "    answer again\n";

struct RegistryCommand {
    bool forget = false;
    NameCase nameCase = NameCase::exact;
    fs::path directory = ".";
    std::string name;
};

std::optional<RegistryCommand> parse(const std::vector<std::string>& arguments) {
    RegistryCommand command;
    command.forget = arguments[0] == "forget";
    bool optionsEnd = false;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& word = arguments[i];
        if (!optionsEnd && word == "--") {
            optionsEnd = true;
        } else if (!optionsEnd && (word == "-d" || word == "--directory")) {
            if (++i == arguments.size()) return std::nullopt;
            command.directory = arguments[i];
        } else if (!optionsEnd && command.forget && word == "--all-case") {
            command.nameCase = NameCase::any;
        } else if (command.forget && (optionsEnd || !word.starts_with('-') || word.size() == 1)) {
            command.name += (command.name.empty() ? "" : " ") + word;
        } else {
            // An unknown option, or a word after a command that takes none.
            return std::nullopt;
        }
    }
    if (command.forget && command.name.empty()) return std::nullopt;
    return command;
}

// What the terminal shows for a name of the registry (CP437 bytes) or of
// the command line.
std::string shown(std::string_view bytes) {
    std::string text;
    for (unsigned char byte : bytes) {
        if (byte < 32 || byte == 127) {
            constexpr char digits[] = "0123456789abcdef";
            text += "\\x";
            text += digits[byte >> 4];
            text += digits[byte & 15];
        } else {
            appendUtf8(text, cp437ToUnicode(byte));
        }
    }
    return text;
}

bool holdsControl(std::string_view name) {
    for (unsigned char byte : name)
        if (byte < 32 || byte == 127) return true;
    return false;
}

std::string registryPath(const DosFiles& files) { return files.resolve(registryName).string(); }

int listNames(const DosFiles& files) {
    std::string detail;
    bool read = eachRegisteredName(
        files, [](std::string_view name) { std::cout << shown(name) << '\n'; }, detail);
    if (!std::cout.flush()) {
        const int error = errno;
        std::cerr << "qrionsysop: cannot write to standard output: " << std::strerror(error) << "\n";
        return refused;
    }
    if (read) return done;
    std::cerr << "qrionsysop: " << registryPath(files) << ": " << detail << "\n";
    return refused;
}

int forget(const DosFiles& files, const RegistryCommand& command) {
    const std::string name = "\"" + shown(command.name) + "\"";
    if (holdsControl(command.name)) {
        std::cerr << "qrionsysop: " << name << " holds a control character; no caller's name does, "
                  << "so nothing was looked for.\n";
        return refused;
    }
    const RegistryEdit edit = forgetCaller(files, command.name, command.nameCase);
    const std::string path = registryPath(files);
    switch (edit.outcome) {
        case RegistryEdit::Outcome::removed:
            std::cerr << "qrionsysop: removed " << name << " from " << path << " (" << edit.lines
                      << (edit.lines == 1 ? " line" : " lines") << "); the caller may answer again.\n";
            return done;
        case RegistryEdit::Outcome::absent:
            std::cerr << "qrionsysop: " << name << " is not in " << path << " (a name must match "
                      << (command.nameCase == NameCase::exact ? "exactly; --all-case ignores letter case"
                                                              : "but for letter case")
                      << "; \"qrionsysop names\" lists them); nothing changed.\n";
            return refused;
        case RegistryEdit::Outcome::notRegistry:
            std::cerr << "qrionsysop: " << path << " is not a registry of names (" << edit.detail
                      << "); nothing changed.\n";
            return refused;
        case RegistryEdit::Outcome::failed: break;
    }
    std::cerr << "qrionsysop: " << path << ": " << edit.detail << "; nothing changed.\n";
    return refused;
}

int runWord(std::string word, std::span<const std::string> arguments) {
    std::vector<std::string> all{std::move(word)};
    all.insert(all.end(), arguments.begin(), arguments.end());
    return runRegistryCommand(all).value_or(misused);
}

}  // namespace

const SysopCommand namesCommand{"names", usage,
                                [](std::span<const std::string> arguments) { return runWord("names", arguments); }};
const SysopCommand forgetCommand{"forget", usage,
                                 [](std::span<const std::string> arguments) { return runWord("forget", arguments); }};

std::optional<int> runRegistryCommand(const std::vector<std::string>& arguments) {
    if (arguments.empty() || (arguments[0] != "names" && arguments[0] != "forget")) return std::nullopt;
    auto command = parse(arguments);
    if (!command) return misused;  // the usage is said by the command's table
    const DosFiles files(command->directory);
    return command->forget ? forget(files, *command) : listNames(files);
}

}  // namespace querion::sysop
