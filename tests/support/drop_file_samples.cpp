#include "support/drop_file_samples.h"

#include "support/visit_harness.h"

namespace querion::testing {

namespace {

using Id = DropFormatId;

// DOOR.SYS of 31 lines, as the older hosts write it.
std::string shortDoorSys() {
    std::vector<std::string> lines{
        "COM1:",    "19200",    "8",        "1",  "N", "Y",        "Y",    "Y",  "Y",  "Tessa Tester", "Testville",
        "555-1234", "555-1234", "SECRET",   "10", "5", "12/24/26", "1800", "30", "GR", "24",           "N",
        "1,2,3",    "1",        "12/31/99", "1",  "Y", "0",        "0",    "0",  "0"};
    return crlfLines(lines);
}

// DORINFO1.DEF as ENiGMA writes it: the user name's first word on both
// name lines, thirteen lines.
std::string enigmaDorinfo() {
    return crlfLines({"ENiGMA Test BBS", "Sys", "Op", "COM1", "38400 BAUD,N,8,1", "0", "Tessa", "Tessa", "Testville",
                      "1", "30", "45", "-1"});
}

}  // namespace

// DOORDROP.INI as Synchronet writes it for a caller on a socket.
std::string synchronetDoorDropIni() {
    return crlfLines({"; written by the host for the door",
                      "[file]",
                      "FILE_UTF8=0",
                      "FILE_TIME=2026-12-24T12:00:00-05:00",
                      "[system]",
                      "SYS_SOFTWARE=Synchronet 3.22a",
                      "SYS_NAME=Querion Test BBS",
                      "SYS_OP=Sysop Sam",
                      "SYS_NODE_NUM=3",
                      "[comm]",
                      "COMM_TYPE=socket",
                      "COMM_HANDLE=5",
                      "COMM_CHARSET=CP437",
                      "[user]",
                      "USER_ALIAS=Tess",
                      "USER_NUMBER=42",
                      "USER_KEY=42-1693526400",
                      "USER_REALNAME=Tessa Tester",
                      "[terminal]",
                      "TERM_COLS=132",
                      "TERM_ROWS=37",
                      "TERM_TYPE=ansi",
                      "TERM_CHARSET=CP437",
                      "[session]",
                      "TIME_LEFT=2700",
                      "IDLE_LIMIT=300",
                      "[x-sbbs]",
                      "X_SBBS_LEVEL=50"});
}

// BBSDEV.DRP as ENiGMA writes it for a caller on a socket.
std::string enigmaBbsDevDrp() {
    return crlfLines({"1.0", "socket", "5", "Tess", "550e8400-e29b-41d4-a716-446655440000", "80", "25", "Y", "N",
                      "1.332", "2026-12-24T12:45:00Z", "IBM437", "en-US", "ENiGMA 0.0.14", "Querion Test BBS",
                      "Sysop Sam", "90", "2", "Y"});
}

// CHAIN.TXT as WWIV 5 writes it.
std::string wwivChainTxt() {
    return crlfLines({"42",
                      "TESS",
                      "Tessa Tester",
                      "",
                      "30",
                      "F",
                      "      0.00",
                      "12/23/26",
                      "80",
                      "25",
                      "30",
                      "0",
                      "0",
                      "1",
                      "1",
                      "   2700.00",
                      "gfiles/",
                      "data/",
                      "temp1/local.log",
                      "38400",
                      "1",
                      "Querion Test BBS",
                      "Sysop Sam",
                      "43200",
                      "60",
                      "0",
                      "0",
                      "0",
                      "0",
                      "8N1",
                      "38400",
                      "0",
                      "N",
                      "N",
                      "N",
                      "0",
                      "0"});
}

namespace {

std::vector<DropFileSample> makeSamples() {
    return {
        {"PCBoard 12.x record, MBF times", Id::pcboard12, pcboardSysBytes({})},
        {"PCBoard 12.x record, IEEE times, local", Id::pcboard12,
         pcboardSysBytes({.speed = "LOCA", .graphics = " 0", .mbf = false})},
        {"PCBoard 15.x record of 144 bytes", Id::pcboard15, pcboardExtendedBytes({})},
        {"PCBoard 14.x record of 128 bytes, local", Id::pcboard15,
         pcboardExtendedBytes({.errorCorrected = " 0", .graphics = 'N', .connectSpeed = "Local", .size = 128})},
        {"DORINFO1.DEF of QBBS", Id::dorinfo, dorinfoText({})},
        {"DORINFO1.DEF of ENiGMA", Id::dorinfo, enigmaDorinfo()},
        {"DOOR.SYS of 52 lines", Id::doorSys, doorSysText({})},
        {"DOOR.SYS of 31 lines", Id::doorSys, shortDoorSys()},
        {"DOOR32.SYS on telnet", Id::door32Sys,
         crlfLines({"2", "5", "115200", "Querion Test BBS", "1", "Tessa Tester", "Tester", "100", "546", "1", "1"})},
        {"DOOR32.SYS at the console", Id::door32Sys, door32Text(localDoor32Caller())},
        {"DOORDROP.INI of Synchronet", Id::doorDropIni, synchronetDoorDropIni()},
        {"BBSDEV.DRP of ENiGMA", Id::bbsDevDrp, enigmaBbsDevDrp()},
        {"CHAIN.TXT of WWIV", Id::chainTxt, wwivChainTxt()},
    };
}

}  // namespace

std::string crlfLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) text += line + "\r\n";
    return text;
}

const std::vector<DropFileSample>& dropFileSamples() {
    static const std::vector<DropFileSample> samples = makeSamples();
    return samples;
}

}  // namespace querion::testing
