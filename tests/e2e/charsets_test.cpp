// The real programs with a caller at a UTF-8 terminal (libvterm in UTF-8)
// and at a CP437 one: what each sees, what each can type, what the files
// keep with the files in UTF-8 or CP437, the `auto` probe against a
// terminal that answers and one that does not, and a telnet socket with
// negotiations in the middle of a question; and qrionreport reading what a
// UTF-8 caller stored in UTF-8 files.
#include <gtest/gtest.h>

#include <string>

#include "e2e/e2e_support.h"
#include "e2e/programs.h"
#include "e2e/visit_expectations.h"

namespace querion::e2e {
namespace {

using testing::answerTo;

const std::string cp437Config = "COM2\r\nMy BBS\r\nJohn SysOp\r\n";
const std::string utf8Config = cp437Config + "Charset = UTF-8\r\n";

DoorOptions utf8Caller(const char* charset = "utf-8") {
    return {.environment = {{"QUERION_CHARSET", charset}}, .callerUtf8 = true};
}

// Types `keys`, waits until `echo` is shown, then presses Enter.
::testing::AssertionResult typeAndEnter(DoorProcess& door, std::string_view keys, std::string_view echo) {
    door.caller().mark();
    if (!door.send(keys)) return ::testing::AssertionFailure() << "the line is gone";
    auto shown = door.caller().expectNewText(echo);
    if (!shown) return shown;
    door.pressEnter();
    return ::testing::AssertionSuccess();
}

// At "Name: ", answers "Café Müller", then "Ελλάδα" to "Land: ", and waits
// for the door to end.
::testing::AssertionResult answerInLettersBeyondAscii(DoorProcess& door) {
    if (auto typed = typeAndEnter(door, "Café Müller", "Café Müller"); !typed) return typed;
    if (auto asked = door.expectText("Land: "); !asked) return asked;
    if (auto typed = typeAndEnter(door, "Ελλάδα", "Ελλάδα"); !typed) return typed;
    return door.exitsWith(0);
}

TEST(Charsets, AUtf8CallerWithUtf8FilesTypesAccentsAndGreekAndSeesBoxDrawing) {
    Node node(Build::Pcboard);
    node.config(utf8Config).remoteCaller().registry().questions("┌──────┐\r\n?Name: \r\n?Land: \r\n");
    DoorProcess door(node, utf8Caller());
    ASSERT_TRUE(door.expectText(titlePrompt));
    door.pressEnter();
    ASSERT_TRUE(door.expectText("Name: "));
    ASSERT_TRUE(
        door.waitUntilPasses([&] { EXPECT_NE(door.caller().screen().text().find("┌──────┐"), std::string::npos); },
                             "the box drawn on the caller's screen"));
    ASSERT_TRUE(answerInLettersBeyondAscii(door));
    const std::string answers = node.file("ANSWERS.TXT");
    EXPECT_EQ(answerTo(answers, "Name: "), "Café Müller");
    EXPECT_EQ(answerTo(answers, "Land: "), "Ελλάδα");
}

// qrionreport, run in the door's directory as it is after the visit, takes
// the files' charset from the configuration there and shows the letters.
TEST(Charsets, TheReportReadsWhatAUtf8CallerStoredInUtf8Files) {
    Node node(Build::Pcboard);
    node.config(utf8Config).remoteCaller().registry().questions("?Name: \r\n?Land: \r\n");
    {
        DoorProcess door(node, utf8Caller());
        ASSERT_TRUE(door.expectText(titlePrompt));
        door.pressEnter();
        ASSERT_TRUE(door.expectText("Name: "));
        ASSERT_TRUE(answerInLettersBeyondAscii(door));
    }
    for (const std::vector<std::string>& form :
         {std::vector<std::string>{}, std::vector<std::string>{"--csv"}, std::vector<std::string>{"--json"}}) {
        std::vector<std::string> command{QRIONREPORT_PATH};
        command.insert(command.end(), form.begin(), form.end());
        Finished report = runProgram(command, node.path());
        ASSERT_EQ(report.status, 0) << report.err;
        EXPECT_EQ(report.err, "");
        EXPECT_NE(report.out.find("Café Müller"), std::string::npos) << report.out;
        EXPECT_NE(report.out.find("Ελλάδα"), std::string::npos) << report.out;
    }
}

TEST(Charsets, AUtf8CallerWithCp437FilesKeepsWhatCp437HoldsAndCannotTypeTheRest) {
    Node node(Build::Pcboard);
    node.config(cp437Config).remoteCaller().registry().questions("\xda\xc4\xc4\xbf\r\n?Name: \r\n?Land: \r\n");
    DoorProcess door(node, utf8Caller());
    ASSERT_TRUE(door.expectText(titlePrompt));
    door.pressEnter();
    ASSERT_TRUE(door.expectText("Name: "));
    ASSERT_TRUE(door.waitUntilPasses([&] { EXPECT_NE(door.caller().screen().text().find("┌──┐"), std::string::npos); },
                                     "the CP437 box drawn in UTF-8"));
    ASSERT_TRUE(typeAndEnter(door, "Café Müller", "Café Müller"));
    ASSERT_TRUE(door.expectText("Land: "));
    // Of "Ελλάδα" CP437 has δ and α only: the rest is neither echoed nor kept.
    ASSERT_TRUE(typeAndEnter(door, "Ελλάδα", "δα"));
    ASSERT_TRUE(door.exitsWith(0));
    const std::string answers = node.file("ANSWERS.TXT");
    EXPECT_EQ(answerTo(answers, "Name: "), "Caf\x82 M\x81ller");
    EXPECT_EQ(answerTo(answers, "Land: "), "\xeb\xe0");
    EXPECT_EQ(door.caller().bytes().find("Ε"), std::string::npos) << "a letter CP437 lacks was echoed";
}

// Behind a host that turns the door's CP437 output into UTF-8 and passes
// the keys on untranslated (Synchronet's Standard I/O), the line set as the
// host table says, nothing or `auto`: the caller sees the box and his
// letters translated once, never twice (the probe's two UTF-8 bytes reach
// his terminal as two CP437 characters, so `auto` stays CP437), and what he
// types in UTF-8 is kept.
TEST(Charsets, BehindAHostThatTranslatesCp437TheTextIsTranslatedOnce) {
    for (const char* line : {"", "auto"}) {
        SCOPED_TRACE(*line ? line : "nothing set");
        Node node(Build::Pcboard);
        node.config(cp437Config).remoteCaller().registry().questions("\xda\xc4\xc4\xbf\r\n?Name: \r\n");
        DoorOptions options{.callerUtf8 = true, .hostTranslatesCp437 = true};
        if (*line) options.environment.emplace_back("QUERION_CHARSET", line);
        DoorProcess door(node, options);
        ASSERT_TRUE(door.expectText(titlePrompt));
        door.pressEnter();
        ASSERT_TRUE(door.expectText("Name: "));
        ASSERT_TRUE(
            door.waitUntilPasses([&] { EXPECT_NE(door.caller().screen().text().find("┌──┐"), std::string::npos); },
                                 "the CP437 box drawn once in UTF-8"));
        ASSERT_TRUE(typeAndEnter(door, "Café", "Café"));
        ASSERT_TRUE(door.exitsWith(0));
        EXPECT_EQ(answerTo(node.file("ANSWERS.TXT"), "Name: "), "Caf\x82");
        EXPECT_EQ(door.caller().text().find("Ã"), std::string::npos) << "translated twice";
    }
}

TEST(Charsets, ACp437CallerTyping82hStoresEAcute) {
    Node node(Build::Pcboard);
    node.config(cp437Config).remoteCaller().registry().questions("\xc4\xc4\r\n?Name: \r\n");
    DoorProcess door(node);
    ASSERT_TRUE(door.expectText(titlePrompt));
    door.pressEnter();
    ASSERT_TRUE(door.expectText("Name: "));
    // A BBS terminal shows 82h as é; the harness's terminal is no CP437
    // one, so the echo is checked as bytes.
    ASSERT_TRUE(typeAndEnter(door, "Caf\x82", "Caf\x82"));
    ASSERT_TRUE(door.exitsWith(0));
    EXPECT_EQ(answerTo(node.file("ANSWERS.TXT"), "Name: "), "Caf\x82");
    EXPECT_NE(door.caller().bytes().find("\xc4\xc4"), std::string::npos) << "CP437 goes out as it is";
}

struct AutoCase {
    const char* name;
    bool utf8Terminal;
    bool answers;
    std::string box;  // how ── reaches the caller
};

class AutoCharset : public ::testing::TestWithParam<AutoCase> {};

std::string autoCaseName(const ::testing::TestParamInfo<AutoCase>& param) { return param.param.name; }

TEST_P(AutoCharset, TheProbeSetsTheLineAndLeavesNothingOnTheScreen) {
    const auto& c = GetParam();
    Node node(Build::Pcboard);
    node.config(cp437Config).remoteCaller().registry().questions("\xc4\xc4\r\n?Name: \r\n");
    DoorProcess door(
        node, {.environment = {{"QUERION_CHARSET", "auto"}}, .callerUtf8 = c.utf8Terminal, .callerAnswers = c.answers});
    ASSERT_TRUE(door.expectText(titlePrompt));
    const std::string sent = door.caller().bytes();
    const std::size_t probe = sent.find("\x1b[6n\xc3\xa9\x1b[6n");
    ASSERT_NE(probe, std::string::npos);
    EXPECT_LT(probe, sent.find('\f'));
    EXPECT_EQ(door.caller().screen().text().find("é"), std::string::npos);
    EXPECT_EQ(door.caller().screen().text().find("├"), std::string::npos);
    door.pressEnter();
    ASSERT_TRUE(door.expectText("Name: "));
    ASSERT_TRUE(typeAndEnter(door, "x", "x"));
    ASSERT_TRUE(door.exitsWith(0));
    EXPECT_NE(door.caller().bytes().find(c.box + c.box), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Terminals, AutoCharset,
                         ::testing::Values(AutoCase{"Utf8Answering", true, true, "─"},
                                           AutoCase{"Cp437Answering", false, true, "\xc4"},
                                           AutoCase{"Utf8Silent", true, false, "\xc4"}),
                         autoCaseName);

// A host that hands over the caller's telnet socket: negotiations typed in
// the middle of an answer are answered and never land in it.
TEST(Charsets, ATelnetSocketWithNegotiationsMidQuestion) {
    Node node(Build::Door);
    node.config(cp437Config).registry().questions("?Name: \r\n");
    node.door32({.commType = "2", .handle = "3", .speed = "115200"});
    DoorProcess door(node, {.line = Line::socket,
                            .inheritedFd = 3,
                            .environment = {{"QUERION_COM1", std::nullopt}, {"QUERION_COM2", std::nullopt}}});
    ASSERT_TRUE(door.expectText(titlePrompt));
    door.pressEnter();
    ASSERT_TRUE(door.expectText("Name: "));
    door.caller().mark();
    door.send("Ca\xff\xfd\x01");  // DO ECHO
    ASSERT_TRUE(door.caller().expectNewText("Ca"));
    ASSERT_TRUE(door.waitUntil([&] { return door.caller().bytes().find("\xff\xfb\x01") != std::string::npos; },
                               "the door's WILL ECHO"));
    door.send(
        std::string("f\xff\xfa\x1f\x00\x50\x00\x18\xff\xf0"
                    "e",
                    11));  // a window size, unasked
    ASSERT_TRUE(door.caller().expectNewText("fe"));
    door.send(std::string("\r\0", 2));
    ASSERT_TRUE(door.exitsWith(0));
    EXPECT_EQ(answerTo(node.file("ANSWERS.TXT"), "Name: "), "Cafe");
}

}  // namespace
}  // namespace querion::e2e
