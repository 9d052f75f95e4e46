// Two nodes of one board running the door at the same time, as a
// multi-line BBS does: each node has its own directory, drop file and
// configuration, and all of them share the board's QUESTION.TXT,
// ANSWERS.TXT and Names.Qrn through symbolic links. The answers file does
// not exist yet when both callers pass their title screens together, so
// both doors race to create it; then the two callers answer in turns. The
// shared files must come out whole: one header block, both records with
// every line intact and in each caller's order, both names registered.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "e2e/visit_expectations.h"

namespace querion::e2e {
namespace {

namespace fs = std::filesystem;

const std::array<std::string, 4> prompts = {"Your age: ", "Your town: ", "Your pet: ", "Your car: "};
const std::string questionFile =
    "Tell us about yourself\r\n?Your age: \r\n?Your town: \r\n?Your pet: \r\n?Your car: \r\n";
constexpr std::array<std::string_view, 3> sharedFiles = {"QUESTION.TXT", "ANSWERS.TXT", "NAMES.QRN"};

struct Visitor {
    TestCaller caller;
    std::array<std::string, 4> answers;
    std::string name() const { return caller.firstName + " " + caller.lastName; }
};

const std::array<Visitor, 2> visitors = {{
    {{.firstName = "JOHN", .lastName = "SMITH"}, {"31", "Paris", "a cat", "Fiat"}},
    {{.firstName = "MARY", .lastName = "JONES"}, {"47", "Oslo", "a dog", "Saab"}},
}};

// One piece of a shared answers file, as one append of one door puts it
// there: a caller's record header, one question with its answer, or the
// closing frame line of a finished record.
struct Piece {
    enum class Kind { recordHeader, answer, closingFrame } kind;
    int visitor = -1;  // -1 for a closing frame, which names nobody
    int question = -1;
};

// Cuts the answers file, stamps masked, into the pieces of the two
// visitors' records; fails at the first byte that belongs to none.
::testing::AssertionResult cutIntoPieces(std::string_view masked, std::vector<Piece>& pieces) {
    for (std::size_t at = 0; at < masked.size();) {
        std::string_view rest = masked.substr(at);
        auto take = [&](const std::string& text, Piece piece) {
            if (!rest.starts_with(text)) return false;
            pieces.push_back(piece);
            at += text.size();
            return true;
        };
        bool taken = take(closingFrame(), {Piece::Kind::closingFrame});
        for (int v = 0; v < 2 && !taken; ++v) {
            taken = take(recordHeader(visitors[v].name(), anyStamp), {Piece::Kind::recordHeader, v});
            for (int q = 0; q < 4 && !taken; ++q)
                taken = take(answered(prompts[q], visitors[v].answers[q]), {Piece::Kind::answer, v, q});
        }
        if (!taken) return ::testing::AssertionFailure() << "a torn or foreign line at byte " << at << ":\n" << rest;
    }
    return ::testing::AssertionSuccess();
}

// Each visitor's pieces come in his record's order, header first; the
// frame lines close records that have had their last answer.
::testing::AssertionResult recordsInOrder(const std::vector<Piece>& pieces) {
    std::array<int, 2> next = {-1, -1};  // -1: header due; then the question due
    int finished = 0;
    int frames = 0;
    for (const Piece& piece : pieces) {
        switch (piece.kind) {
            case Piece::Kind::recordHeader:
                if (next[static_cast<std::size_t>(piece.visitor)] != -1)
                    return ::testing::AssertionFailure() << "a second record header for visitor " << piece.visitor;
                next[static_cast<std::size_t>(piece.visitor)] = 0;
                break;
            case Piece::Kind::answer:
                if (next[static_cast<std::size_t>(piece.visitor)] != piece.question)
                    return ::testing::AssertionFailure() << "visitor " << piece.visitor << "'s answer to question "
                                                         << piece.question << " out of order";
                if (++next[static_cast<std::size_t>(piece.visitor)] == 4) ++finished;
                break;
            case Piece::Kind::closingFrame:
                if (++frames > finished) return ::testing::AssertionFailure() << "a frame line before a record's end";
                break;
        }
    }
    if (next != std::array<int, 2>{4, 4} || frames != 2)
        return ::testing::AssertionFailure() << "the records are not complete";
    return ::testing::AssertionSuccess();
}

class TwoNodes : public ::testing::TestWithParam<Build> {
protected:
    Build build() const { return GetParam(); }

    // A node of the board: its own configuration and drop file, the board's
    // shared files through links (the answers file's link dangling yet).
    void prepare(Node& node, const Visitor& visitor) const {
        node.config().dropFileBytes(dropFileFor(build(), liveTestCaller(visitor.caller)));
        for (std::string_view name : sharedFiles) fs::create_symlink(board_ / name, node.path() / name);
    }

    testing::TempDir board_;
};

TEST_P(TwoNodes, InterleavedVisitsShareTheBoardsFilesIntact) {
    board_.write("QUESTION.TXT", questionFile);
    board_.write("NAMES.QRN", "");
    Node nodeA(build()), nodeB(build());
    prepare(nodeA, visitors[0]);
    prepare(nodeB, visitors[1]);
    ASSERT_FALSE(board_.exists("ANSWERS.TXT"));
    DoorProcess doorA(nodeA), doorB(nodeB);
    std::array<DoorProcess*, 2> doors = {&doorA, &doorB};

    for (DoorProcess* door : doors) ASSERT_TRUE(door->expectText(titlePrompt));
    for (DoorProcess* door : doors) ASSERT_TRUE(door->pressEnter());
    for (std::size_t q = 0; q < prompts.size(); ++q) {
        for (DoorProcess* door : doors) ASSERT_TRUE(door->expectText(prompts[q]));
        for (std::size_t v = 0; v < 2; ++v) ASSERT_TRUE(doors[v]->answer(visitors[v].answers[q]));
    }
    for (DoorProcess* door : doors) {
        ASSERT_TRUE(door->expectText("Returning to My BBS, one moment..."));
        ASSERT_TRUE(door->exitsWith(0));
    }
    EXPECT_TRUE(doorA.expectText("Thank you for using Querion,JOHN.", 0ms));
    EXPECT_TRUE(doorB.expectText("Thank you for using Querion,MARY.", 0ms));

    std::string answers = board_.read("ANSWERS.TXT");
    std::string masked;
    ASSERT_TRUE(maskStamps(answers, masked));
    std::string header = answersHeaderBlock(anyStamp);
    ASSERT_TRUE(masked.starts_with(header)) << answers;
    EXPECT_EQ(masked.find(header, 1), std::string::npos) << "a second header block\n" << answers;
    std::vector<Piece> pieces;
    ASSERT_TRUE(cutIntoPieces(std::string_view(masked).substr(header.size()), pieces)) << answers;
    EXPECT_TRUE(recordsInOrder(pieces)) << answers;

    std::string registry = board_.read("NAMES.QRN");
    EXPECT_TRUE(registry == "JOHN SMITH\r\nMARY JONES\r\n" || registry == "MARY JONES\r\nJOHN SMITH\r\n") << registry;

    for (const Node* node : {&nodeA, &nodeB}) {
        EXPECT_FALSE(node->exists("DERRORS.TXT")) << node->file("DERRORS.TXT");
        EXPECT_TRUE(node->dropFileAsLeft());
        for (std::string_view name : sharedFiles)
            EXPECT_TRUE(fs::is_symlink(node->path() / name)) << name << " is no longer the board's file";
    }
}

INSTANTIATE_TEST_SUITE_P(EveryBuild, TwoNodes, everyBuild(), buildName);

}  // namespace
}  // namespace querion::e2e
