// DOORDROP.INI, BBSDEV.DRP and CHAIN.TXT: the host-written samples read,
// then one table of changes per format, each change to the sample and what
// the caller's record says of it (or the failure it is).
#include <functional>
#include <map>

#include "drop_file_fixture.h"
#include "hostfiles/bbsdev_drp.h"
#include "hostfiles/chain_txt.h"
#include "hostfiles/doordrop_ini.h"
#include "support/drop_file_samples.h"

namespace querion {
namespace {

using testing::BuildReading;
using testing::crlfLines;
using testing::DropFileTest;
using testing::failureCodeOf;

constexpr double margin = timeMarginSeconds;
constexpr double noLimit = 366.0 * 24 * 3600 - margin;
// 2026-12-24 12:00:00 UTC, the moment the samples are read.
constexpr LocalTime readingTime{2026, 12, 24, 43200};

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find("\r\n", at);
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

// A sample with some of its KEY=value lines changed: an empty value takes
// the key out, a key the sample lacks comes at the end.
std::string iniWith(const std::map<std::string, std::string>& changes) {
    std::vector<std::string> lines;
    std::map<std::string, std::string> added = changes;
    for (const std::string& line : linesOf(testing::synchronetDoorDropIni())) {
        const auto key = line.substr(0, line.find('='));
        const auto changed = changes.find(key);
        added.erase(key);
        if (changed == changes.end())
            lines.push_back(line);
        else if (!changed->second.empty())
            lines.push_back(key + "=" + changed->second);
    }
    for (const auto& [key, value] : added)
        if (!value.empty()) lines.push_back(key + "=" + value);
    return crlfLines(lines);
}

// A sample with some lines (numbered from 1) changed.
std::string linesWith(const std::string& sample, const std::map<std::size_t, std::string>& changes) {
    std::vector<std::string> lines = linesOf(sample);
    for (const auto& [number, text] : changes) lines.at(number - 1) = text;
    return crlfLines(lines);
}

struct Expected {
    int code = 0;  // the failure reading or decoding gives, 0 none
    std::function<void(const CallerRecord&)> check = [](const CallerRecord&) {};
};

struct Case {
    const char* what;
    std::string bytes;
    Expected expected;
};

class NewerDropFiles : public DropFileTest {
protected:
    void runTable(DropFormatId format, const std::string& name, const std::vector<Case>& cases) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            dir.write(name, c.bytes);
            BuildReading reading({format});
            reading.locate(name);
            CallerRecord caller;
            caller.comPort = "COM1";
            const int code = failureCodeOf([&] {
                reading.read(files, readingTime);
                reading.decode(caller);
            });
            EXPECT_EQ(code, c.expected.code);
            if (code == 0) c.expected.check(caller);
            reading.write(files, caller, TimeState{});
            EXPECT_EQ(dir.read(name), c.bytes) << "never written back";
            EXPECT_EQ(listing(), std::vector<std::string>{name});
        }
    }
};

