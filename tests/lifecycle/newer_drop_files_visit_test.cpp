// qriondoor's visits through the newer drop files on the fake machine: found
// by the variable their documents name, by the second argument or by name,
// the richest taken where several are there; the environment's line where
// a file says only how the door was started; a charset the door cannot
// speak refused with one short upper-case line.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "support/drop_file_samples.h"
#include "support/visit_harness.h"

namespace querion::testing {
namespace {

// A visit of the door build with its configuration, one question and an
// empty registry; the caller answers and the visit ends in order.
Visit& answeredVisit(Visit& visit) {
    visit.config().questions("?Your age: \r\n").registry();
    visit.machine().modem("\r").modem("42").modem("\r");
    return visit;
}

TEST(NewerDropFileVisits, EachIsFoundByItsVariableByTheArgumentAndByItsName) {
    struct Case {
        const char* what;
        const char* file;  // where the host writes it
        std::string bytes;
        const char* variable;  // "" none
        bool asArgument;
        const char* registered;  // the name Names.Qrn gets
    };
    const Case cases[] = {
        {"DOORDROP.INI by DOORDROP_INI", "node3/drop.ini", synchronetDoorDropIni(), "DOORDROP_INI", false,
         "Tessa Tester\r\n"},
        {"DOORDROP.INI by the older DROPFILE_INI", "node3/drop.ini", synchronetDoorDropIni(), "DROPFILE_INI", false,
         "Tessa Tester\r\n"},
        {"DOORDROP.INI as the argument", "node3/DOORDROP.INI", synchronetDoorDropIni(), "", true, "Tessa Tester\r\n"},
        {"DOORDROP.INI by name", "doordrop.ini", synchronetDoorDropIni(), "", false, "Tessa Tester\r\n"},
        {"BBSDEV.DRP by BBSDEV_DRP", "node2/BBSDEV.DRP", enigmaBbsDevDrp(), "BBSDEV_DRP", false, "Tess \r\n"},
        {"BBSDEV.DRP as the argument", "node2/BBSDEV.DRP", enigmaBbsDevDrp(), "", true, "Tess \r\n"},
        {"BBSDEV.DRP by name", "bbsdev.drp", enigmaBbsDevDrp(), "", false, "Tess \r\n"},
        {"CHAIN.TXT as the argument", "node1/CHAIN.TXT", wwivChainTxt(), "", true, "Tessa Tester\r\n"},
        {"CHAIN.TXT by name", "chain.txt", wwivChainTxt(), "", false, "Tessa Tester\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Visit visit(Build::Door, LocalTime{2026, 12, 24, 43200});
        answeredVisit(visit).file(c.file, c.bytes);
        if (*c.variable) visit.environment(c.variable, (visit.dir().path() / c.file).string());
        const int status = c.asArgument ? visit.run("querion.cnf", std::string(c.file)) : visit.run();
        EXPECT_EQ(status, exitInOrder) << visit.file("DERRORS.TXT");
        EXPECT_EQ(visit.file("NAMES.QRN"), c.registered);
        EXPECT_EQ(visit.file(c.file), c.bytes) << "never written back";
    }
}

// What the host tells of the caller beyond the name reaches the SysOp's
// log beside the name; a host that tells nothing more, nothing more.
TEST(NewerDropFileVisits, TheLogNamesWhatTheHostToldOfTheCaller) {
    struct Case {
        const char* what;
        const char* file;
        std::string bytes;
        const char* caller;  // as the log names the caller
    };
    const Case cases[] = {
        {"DOORDROP.INI", "doordrop.ini", synchronetDoorDropIni(),
         ": Tessa Tester (alias Tess, real name Tessa Tester, node 3, user key 42-1693526400, terminal 132x37, "
         "charset CP437): step "},
        {"DOOR32.SYS", "door32.sys", door32Text({.name = "MARY JONES"}), ": MARY JONES: step "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Visit visit(Build::Door, LocalTime{2026, 12, 24, 43200});
        visit.machine().console().beHeadless();
        visit.config().registry();  // no QUESTION.TXT: a notice for the SysOp
        visit.file(c.file, c.bytes);
        visit.machine().modem("\r");
        visit.run();
        const auto lines = visit.machine().logLines();
        ASSERT_FALSE(lines.empty());
        for (const auto& line : lines) EXPECT_NE(line.find(c.caller), std::string::npos) << line;
    }
}

// Where a host leaves several files, the one that says most is read.
TEST(NewerDropFileVisits, TheRichestFileIsTaken) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> files;
        const char* registered;
    };
    const std::string door32 = door32Text({.name = "MARY JONES"});
    const std::string doorSys = doorSysText({.name = "JOHN SMITH"});
    const Case cases[] = {
        {"DOORDROP.INI before everything",
         {{"CHAIN.TXT", wwivChainTxt()},
          {"DOOR32.SYS", door32},
          {"BBSDEV.DRP", enigmaBbsDevDrp()},
          {"DOORDROP.INI", synchronetDoorDropIni()}},
         "Tessa Tester\r\n"},
        {"BBSDEV.DRP before DOOR32.SYS", {{"DOOR32.SYS", door32}, {"BBSDEV.DRP", enigmaBbsDevDrp()}}, "Tess \r\n"},
        {"DOOR32.SYS before DOOR.SYS and CHAIN.TXT",
         {{"CHAIN.TXT", wwivChainTxt()}, {"DOOR.SYS", doorSys}, {"DOOR32.SYS", door32}},
         "MARY JONES\r\n"},
        {"DOOR.SYS before CHAIN.TXT", {{"CHAIN.TXT", wwivChainTxt()}, {"DOOR.SYS", doorSys}}, "JOHN SMITH\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Visit visit(Build::Door, LocalTime{2026, 12, 24, 43200});
        answeredVisit(visit);
        for (const auto& [name, bytes] : c.files) visit.file(name, bytes);
        EXPECT_EQ(visit.run(), exitInOrder) << visit.file("DERRORS.TXT");
        EXPECT_EQ(visit.file("NAMES.QRN"), c.registered);
        for (const auto& [name, bytes] : c.files) EXPECT_EQ(visit.file(name), bytes);
    }
}

// A file that says only how the host started the door gives way to a line
// the environment names for the configured port (COM2 here); a file that
// says the visit is local in a way of its own stays local.
TEST(NewerDropFileVisits, TheEnvironmentsLineWinsWhereTheFileSaysOnlyHowTheDoorWasStarted) {
    struct Case {
        const char* what;
        const char* name;
        std::string bytes;
        bool named;
        bool remote;
    };
    std::string localIni = synchronetDoorDropIni();
    localIni.replace(localIni.find("COMM_TYPE=socket"), 16, "COMM_TYPE=local");
    std::string localBbsDev = enigmaBbsDevDrp();
    localBbsDev.replace(localBbsDev.find("socket\r\n5\r\n"), 11, "local\r\n\r\n");
    const Case cases[] = {
        {"DOOR32.SYS of comm type 0, COM2 named", "DOOR32.SYS", door32Text(localDoor32Caller()), true, true},
        {"DOOR32.SYS of comm type 0, nothing named", "DOOR32.SYS", door32Text(localDoor32Caller()), false, false},
        {"DOOR32.SYS of handle -1, COM2 named", "DOOR32.SYS", door32Text({.commType = "2", .handle = "-1"}), true,
         true},
        {"DOORDROP.INI of local, COM2 named", "DOORDROP.INI", localIni, true, true},
        {"DOORDROP.INI of local, nothing named", "DOORDROP.INI", localIni, false, false},
        {"BBSDEV.DRP of local, COM2 named", "BBSDEV.DRP", localBbsDev, true, true},
        {"DOOR.SYS of COM0:, COM2 named", "DOOR.SYS", doorSysText({.port = "COM0:", .speed = "0"}), true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Visit visit(Build::Door, LocalTime{2026, 12, 24, 43200});
        answeredVisit(visit).file(c.name, c.bytes);
        if (c.named) visit.machine().ports().nameInEnvironment(2);
        EXPECT_EQ(visit.run(), exitInOrder) << visit.file("DERRORS.TXT");
        EXPECT_EQ(visit.door().state().caller.localMode, !c.remote);
        EXPECT_EQ(visit.machine().ports().opens(), c.remote ? 1 : 0);
        if (c.remote) {
            EXPECT_EQ(visit.machine().line()->settings().handle, std::nullopt) << "the named line";
        }
    }
}

TEST(NewerDropFileVisits, TheOlderBuildsStayLocalWhateverTheEnvironmentNames) {
    for (Build build : {Build::Pcboard, Build::Qbbs}) {
        SCOPED_TRACE(nameOf(build));
        Visit visit(build);
        visit.config().questions("?Your age: \r\n").registry().localCaller();
        visit.machine().ports().nameInEnvironment(2);
        visit.machine().key("\r").key("42").key("\r");
        EXPECT_EQ(visit.run(), exitInOrder) << visit.file("DERRORS.TXT");
        EXPECT_TRUE(visit.door().state().caller.localMode);
        EXPECT_EQ(visit.machine().ports().opens(), 0);
    }
}

// The caller on a line of a charset the door cannot speak reads one line
// in upper-case ASCII, ended as his terminal ends a line, and nothing else:
// the bytes go out exactly, whatever the line's charset was taken to be and
// whether the line carries telnet. He is not recorded, the failure is
// numbered and logged, and the drop file is left as the host wrote it.
TEST(NewerDropFileVisits, ACharsetTheDoorCannotSpeakIsRefusedInBytesItsTerminalShows) {
    struct Case {
        const char* what;
        const char* file;
        std::string bytes;
        std::vector<std::pair<std::string, std::string>> environment;
        std::string said;  // every byte the caller gets
    };
    auto ini = [](std::string_view charset, std::string_view commType = "socket") {
        std::string text = synchronetDoorDropIni();
        text.replace(text.find("COMM_CHARSET=CP437"), 18, "COMM_CHARSET=" + std::string(charset));
        text.replace(text.find("COMM_TYPE=socket"), 16, "COMM_TYPE=" + std::string(commType));
        return text;
    };
    auto drp = [](std::string_view charset) {
        std::string text = enigmaBbsDevDrp();
        text.replace(text.find("IBM437"), 6, charset);
        return text;
    };
    auto sorry = [](std::string_view shown, std::string_view lineEnd) {
        return "SORRY, THIS DOOR CANNOT SEND " + std::string(shown) + " TEXT. RETURNING YOU TO THE BBS." +
               std::string(lineEnd);
    };
    const Case cases[] = {
        {"PETSCII: CR LF, as the format asks", "DOORDROP.INI", ini("PETSCII"), {}, sorry("PETSCII", "\r\n")},
        {"a member of PETSCII's family", "DOORDROP.INI", ini("PETSCII-C128"), {}, sorry("PETSCII-C128", "\r\n")},
        {"ATASCII: its EOL", "DOORDROP.INI", ini("ATASCII"), {}, sorry("ATASCII", "\x9b")},
        {"a member of ATASCII's family", "DOORDROP.INI", ini("ATASCII-INTL"), {}, sorry("ATASCII-INTL", "\x9b")},
        {"ATASCII in lower case", "DOORDROP.INI", ini("atascii"), {}, sorry("ATASCII", "\x9b")},
        {"an IANA name: CR LF", "DOORDROP.INI", ini("CP850"), {}, sorry("CP850", "\r\n")},
        {"ATASCII on a telnet line", "DOORDROP.INI", ini("ATASCII", "telnet"), {}, sorry("ATASCII", "\x9b")},
        {"ATASCII where QUERION_CHARSET says UTF-8",
         "DOORDROP.INI",
         ini("ATASCII"),
         {{"QUERION_CHARSET", "utf-8"}},
         sorry("ATASCII", "\x9b")},
        {"PETSCII in BBSDEV.DRP", "BBSDEV.DRP", drp("PETSCII"), {}, sorry("PETSCII", "\r\n")},
        {"ATASCII in BBSDEV.DRP", "BBSDEV.DRP", drp("ATASCII"), {}, sorry("ATASCII", "\x9b")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Visit visit(Build::Door, LocalTime{2026, 12, 24, 43200});
        visit.config().questions("?Your age: \r\n").registry().file(c.file, c.bytes);
        for (const auto& [name, value] : c.environment) visit.environment(name, value);
        EXPECT_EQ(visit.run(), exitFailureTrapped);
        EXPECT_EQ(visit.callerBytes(), c.said);
        for (const std::string& row : trapScreenOf(visit.screen()).rows)
            EXPECT_EQ(row.find("SORRY"), std::string::npos) << "for the caller alone: " << row;
        EXPECT_EQ(visit.door().state().wayOut.failureCode, errors::deviceUnavailable);
        EXPECT_NE(visit.file("DERRORS.TXT").find("Error [ 68 ] in line [ 36 ]"), std::string::npos)
            << visit.file("DERRORS.TXT");
        EXPECT_EQ(visit.file("NAMES.QRN"), "");
        EXPECT_EQ(visit.file(c.file), c.bytes);
    }
}

}  // namespace
}  // namespace querion::testing
