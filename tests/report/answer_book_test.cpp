// Distinct answers counted in bounded memory: a file whose free-text
// answers nearly all differ, with a few repeated ones among them (some met
// first only after the memory is full, some in every case of letters), is
// summarised exactly as with memory to spare, in order and in parts, while
// the heap never holds more than a small multiple of the budget, far less
// than the answers' text.
#include "report/answer_book.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "report/answers_text.h"
#include "report/report.h"
#include "support/temp_dir.h"

// The heap's live bytes and their peak, for the whole test program.
namespace {
std::atomic<std::size_t> liveBytes{0}, peakBytes{0};

void* counted(std::size_t size) {
    void* block = std::malloc(size ? size : 1);
    if (!block) throw std::bad_alloc();
    std::size_t now = liveBytes += malloc_usable_size(block);
    for (std::size_t peak = peakBytes; now > peak && !peakBytes.compare_exchange_weak(peak, now);) {}
    return block;
}

void uncounted(void* block) {
    if (!block) return;
    liveBytes -= malloc_usable_size(block);
    std::free(block);
}
}  // namespace

void* operator new(std::size_t size) { return counted(size); }
void* operator new[](std::size_t size) { return counted(size); }
void operator delete(void* block) noexcept { uncounted(block); }
void operator delete[](void* block) noexcept { uncounted(block); }
void operator delete(void* block, std::size_t) noexcept { uncounted(block); }
void operator delete[](void* block, std::size_t) noexcept { uncounted(block); }
// The library's temporary buffers (std::stable_sort) ask without throwing.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return counted(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& nothrow) noexcept { return operator new(size, nothrow); }
void operator delete(void* block, const std::nothrow_t&) noexcept { uncounted(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { uncounted(block); }

namespace querion::report {
namespace {

using testing::AnswersText;

constexpr int visits = 24000;
constexpr std::size_t smallBudget = 256 * 1024;

// Every caller writes a comment of their own, about 90 bytes; some write
// one of a few common ones instead, in any case, the last of them only in
// the file's second half.
std::string commentsFile(std::size_t& commentBytes) {
    AnswersText text;
    const char* common[] = {"Pizza", "more doors", "MORE DOORS", "More Doors", "nothing"};
    commentBytes = 0;
    for (int i = 0; i < visits; ++i) {
        std::string comment;
        if (i % 97 == 0)
            comment = common[(i / 97) % 4];
        else if (i > visits / 2 && i % 89 == 0)
            comment = common[4];
        else
            comment = "comment " + std::to_string(i) + ": the board should " + std::string(60, "abcdefgh"[i % 8]) + "!";
        commentBytes += comment.size();
        text.record("CALLER " + std::to_string(i % 500), "12-" + std::to_string(10 + i % 18) + "-2026 10:00:00")
            .answer("Your age: ", std::to_string(20 + i % 50))
            .answer("Anything else? ", comment)
            .close();
    }
    return text.bytes();
}

struct Summarised {
    std::string out;
    std::size_t peak = 0;
};

Summarised summaryOf(const std::string& path, std::size_t budget, std::size_t parts,
                     std::vector<std::string> words = {}) {
    words.insert(words.begin(), "qrionreport");
    words.push_back(path);
    ParsedCommand command = parseCommandLine(words);
    EXPECT_TRUE(command.options) << command.error;
    command.options->countingBudget = budget;
    command.options->parts = parts;
    Summarised run;
    std::string notes;
    {
        Output out(run.out), errors(notes);
        std::size_t before = liveBytes;
        peakBytes = before;
        EXPECT_EQ(runReport(*command.options, {out, errors, 100}), 0) << notes;
        out.flush();
        run.peak = peakBytes - before;
    }
    run.out.shrink_to_fit();
    return run;
}

TEST(BoundedCounting, CountsEveryAnswerExactlyWithinItsBudget) {
    querion::testing::TempDir dir;
    std::size_t commentBytes = 0;
    dir.write("ANSWERS.TXT", commentsFile(commentBytes));
    std::string path = (dir / "ANSWERS.TXT").string();
    ASSERT_GT(commentBytes, 8 * smallBudget);
    for (const auto& words : std::vector<std::vector<std::string>>{{}, {"--top", "7"}}) {
        Summarised roomy = summaryOf(path, std::size_t{1} << 30, 1, words);
        // The run with room to spare holds every comment, which is what
        // the bounded run must not.
        EXPECT_GT(roomy.peak, commentBytes);
        EXPECT_NE(roomy.out.find("more doors"), std::string::npos);
        for (std::size_t parts : {1u, 4u}) {
            Summarised bounded = summaryOf(path, smallBudget, parts, words);
            EXPECT_EQ(bounded.out, roomy.out) << parts << " parts";
            EXPECT_LT(bounded.peak, 6 * smallBudget) << parts << " parts";
        }
    }
    // The repeated answers are counted together across the spilled ones.
    Summarised bounded = summaryOf(path, smallBudget, 1);
    EXPECT_NE(bounded.out.find("23,621 different answers"), std::string::npos) << bounded.out;
    EXPECT_NE(bounded.out.find("more doors"), std::string::npos);
}

// The book alone: answers handed over by several readers, the budget so
// small that nearly all go to the temporary file, and pieces of it split
// more than once, still come out with their exact counts and first
// spelling, ties in file order.
TEST(BoundedCounting, SplitsTheTemporaryFileUntilEachPieceFits) {
    AnswerBook book(16 * 1024);
    std::uint32_t question = book.question({"Why? ", 1}, firstOrderOf(0));
    std::vector<std::unique_ptr<ReaderCounts>> readers;
    readers.reserve(3);
    for (int r = 0; r < 3; ++r) readers.push_back(std::make_unique<ReaderCounts>(book));
    std::uint64_t order = 0;
    for (int i = 0; i < 30000; ++i) {
        ReaderCounts& reader = *readers[static_cast<std::size_t>(i % 3)];
        reader.count(question, "answer " + std::to_string(i), order++);
        if (i % 10 == 0) reader.count(question, i % 20 ? "Again" : "AGAIN", order++);
        if (i % 1000 == 999) reader.count(question, "late " + std::to_string(i % 3000), order++);
    }
    for (auto& reader : readers) reader->handOver();
    EXPECT_GT(book.spilledBytes(), 0u);
    std::uint64_t seen = 0;
    std::vector<RankedAnswers> ranked =
        book.ranked(3, [&](std::uint32_t, const CountedAnswer& answer) { seen += answer.count; });
    ASSERT_EQ(ranked.size(), 1u);
    EXPECT_EQ(seen, 30000u + 3000u + 30u);
    EXPECT_EQ(ranked[0].distinct, 30000u + 1u + 3u);
    ASSERT_EQ(ranked[0].common.size(), 3u);
    EXPECT_EQ(ranked[0].common[0].shown, "AGAIN");
    EXPECT_EQ(ranked[0].common[0].count, 3000u);
    EXPECT_EQ(ranked[0].common[1].shown, "late 999");
    EXPECT_EQ(ranked[0].common[1].count, 10u);
    EXPECT_EQ(ranked[0].common[2].shown, "late 1999");
}

}  // namespace
}  // namespace querion::report
