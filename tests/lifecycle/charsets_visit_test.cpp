// Whole visits with the two charsets apart: the files' (the configuration's
// `Charset`) and the line's (QUERION_CHARSET here). What the caller is sent,
// what he can type, what the files keep, and the caller's name as the files
// hold it; with both CP437 everything stays as the door always had it.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "support/visit_harness.h"

namespace querion::testing {
namespace {

const std::string cp437Config = "COM2\r\nMy BBS\r\nJohn SysOp\r\n";
const std::string utf8Config = cp437Config + "Charset = UTF-8\r\n";
const std::string asciiConfig = cp437Config + "Charset = US-ASCII\r\n";

class Charsets : public ::testing::TestWithParam<Build> {};
INSTANTIATE_TEST_SUITE_P(EveryBuild, Charsets, everyBuild(), buildName);

struct AnswerCase {
    const char* what;
    std::string config;
    const char* line;  // QUERION_CHARSET, or nullptr
    std::string questions;
    std::vector<std::string> typed;  // each one read of the line
    std::string stored;
    std::string shown;  // a piece of what the caller was sent
};

TEST_P(Charsets, WhatTheCallerIsSentAndWhatTheFilesKeep) {
    const AnswerCase cases[] = {
        {"UTF-8 caller, UTF-8 files",
         utf8Config,
         "utf-8",
         "\xe2\x94\x80 Box\r\n?Name: \r\n",
         {"Caf\xc3\xa9 M\xc3\xbcller"},
         "Caf\xc3\xa9 M\xc3\xbcller",
         "\xe2\x94\x80 Box"},
        {"UTF-8 caller, Greek, UTF-8 files", utf8Config, "utf-8", "?Name: \r\n", {"Ελλάδα"}, "Ελλάδα", "Ελλάδα"},
        {"UTF-8 caller, CP437 files",
         cp437Config,
         "utf-8",
         "\xc4 Box\r\n?Name: \r\n",
         {"Caf\xc3\xa9 M\xc3\xbcller"},
         "Caf\x82 M\x81ller",
         "\xe2\x94\x80 Box"},
        // Of the Greek, CP437 holds only the letters it has (δ and α); the
        // others are neither echoed nor kept.
        {"UTF-8 caller, Greek, CP437 files", cp437Config, "utf-8", "?Name: \r\n", {"Ελλάδα"}, "\xeb\xe0", "δα"},
        {"CP437 caller types 82h", cp437Config, nullptr, "\xc4 Box\r\n?Name: \r\n", {"Caf\x82"}, "Caf\x82", "\xc4 Box"},
        // A host that passes a UTF-8 terminal's keys on untranslated.
        {"UTF-8 keys on a CP437 line", cp437Config, nullptr, "?Name: \r\n", {"Caf\xc3\xa9"}, "Caf\x82", "Caf\x82"},
        {"a sequence cut between two reads",
         utf8Config,
         "utf-8",
         "?Name: \r\n",
         {"Caf\xc3", "\xa9"},
         "Caf\xc3\xa9",
         "[1;36;40m\xc3\xa9"},
        {"a UTF-8 question file under CP437 files",
         cp437Config,
         "utf-8",
         "\xe2\x94\x80\r\n?Name: \r\n",
         {"a"},
         "a",
         "\xce\x93\xc3\xb6\xc3\x87"},
        {"US-ASCII line", cp437Config, "us-ascii", "\xc4 Box\r\n?Name: \r\n", {"Caf\x82"}, "Caf", "? Box"},
        {"US-ASCII files", asciiConfig, "utf-8", "?Name: \r\n", {"Caf\xc3\xa9"}, "Caf", "Caf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Visit visit(GetParam());
        visit.config(c.config).questions(c.questions).registry().remoteCaller();
        if (c.line != nullptr) visit.charsetRequest(c.line);
        visit.machine().modem("\r");
        // The reads of one answer come close together, as the pieces of one
        // key's sequence do.
        double delay = 1.0;
        for (const auto& read : c.typed) visit.machine().modem(read, std::exchange(delay, 0.05));
        visit.machine().modem("\r");
        EXPECT_EQ(visit.run(), exitInOrder);
        EXPECT_EQ(answerTo(visit.file("ANSWERS.TXT"), "Name: "), c.stored);
        EXPECT_NE(visit.callerBytes().find(c.shown), std::string::npos) << visit.callerText();
    }
}

// A CP437 caller's key C4h (─) may begin a UTF-8 sequence; when nothing
// follows it within a moment it is the CP437 character, echoed and kept,
// and a UTF-8 sequence cut between two reads close together stays whole.
TEST_P(Charsets, ALoneLeadByteIsTakenAsCp437AfterAMoment) {
    Visit visit(GetParam());
    visit.config(cp437Config).questions("?Name: \r\n?Town: \r\n").registry().remoteCaller();
    std::size_t before = 0;
    std::size_t after = 0;
    visit.machine()
        .modem("\r")
        .modem("\xc4")
        .call([&] { before = visit.callerBytes().size(); }, 0.1)
        .call([&] { after = visit.callerBytes().size(); }, 0.5)
        .modem("\xc4\xe0", 1)
        .modem("\r", 1)
        .modem("\xc3", 1)
        .modem("\xa9", 0.05)
        .modem("\r", 1);
    EXPECT_EQ(visit.run(), exitInOrder);
    const std::string answers = visit.file("ANSWERS.TXT");
    EXPECT_EQ(answerTo(answers, "Name: "), "\xc4\xc4\xe0");
    EXPECT_EQ(answerTo(answers, "Town: "), "\x82");
    EXPECT_GT(after, before) << "the lone C4h was echoed after its moment";
}

// Erase on a UTF-8 line takes back one whole character: one rub-out for a
// letter of two bytes, two for a wide character.
TEST_P(Charsets, AnEraseTakesBackOneWholeCharacter) {
    Visit visit(GetParam());
    visit.config(utf8Config).questions("?Name: \r\n").registry().remoteCaller().charsetRequest("utf-8");
    visit.machine().modem("\r").modem("ab\xc3\xa9").modem("\b").modem("日").modem("\x7f").modem("c").modem("\r");
    EXPECT_EQ(visit.run(), exitInOrder);
    EXPECT_EQ(answerTo(visit.file("ANSWERS.TXT"), "Name: "), "abc");
    const std::string sent = visit.callerBytes();
    EXPECT_NE(sent.find("ab\xc3\xa9\b \b"), std::string::npos);
    EXPECT_NE(sent.find("日\b \b\b \b"), std::string::npos);
}

// The SysOp's screen shows what the caller sees: the characters of a UTF-8
// question file and of what the caller types, not '?', each in the colour a
// CP437 file's text of the same length has; a wide character takes two
// cells, a letter and a mark after it compose into the letter they make,
// and an erase rubs out a wide character's two cells.
TEST_P(Charsets, TheLocalScreenShowsTheCharactersInTheirColours) {
    struct Shown {
        std::string dump;
        std::vector<std::uint8_t> attrs;  // of the row of the first text line
        int row = 0;
    };
    auto visitWith = [](const std::string& config, const std::string& questions, const std::string& first,
                        const std::vector<std::string>& typed) {
        Visit visit(GetParam());
        visit.config(config).questions(questions).registry().remoteCaller().charsetRequest("utf-8");
        Shown shown;
        visit.machine().modem("\r");
        for (const auto& keys : typed) visit.machine().modem(keys);
        visit.machine()
            .call([&] {
                const TextScreen& screen = visit.screen();
                shown.dump = screen.dump();
                for (int row = 1; row <= TextScreen::rows && shown.row == 0; ++row)
                    if (screen.rowText(row).starts_with(first)) shown.row = row;
                for (int column = 1; shown.row > 0 && column <= TextScreen::columns; ++column)
                    shown.attrs.push_back(static_cast<std::uint8_t>(screen.cell(shown.row, column).attr));
            })
            .modem("\r");
        EXPECT_EQ(visit.run(), exitInOrder);
        return shown;
    };
    const Shown utf8 = visitWith(utf8Config,
                                 "Caf\xc3\xa9 \xce\x95\xce\xbb\xce\xbb\xce\xac\xce\xb4\xce\xb1\r\n"
                                 "\xe6\x97\xa5\xe6\x9c\xac and Cafe\xcc\x81\r\n?Name: \r\n",
                                 "Café", {"Ελλάδα 日本日", "\b"});
    const Shown cp437 = visitWith(cp437Config, "Caf\x82 abcdef\r\nxxxx and Cafe\r\n?Name: \r\n", "Café", {"abcdef"});
    ASSERT_GT(utf8.row, 0) << utf8.dump;
    EXPECT_NE(utf8.dump.find("Café Ελλάδα\n日本 and Café\n"), std::string::npos) << utf8.dump;
    EXPECT_NE(utf8.dump.find("Name: Ελλάδα 日本\n"), std::string::npos) << utf8.dump;
    EXPECT_EQ(utf8.dump.find('?'), std::string::npos) << utf8.dump;
    ASSERT_GT(cp437.row, 0) << cp437.dump;
    EXPECT_EQ(utf8.attrs, cp437.attrs) << "the same colours as a CP437 file's text";
}

// The caller's name from the drop file (CP437) as the files keep it: in
// UTF-8 for UTF-8 files, as written for CP437 files; US-ASCII files cannot
// hold it, which is refused as a name with controls is, at reading.
TEST_P(Charsets, TheCallersNameAsTheFilesKeepIt) {
    struct Case {
        const char* what;
        std::string config;
        int status;
        std::string registry;
    };
    const Case cases[] = {
        {"UTF-8 files", utf8Config, exitInOrder, "J\xc3\x9cRGEN M\xc3\x9cLLER\r\n"},
        {"CP437 files", cp437Config, exitInOrder, "J\x9aRGEN M\x9aLLER\r\n"},
        {"US-ASCII files", asciiConfig, exitFailureTrapped, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Visit visit(GetParam());
        visit.config(c.config).questions("?Name: \r\n").registry();
        visit.dropFile({.name = "J\x9aRGEN M\x9aLLER"}, {.firstName = "J\x9aRGEN", .lastName = "M\x9aLLER"},
                       Door32Caller{.name = "J\x9aRGEN M\x9aLLER"});
        visit.machine().modem("\r").modem("x").modem("\r");
        EXPECT_EQ(visit.run(), c.status);
        EXPECT_EQ(visit.file("NAMES.QRN"), c.registry);
        if (c.status == exitInOrder) {
            EXPECT_NE(visit.file("ANSWERS.TXT").find(c.registry.substr(0, c.registry.size() - 2)), std::string::npos);
        } else {
            EXPECT_EQ(visit.door().state().wayOut.failureCode, 5);
            EXPECT_EQ(visit.door().state().wayOut.failureStep, 35);
            EXPECT_FALSE(visit.door().state().wayOut.dropFileRead);
            EXPECT_EQ(visit.file("ANSWERS.TXT"), "");
        }
    }
}

}  // namespace
}  // namespace querion::testing

namespace querion::testing {
namespace {

// A telnet connection the host handed over (DOOR32.SYS, comm type telnet,
// the socket's handle): negotiations in the middle of an answer are taken
// out and answered once, 0xFF goes out doubled, and an Enter sent as CR NUL
// is Enter as ever.
TEST(TelnetLine, NegotiationsMidQuestionAreAnsweredAndNeverTyped) {
    Visit visit(Build::Door);
    visit.config()
        .questions(
            "Price \xff"
            "5\r\n?Name: \r\n?Town: \r\n")
        .registry();
    visit.door32({.commType = "2", .handle = "7"});
    visit.machine()
        .modem("\r")
        .modem("Ca\xff\xfd\x01\xff\xfb\x1f")
        .modem(std::string("f\xff\xfa\x1f\x00\x50\x00\x18\xff\xf0"
                           "e",
                           11))
        .modem(std::string("\r\0", 2))
        .modem(
            "Ri\xff\xfd\x01"
            "ga\xff")
        .modem("\xff\r\n");
    EXPECT_EQ(visit.run(), exitInOrder);
    const std::string answers = visit.file("ANSWERS.TXT");
    EXPECT_EQ(answerTo(answers, "Name: "), "Cafe");
    // The caller's 0xFF came doubled: one NBSP, in CP437 as written.
    EXPECT_EQ(answerTo(answers, "Town: "), "Riga\xff");
    const std::string sent = visit.callerBytes();
    EXPECT_NE(sent.find("Price \xff\xff"
                        "5"),
              std::string::npos);
    // DO ECHO answered with WILL ECHO once; asked again, nothing more.
    const std::string willEcho = "\xff\xfb\x01";
    ASSERT_NE(sent.find(willEcho), std::string::npos);
    EXPECT_EQ(sent.find(willEcho, sent.find(willEcho) + 1), std::string::npos);
    // The window size the caller offers is refused; its subnegotiation
    // (sent unasked) is dropped.
    EXPECT_NE(sent.find("\xff\xfe\x1f"), std::string::npos);
}

// The same file with the host's stdio (handle -1): the host speaks telnet,
// the door passes bytes as they are.
TEST(TelnetLine, TheHostsStdioCarriesNoTelnet) {
    Visit visit(Build::Door);
    visit.config()
        .questions(
            "Price \xff"
            "5\r\n?Name: \r\n")
        .registry();
    visit.door32({.commType = "2", .handle = "-1"});
    visit.machine().modem("\r").modem("ab").modem("\r");
    EXPECT_EQ(visit.run(), exitInOrder);
    EXPECT_NE(visit.callerBytes().find("Price \xff"
                                       "5"),
              std::string::npos);
}

}  // namespace
}  // namespace querion::testing

namespace querion::testing {
namespace {

// `auto`: the probe goes out before the title's form feed to an ANSI
// caller, and his terminal's answer (or its silence for a second) sets the
// line's charset; a caller without ANSI gets no probe at all.
TEST(AutoCharset, TheProbeSetsTheLinesCharset) {
    struct Case {
        const char* what;
        bool ansi;
        std::string answer;  // empty: the terminal says nothing
        bool probed;
        Charset line;
        std::string box;  // how QUESTION.TXT's C4h reached the caller
    };
    const Case cases[] = {
        {"UTF-8 terminal", true, "\x1b[1;1R\x1b[1;2R", true, Charset::utf8, "\xe2\x94\x80"},
        {"CP437 terminal", true, "\x1b[1;1R\x1b[1;3R", true, Charset::cp437, "\xc4"},
        {"silent terminal", true, "", true, Charset::cp437, "\xc4"},
        {"no ANSI", false, "", false, Charset::cp437, "\xc4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Visit visit(Build::Pcboard);
        visit.config().questions("\xc4\xc4\r\n?Name: \r\n").registry().charsetRequest("auto");
        if (c.ansi)
            visit.remoteCaller();
        else
            visit.plainCaller();
        if (!c.answer.empty()) visit.machine().modem(c.answer, 0.2);
        visit.machine().modem("\r", 2).modem("x").modem("\r");
        EXPECT_EQ(visit.run(), exitInOrder);
        EXPECT_EQ(visit.door().state().charsets.line, c.line);
        const std::string sent = visit.callerBytes();
        const std::size_t probe = sent.find("\x1b[6n\xc3\xa9\x1b[6n");
        const std::size_t formFeed = sent.find('\f');
        EXPECT_EQ(probe != std::string::npos, c.probed);
        if (c.probed) {
            EXPECT_LT(probe, formFeed) << "the probe comes before the title";
            const std::string eraser = c.answer.empty() ? "\b\b  \b\b" : "\x1b[1;1H\x1b[K";
            EXPECT_EQ(sent.find(eraser, probe), probe + 10) << "the probe is rubbed out at once";
        }
        EXPECT_NE(sent.find(c.box + c.box), std::string::npos);
        EXPECT_EQ(answerTo(visit.file("ANSWERS.TXT"), "Name: "), "x");
    }
}

}  // namespace
}  // namespace querion::testing
