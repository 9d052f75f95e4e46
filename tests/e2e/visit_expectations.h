// What a visit of the real door leaves behind, spelt out so that the
// end-to-end tests can compare a node's files byte for byte: the answers
// file's header block, records and answers, the error log's two kinds of
// line, and the drop file as the door hands it back. Also the door's clock
// as a test chooses it, through libfaketime: standing still at a known
// instant, so that every time stamp in the files is known in advance, or
// running fast, so that the five-minute time-out and the end of a caller's
// time come within seconds.
//
// Where the clock is the real one, a time stamp is checked for its shape
// and then masked, so the rest of the file is still compared whole.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <string>
#include <string_view>

#include "e2e/e2e_support.h"
#include "hostfiles/pcboard_sys.h"

namespace querion::e2e {

// ---- The door's clock ----------------------------------------------------------

enum class FakeClock {
    standing,  // stands at the fake instant for the whole run
    fast,      // starts there and runs fastClockFactor times too fast
    brisk,     // starts there and runs briskClockFactor times too fast
};

// A fast clock makes the five minutes of the keyboard time-out pass in three
// seconds; the door's poll timeouts shrink by the same factor, so its
// deadlines fall due on the fast clock too.
inline constexpr int fastClockFactor = 100;

// A brisk clock is for a test that waits for minute changes of the status
// clock but must never meet the keyboard time-out: a minute passes in six
// seconds, the time-out only after thirty, which leaves a loaded machine
// room for every step the test takes between two keys of the caller.
inline constexpr int briskClockFactor = 10;

// The fake instant, as the door writes it into its files.
inline constexpr std::string_view fakeDate = "12-22-2026";
inline constexpr std::string_view fakeTime = "12:00:00";
inline constexpr std::string_view fakeStamp = "12-22-2026 12:00:00";
inline constexpr float fakeSecondOfDay = 12 * 3600;

// libfaketime's preload library where Debian puts it.
inline std::string libfaketimePath() {
    namespace fs = std::filesystem;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/usr/lib", error)) {
        fs::path candidate = entry.path() / "faketime" / "libfaketime.so.1";
        if (fs::exists(candidate, error)) return candidate.string();
    }
    for (const char* candidate : {"/usr/lib/faketime/libfaketime.so.1", "/usr/local/lib/faketime/libfaketime.so.1"})
        if (fs::exists(candidate, error)) return candidate;
    return {};
}

// The options with the door's clock replaced; the test fails at once when
// libfaketime is not installed (tools/setup.sh installs it).
inline DoorOptions onFakeClock(FakeClock clock, DoorOptions options = {}) {
    std::string library = libfaketimePath();
    EXPECT_FALSE(library.empty()) << "libfaketime.so.1 not found: install the libfaketime package";
    std::string setting =
        clock == FakeClock::standing
            ? "2026-12-22 12:00:00"
            : "@2026-12-22 12:00:00 x" + std::to_string(clock == FakeClock::fast ? fastClockFactor : briskClockFactor);
    options.environment.emplace_back("LD_PRELOAD", library);
    options.environment.emplace_back("FAKETIME", setting);
    return options;
}

// ---- Texts of the door -----------------------------------------------------------

inline constexpr std::string_view titlePrompt = "Press [ Enter ] to continue";
inline constexpr std::string_view farewellThanks = "Thank you for using Querion,JOHN.";
inline constexpr std::string_view farewellReturn = "Returning to My BBS, one moment...";
inline constexpr std::string_view errorFarewellInform = ">> Please inform the SysOp of the errors.";
inline constexpr std::string_view errorFarewellReturn = ">> Returning to the BBS.  One moment...";
inline constexpr std::string_view requestLine = "John SysOp requests that you return to My BBS.";

// ---- The drop file ------------------------------------------------------------------

// The caller a host hands to the door.
struct TestCaller {
    std::string firstName = "JOHN";
    std::string lastName = "SMITH";
    bool ansi = true;
    float loggedOn = fakeSecondOfDay - 60;  // PCBoard: seconds since midnight
    float allowed = 3600;                   // PCBoard: seconds
    int minutesLeft = 60;                   // QBBS
    int doorMinutesLeft = 59;               // door32.sys: the PCBoard hour less the minute since log-on
};

// The same caller logged on a minute ago by the real clock.
inline TestCaller liveTestCaller(TestCaller caller = {}) {
    caller.loggedOn = Node::liveCaller().loggedOn;
    return caller;
}

