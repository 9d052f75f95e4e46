// PCBOARD.SYS: the real codecs, and the record read, decoded and written
// back through the real DosFiles in a temporary directory.
#include "hostfiles/pcboard_sys.h"

#include <cmath>
#include <limits>
#include <stdexcept>
#include <utility>

#include "drop_file_fixture.h"
#include "support/visit_harness.h"

namespace querion {
namespace {

using namespace std::string_literals;
using testing::BuildReading;
using testing::DoorFileKind;
using testing::DoorReading;
using testing::DorinfoReading;
using testing::DropFileTest;
using testing::failureCodeOf;
using testing::PcboardCaller;
using testing::PcboardExtendedCaller;
using testing::PcboardReading;
using testing::randomBytes;

// Offsets and widths of fields 1..23 as the host lays the record out.
constexpr std::array<std::pair<std::size_t, std::size_t>, 23> hostLayout{{
    {0, 2},  {2, 2},  {4, 2},  {6, 2},  {8, 2},   {10, 4},  {14, 27}, {41, 15}, {56, 2},  {58, 12}, {70, 2},  {72, 4},
    {76, 4}, {80, 4}, {84, 5}, {89, 2}, {91, 18}, {109, 2}, {111, 8}, {119, 2}, {121, 4}, {125, 2}, {127, 1},
}};
// The fields the door does not interpret.
constexpr std::array<int, 14> uninterpreted{2, 3, 4, 5, 10, 11, 14, 15, 16, 17, 19, 21, 22, 23};

enum class Encoding { mbf, ieee };
constexpr std::array<Encoding, 2> bothEncodings{Encoding::mbf, Encoding::ieee};

std::string encoded(float value, Encoding encoding) {
    return encoding == Encoding::mbf ? encodeMbf(value) : encodeIeee(value);
}

std::string fittedText(std::string_view text, std::size_t width) {
    std::string out(text.substr(0, width));
    out.resize(width, ' ');
    return out;
}

// A record as a host writes it: a remote caller JOHN SMITH at 2400 without
// graphics, display on, logged on at 01:00 with half an hour allowed.
class Record {
public:
    Record() : bytes_(pcboardRecordSize, ' ') {
        set(1, "-1").set(6, "2400").set(7, "JOHN SMITH").set(8, "JOHN").set(9, " 0");
        times(3600, 1800, Encoding::ieee);
    }
    Record& set(int number, std::string_view text) {
        const auto [offset, width] = hostLayout.at(static_cast<std::size_t>(number - 1));
        bytes_.replace(offset, width, fittedText(text, width));
        return *this;
    }
    Record& times(float loggedOn, float allowed, Encoding encoding) {
        return set(12, encoded(loggedOn, encoding)).set(13, encoded(allowed, encoding));
    }
    std::string field(int number) const {
        const auto [offset, width] = hostLayout.at(static_cast<std::size_t>(number - 1));
        return bytes_.substr(offset, width);
    }
    const std::string& bytes() const { return bytes_; }

private:
    std::string bytes_;
};

class PcboardTest : public DropFileTest {
protected:
    PcboardReading drop;
    CallerRecord caller;

