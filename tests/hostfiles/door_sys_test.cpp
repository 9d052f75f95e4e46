// DOOR32.SYS and DOOR.SYS: which is read when both are there, what each
// line gives the caller's record (the files as a real host wrote them among
// the cases), and every kind of bad file refused with its number, never
// written back.
#include "hostfiles/door_sys.h"
#include "hostfiles/drop_lines.h"

#include <string>
#include <vector>

#include "drop_file_fixture.h"

namespace querion {
namespace {

using testing::BuildReading;
using testing::DoorFileKind;
using testing::DoorReading;
using testing::DorinfoReading;
using testing::DropFileTest;
using testing::failureCodeOf;
using testing::PcboardReading;

std::string crlf(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) text += line + "\r\n";
    return text;
}

// door32.sys as a Linux host wrote it for one caller on stdio.
std::vector<std::string> hostDoor32() {
    return {"2", "-1", "115200", "Querion Test BBS", "1", "Tessa Tester", "Tester", "100", "546", "1", "1"};
}

// DOOR.SYS as the same host wrote it: 52 lines.
std::vector<std::string> hostDoorSys() {
    std::vector<std::string> lines{"COM1:",    "57600",        "8",         "1",        "57600",    "Y", "Y",   "Y",
                                   "Y",        "Tessa Tester", "Testville", "555-1234", "555-1234", "",  "100", "1",
                                   "12/24/26", "15360",        "256",       "GR",       "25",       "Y"};
    while (lines.size() < 52) lines.emplace_back("0");
    return lines;
}

class DoorSysTest : public DropFileTest {
protected:
    DoorReading drop;
    CallerRecord caller;

    void place(const std::string& name, const std::string& text) { dir.write(name, text); }
    void readAndDecode() {
        drop.choose(files);
        drop.read(files, LocalTime{2026, 12, 24, 43200});
        drop.decode(caller);
    }
    int readCode() {
        drop.choose(files);
        return failureCodeOf([&] { drop.read(files, LocalTime{2026, 12, 24, 43200}); });
    }
};

TEST_F(DoorSysTest, TheHostsDoor32SysOnStdio) {
    place("door32.sys", crlf(hostDoor32()));
    readAndDecode();
    EXPECT_EQ(drop.kind(), DoorFileKind::Door32);
    EXPECT_EQ(caller.firstName, "Tessa");
    EXPECT_EQ(caller.lastName, "Tester");
    EXPECT_FALSE(caller.localMode);
    EXPECT_EQ(caller.lineHandle, -1) << "the door's own stdin and stdout";
    EXPECT_EQ(caller.baudRate, "115200");
    EXPECT_EQ(caller.connectText, "115200");
    EXPECT_TRUE(caller.ansiMode);
    EXPECT_EQ(caller.graphicsTag, "[G]");
    EXPECT_TRUE(caller.displayOn);
    EXPECT_EQ(caller.timeLeft.amount, 546.0 * 60 - 120);
    EXPECT_EQ(caller.timeLeft.unit, TimeUnit::Seconds);
}

TEST_F(DoorSysTest, TheHostsDoorSys) {
    place("DOOR.SYS", crlf(hostDoorSys()));
    readAndDecode();
    EXPECT_EQ(drop.kind(), DoorFileKind::DoorSys);
    EXPECT_EQ(caller.firstName, "Tessa");
    EXPECT_EQ(caller.lastName, "Tester");
    EXPECT_FALSE(caller.localMode);
    EXPECT_EQ(caller.lineHandle, std::nullopt) << "the configuration's port, as the other builds";
    EXPECT_EQ(caller.baudRate, "57600");
    EXPECT_TRUE(caller.ansiMode);
    EXPECT_EQ(caller.timeLeft.amount, 15360.0 - 120);
}

TEST_F(DoorSysTest, Door32SysLines) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::size_t, std::string>> changes;  // line number, text
        bool local;
        std::optional<int> handle;
        bool ansi;
        double secondsLeft;
    };
    const Case cases[] = {
        {"local", {{1, "0"}}, true, std::nullopt, true, 546 * 60 - 120},
        {"serial: the configuration's port", {{1, "1"}, {2, "5"}}, false, std::nullopt, true, 546 * 60 - 120},
        {"telnet with a socket handle", {{2, "7"}}, false, 7, true, 546 * 60 - 120},
        {"plain emulation", {{10, "0"}}, false, -1, false, 546 * 60 - 120},
        {"Avatar is ANSI", {{10, "2"}}, false, -1, true, 546 * 60 - 120},
        {"RIP is ANSI", {{10, "3"}}, false, -1, true, 546 * 60 - 120},
        {"maximum graphics is ANSI", {{10, "4"}}, false, -1, true, 546 * 60 - 120},
        {"an unknown emulation is plain", {{10, "9"}}, false, -1, false, 546 * 60 - 120},
        {"no time left", {{9, "-5"}}, false, -1, true, -5 * 60 - 120},
        {"a huge time is a year", {{9, "99999999999"}}, false, -1, true, 366.0 * 24 * 3600 - 120},
        {"LF lines and blanks around numbers", {{9, " 30 "}}, false, -1, true, 30 * 60 - 120},
        {"no node line", {}, false, -1, true, 546 * 60 - 120},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> lines = hostDoor32();
        for (const auto& [number, text] : c.changes) lines.at(number - 1) = text;
        if (std::string(c.name) == "no node line") lines.pop_back();
        std::string text = crlf(lines);
        if (std::string(c.name).starts_with("LF")) {
            text.clear();
            for (const auto& line : lines) text += line + "\n";
        }
        DoorReading fresh;
        CallerRecord record;
        place("DOOR32.SYS", text);
        fresh.choose(files);
        fresh.read(files, LocalTime{});
        fresh.decode(record);
        EXPECT_EQ(record.localMode, c.local);
        EXPECT_EQ(record.lineHandle, c.handle);
        EXPECT_EQ(record.ansiMode, c.ansi);
        EXPECT_EQ(record.timeLeft.amount, static_cast<double>(static_cast<float>(c.secondsLeft)));
        EXPECT_EQ(record.connectText, c.local ? "Local" : "115200");
    }
}

