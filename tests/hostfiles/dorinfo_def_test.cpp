// DORINFO1.DEF: the minutes parser, and the twelve lines read, decoded and
// written back through the real DosFiles in a temporary directory, in the
// shapes both the old hosts and today's write.
#include "hostfiles/dorinfo_def.h"

#include <vector>

#include "drop_file_fixture.h"

namespace querion {
namespace {

using namespace std::string_literals;
using testing::BuildReading;
using testing::DoorFileKind;
using testing::DoorReading;
using testing::DorinfoReading;
using testing::DropFileTest;
using testing::failureCodeOf;
using testing::PcboardReading;
using testing::randomBytes;

// A drop file as a host writes it, by default the classic CR LF file of a
// remote caller at 2400 with graphics and 30 minutes left.
struct HostFile {
    std::vector<std::string> lines{"THE BBS",     "JANE", "SYSOP", "COM2", "2400 BAUD,N,8,1", "0", "John", "Smith",
                                   "Springfield", "1",    "50",    "30"};
    std::string lineEnd = "\r\n";

    HostFile& line(std::size_t number, std::string text) {
        lines.at(number - 1) = std::move(text);
        return *this;
    }
    std::string text() const {
        std::string out;
        for (const std::string& each : lines) out += each + lineEnd;
        return out;
    }
    // The file the door should write back: twelve lines, CR LF, line 12 new.
    std::string rewritten(const std::string& line12) const {
        std::string out;
        for (std::size_t i = 0; i < 11; ++i) out += lines[i] + "\r\n";
        return out + line12 + "\r\n";
    }
};

class DorinfoTest : public DropFileTest {
protected:
    DorinfoReading drop;
    CallerRecord caller;