namespace detail {
inline constexpr std::size_t firstNameField = 8;
inline constexpr std::size_t displayField = 1;

inline testing::PcboardCaller pcboardCaller(const TestCaller& caller) {
    testing::PcboardCaller record;
    record.name = caller.firstName + " " + caller.lastName;
    record.graphics = caller.ansi ? "-1" : " 0";
    record.loggedOn = caller.loggedOn;
    record.allowed = caller.allowed;
    return record;
}

inline testing::DorinfoCaller dorinfoCaller(const TestCaller& caller, int minutes) {
    return {.firstName = caller.firstName,
            .lastName = caller.lastName,
            .graphics = caller.ansi ? "1" : "0",
            .minutes = std::to_string(minutes)};
}

inline testing::Door32Caller door32Caller(const TestCaller& caller) {
    return {.name = caller.firstName + " " + caller.lastName,
            .minutes = std::to_string(caller.doorMinutesLeft),
            .emulation = caller.ansi ? "1" : "0"};
}

inline void putField(std::string& record, std::size_t field, std::string value) {
    const auto& f = pcboardFields[field - 1];
    value.resize(f.width, ' ');
    record.replace(f.offset, f.width, value);
}
}  // namespace detail

// The drop file as a host writes it, with one detail the door's write-back
// replaces, so a file handed back can be told from one left alone:
// PCBOARD.SYS has its first-name field in lower case (the door writes the
// first word of the full name), DORINFO1.DEF a thirteenth line. The door
// build's door32.sys is never written back.
inline std::string dropFileFor(Build build, const TestCaller& caller) {
    switch (testing::dropFileFormatOf(build)) {
        case testing::DropFileFormat::DorinfoDef:
            return testing::dorinfoText(detail::dorinfoCaller(caller, caller.minutesLeft)) + "EXTRA LINE\r\n";
        case testing::DropFileFormat::Door32Sys: return testing::door32Text(detail::door32Caller(caller));
        case testing::DropFileFormat::DoorSys: testing::notDescribed(build, "the drop files of a test caller");
        case testing::DropFileFormat::PcboardSys: break;
    }
    std::string record = testing::pcboardSysBytes(detail::pcboardCaller(caller));
    std::string first = caller.firstName;
    for (char& c : first) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    detail::putField(record, detail::firstNameField, first);
    return record;
}

// The drop file as the door hands it back: PCBOARD.SYS with the first name
// and the display setting; DORINFO1.DEF in twelve lines, the last the
// minutes left less those used in the door; door32.sys exactly as the host
// wrote it, whatever the visit did.
inline std::string dropFileHandedBack(Build build, const TestCaller& caller, int minutesUsed = 0,
                                      bool displayOn = true) {
    switch (testing::dropFileFormatOf(build)) {
        case testing::DropFileFormat::DorinfoDef:
            return testing::dorinfoText(detail::dorinfoCaller(caller, caller.minutesLeft - minutesUsed));
        case testing::DropFileFormat::Door32Sys:
        case testing::DropFileFormat::DoorSys: return dropFileFor(build, caller);
        case testing::DropFileFormat::PcboardSys: break;
    }
    std::string record = testing::pcboardSysBytes(detail::pcboardCaller(caller));
    detail::putField(record, detail::displayField, displayOn ? "-1" : " 0");
    return record;
}

// ---- The answers file ------------------------------------------------------------------

inline const std::string frameLine = "]" + std::string(76, '=') + "[";

// A time stamp as the door writes it, mm-dd-yyyy hh:mm:ss; anyStamp stands
// for one in a masked file.
inline constexpr std::string_view anyStamp = "mm-dd-yyyy hh:mm:ss";

inline std::string centredOnPage(std::string_view text) {
    return std::string((80 - text.size()) / 2, ' ') + std::string(text);
}

// A line of the header block: the text between the side frames, filled with
// blanks to the 78 characters of a frame line.
inline std::string framedLine(std::string_view text) {
    std::string inner(text);
    inner.resize(68, ' ');
    return "]===|" + inner + "|===[\r\n";
}

inline std::string answersHeaderBlock(std::string_view stamp) {
    return " \r\n]===|   This answer file was created by Querion on " + std::string(stamp) + "   |===[\r\n" +
           framedLine("   Querion  v. 1.05 - a questionnaire door for bulletin boards") +
           framedLine("   Each record below holds one caller's answers, newest last.");
}

