#include "lifecycle/door_command.h"

#include <iostream>
#include <string_view>

#include "hostfiles/drop_formats.h"
#include "lifecycle/preflight.h"
#include "visit/version.h"

namespace querion {

DoorCommand doorCommandOf(int argc, char** argv) {
    DoorCommand command;
    const std::string_view first = argc > 1 ? argv[1] : "";
    if (first == "--help" || first == "-h") {
        command.kind = DoorCommand::Kind::help;
    } else if (first == "--version") {
        command.kind = DoorCommand::Kind::version;
    } else if (first == "--check") {
        command.kind = DoorCommand::Kind::check;
        command.arguments = doorArgumentsOf(argc - 1, argv + 1);
    } else {
        command.arguments = doorArgumentsOf(argc, argv);
    }
    return command;
}

void printDoorUsage(const Profile& profile, std::ostream& out) {
    const std::string& name = profile.programName;
    out << "usage: " << name << " CONFIG [DROP]\n"
        << "       " << name << " --check CONFIG [DROP]\n"
        << "       " << name << " --help | --version\n"
        << "\n"
        << "Runs the Querion questionnaire for the caller the BBS describes in its drop file\n"
        << "(" << kindsOf(profile.dropFormats) << "). CONFIG is the configuration file (three lines:\n"
        << "the COM port and its settings, the BBS's name, the SysOp's name), looked for in\n"
        << "the current directory, which holds QUESTION.TXT, Names.Qrn and ANSWERS.TXT. DROP\n"
        << "is the drop file or the directory that holds it (by default the current one).\n"
        << "\n"
        << "--check reads what a visit would find (the configuration, the drop file and its\n"
        << "caller, the line and console settings, QUESTION.TXT, Names.Qrn, ANSWERS.TXT,\n"
        << "DERRORS.TXT), writes nothing, opens no line, and exits 0 when a visit would start.\n"
        << "\n"
        << "Environment:\n"
        << "  QUERION_COM1, QUERION_COM2  where COM1 and COM2 lead: a device, stdio, fd:N\n"
        << "  QUERION_CONSOLE             tty, none, or a terminal device; +socket offers it to\n"
        << "                              qrionsysop too\n"
        << "  QUERION_CHARSET             the caller's charset: CP437, UTF-8, US-ASCII, auto\n"
        << "  TERM                        the console terminal's type\n"
        << "\n"
        << "See " << name << "(1), qrionsysop(1), qrionreport(1), and the guide and\n"
        << "troubleshooting pages in /usr/share/doc/querion.\n";
}

void printDoorVersion(const Profile& profile, std::ostream& out) {
    out << profile.programName << " (" << productName << ") " << version << "\n";
}

std::optional<int> answerSysopRequest(const Profile& profile, const DoorCommand& command, const LocalTime& now,
                                      const Environment& environment) {
    switch (command.kind) {
        case DoorCommand::Kind::visit: return std::nullopt;
        case DoorCommand::Kind::help: printDoorUsage(profile, std::cout); break;
        case DoorCommand::Kind::version: printDoorVersion(profile, std::cout); break;
        case DoorCommand::Kind::check: {
            const DosFiles files(".");
            CheckContext context{.profile = profile,
                                 .files = files,
                                 .arguments = command.arguments,
                                 .environment = environment,
                                 .now = now};
            const int status = runPreflight(context, std::cout);
            std::cout << std::flush;
            return std::cout ? status : 1;
        }
    }
    std::cout << std::flush;
    return std::cout ? 0 : 1;
}

}  // namespace querion
