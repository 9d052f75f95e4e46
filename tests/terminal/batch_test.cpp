// The lines of a long question file in batches: the caller gets the bytes
// every print of a line would send, in writes of about a batch each, and
// what the door looks at once a batch (the SysOp's keys, the carrier) is
// still looked at within one batch of the moment it happened. Whole visits
// on the fake machine: the SysOp presses his key, or the caller hangs up,
// as a write of the door's goes out.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/ansi_colours.h"
#include "support/visit_harness.h"

namespace querion::testing {
namespace {

constexpr std::size_t lineLength = 67;

// Line `number` of the file: 67 bytes, numbered so that none is like another.
std::string fileLine(int number) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%07d", number);
    std::string text = std::string("Line ") + digits + " of a long question file, as a SysOp might write one";
    text.resize(lineLength, '.');
    return text;
}

std::string longFile(int lines) {
    std::string text;
    for (int i = 1; i <= lines; ++i) text += fileLine(i) + "\r\n";
    return text + "?Last: \r\n";
}

std::size_t countOf(std::string_view text, std::string_view piece) {
    std::size_t count = 0;
    for (std::size_t at = text.find(piece); at != std::string_view::npos; at = text.find(piece, at + 1)) ++count;
    return count;
}

class Batches : public ::testing::TestWithParam<Build> {};
INSTANTIATE_TEST_SUITE_P(EveryBuild, Batches, everyBuild(), buildName);

TEST_P(Batches, ConsecutiveLinesGoOutAsTheirPrintsWouldInWritesOfABatch) {
    constexpr int lines = 5000;
    Visit visit(GetParam());
    visit.config().remoteCaller().questions(longFile(lines)).registry();
    auto& machine = visit.machine();
    std::vector<std::size_t> writes;  // the sizes of the writes that carry lines of the file
    machine.call([&] {
        machine.line()->watchSends([&](std::string_view bytes) {
            if (bytes.find("Line ") != std::string_view::npos) writes.push_back(bytes.size());
        });
    });
    machine.modem("\r").modem("\r");
    EXPECT_EQ(visit.run(), exitInOrder);

    std::string shown;
    for (int i = 1; i <= lines; ++i) shown += brightWhite + fileLine(i) + "\r\n";
    const std::string sent = visit.callerBytes();
    EXPECT_NE(sent.find(shown + brightWhite + "Last: "), std::string::npos) << "the lines are not as printed";
    ASSERT_FALSE(writes.empty());
    EXPECT_LE(writes.size(), shown.size() / Terminal::batchBytes + 1);
    for (std::size_t i = 0; i + 1 < writes.size(); ++i) {
        EXPECT_GE(writes[i], Terminal::batchBytes) << "write " << i;
        EXPECT_LT(writes[i], Terminal::batchBytes + brightWhite.size() + lineLength + 2) << "write " << i;
    }
    EXPECT_EQ(answerTo(visit.file("ANSWERS.TXT"), "Last: "), "*** No answer ***");
}

// What happens as the first batch goes out, and what the visit shows for it.
struct DuringCase {
    const char* what;
    void (*happen)(fake::FakeMachine& machine);
    const char* reasonLine;  // in the error log
};

TEST_P(Batches, WhatHappensDuringALongFileIsTakenWithinABatch) {
    const DuringCase cases[] = {
        {"the SysOp presses F8", [](fake::FakeMachine& machine) { machine.console().type(keys::f8); },
         "]===| JOHN SMITH: Brought caller back to BBS.\r\n"},
        {"the caller hangs up", [](fake::FakeMachine& machine) { machine.line()->setModemStatus(0x30); },
         "]===| JOHN SMITH: Dropped carrier!\r\n"},
    };
    constexpr int lines = 20000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Visit visit(GetParam());
        visit.config().remoteCaller().questions(longFile(lines)).registry();
        auto& machine = visit.machine();
        std::size_t sentThen = 0;
        machine.call([&] {
            machine.line()->watchSends([&](std::string_view bytes) {
                if (sentThen != 0 || bytes.find("Line ") == std::string_view::npos) return;
                sentThen = machine.line()->sent().size();
                c.happen(machine);
            });
        });
        machine.modem("\r");
        EXPECT_EQ(visit.run(), exitInOrder);
        ASSERT_NE(sentThen, 0u) << "no line of the file was sent";
        const std::string sent = visit.callerBytes();
        EXPECT_LE(countOf(sent.substr(sentThen), "Line "), Terminal::batchBytes / lineLength + 1)
            << "more than a batch went out after it";
        EXPECT_EQ(sent.find("Last: "), std::string::npos) << "the file was shown to its end";
        EXPECT_EQ(visit.file("DERRORS.TXT"), c.reasonLine);
    }
}

// On a serial port a batch is half a second of the port's speed: at 2,400
// bits a second a full batch would keep the SysOp's key waiting for minutes
// behind the modem, where a line at a time kept it waiting a line.
TEST_P(Batches, OnASlowSerialPortABatchIsHalfASecondOfTheLine) {
    constexpr long bytesPerSecond = 240;  // 2,400 bits a second, ten bits a byte
    constexpr std::size_t limit = bytesPerSecond / 2;
    ASSERT_EQ(Terminal::batchLimitFor(bytesPerSecond), limit);
    ASSERT_EQ(Terminal::batchLimitFor(0), Terminal::batchBytes) << "a line no speed paces";
    ASSERT_EQ(Terminal::batchLimitFor(1'000'000'000), Terminal::batchBytes) << "never more than the held output";
    ASSERT_EQ(Terminal::batchLimitFor(1), 1u) << "a line at a time at the least";

    constexpr int lines = 200;
    Visit visit(GetParam());
    visit.config().remoteCaller().questions(longFile(lines)).registry();
    auto& machine = visit.machine();
    machine.ports().paceLines(bytesPerSecond);
    std::vector<std::size_t> writes;
    std::size_t sentThen = 0;
    machine.call([&] {
        machine.line()->watchSends([&](std::string_view bytes) {
            if (bytes.find("Line ") == std::string_view::npos) return;
            writes.push_back(bytes.size());
            if (writes.size() == 10) {
                sentThen = machine.line()->sent().size();
                machine.console().type(keys::f8);
            }
        });
    });
    machine.modem("\r");
    EXPECT_EQ(visit.run(), exitInOrder);
    ASSERT_GE(writes.size(), 10u);
    for (std::size_t i = 0; i < writes.size(); ++i)
        EXPECT_LT(writes[i], limit + brightWhite.size() + lineLength + 2) << "write " << i;
    const std::string sent = visit.callerBytes();
    EXPECT_LE(countOf(sent.substr(sentThen), "Line "), limit / lineLength + 1) << "more than a batch after the key";
    EXPECT_EQ(visit.file("DERRORS.TXT"), "]===| JOHN SMITH: Brought caller back to BBS.\r\n");
}

}  // namespace
}  // namespace querion::testing
