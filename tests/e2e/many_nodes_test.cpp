// Many nodes of one board answering at the same moment, and a door killed
// in the middle of a record. All nodes share the board's QUESTION.TXT,
// ANSWERS.TXT and Names.Qrn through symbolic links; the callers answer in
// turns, one question each round, so every record is being written while
// all the others are. Each record must come out whole, under its own
// caller's header, and a killed door's record must still reach the file.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "e2e/visit_expectations.h"

namespace querion::e2e {
namespace {

namespace fs = std::filesystem;

const std::vector<std::string> prompts = {"Your age: ", "Your town: ", "Your pet: "};
const std::string questionFile = "Tell us about yourself\r\n?Your age: \r\n?Your town: \r\n?Your pet: \r\n";
constexpr std::string_view sharedFiles[] = {"QUESTION.TXT", "ANSWERS.TXT", "NAMES.QRN"};

// A caller's last name of letters only, different for every node.
std::string lastNameOf(int node) {
    return std::string("NODE") + static_cast<char>('A' + node / 26) + static_cast<char>('A' + node % 26);
}
std::string answerOf(int node, std::size_t question) {
    return "n" + std::to_string(node) + "q" + std::to_string(question);
}

class Board : public ::testing::TestWithParam<Build> {
protected:
    Build build() const { return GetParam(); }

    std::unique_ptr<Node> node(int number) const {
        auto node = std::make_unique<Node>(build());
        TestCaller caller{.firstName = "ANN", .lastName = lastNameOf(number)};
        node->config().dropFileBytes(dropFileFor(build(), liveTestCaller(caller)));
        for (std::string_view name : sharedFiles) fs::create_symlink(board_ / name, node->path() / name);
        return node;
    }

    // The answers file, stamps masked, after its header block.
    ::testing::AssertionResult records(std::string& masked) const {
        std::string answers = board_.read("ANSWERS.TXT");
        auto result = maskStamps(answers, masked);
        if (!result) return result;
        const std::string header = answersHeaderBlock(anyStamp);
        if (!masked.starts_with(header)) return ::testing::AssertionFailure() << "no header block:\n" << answers;
        masked.erase(0, header.size());
        return ::testing::AssertionSuccess();
    }

    // The directory holds the shared files and nothing a door left behind.
    ::testing::AssertionResult nothingLeftBehind() const {
        for (const auto& entry : fs::directory_iterator(board_.path())) {
            std::string name = entry.path().filename().string();
            if (name != "QUESTION.TXT" && name != "ANSWERS.TXT" && name != "NAMES.QRN")
                return ::testing::AssertionFailure() << "left behind: " << name;
        }
        return ::testing::AssertionSuccess();
    }

    testing::TempDir board_;
};

std::string wholeRecord(int node, std::size_t answeredQuestions, bool finished) {
    std::string record = recordHeader("ANN " + lastNameOf(node), anyStamp);
    for (std::size_t q = 0; q < answeredQuestions; ++q) record += answered(prompts[q], answerOf(node, q));
    if (finished) record += closingFrame();
    return record;
}

TEST_P(Board, FiftyCallersAnsweringAtOnceEachGetAWholeRecordUnderTheirOwnName) {
    constexpr int count = 50;
    board_.write("QUESTION.TXT", questionFile);
    board_.write("NAMES.QRN", "");
    std::vector<std::unique_ptr<Node>> nodes;
    std::vector<std::unique_ptr<DoorProcess>> doors;
    for (int n = 0; n < count; ++n) {
        nodes.push_back(node(n));
        doors.push_back(std::make_unique<DoorProcess>(*nodes.back()));
    }
    for (auto& door : doors) ASSERT_TRUE(door->expectText(titlePrompt));
    for (auto& door : doors) ASSERT_TRUE(door->pressEnter());
    for (std::size_t q = 0; q < prompts.size(); ++q) {
        for (auto& door : doors) ASSERT_TRUE(door->expectText(prompts[q]));
        for (int n = 0; n < count; ++n) ASSERT_TRUE(doors[n]->answer(answerOf(n, q)));
    }
    for (auto& door : doors) ASSERT_TRUE(door->exitsWith(0));

    std::string masked;
    ASSERT_TRUE(records(masked));
    std::map<int, int> found;  // node -> how often its record was found
    for (std::size_t at = 0; at < masked.size();) {
        bool taken = false;
        for (int n = 0; n < count && !taken; ++n) {
            const std::string record = wholeRecord(n, prompts.size(), true);
            if (std::string_view(masked).substr(at).starts_with(record)) {
                ++found[n];
                at += record.size();
                taken = true;
            }
        }
        ASSERT_TRUE(taken) << "not a whole record at byte " << at << ":\n" << masked.substr(at, 2000);
    }
    EXPECT_EQ(found.size(), static_cast<std::size_t>(count));
    for (const auto& [n, times] : found) EXPECT_EQ(times, 1) << lastNameOf(n);
    EXPECT_TRUE(nothingLeftBehind());
}

// The door is killed outright after two answers (a host's SIGKILL, a
// crash): the next door to append finds the record it left and appends it
// whole before its own.
TEST_P(Board, AKilledDoorsRecordIsAppendedByTheNextDoor) {
    board_.write("QUESTION.TXT", questionFile);
    board_.write("NAMES.QRN", "");
    auto killedNode = node(0);
    auto nextNode = node(1);
    {
        DoorProcess killed(*killedNode);
        ASSERT_TRUE(killed.expectText(titlePrompt));
        ASSERT_TRUE(killed.pressEnter());
        for (std::size_t q = 0; q < 2; ++q) {
            ASSERT_TRUE(killed.expectText(prompts[q]));
            ASSERT_TRUE(killed.answer(answerOf(0, q)));
        }
        ASSERT_TRUE(killed.expectText(prompts[2]));
        killed.signal(SIGKILL);
        auto status = killed.waitForExit();
        ASSERT_TRUE(status && !status->exited && status->signal == SIGKILL);
    }
    DoorProcess next(*nextNode);
    ASSERT_TRUE(next.expectText(titlePrompt));
    ASSERT_TRUE(next.pressEnter());
    for (std::size_t q = 0; q < prompts.size(); ++q) {
        ASSERT_TRUE(next.expectText(prompts[q]));
        ASSERT_TRUE(next.answer(answerOf(1, q)));
    }
    ASSERT_TRUE(next.exitsWith(0));

    std::string masked;
    ASSERT_TRUE(records(masked));
    EXPECT_EQ(masked, wholeRecord(0, 2, false) + wholeRecord(1, prompts.size(), true));
    EXPECT_EQ(board_.read("NAMES.QRN"), "ANN " + lastNameOf(1) + "\r\n");
    EXPECT_TRUE(nothingLeftBehind());
}

INSTANTIATE_TEST_SUITE_P(EveryBuild, Board, everyBuild(), buildName);

}  // namespace
}  // namespace querion::e2e