TEST_F(DoorSysTest, DoorSysLines) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::size_t, std::string>> changes;
        bool local;
        bool ansi;
        bool displayOn;
        double secondsLeft;
    };
    const Case cases[] = {
        {"local from COM0:", {{1, "COM0:"}}, true, true, true, 15360 - 120},
        {"non-graphics", {{20, "NG"}}, false, false, true, 15360 - 120},
        {"seven bits", {{20, "7E"}}, false, false, true, 15360 - 120},
        {"display off", {{6, "N"}}, false, true, false, 15360 - 120},
        {"minutes where the seconds are no number", {{18, "lots"}}, false, true, true, 256 * 60 - 120},
        {"minutes where the seconds are empty", {{18, ""}}, false, true, true, 256 * 60 - 120},
        {"a negative time", {{18, "-60"}}, false, true, true, -60 - 120},
        {"the older 31-line file", {}, false, true, true, 15360 - 120},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> lines = hostDoorSys();
        for (const auto& [number, text] : c.changes) lines.at(number - 1) = text;
        if (std::string(c.name).starts_with("the older")) lines.resize(31);
        DoorReading fresh;
        CallerRecord record;
        place("door.sys", crlf(lines));
        fresh.choose(files);
        fresh.read(files, LocalTime{});
        fresh.decode(record);
        EXPECT_EQ(record.localMode, c.local);
        EXPECT_EQ(record.ansiMode, c.ansi);
        EXPECT_EQ(record.displayOn, c.displayOn);
        EXPECT_EQ(record.timeLeft.amount, c.secondsLeft);
    }
}

TEST_F(DoorSysTest, Door32SysIsTakenFirstWhenBothAreThere) {
    place("DOOR.SYS", crlf(hostDoorSys()));
    std::vector<std::string> door32 = hostDoor32();
    door32[5] = "Ann Other";
    place("Door32.Sys", crlf(door32));
    readAndDecode();
    EXPECT_EQ(drop.kind(), DoorFileKind::Door32);
    EXPECT_EQ(caller.firstName, "Ann");
}