    void place(const std::string& text, const char* name = "DORINFO1.DEF") { dir.write(name, text); }
    void readFile() { drop.read(files, LocalTime{2024, 3, 1, 3600}); }
    void readAndDecode(const HostFile& file) {
        place(file.text());
        readFile();
        drop.decode(caller);
    }
    void writeBack(double minutesUsed) {
        TimeState time;
        time.elapsed = minutesUsed;
        drop.write(files, caller, time);
    }
    std::string fileText() const { return dir.read("DORINFO1.DEF"); }
};

// ---- The number on line 12 ----

TEST(ParseMinutes, NumberAtTheStartOfTheLine) {
    const std::pair<std::string, int> cases[] = {
        {"30", 30},
        {"", 0},
        {"  12.6abc", 13},
        {"99999", 32767},
        {"-99999", -32768},
        {"abc", 0},
        {"-", 0},
        {".", 0},
        {"+7", 7},
        {"\t45", 45},
        {"5 minutes", 5},
        {"-12.6", -13},
        {"0030", 30},
        {"12.4", 12},
        {"12.5", 12},
        {"13.5", 14},
        {"-0.4", 0},
        {".5", 0},
        {"0.51", 1},
        {"5.", 5},
        {"1e2", 100},
        {"1E+2", 100},
        {"25e-1", 2},
        {"1e", 1},
        {"7e+", 7},
        {"32767.4", 32767},
        {"32767.5", 32767},
        {"-32768.4", -32768},
        {"-32768.6", -32768},
        {"1e400", 32767},
        {"-1e400", -32768},
        {"1e-400", 0},
        {"1e99999999999999999999", 32767},
        {"30\r", 30},
        {"3 0", 3},
        {"\0"
         "30"s,
         0},
        {"x30", 0},
        {"--5", 0},
        {"1.2.3", 1},
    };
    for (const auto& [line, minutes] : cases) {
        SCOPED_TRACE(line);
        EXPECT_EQ(parseMinutes(line), minutes);
    }
}

TEST(ParseMinutes, VeryLongNumbersAreSettledWithoutConverting) {
    EXPECT_EQ(parseMinutes(std::string(100'000, '9')), 32767);
    EXPECT_EQ(parseMinutes("-" + std::string(100'000, '9')), -32768);
    EXPECT_EQ(parseMinutes(std::string(100'000, '0') + "42"), 42);
    EXPECT_EQ(parseMinutes("0." + std::string(1000, '0') + "1e1005"), 10000);
    EXPECT_EQ(parseMinutes("1" + std::string(1000, '0') + "e-998"), 100);
    EXPECT_EQ(parseMinutes("0." + std::string(100'000, '0') + "1"), 0);
}

// ---- Steps 35 and 36 ----

// Line 5 as today's hosts write it: a bare number is the speed.
TEST_F(DorinfoTest, BareNumberOnLineFiveIsTheSpeed) {
    const std::pair<const char*, const char*> cases[] = {
        {"57600", "57600"},
        {"0", "0"},
        {"2400", "2400"},
        {"115200", "115200"},
    };
    for (const auto& [line5, speed] : cases) {
        SCOPED_TRACE(line5);
        const std::string text = HostFile().line(5, line5).text();
        readAndDecode(HostFile().line(5, line5));
        EXPECT_EQ(caller.baudRate, speed);
        EXPECT_EQ(caller.localMode, std::string(line5) == "0");
        EXPECT_EQ(caller.connectText, std::string(line5) == "0" ? "Local" : speed);
        writeBack(0);
        EXPECT_EQ(fileText(), text) << "line 5 goes back as read";
    }
}

// Line 10: 1 (QBBS) and 2 (the older convention's ANSI colour) are a caller
// with colour, whatever blanks stand around the digit; the line goes back
// as read.
TEST_F(DorinfoTest, GraphicsLineOneOrTwoIsAnsi) {
    const std::pair<const char*, bool> cases[] = {
        {"0", false}, {"1", true}, {"2", true}, {" 2 ", true}, {"3", false}, {"", false},
    };
    for (const auto& [line10, ansi] : cases) {
        SCOPED_TRACE(std::string("\"") + line10 + "\"");
        const HostFile file = HostFile().line(10, line10);
        readAndDecode(file);
        EXPECT_EQ(caller.ansiMode, ansi);
        EXPECT_EQ(caller.graphicsTag, ansi ? "[G]" : "[A]");
        writeBack(0);
        EXPECT_EQ(fileText(), file.text());
    }
}

// A control byte in a name means the file is not what it claims to be; CP437
// letters stay.
TEST_F(DorinfoTest, ANameWithControlBytesFailsWithFiveAndIsNeverRewritten) {
    const std::pair<std::size_t, std::string> cases[] = {
        {7, "EV\x1b]52;c;AAAA\x07IL"},
        {8, "SMI\x7fTH"},
        {7, std::string("JO\0HN", 5)},
    };
    for (const auto& [number, name] : cases) {
        SCOPED_TRACE(number);
        DorinfoReading fresh;
        const std::string text = HostFile().line(number, name).text();
        place(text);
        EXPECT_EQ(failureCodeOf([&] { fresh.read(files, LocalTime{}); }), errors::illegalFunctionCall);
        fresh.write(files, caller, TimeState{});
        EXPECT_EQ(fileText(), text);
    }
    readAndDecode(HostFile().line(7, "J\x9aRGEN").line(8, "M\x81LLER"));
    EXPECT_EQ(caller.firstName, "J\x9aRGEN");
    EXPECT_EQ(caller.lastName, "M\x81LLER");
}

TEST_F(DorinfoTest, SpeedLineAndGraphicsLine) {
    struct Case {
        const char* line5;
        const char* line10;
        const char* baud;
        bool local;
        const char* connect;
        bool ansi;
    };
    const Case cases[] = {
        {"2400 BAUD,N,8,1", "1", "2400", false, "2400", true},
        {"2400 BAUD,E,7,1", "0", "2400", false, "2400", false},
        {"0 BAUD,N,8,1", "1", "0", true, "Local", true},
        {"38400 BAUD,N,8,1", "2", "38400", false, "38400", true},
        {"0 ", "1 ", "0", true, "Local", true},
        {" 2400", "", "", false, "", false},
        {"00 BAUD", "11", "00", false, "00", false},
        {"LOCAL BAUD", "-1", "LOCAL", false, "LOCAL", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line5);
        readAndDecode(HostFile().line(5, c.line5).line(10, c.line10));
        EXPECT_EQ(caller.baudRate, c.baud);
        EXPECT_EQ(caller.localMode, c.local);
        EXPECT_EQ(caller.connectText, c.connect);
        EXPECT_EQ(caller.ansiMode, c.ansi);
        EXPECT_EQ(caller.graphicsTag, c.ansi ? "[G]" : "[A]");
        EXPECT_TRUE(caller.displayOn);
    }
}

TEST_F(DorinfoTest, NamesAreLinesSevenAndEightWhole) {
    readAndDecode(HostFile().line(7, "MARY ANN").line(8, " VAN DER BERG "));
    EXPECT_EQ(caller.firstName, "MARY ANN");
    EXPECT_EQ(caller.lastName, " VAN DER BERG ");
}

TEST_F(DorinfoTest, ReadingKeepsTheLinesAndOnlyDecodingFillsTheCaller) {
    place(HostFile().text());
    caller.timeLeft.amount = -1;
    readFile();
    EXPECT_EQ(caller.baudRate, "");
    EXPECT_EQ(caller.firstName, "");
    EXPECT_EQ(caller.timeLeft.amount, -1);
    drop.decode(caller);
    EXPECT_EQ(caller.baudRate, "2400");
    EXPECT_EQ(caller.firstName, "John");
    EXPECT_EQ(caller.timeLeft.amount, 30);
    EXPECT_EQ(caller.timeLeft.unit, TimeUnit::Minutes);
}

TEST_F(DorinfoTest, MinutesLeftFromLineTwelve) {
    const std::pair<const char*, int> cases[] = {
        {"30", 30}, {"", 0}, {"  12.6abc", 13}, {"99999", 32767}, {"-99999", -32768}, {"-5", -5},
    };
    for (const auto& [line12, minutes] : cases) {
        SCOPED_TRACE(line12);
        readAndDecode(HostFile().line(12, line12));
        EXPECT_EQ(caller.timeLeft.amount, minutes);
    }
}

TEST_F(DorinfoTest, TodaysHostShapesRead) {
    HostFile file;
    file.lineEnd = "\n";
    file.line(1, "MODERN BBS").line(4, "COM0").line(5, "0 BAUD,N,8,1").line(7, "JOHN").line(8, "SMITH");
    file.lines.emplace_back("-1");  // a thirteenth line
    readAndDecode(file);
    EXPECT_EQ(caller.baudRate, "0");
    EXPECT_TRUE(caller.localMode);
    EXPECT_EQ(caller.connectText, "Local");
    EXPECT_EQ(caller.firstName, "JOHN");
    EXPECT_EQ(caller.lastName, "SMITH");
    EXPECT_EQ(caller.timeLeft.amount, 30);
    EXPECT_EQ(drop.lines()[3], "COM0");

    file.line(5, "38400 BAUD,N,8,1");
    readAndDecode(file);
    EXPECT_EQ(caller.baudRate, "38400");
    EXPECT_FALSE(caller.localMode);
    EXPECT_EQ(caller.connectText, "38400");
}

// ---- Write-back ----

TEST_F(DorinfoTest, LineTwelveBecomesTheMinutesStillLeft) {
    struct Case {
        const char* line12;
        double used;
        const char* written;
    };
    const Case cases[] = {
        {"30", 12, "18"},  {"30", 0, "30"},       {"5", 12, "-7"},         {"", 0, "0"},
        {" 45 ", 3, "42"}, {"99999", 0, "32767"}, {"-32768", 2, "-32770"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line12);
        const HostFile file = HostFile().line(12, c.line12);
        readAndDecode(file);
        writeBack(c.used);
        EXPECT_EQ(fileText(), file.rewritten(c.written));
        EXPECT_EQ(drop.lines()[11], c.written);
    }
}

TEST_F(DorinfoTest, ALongerOrLfFileComesBackAsTwelveCrLfLines) {
    HostFile file;
    file.lineEnd = "\n";
    file.lines.emplace_back("a thirteenth line");
    file.lines.emplace_back("and more");
    readAndDecode(file);
    writeBack(12);
    EXPECT_EQ(fileText(), file.rewritten("18"));
}

TEST_F(DorinfoTest, NulBytesAndHugeLinesGoBackUnchanged) {
    const HostFile file = HostFile().line(9, "City\0Town"s).line(11, std::string(100'000, 'x'));
    readAndDecode(file);
    writeBack(0);
    EXPECT_EQ(fileText(), file.rewritten("30"));
}

TEST_F(DorinfoTest, CaseBlindNameAndNoSecondFile) {
    place(HostFile().text(), "dorinfo1.def");
    readFile();
    drop.decode(caller);
    writeBack(10);
    EXPECT_EQ(listing(), std::vector<std::string>{"dorinfo1.def"});
    EXPECT_EQ(dir.read("dorinfo1.def"), HostFile().rewritten("20"));
}

// ---- Files that are not a drop file ----

TEST_F(DorinfoTest, MissingFileFailsWithFiftyThreeAndNothingIsWritten) {
    EXPECT_EQ(failureCodeOf([&] { readFile(); }), errors::fileNotFound);
    writeBack(0);
    EXPECT_TRUE(listing().empty());
}

TEST_F(DorinfoTest, FewerThanTwelveLinesFailWithSixtyTwoAndAreNeverRewritten) {
    const std::string twelve = HostFile().text();
    const std::string elevenLines = twelve.substr(0, twelve.rfind("30\r\n"));
    const std::string cases[] = {
        "", "THE BBS\r\n", elevenLines,
        elevenLines +
            "\x1A"
            "30\r\n",  // the DOS end-of-file mark before line 12
    };
    for (const std::string& text : cases) {
        SCOPED_TRACE(text.size());
        DorinfoReading fresh;
        place(text);
        EXPECT_EQ(failureCodeOf([&] { fresh.read(files, LocalTime{}); }), errors::inputPastEnd);
        fresh.write(files, caller, TimeState{});
        EXPECT_EQ(fileText(), text);
    }
}

TEST_F(DorinfoTest, SpeedLineWithoutABlankFailsWithFiveAndIsNeverRewritten) {
    for (const char* line5 : {"", "38400\tBAUD", "57600x", "-2400"}) {
        SCOPED_TRACE(line5);
        DorinfoReading fresh;
        const std::string text = HostFile().line(5, line5).text();
        place(text);
        EXPECT_EQ(failureCodeOf([&] { fresh.read(files, LocalTime{}); }), errors::illegalFunctionCall);
        fresh.write(files, caller, TimeState{});
        EXPECT_EQ(fileText(), text);
    }
}

TEST_F(DorinfoTest, DirectoryUnderTheNameFailsWithACodeAndStaysADirectory) {
    std::filesystem::create_directory(dir / "DorInfo1.Def");
    EXPECT_GT(failureCodeOf([&] { readFile(); }), 0);
    writeBack(0);
    EXPECT_TRUE(std::filesystem::is_directory(dir / "DorInfo1.Def"));
}

TEST_F(DorinfoTest, BinaryGarbageGivesAFailureOrTheLinesAsReadNeverACrash) {
    std::mt19937 random(7);
    int accepted = 0;
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        // Few bytes per line early on, long lines later.
        std::string bytes = randomBytes(24 + static_cast<std::size_t>(round) * 4, random);
        for (std::size_t i = static_cast<std::size_t>(round % 5); i < bytes.size();
             i += 3 + static_cast<std::size_t>(round % 7)) {
            if (round % 2 != 0) continue;
            bytes[i] = '\n';
            if (i + 2 < bytes.size()) bytes[i + 2] = ' ';
        }
        // A quarter of the rounds open with the port and speed lines every
        // host writes, so that the rest of the file is what is random.
        if (round % 4 == 0) bytes = "My BBS\r\nJohn\r\nSysOp\r\nCOM1\r\n2400 BAUD,N,8,1\r\n" + bytes;
        DorinfoReading fresh;
        CallerRecord record;
        place(bytes);
        const int code = failureCodeOf([&] { fresh.read(files, LocalTime{}); });
        if (code != 0) {
            EXPECT_TRUE(code == errors::inputPastEnd || code == errors::illegalFunctionCall) << code;
            fresh.write(files, record, TimeState{});
            EXPECT_EQ(fileText(), bytes);
            continue;
        }
        ++accepted;
        fresh.decode(record);
        EXPECT_EQ(record.firstName, fresh.lines()[6]);
        fresh.write(files, record, TimeState{});
        std::string expected;
        for (std::size_t i = 0; i < 11; ++i) expected += fresh.lines()[i] + "\r\n";
        expected += std::to_string(static_cast<long long>(record.timeLeft.amount)) + "\r\n";
        EXPECT_EQ(fileText(), expected);
    }
    EXPECT_GT(accepted, 0);
}

}  // namespace
}  // namespace querion