TEST_F(NewerDropFiles, DoorDropIniAsSynchronetWritesIt) {
    const std::string bom = "\xEF\xBB\xBF";
    std::string lowerKeys = iniWith({});
    for (const char* key : {"COMM_TYPE", "COMM_HANDLE", "USER_REALNAME"}) {
        std::string lower = key;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        lowerKeys.replace(lowerKeys.find(key), lower.size(), lower);
    }
    std::string twice = iniWith({});
    twice.insert(twice.find("[user]"), "COMM_TYPE=fossil\r\n");
    const std::string twiceOtherCase = iniWith({}) + "comm_handle=7\r\nTime_Left=60\r\n";
    std::string lf = iniWith({});
    for (std::size_t at; (at = lf.find("\r\n")) != std::string::npos;) lf.replace(at, 2, "\n");
    const std::vector<Case> cases = {
        {"the host's sample",
         iniWith({}),
         {0,
          [](const CallerRecord& c) {
              EXPECT_EQ(c.fullName(), "Tessa Tester") << "the real name where both are given";
              EXPECT_EQ(c.alias, "Tess");
              EXPECT_EQ(c.realName, "Tessa Tester");
              EXPECT_EQ(c.userKey, "42-1693526400");
              EXPECT_FALSE(c.localMode);
              EXPECT_EQ(c.lineHandle, 5);
              EXPECT_FALSE(c.lineIsTelnet);
              EXPECT_EQ(c.lineCharset, Charset::cp437);
              EXPECT_TRUE(c.ansiMode);
              EXPECT_EQ(c.node, 3);
              EXPECT_EQ(c.terminalColumns, 132);
              EXPECT_EQ(c.terminalRows, 37);
              EXPECT_EQ(c.timeLeft.amount, 2700 - margin);
              EXPECT_TRUE(c.displayOn);
          }}},
        {"stdio",
         iniWith({{"COMM_TYPE", "stdio"}, {"COMM_HANDLE", ""}}),
         {0, [](const CallerRecord& c) { EXPECT_EQ(c.lineHandle, -1); }}},
        {"telnet",
         iniWith({{"COMM_TYPE", "telnet"}}),
         {0,
          [](const CallerRecord& c) {
              EXPECT_EQ(c.lineHandle, 5);
              EXPECT_TRUE(c.lineIsTelnet);
          }}},
        {"local",
         iniWith({{"COMM_TYPE", "local"}, {"COMM_HANDLE", ""}}),
         {0,
          [](const CallerRecord& c) {
              EXPECT_TRUE(c.localMode);
              EXPECT_TRUE(c.lineFromEnvironment) << "says only how the door was started";
          }}},
        {"serial", iniWith({{"COMM_TYPE", "serial"}}), {0, [](const CallerRecord& c) { EXPECT_EQ(c.lineHandle, 5); }}},
        {"a DOS comm type", iniWith({{"COMM_TYPE", "fossil"}}), {errors::illegalFunctionCall}},
        {"a comm type nobody defined", iniWith({{"COMM_TYPE", "carrier-pigeon"}}), {errors::illegalFunctionCall}},
        {"no COMM_TYPE", iniWith({{"COMM_TYPE", ""}}), {errors::illegalFunctionCall}},
        {"a socket without a handle", iniWith({{"COMM_HANDLE", ""}}), {errors::badFileNumber}},
        {"a handle that is no number", iniWith({{"COMM_HANDLE", "five"}}), {errors::badFileNumber}},
        {"PETSCII",
         iniWith({{"COMM_CHARSET", "PETSCII"}}),
         {0,
          [](const CallerRecord& c) {
              EXPECT_EQ(c.lineCharset, std::nullopt);
              EXPECT_EQ(c.unspeakableCharset, "PETSCII");
          }}},
        {"UTF-8",
         iniWith({{"COMM_CHARSET", "UTF-8"}}),
         {0, [](const CallerRecord& c) { EXPECT_EQ(c.lineCharset, Charset::utf8); }}},
        {"the alias alone",
         iniWith({{"USER_REALNAME", ""}}),
         {0,
          [](const CallerRecord& c) {
              EXPECT_EQ(c.firstName, "Tess");
              EXPECT_EQ(c.lastName, "");
          }}},
        {"no name at all", iniWith({{"USER_REALNAME", ""}, {"USER_ALIAS", ""}}), {errors::illegalFunctionCall}},
        {"a name with a control byte",
         iniWith({{"USER_REALNAME", "Tessa\x1b[2JTester"}}),
         {errors::illegalFunctionCall}},
        {"no time limit",
         iniWith({{"TIME_LEFT", ""}}),
         {0, [](const CallerRecord& c) { EXPECT_EQ(c.timeLeft.amount, noLimit); }}},
        {"no time left",
         iniWith({{"TIME_LEFT", "0"}}),
         {0, [](const CallerRecord& c) { EXPECT_EQ(c.timeLeft.amount, -margin); }}},
        {"a time left beyond 16 bits",
         iniWith({{"TIME_LEFT", "100000"}}),
         {0, [](const CallerRecord& c) { EXPECT_EQ(c.timeLeft.amount, 100000 - margin); }}},
        {"a negative time left",
         iniWith({{"TIME_LEFT", "-60"}}),
         {0, [](const CallerRecord& c) { EXPECT_EQ(c.timeLeft.amount, -60 - margin); }}},
        {"a time left that is no number", iniWith({{"TIME_LEFT", "soon"}}), {errors::illegalFunctionCall}},
        {"a time left of 100,000 digits",
         iniWith({{"TIME_LEFT", std::string(100000, '0') + "2"}}),
         {errors::illegalFunctionCall}},
        {"a plain terminal",
         iniWith({{"TERM_TYPE", "dumb"}}),
         {0, [](const CallerRecord& c) { EXPECT_FALSE(c.ansiMode); }}},
        {"no local display",
         iniWith({{"LOCAL_DISPLAY", "0"}}),
         {0, [](const CallerRecord& c) { EXPECT_FALSE(c.displayOn); }}},
        {"keys in lower case", lowerKeys, {0, [](const CallerRecord& c) { EXPECT_EQ(c.lineHandle, 5); }}},
        {"a key given twice: the first counts", twice, {0, [](const CallerRecord& c) { EXPECT_EQ(c.lineHandle, 5); }}},
        {"a key given again in another case: still the first",
         twiceOtherCase,
         {0,
          [](const CallerRecord& c) {
              EXPECT_EQ(c.lineHandle, 5);
              EXPECT_EQ(c.timeLeft.amount, 2700 - margin);
          }}},
        {"a byte order mark", bom + iniWith({}), {0, [](const CallerRecord& c) { EXPECT_EQ(c.lineHandle, 5); }}},
        {"LF alone", lf, {0, [](const CallerRecord& c) { EXPECT_EQ(c.node, 3); }}},
        {"CR alone",
         [] {
             std::string cr = iniWith({});
             for (std::size_t at; (at = cr.find("\r\n")) != std::string::npos;) cr.replace(at, 2, "\r");
             return cr;
         }(),
         {errors::illegalFunctionCall}},
        {"a line of 100 KB",
         iniWith({{"SYS_NAME", std::string(100 * 1024, 'B')}}),
         {0, [](const CallerRecord& c) { EXPECT_EQ(c.lineHandle, 5); }}},
        {"empty", "", {errors::illegalFunctionCall}},
    };
    runTable(DropFormatId::doorDropIni, "DOORDROP.INI", cases);
}

