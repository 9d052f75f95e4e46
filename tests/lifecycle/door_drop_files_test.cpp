// The door build's visits as its two drop files describe them, on the fake
// machine: which line is opened (none for a local caller; the
// configuration's port, with the connection DOOR32.SYS hands over where it
// names one), at what speed and format, what the SysOp's status row says of
// the caller, and the file left exactly as the host wrote it.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "support/visit_harness.h"

namespace querion::testing {
namespace {

struct LineCase {
    const char* name;
    DoorCaller file;
    bool opensALine;
    long baud = 2400;
    int dataBits = 8;
    std::optional<int> handle = std::nullopt;
    std::string connect = "[2400]";  // as the status row shows it, with the display on
    std::string graphics = "[G]";
    bool displayOn = true;
};

Door32Caller telnet(const char* handle) { return {.commType = "2", .handle = handle, .speed = "115200"}; }

const LineCase lineCases[] = {
    {"door32.sys on a serial line: the configuration's port", Door32Caller{}, true},
    {"door32.sys of a telnet caller handing over descriptor 5", telnet("5"), true, 115200, 8, 5, "[115200]"},
    {"door32.sys of a telnet caller with no handle: stdio", telnet("-1"), true, 115200, 8, -1, "[115200]"},
    {"door32.sys with a handle past any descriptor: stdio", telnet("99999999999"), true, 115200, 8, -1, "[115200]"},
    {"door32.sys of a plain caller: seven bits", Door32Caller{.emulation = "0"}, true, 2400, 7, std::nullopt, "[2400]",
     "[A]"},
    {"door32.sys with Avatar graphics: ANSI", Door32Caller{.emulation = "2"}, true},
    {"door32.sys with RIP graphics: ANSI", Door32Caller{.emulation = "3"}, true},
    {"door32.sys with the most graphics: ANSI", Door32Caller{.emulation = "4"}, true},
    {"door32.sys of a local caller", localDoor32Caller(), false, 0, 8, std::nullopt, "[Local]"},
    {"DOOR.SYS on COM2: the configuration's port", DoorSysCaller{}, true},
    {"DOOR.SYS naming COM1: still the configuration's port", DoorSysCaller{.port = "COM1:"}, true},
    {"DOOR.SYS of a local caller on COM0:", DoorSysCaller{.port = "COM0:", .speed = "0"}, false, 0, 8, std::nullopt,
     "[Local]"},
    {"DOOR.SYS of a plain caller", DoorSysCaller{.graphics = "NG"}, true, 2400, 7, std::nullopt, "[2400]", "[A]"},
    {"DOOR.SYS of a seven-bit caller", DoorSysCaller{.graphics = "7E"}, true, 2400, 7, std::nullopt, "[2400]", "[A]"},
    {"DOOR.SYS with the screen display off", DoorSysCaller{.display = "N"}, true, 2400, 8, std::nullopt, "[2400]",
     "[G]", false},
};

TEST(DoorDropFiles, TheLineAndTheStatusRowAreAsTheFileDescribesThem) {
    for (const auto& c : lineCases) {
        SCOPED_TRACE(c.name);
        Visit visit(Build::Door);
        visit.config().questions("?Your age: \r\n").registry().doorFile(c.file);
        const std::string fileName = dropFileName(
            std::holds_alternative<Door32Caller>(c.file) ? DropFileFormat::Door32Sys : DropFileFormat::DoorSys);
        const std::string written = visit.file(fileName);
        std::string statusRow;
        visit.machine().call([&] { statusRow = visit.screen().rowText(24); });
        visit.machine().key(keys::f9).key(keys::f9).key(keys::f8);
        EXPECT_EQ(visit.run(), exitInOrder);

        EXPECT_EQ(visit.machine().ports().opens(), c.opensALine ? 1 : 0);
        if (c.opensALine) {
            const LineSettings& settings = visit.machine().line()->settings();
            EXPECT_EQ(settings.port, 2);
            EXPECT_EQ(settings.baud, c.baud);
            EXPECT_EQ(settings.dataBits, c.dataBits);
            EXPECT_EQ(settings.parity, c.dataBits == 8 ? 'N' : 'E');
            EXPECT_EQ(settings.handle, c.handle);
        }
        if (c.displayOn) {
            // The speed at column 55 (a six-digit one reaches the graphics
            // tag), the graphics tag at column 63.
            EXPECT_EQ(statusRow.substr(28, 20), bannerOf(Build::Door)) << statusRow;
            EXPECT_EQ(statusRow.substr(54, c.connect.size()), c.connect) << statusRow;
            EXPECT_EQ(statusRow.substr(62, 3), c.graphics) << statusRow;
        } else {
            EXPECT_EQ(statusRow, "") << "nothing at all is shown with the display off";
        }
        EXPECT_EQ(visit.door().state().caller.displayOn, c.displayOn) << "F9 twice leaves it as the file said";
        EXPECT_EQ(visit.file("DERRORS.TXT"), "]===| JOHN SMITH: Brought caller back to BBS.\r\n");
        EXPECT_EQ(visit.file(fileName), written) << "the drop file is never written back";
    }
}

// With both files in the directory door32.sys is the one read, and neither
// is written.
TEST(DoorDropFiles, Door32SysComesBeforeDoorSys) {
    Visit visit(Build::Door);
    visit.config().questions("?Your age: \r\n").registry();
    visit.door32({.name = "MARY JONES"}).doorSys({.name = "JOHN SMITH"});
    const std::string door32 = visit.file("door32.sys");
    const std::string doorSys = visit.file("DOOR.SYS");
    visit.machine().modem("\r").modem("42").modem("\r");
    EXPECT_EQ(visit.run(), exitInOrder);
    EXPECT_EQ(visit.file("NAMES.QRN"), "MARY JONES\r\n");
    EXPECT_EQ(visit.file("door32.sys"), door32);
    EXPECT_EQ(visit.file("DOOR.SYS"), doorSys);
}

}  // namespace
}  // namespace querion::testing