inline std::string recordHeader(std::string_view name, std::string_view stamp) {
    return " \r\n" + frameLine + "\r\n" + centredOnPage("Answered by: " + std::string(name)) + "\r\n" +
           centredOnPage("On " + std::string(stamp)) + "\r\n" + frameLine + "\r\n \r\n";
}

inline std::string answered(std::string_view question, std::string_view answer) {
    return "Q: " + std::string(question) + "\r\nA: " + std::string(answer) + "\r\n \r\n";
}

inline std::string closingFrame() { return frameLine + "\r\n"; }

namespace detail {
inline bool digitsAt(std::string_view text, std::initializer_list<std::size_t> at) {
    for (std::size_t i : at)
        if (i >= text.size() || !std::isdigit(static_cast<unsigned char>(text[i]))) return false;
    return true;
}

inline int numberAt(std::string_view text, std::size_t at) { return (text[at] - '0') * 10 + (text[at + 1] - '0'); }
}  // namespace detail

// mm-dd-yyyy with a month and a day that exist.
inline bool isDateText(std::string_view text) {
    if (text.size() != 10 || text[2] != '-' || text[5] != '-' || !detail::digitsAt(text, {0, 1, 3, 4, 6, 7, 8, 9}))
        return false;
    int month = detail::numberAt(text, 0), day = detail::numberAt(text, 3);
    return month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

// hh:mm:ss on a 24-hour clock.
inline bool isTimeText(std::string_view text) {
    if (text.size() != 8 || text[2] != ':' || text[5] != ':' || !detail::digitsAt(text, {0, 1, 3, 4, 6, 7}))
        return false;
    return detail::numberAt(text, 0) < 24 && detail::numberAt(text, 3) < 60 && detail::numberAt(text, 6) < 60;
}

inline bool isStampText(std::string_view text) {
    return text.size() == 19 && text[10] == ' ' && isDateText(text.substr(0, 10)) && isTimeText(text.substr(11));
}

// The answers file with the stamps of its header block and record headers
// replaced by anyStamp, after checking that each has the door's shape.
inline ::testing::AssertionResult maskStamps(std::string_view text, std::string& masked) {
    static const std::string created = "]===|   This answer file was created by Querion on ";
    static const std::string on = std::string(29, ' ') + "On ";
    masked.clear();
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find("\r\n", start);
        end = end == std::string_view::npos ? text.size() : end + 2;
        std::string line(text.substr(start, end - start));
        for (const std::string& prefix : {created, on}) {
            if (!line.starts_with(prefix) || line.size() < prefix.size() + 19) continue;
            std::string_view stamp = std::string_view(line).substr(prefix.size(), 19);
            if (!isStampText(stamp))
                return ::testing::AssertionFailure() << "not a time stamp: \"" << stamp << "\" in " << line;
            line.replace(prefix.size(), 19, anyStamp);
        }
        masked += line;
        start = end;
    }
    return ::testing::AssertionSuccess();
}

// The answers file against what it should hold, written with anyStamp for
// every time stamp.
inline ::testing::AssertionResult answersFileIs(std::string_view file, const std::string& expected) {
    std::string masked;
    if (auto shape = maskStamps(file, masked); !shape) return shape;
    if (masked == expected) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "ANSWERS.TXT is\n" << file << "\nand should be\n" << expected;
}

// ---- The error log -------------------------------------------------------------------------

inline std::string reasonLine(std::string_view message, std::string_view name = callerName) {
    return "]===| " + std::string(name) + ": " + std::string(message) + "\r\n";
}

// The error log is one error line for `code` at `step`, at a time and on a
// date of the right shape.
inline ::testing::AssertionResult isOneErrorLine(std::string_view log, Build build, int code, int step) {
    std::string prefix = "]===| " + bannerOf(build) + ": Error [ " + std::to_string(code) + " ] in line [ " +
                         std::to_string(step) + " ] at [";
    constexpr std::size_t stampAndEnd = 8 + 4 + 10 + 3;  // time, " on ", date, "]\r\n"
    auto failure = [&] { return ::testing::AssertionFailure() << "DERRORS.TXT is \"" << log << "\""; };
    if (!log.starts_with(prefix) || log.size() != prefix.size() + stampAndEnd) return failure();
    std::string_view rest = log.substr(prefix.size());
    if (!isTimeText(rest.substr(0, 8)) || rest.substr(8, 4) != " on " || !isDateText(rest.substr(12, 10)) ||
        rest.substr(22) != "]\r\n")
        return failure();
    return ::testing::AssertionSuccess();
}

}  // namespace querion::e2e