TEST_F(NewerDropFiles, BbsDevDrpAsEnigmaWritesIt) {
    const std::string sample = testing::enigmaBbsDevDrp();
    auto with = [&](const std::map<std::size_t, std::string>& changes) { return linesWith(sample, changes); };
    const std::vector<Case> cases = {
        {"the host's sample",
         sample,
         {0,
          [](const CallerRecord& c) {
              EXPECT_EQ(c.firstName, "Tess") << "the alias, the only name given";
              EXPECT_EQ(c.lastName, "");
              EXPECT_EQ(c.alias, "Tess");
              EXPECT_EQ(c.userKey, "550e8400-e29b-41d4-a716-446655440000");
              EXPECT_EQ(c.lineHandle, 5);
              EXPECT_FALSE(c.localMode);
              EXPECT_TRUE(c.ansiMode);
              EXPECT_EQ(c.terminalColumns, 80);
              EXPECT_EQ(c.terminalRows, 25);
              EXPECT_EQ(c.lineCharset, Charset::cp437);
              EXPECT_EQ(c.node, 2);
              EXPECT_EQ(c.timeLeft.amount, 45 * 60 - margin) << "the deadline less the clock";
              EXPECT_TRUE(c.displayOn);
          }}},
        {"a newer minor version with a line more",
         with({{1, "1.7"}}) + "a future field\r\n",
         {0, [](const CallerRecord& c) { EXPECT_EQ(c.alias, "Tess"); }}},
        {"a newer major version", with({{1, "2.0"}}), {errors::illegalFunctionCall}},
        {"stdio", with({{2, "stdio"}, {3, ""}}), {0, [](const CallerRecord& c) { EXPECT_EQ(c.lineHandle, -1); }}},
        {"local",
         with({{2, "local"}, {3, ""}}),
         {0,
          [](const CallerRecord& c) {
              EXPECT_TRUE(c.localMode);
              EXPECT_TRUE(c.lineFromEnvironment);
          }}},
        {"a Windows serial handle", with({{2, "winserial"}}), {errors::illegalFunctionCall}},
        {"a handle that is not a number", with({{3, "x"}}), {errors::badFileNumber}},
        {"no deadline", with({{11, ""}}), {0, [](const CallerRecord& c) { EXPECT_EQ(c.timeLeft.amount, noLimit); }}},
        {"a deadline passed",
         with({{11, "2026-12-24T11:00:00Z"}}),
         {0, [](const CallerRecord& c) { EXPECT_EQ(c.timeLeft.amount, -3600 - margin); }}},
        {"a deadline now",
         with({{11, "2026-12-24T12:00:00Z"}}),
         {0, [](const CallerRecord& c) { EXPECT_EQ(c.timeLeft.amount, -margin); }}},
        {"a deadline beyond 16 bits of seconds",
         with({{11, "2026-12-25T12:00:00Z"}}),
         {0, [](const CallerRecord& c) { EXPECT_EQ(c.timeLeft.amount, 86400 - margin); }}},
        {"a deadline in the year 9999",
         with({{11, "9999-12-31T23:59:59Z"}}),
         {0, [](const CallerRecord& c) { EXPECT_EQ(c.timeLeft.amount, noLimit); }}},
        {"a deadline that is no UTC time", with({{11, "2026-12-24 12:45:00"}}), {errors::illegalFunctionCall}},
        {"a deadline with an offset", with({{11, "2026-12-24T12:45:00+01:00"}}), {errors::illegalFunctionCall}},
        {"ATASCII",
         with({{12, "ATASCII"}}),
         {0, [](const CallerRecord& c) { EXPECT_EQ(c.unspeakableCharset, "ATASCII"); }}},
        {"UTF-8", with({{12, "UTF-8"}}), {0, [](const CallerRecord& c) { EXPECT_EQ(c.lineCharset, Charset::utf8); }}},
        {"no ANSI", with({{8, "N"}}), {0, [](const CallerRecord& c) { EXPECT_FALSE(c.ansiMode); }}},
        {"no local display", with({{19, "N"}}), {0, [](const CallerRecord& c) { EXPECT_FALSE(c.displayOn); }}},
        {"an empty alias", with({{4, ""}}), {errors::illegalFunctionCall}},
        {"an alias with a control byte", with({{4, "Te\x07ss"}}), {errors::illegalFunctionCall}},
        {"truncated", crlfLines({"1.0", "socket", "5", "Tess", "key"}), {errors::inputPastEnd}},
        {"a width of 100,000 digits",
         with({{6, std::string(100000, '9')}}),
         {0, [](const CallerRecord& c) { EXPECT_EQ(c.terminalColumns, std::nullopt); }}},
    };
    runTable(DropFormatId::bbsDevDrp, "BBSDEV.DRP", cases);
}