    void place(const std::string& bytes, const char* name = "PCBOARD.SYS") { dir.write(name, bytes); }
    void readAt(double secondsOfDay) { drop.read(files, LocalTime{2024, 3, 1, secondsOfDay}); }
    // Steps 35 and 36 on a file holding `bytes`.
    void readAndDecode(const std::string& bytes, double secondsOfDay = 3900) {
        place(bytes);
        readAt(secondsOfDay);
        drop.decode(caller);
    }
    void writeBack() { drop.write(files, caller, TimeState{}); }
    std::string fileBytes() const { return dir.read("PCBOARD.SYS"); }
};

// ---- Layout and codecs ----

TEST(PcboardLayout, FieldsAreTheHostsAndFillTheRecord) {
    std::size_t next = 0;
    for (std::size_t i = 0; i < pcboardFields.size(); ++i) {
        SCOPED_TRACE(i + 1);
        EXPECT_EQ(pcboardFields[i].offset, hostLayout[i].first);
        EXPECT_EQ(pcboardFields[i].width, hostLayout[i].second);
        EXPECT_EQ(pcboardFields[i].offset, next);
        next += pcboardFields[i].width;
    }
    EXPECT_EQ(next, pcboardRecordSize);
}

struct RealBytes {
    std::string bytes;
    float value;
};

TEST(MbfCodec, DecodesAndEncodesKnownBytes) {
    const RealBytes cases[] = {
        {"\0\0\0\0"s, 0.0f},        {"\0\0\0\x81"s, 1.0f},         {"\0\0\0\x80"s, 0.5f},
        {"\0\0\x80\x81"s, -1.0f},   {"\0\0\x20\x84"s, 10.0f},      {"\0\0\x61\x8C"s, 3600.0f},
        {"\0\0\x61\x8B"s, 1800.0f}, {"\0\xC0\x28\x91"s, 86400.0f}, {"\0\0\x16\x89"s, 300.0f},
    };
    for (const auto& [bytes, value] : cases) {
        SCOPED_TRACE(value);
        EXPECT_EQ(decodeMbf(bytes), value);
        EXPECT_EQ(encodeMbf(value), bytes);
    }
}

TEST(MbfCodec, ZeroExponentIsZeroWhateverTheMantissa) {
    EXPECT_EQ(decodeMbf("\x12\x34\x56\0"s), 0.0f);
    EXPECT_EQ(decodeMbf("\xFF\xFF\xFF\0"s), 0.0f);
}

TEST(MbfCodec, RoundTripsOddValues) {
    for (float value : {3600.55f, 86399.99f, -0.001f, 1e-30f, 1.5e38f, 0.1f}) {
        SCOPED_TRACE(value);
        EXPECT_EQ(decodeMbf(encodeMbf(value)), value);
    }
}

TEST(MbfCodec, RefusesWhatItCannotHold) {
    EXPECT_THROW(encodeMbf(std::numeric_limits<float>::quiet_NaN()), std::domain_error);
    EXPECT_THROW(encodeMbf(std::numeric_limits<float>::infinity()), std::domain_error);
    EXPECT_THROW(encodeMbf(std::ldexp(1.0f, 127)), std::domain_error);
    EXPECT_EQ(encodeMbf(std::numeric_limits<float>::denorm_min()), std::string(4, '\0'));
}

TEST(IeeeCodec, DecodesAndEncodesKnownBytes) {
    const RealBytes cases[] = {
        {"\0\0\0\0"s, 0.0f},        {"\0\0\x80\x3F"s, 1.0f},    {"\0\0\x80\xBF"s, -1.0f},
        {"\0\0\x61\x45"s, 3600.0f}, {"\0\0\xE1\x44"s, 1800.0f}, {"\0\xC0\xA8\x47"s, 86400.0f},
    };
    for (const auto& [bytes, value] : cases) {
        SCOPED_TRACE(value);
        EXPECT_EQ(decodeIeee(bytes), value);
        EXPECT_EQ(encodeIeee(value), bytes);
    }
}

// ---- Choosing the encoding of the times ----

TEST(PcboardTimes, BothEncodingsOfTheSameTimesGiveTheSameValues) {
    const std::pair<float, float> cases[] = {
        {0, 0},    {3600, 1800}, {3600.5f, 5400}, {86399.75f, 60},  {86400, 0},
        {0.5f, 0}, {3600, 0.5f}, {0.75f, 1200},   {45296.3f, 3600}, {400, 65535 * 60.0f},
    };
    for (const auto& [loggedOn, allowed] : cases) {
        for (Encoding encoding : bothEncodings) {
            SCOPED_TRACE(::testing::Message() << loggedOn << " " << allowed << " mbf=" << (encoding == Encoding::mbf));
            const auto times = decodePcboardTimes(encoded(loggedOn, encoding), encoded(allowed, encoding));
            ASSERT_TRUE(times.has_value());
            EXPECT_EQ(times->loggedOn, loggedOn);
            EXPECT_EQ(times->allowed, allowed);
        }
    }
}

TEST(PcboardTimes, IeeeBytesThatAlsoLookLikeTinyMbfTimesReadAsIeee) {
    const std::string bytes = encodeIeee(3600);
    ASSERT_TRUE(plausibleTimes({decodeMbf(bytes), decodeMbf(bytes)}));  // the trap
    const auto times = decodePcboardTimes(bytes, bytes);
    ASSERT_TRUE(times.has_value());
    EXPECT_EQ(times->loggedOn, 3600.0f);
    EXPECT_EQ(times->allowed, 3600.0f);
}

TEST(PcboardTimes, NeitherEncodingPlausibleGivesNothing) {
    const std::pair<std::string, std::string> cases[] = {
        {"\xFF\xFF\xFF\xFF"s, encodeIeee(1800)},                                          // NaN / negative log-on
        {encodeIeee(3600), encodeIeee(-1)},                                               // allowed negative both ways
        {encodeMbf(3600), encodeMbf(-60)},       {encodeIeee(100000), encodeIeee(1800)},  // log-on beyond the day
        {encodeMbf(100000), encodeMbf(1800)},    {encodeIeee(3600), "\0\0\x80\x7F"s},     // allowed infinite
    };
    for (const auto& [loggedOn, allowed] : cases) {
        SCOPED_TRACE(&loggedOn - &cases[0].first);
        EXPECT_FALSE(decodePcboardTimes(loggedOn, allowed).has_value());
    }
}

TEST(ExtraMinutes, TwoBytesAsOneLittleEndianCount) {
    const std::pair<std::string, int> cases[] = {
        {"  "s, 0},   {"\0\0"s, 0},   {"\x05\0"s, 5},       {"\x2C\x01"s, 300},
        {" \0"s, 32}, {"\0 "s, 8192}, {"\xFF\x7F"s, 32767}, {"\xFF\xFF"s, -1},
    };
    for (const auto& [bytes, minutes] : cases) {
        SCOPED_TRACE(minutes);
        EXPECT_EQ(decodeExtraMinutes(bytes), minutes);
    }
}

// ---- Step 36: what the caller record gets ----

TEST_F(PcboardTest, SpeedFieldGivesBaudRateLocalModeAndConnectText) {
    struct Case {
        const char* field;
        bool local;
        const char* connect;
    };
    const Case cases[] = {
        {"2400", false, "2400"}, {"9600", false, "9600"}, {"LOCA", true, "Local"},
        {"Loca", true, "Local"}, {"loca", true, "Local"}, {"lOcA", true, "Local"},
        {"LOCB", false, "LOCB"}, {"LOC ", false, "LOC "}, {"  0 ", false, "  0 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        readAndDecode(Record().set(6, c.field).bytes());
        EXPECT_EQ(caller.baudRate, c.field);
        EXPECT_EQ(caller.localMode, c.local);
        EXPECT_EQ(caller.connectText, c.connect);
    }
}

// Every host writes the flags as "-1" or " 0": anything else in them is no
// 12.x record, refused with 5 and left as it is.
TEST_F(PcboardTest, DisplayAndGraphicsFlagsAreOnOnlyForMinusOne) {
    const std::pair<const char*, bool> cases[] = {{"-1", true}, {" 0", false}};
    for (const auto& [flag, on] : cases) {
        SCOPED_TRACE(flag);
        readAndDecode(Record().set(1, flag).set(9, flag).bytes());
        EXPECT_EQ(caller.displayOn, on);
        EXPECT_EQ(caller.ansiMode, on);
        EXPECT_EQ(caller.graphicsTag, on ? "[G]" : "[A]");
    }
    for (const char* flag : {"1 ", "-2", "  ", "1-"}) {
        for (int field : {1, 9}) {
            SCOPED_TRACE(std::string(flag) + " in field " + std::to_string(field));
            PcboardReading fresh;
            const std::string bytes = Record().set(field, flag).bytes();
            place(bytes);
            EXPECT_EQ(failureCodeOf([&] {
                          fresh.read(files, LocalTime{2024, 3, 1, 3900});
                      }),
                      errors::illegalFunctionCall);
            fresh.write(files, caller, TimeState{});
            EXPECT_EQ(fileBytes(), bytes);
        }
    }
}

struct TimeCase {
    const char* what;
    float loggedOn;
    float allowed;
    std::string extra1;
    std::string extra2;
    double now;
    float secondsLeft;
};

TEST_F(PcboardTest, SecondsLeftInEitherEncoding) {
    const TimeCase cases[] = {
        {"300 s of 1800 used", 3600, 1800, "  ", "  ", 3900, 1380},
        {"just logged on", 3600, 1800, "  ", "  ", 3600, 1680},
        {"400 s before midnight to 100 s after", 86000, 1800, "  ", "  ", 100, 1180},
        {"both sides of the day, same day", 86000, 1800, "  ", "  ", 86300, 1380},
        {"5 extra minutes in field 18", 3600, 1800, "\x05\0"s, "  ", 3900, 1680},
        {"5 extra minutes in field 20", 3600, 1800, "  ", "\x05\0"s, 3900, 1680},
        {"both extra fields", 3600, 1800, "\x05\0"s, "\x0A\0"s, 3900, 2280},
        {"a count above 255", 3600, 0, "\x2C\x01"s, "  ", 3600, 17880},
        {"time overrun", 3600, 600, "  ", "  ", 4500, -420},
        {"nothing allowed", 0, 0, "  ", "  ", 0, -120},
        {"fractions of a second", 3600.25f, 1800, "  ", "  ", 3900.75, 1379.5f},
    };
    for (const TimeCase& c : cases) {
        for (Encoding encoding : bothEncodings) {
            SCOPED_TRACE(::testing::Message() << c.what << (encoding == Encoding::mbf ? " (MBF)" : " (IEEE)"));
            Record record;
            record.times(c.loggedOn, c.allowed, encoding).set(18, c.extra1).set(20, c.extra2);
            readAndDecode(record.bytes(), c.now);
            EXPECT_EQ(caller.timeLeft.amount, c.secondsLeft);
        }
    }
}

TEST_F(PcboardTest, TimeArithmeticIsSinglePrecision) {
    const double now = 45296.1234;
    readAndDecode(Record().times(3600, 5400, Encoding::mbf).bytes(), now);
    const float expected = 5400.0f - (static_cast<float>(now) - 3600.0f) - 120.0f;
    EXPECT_EQ(caller.timeLeft.amount, expected);
    EXPECT_NE(static_cast<double>(caller.timeLeft.amount), 5400.0 - (now - 3600.0) - 120.0);
}

// ---- The name split ----

TEST_F(PcboardTest, NameSplitOfTheFullField) {
    struct Case {
        const char* field;
        const char* first;
        const char* last;
    };
    const Case cases[] = {
        {"JOHN SMITH", "JOHN", "SMITH"},
        {"JOHN Q SMITH", "JOHN", "Q"},
        {"SYSOP", "SYSOP", ""},
        {"John Smith", "John", "Smith"},
        {"JOHN  SMITH", "JOHN", ""},
        {" JOHN SMITH", "", "JOHN"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXY", "ABCDEFGHIJKLMNOPQRSTUVWXY", ""},  // 25 + two blanks
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        readAndDecode(Record().set(7, c.field).bytes());
        EXPECT_EQ(caller.firstName, c.first);
        EXPECT_EQ(caller.lastName, c.last);
        EXPECT_EQ(drop.record()[7], c.first);
    }
}

TEST_F(PcboardTest, NameThatCannotBeSplitFailsWithFive) {
    const char* cases[] = {
        "ABCDEFGHIJKLMNOPQRSTUVWXYZA",  // 27 characters, no blank
        "JOHN SMITHSONIANWESTERFIELD",  // after the blank, no blank to the end
        "ABCDEFGHIJKLMNOPQRSTUVWXYZ ",  // the only blank is the last character
    };
    for (const char* field : cases) {
        SCOPED_TRACE(field);
        ASSERT_EQ(std::string_view(field).size(), 27u);
        place(Record().set(7, field).bytes());
        readAt(3900);
        EXPECT_EQ(failureCodeOf([&] { drop.decode(caller); }), errors::illegalFunctionCall);
    }
}

TEST_F(PcboardTest, FailedSplitStillLeavesTheRestDecodedAndWritesTheRecordBackAsRead) {
    const Record record = Record().set(7, "ABCDEFGHIJKLMNOPQRSTUVWXYZA").set(8, "ORIGINAL").set(6, "Loca");
    place(record.bytes());
    readAt(3900);
    EXPECT_EQ(failureCodeOf([&] { drop.decode(caller); }), errors::illegalFunctionCall);
    EXPECT_TRUE(caller.displayOn);
    EXPECT_TRUE(caller.localMode);
    EXPECT_EQ(caller.timeLeft.amount, 1380.0f);
    writeBack();
    EXPECT_EQ(fileBytes(), record.bytes());
}

// ---- Write-back ----

TEST_F(PcboardTest, FirstNameGoesIntoFieldEightCutOrPadded) {
    const std::pair<const char*, const char*> cases[] = {
        {"JOHN SMITH", "JOHN"},
        {"BARTHOLOMEUSZEBEDIAH SMITH", "BARTHOLOMEUSZEB"},
        {"SYSOP", "SYSOP"},
    };
    for (const auto& [fullName, field8] : cases) {
        SCOPED_TRACE(fullName);
        readAndDecode(Record().set(7, fullName).set(8, "JONATHAN").bytes());
        writeBack();
        EXPECT_EQ(fileBytes().substr(41, 15), fittedText(field8, 15));
    }
}

TEST_F(PcboardTest, OnlyFieldsOneAndEightChangeAndTheTrailerIsKept) {
    std::mt19937 random(1234);
    for (std::size_t length : {pcboardRecordSize, std::size_t{200}}) {
        SCOPED_TRACE(length);
        Record record;
        record.set(1, " 0").set(8, "J.");
        for (int number : uninterpreted) record.set(number, randomBytes(hostLayout[number - 1].second, random));
        const std::string original = record.bytes() + randomBytes(length - pcboardRecordSize, random);

        // Display " 0" turned on by F9 goes back as "-1".
        PcboardReading first;
        dir.write("PCBOARD.SYS", original);
        first.read(files, LocalTime{2024, 3, 1, 3900});
        first.decode(caller);
        EXPECT_FALSE(caller.displayOn);
        caller.displayOn = true;
        first.write(files, caller, TimeState{});
        std::string expected = original;
        expected.replace(0, 2, "-1");
        expected.replace(41, 15, fittedText("JOHN", 15));
        EXPECT_EQ(fileBytes(), expected);

        // And back: "-1" turned off goes back as " 0".
        PcboardReading second;
        second.read(files, LocalTime{2024, 3, 1, 3900});
        second.decode(caller);
        EXPECT_TRUE(caller.displayOn);
        caller.displayOn = false;
        second.write(files, caller, TimeState{});
        expected.replace(0, 2, " 0");
        EXPECT_EQ(fileBytes(), expected);
    }
}

TEST_F(PcboardTest, TimeBytesAreWrittenBackAsTheyCame) {
    for (Encoding encoding : bothEncodings) {
        const Record record = Record().times(86000.5f, 2700, encoding);
        readAndDecode(record.bytes());
        writeBack();
        EXPECT_EQ(fileBytes().substr(72, 8), record.bytes().substr(72, 8));
    }
}

TEST_F(PcboardTest, WriteBackKeepsNameAndPermissionsAndAddsNoFile) {
    place(Record().bytes(), "pcboard.sys");
    const auto mode =
        std::filesystem::perms::owner_read | std::filesystem::perms::owner_write | std::filesystem::perms::group_read;
    std::filesystem::permissions(dir / "pcboard.sys", mode);
    readAt(3900);
    drop.decode(caller);
    caller.displayOn = false;
    writeBack();
    EXPECT_EQ(listing(), std::vector<std::string>{"pcboard.sys"});
    EXPECT_EQ(dir.read("pcboard.sys").substr(0, 2), " 0");
    EXPECT_EQ(std::filesystem::status(dir / "pcboard.sys").permissions(), mode);
}

// ---- Files that are not a record ----

TEST_F(PcboardTest, MissingFileFailsWithFiftyThreeAndNothingIsWritten) {
    EXPECT_EQ(failureCodeOf([&] { readAt(3900); }), errors::fileNotFound);
    writeBack();
    EXPECT_TRUE(listing().empty());
}

TEST_F(PcboardTest, ShortFileFailsWithSixtyTwoAndIsNeverRewritten) {
    for (std::size_t length : {std::size_t{0}, std::size_t{1}, std::size_t{64}, pcboardRecordSize - 1}) {
        SCOPED_TRACE(length);
        PcboardReading fresh;
        const std::string bytes = Record().bytes().substr(0, length);
        place(bytes);
        EXPECT_EQ(failureCodeOf([&] { fresh.read(files, LocalTime{2024, 3, 1, 3900}); }), errors::inputPastEnd);
        caller.displayOn = false;
        fresh.write(files, caller, TimeState{});
        EXPECT_EQ(fileBytes(), bytes);
    }
}

TEST_F(PcboardTest, DirectoryUnderTheNameFailsWithACodeAndStaysADirectory) {
    std::filesystem::create_directory(dir / "PCBOARD.SYS");
    EXPECT_GT(failureCodeOf([&] { readAt(3900); }), 0);
    writeBack();
    EXPECT_TRUE(std::filesystem::is_directory(dir / "PCBOARD.SYS"));
}

// ---- The 14.x/15.x layout of today's hosts ----

// One caller written in both layouts: the classic record logged on as the
// door reads it (so the time left is the time allowed less the margin), the
// newer one with the same minutes left.
struct LayoutCase {
    const char* name;
    bool local;
    bool ansi;
    std::size_t size;  // of the newer layout's file
    const char* fullName;
};

const LayoutCase layoutCases[] = {
    {"remote ANSI, 144 bytes", false, true, 144, "JOHN SMITH"},
    {"remote ANSI, 128 bytes", false, true, 128, "JOHN SMITH"},
    {"remote plain, 144 bytes", false, false, 144, "MARY ANN LEE"},
    {"local ANSI, 128 bytes", true, true, 128, "JOHN SMITH"},
    {"local plain, 144 bytes", true, false, 144, "Ann Lee"},
    {"one-word name", false, true, 144, "SYSOP"},
};

constexpr double readingTime = 3900;

std::string classicBytes(const LayoutCase& c) {
    return testing::pcboardSysBytes(PcboardCaller{.speed = c.local ? "LOCA" : "2400",
                                                  .name = c.fullName,
                                                  .graphics = c.ansi ? "-1" : " 0",
                                                  .loggedOn = static_cast<float>(readingTime),
                                                  .allowed = 45 * 60});
}

std::string extendedBytes(const LayoutCase& c) {
    return testing::pcboardExtendedBytes(PcboardExtendedCaller{.graphics = c.ansi ? 'Y' : 'N',
                                                               .dteSpeed = "38400",
                                                               .connectSpeed = c.local ? "Local" : "2400",
                                                               .name = c.fullName,
                                                               .minutesLeft = 45,
                                                               .size = c.size});
}

TEST(PcboardLayoutChoice, TellsTheLayoutsApartByContent) {
    EXPECT_EQ(pcboardLayoutOf(testing::pcboardSysBytes({})), PcboardLayout::Classic);
    EXPECT_EQ(pcboardLayoutOf(testing::pcboardSysBytes({.speed = " 300"})), PcboardLayout::Classic);
    EXPECT_EQ(pcboardLayoutOf(testing::pcboardSysBytes({.speed = "LOCA"})), PcboardLayout::Classic);
    for (char graphics : {'Y', 'N', '7'}) {
        for (const char* flag : {"-1", " 0"}) {
            const auto bytes = testing::pcboardExtendedBytes({.errorCorrected = flag, .graphics = graphics});
            EXPECT_EQ(pcboardLayoutOf(bytes), PcboardLayout::Extended) << flag << graphics;
        }
    }
}

TEST_F(PcboardTest, BothLayoutsDecodeToTheSameCaller) {
    for (const auto& c : layoutCases) {
        SCOPED_TRACE(c.name);
        CallerRecord classic;
        CallerRecord extended;
        PcboardReading first;
        PcboardReading second;
        place(classicBytes(c));
        first.read(files, LocalTime{2024, 3, 1, readingTime});
        const int classicCode = failureCodeOf([&] { first.decode(classic); });
        place(extendedBytes(c));
        second.read(files, LocalTime{2024, 3, 1, readingTime});
        EXPECT_EQ(second.layout(), PcboardLayout::Extended);
        const int extendedCode = failureCodeOf([&] { second.decode(extended); });

        EXPECT_EQ(extendedCode, classicCode);
        EXPECT_EQ(extended.firstName, classic.firstName);
        EXPECT_EQ(extended.lastName, classic.lastName);
        EXPECT_EQ(extended.displayOn, classic.displayOn);
        EXPECT_EQ(extended.localMode, classic.localMode);
        EXPECT_EQ(extended.ansiMode, classic.ansiMode);
        EXPECT_EQ(extended.graphicsTag, classic.graphicsTag);
        EXPECT_EQ(extended.connectText, classic.connectText);
        EXPECT_EQ(extended.timeLeft.amount, classic.timeLeft.amount);
        EXPECT_EQ(extended.timeLeft.unit, TimeUnit::Seconds);
        // The line runs at the host's DTE speed; the caller's own speed is
        // only shown.
        if (!c.local) {
            EXPECT_EQ(extended.baudRate, "38400");
        }
    }
}

TEST_F(PcboardTest, TheNewerLayoutComesBackAsReadButForDisplayAndFirstName) {
    for (const auto& c : layoutCases) {
        SCOPED_TRACE(c.name);
        const std::string bytes = extendedBytes(c) + "AFTER";
        PcboardReading fresh;
        CallerRecord record;
        place(bytes);
        fresh.read(files, LocalTime{2024, 3, 1, readingTime});
        const int code = failureCodeOf([&] { fresh.decode(record); });
        record.displayOn = false;
        fresh.write(files, record, TimeState{});
        const std::string written = fileBytes();
        ASSERT_EQ(written.size(), bytes.size());
        EXPECT_EQ(written.substr(0, 2), " 0");
        EXPECT_EQ(written.substr(2, 23), bytes.substr(2, 23));
        EXPECT_EQ(written.substr(40), bytes.substr(40));
        // A name that could not be split leaves the first-name field as read.
        const std::string firstName = code == 0 ? record.firstName : bytes.substr(25, 15);
        EXPECT_EQ(written.substr(25, 15), (firstName + std::string(15, ' ')).substr(0, 15));
    }
}

TEST_F(PcboardTest, NewerLayoutFieldsAsHostsWriteThem) {
    struct Case {
        const char* name;
        PcboardExtendedCaller file;
        bool local;
        bool ansi;
        std::string connectText;
        std::string baud;
        double secondsLeft;
    };
    const Case cases[] = {
        {"telnet caller",
         {.dteSpeed = "57600", .connectSpeed = "57600", .minutesLeft = 256},
         false,
         true,
         "57600",
         "57600",
         256 * 60 - 120},
        {"LOCAL in capitals", {.connectSpeed = "LOCAL"}, true, true, "Local", "38400", 60 * 60 - 120},
        {"seven bits",
         {.graphics = '7', .dteSpeed = " 9600", .connectSpeed = " 2400"},
         false,
         false,
         "2400",
         "9600",
         60 * 60 - 120},
        {"no time left", {.minutesLeft = -5}, false, true, "2400", "38400", -5 * 60 - 120},
        {"display off",
         {.display = " 0", .errorCorrected = " 0", .graphics = 'N'},
         false,
         false,
         "2400",
         "38400",
         60 * 60 - 120},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        readAndDecode(testing::pcboardExtendedBytes(c.file));
        EXPECT_EQ(caller.localMode, c.local);
        EXPECT_EQ(caller.ansiMode, c.ansi);
        EXPECT_EQ(caller.connectText, c.connectText);
        EXPECT_EQ(caller.baudRate, c.baud);
        EXPECT_EQ(caller.timeLeft.amount, c.secondsLeft);
        EXPECT_EQ(caller.displayOn, c.file.display == "-1");
        EXPECT_EQ(caller.firstName, "JOHN");
        EXPECT_EQ(caller.lastName, "SMITH");
    }
}

TEST_F(PcboardTest, ATruncatedNewerRecordFailsWithSixtyTwoAndIsNeverRewritten) {
    const std::string bytes = testing::pcboardExtendedBytes({}).substr(0, 100);
    place(bytes);
    EXPECT_EQ(failureCodeOf([&] { readAt(readingTime); }), errors::inputPastEnd);
    writeBack();
    EXPECT_EQ(fileBytes(), bytes);
}

// A control byte in the name means the record is not what it claims to be:
// it would land in Names.Qrn, the answers file and the log as it came.
TEST_F(PcboardTest, ANameWithControlBytesFailsWithFiveInEitherLayout) {
    const std::string names[] = {"EV\x1b]52;c;AAAA\x07IL"s, "JOHN"s + '\0' + "SMITH"s, "JOHN\x7fSMITH"s,
                                 "JOHN\tSMITH"s};
    for (const std::string& name : names) {
        for (bool newer : {false, true}) {
            SCOPED_TRACE(std::to_string(newer) + " " + name);
            PcboardReading fresh;
            const std::string bytes =
                newer ? testing::pcboardExtendedBytes({.name = name}) : testing::pcboardSysBytes({.name = name});
            place(bytes);
            EXPECT_EQ(failureCodeOf([&] {
                          fresh.read(files, LocalTime{2024, 3, 1, readingTime});
                      }),
                      errors::illegalFunctionCall);
            fresh.write(files, caller, TimeState{});
            EXPECT_EQ(fileBytes(), bytes);
        }
    }
}

TEST_F(PcboardTest, CodePageLettersInANameStayAsTheHostWroteThem) {
    readAndDecode(testing::pcboardExtendedBytes({.name = "J\x9aRGEN M\x81LLER"}));
    EXPECT_EQ(caller.firstName, "J\x9aRGEN");
    EXPECT_EQ(caller.lastName, "M\x81LLER");
}

TEST_F(PcboardTest, ImplausibleTimesRefuseTheRecordWithFive) {
    const std::string bytes = Record().set(12, "\xFF\xFF\xFF\xFF"s).bytes();
    place(bytes);
    EXPECT_EQ(failureCodeOf([&] { readAt(3900); }), errors::illegalFunctionCall);
    writeBack();
    EXPECT_EQ(fileBytes(), bytes);
}

TEST_F(PcboardTest, RandomBytesGiveAFailureOrARecordNeverACrash) {
    std::mt19937 random(42);
    int accepted = 0;
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        PcboardReading fresh;
        CallerRecord record;
        std::string bytes = randomBytes(pcboardRecordSize + static_cast<std::size_t>(round % 3), random);
        // Half the rounds carry the flags every host writes, so that the
        // rest of the record is what is random.
        if (round % 2 == 0) bytes.replace(0, 2, "-1").replace(56, 2, " 0");
        place(bytes);
        const int readCode = failureCodeOf([&] { fresh.read(files, LocalTime{2024, 3, 1, 3900}); });
        if (readCode != 0) {
            EXPECT_EQ(readCode, errors::illegalFunctionCall);
            fresh.write(files, record, TimeState{});
            EXPECT_EQ(fileBytes(), bytes);
            continue;
        }
        ++accepted;
        const int decodeCode = failureCodeOf([&] { fresh.decode(record); });
        EXPECT_TRUE(decodeCode == 0 || decodeCode == errors::illegalFunctionCall);
        EXPECT_TRUE(std::isfinite(record.timeLeft.amount));
        fresh.write(files, record, TimeState{});
        const std::string written = fileBytes();
        EXPECT_EQ(written.size(), bytes.size());
        EXPECT_EQ(written.substr(2, 39), bytes.substr(2, 39));
        EXPECT_EQ(written.substr(56), bytes.substr(56));
        if (decodeCode != 0) {
            EXPECT_EQ(written.substr(41, 15), bytes.substr(41, 15));
        }
    }
    EXPECT_GT(accepted, 0);  // the mix holds records that pass, too
}

}  // namespace
}  // namespace querion