// Neither file is handed back: hosts do not read them again.
TEST_F(DoorSysTest, NothingIsWrittenBack) {
    const std::string text = crlf(hostDoor32());
    place("door32.sys", text);
    readAndDecode();
    caller.displayOn = false;
    drop.write(files, caller, TimeState{});
    EXPECT_EQ(dir.read("door32.sys"), text);
    EXPECT_EQ(listing(), std::vector<std::string>{"door32.sys"});
}

TEST_F(DoorSysTest, BadFilesAreNumberedFailures) {
    std::vector<std::string> shortDoor32 = hostDoor32();
    shortDoor32.resize(9);
    std::vector<std::string> shortDoorSys = hostDoorSys();
    shortDoorSys.resize(19);
    auto door32With = [](std::size_t line, std::string text) {
        auto lines = hostDoor32();
        lines.at(line - 1) = std::move(text);
        return crlf(lines);
    };
    auto doorSysWith = [](std::size_t line, std::string text) {
        auto lines = hostDoorSys();
        lines.at(line - 1) = std::move(text);
        return crlf(lines);
    };
    const std::string longLine(100 * 1024, '7');
    const std::pair<std::string, int> cases[] = {
        {"", errors::inputPastEnd},
        {crlf(shortDoor32), errors::inputPastEnd},
        {crlf(shortDoorSys), errors::inputPastEnd},
        {door32With(1, "3"), errors::illegalFunctionCall},
        {door32With(1, "telnet"), errors::illegalFunctionCall},
        {door32With(2, "x"), errors::illegalFunctionCall},
        {door32With(9, ""), errors::illegalFunctionCall},
        {door32With(9, longLine), errors::illegalFunctionCall},
        {door32With(6, "EV\x1b]52;c;QUFB\x07IL"), errors::illegalFunctionCall},
        {doorSysWith(18, "x") + "", 0},  // the minutes stand in
        {[&] {
             auto lines = hostDoorSys();
             lines[17] = "x";
             lines[18] = "y";
             return crlf(lines);
         }(),
         errors::illegalFunctionCall},
        {doorSysWith(2, "fast"), errors::illegalFunctionCall},
        {doorSysWith(10, "Tessa\x7fTester"), errors::illegalFunctionCall},
    };
    for (const auto& [text, code] : cases) {
        SCOPED_TRACE(text.substr(0, 60));
        DoorReading fresh;
        place("door32.sys", text);
        fresh.choose(files);
        EXPECT_EQ(failureCodeOf([&] { fresh.read(files, LocalTime{}); }), code);
        if (code != 0) {
            EXPECT_TRUE(fresh.lines().empty()) << "nothing kept";
        }
        EXPECT_EQ(dir.read("door32.sys"), text);
    }
}

TEST_F(DoorSysTest, ANameOfOneWordOrNoneCannotBeSplit) {
    for (const char* name : {"Tessa", "", "   "}) {
        SCOPED_TRACE(name);
        auto lines = hostDoor32();
        lines[5] = name;
        place("door32.sys", crlf(lines));
        DoorReading fresh;
        CallerRecord record;
        fresh.choose(files);
        fresh.read(files, LocalTime{});
        EXPECT_EQ(failureCodeOf([&] { fresh.decode(record); }), errors::illegalFunctionCall);
    }
}

TEST_F(DoorSysTest, AMissingFileIsFiftyThree) {
    EXPECT_EQ(readCode(), errors::fileNotFound);
    EXPECT_TRUE(listing().empty());
}

TEST_F(DoorSysTest, LinesOfAHundredKilobytesAreReadAndCut) {
    auto lines = hostDoor32();
    lines[3] = std::string(100 * 1024, 'B');
    place("door32.sys", crlf(lines));
    readAndDecode();
    EXPECT_EQ(drop.lines()[3].size(), dropLineLimit);
    EXPECT_EQ(caller.firstName, "Tessa");
}

}  // namespace
}  // namespace querion