TEST_F(NewerDropFiles, ChainTxtAsWwivWritesIt) {
    const std::string sample = testing::wwivChainTxt();
    auto with = [&](const std::map<std::size_t, std::string>& changes) { return linesWith(sample, changes); };
    const std::vector<Case> cases = {
        {"the host's sample",
         sample,
         {0,
          [](const CallerRecord& c) {
              EXPECT_EQ(c.fullName(), "Tessa Tester") << "the real name where both are given";
              EXPECT_EQ(c.alias, "TESS");
              EXPECT_FALSE(c.localMode);
              EXPECT_EQ(c.lineHandle, std::nullopt) << "the line the environment names";
              EXPECT_TRUE(c.ansiMode);
              EXPECT_EQ(c.timeLeft.amount, 2700 - margin);
              EXPECT_EQ(c.baudRate, "38400");
              EXPECT_EQ(c.terminalColumns, 80);
          }}},
        {"no real name",
         with({{3, ""}}),
         {0,
          [](const CallerRecord& c) {
              EXPECT_EQ(c.firstName, "TESS");
              EXPECT_EQ(c.lastName, "");
          }}},
        {"at the keyboard",
         with({{15, "0"}, {20, "KB"}}),
         {0,
          [](const CallerRecord& c) {
              EXPECT_TRUE(c.localMode);
              EXPECT_EQ(c.connectText, "Local");
          }}},
        {"no ANSI", with({{14, "0"}}), {0, [](const CallerRecord& c) { EXPECT_FALSE(c.ansiMode); }}},
        {"a fraction of a second left",
         with({{16, "   2700.75"}}),
         {0, [](const CallerRecord& c) { EXPECT_EQ(c.timeLeft.amount, 2700 - margin); }}},
        {"no time left",
         with({{16, "      0.00"}}),
         {0, [](const CallerRecord& c) { EXPECT_EQ(c.timeLeft.amount, -margin); }}},
        {"seconds left beyond 16 bits",
         with({{16, " 100000.00"}}),
         {0, [](const CallerRecord& c) { EXPECT_EQ(c.timeLeft.amount, 100000 - margin); }}},
        {"negative seconds left",
         with({{16, "    -60.00"}}),
         {0, [](const CallerRecord& c) { EXPECT_EQ(c.timeLeft.amount, -60 - margin); }}},
        {"seconds left that are no number", with({{16, "lots"}}), {errors::illegalFunctionCall}},
        {"a flag that is neither 0 nor 1", with({{14, "2"}}), {errors::illegalFunctionCall}},
        {"a name with a control byte", with({{3, "Tessa\x7fTester"}}), {errors::illegalFunctionCall}},
        {"truncated", crlfLines({"42", "TESS", "Tessa Tester"}), {errors::inputPastEnd}},
    };
    runTable(DropFormatId::chainTxt, "CHAIN.TXT", cases);
}

}  // namespace
}  // namespace querion
