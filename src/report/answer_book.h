// The distinct answers of every question of a file, counted exactly in
// bounded memory, for one reader or several reading parts of the file at
// the same time. The book keeps the answers it meets first while they fit
// in its budget, and appends any further distinct answer to a temporary
// file; each reader counts the answers it meets again in a small table of
// its own that points at the book's entries. When the reading is done, that file is read back in
// pieces small enough to count in memory (split by a hash of the answer, so
// every piece holds all of its answers' occurrences), which gives every
// answer its exact count whatever the file holds: a million callers who
// each wrote something of their own cost the budget, not their text.
//
// "First" is file order: a reader numbers what it meets from its part's
// place in the file, so the spelling shown for an answer and the order of
// questions and of answers counted alike are those of one reading in order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "report/question_columns.h"

namespace querion::report {

// The place of something in the file: the part it was read in, then the
// count of things met before it in that part.
using FileOrder = std::uint64_t;
constexpr FileOrder firstOrderOf(std::size_t part) { return static_cast<FileOrder>(part) << 40; }

struct CountedAnswer {
    std::string shown;  // CP437, as first spelt, without surrounding blanks
    std::uint64_t count = 0;
    FileOrder order = 0;
};

class AnswerBook;

// An answer the book holds: its key with the hash the reader found for it
// (so that handing an answer over never hashes its text again), and its
// counts. The book's entries never move once made.
struct HeldKey {
    std::string text;
    std::size_t hash;
};
using HeldAnswer = std::pair<const HeldKey, CountedAnswer>;

// One reader's counts since it last handed them over: a table of the
// answers met lately, four places per hash, each place pointing at the
// book's own entry for its answer with the occurrences not yet added to
// it. The book is asked only the first time a reader meets an answer in a
// while; later occurrences are counted in the place, and added to the book
// when the place is taken by another answer or the reading ends. A place
// is two words, so a reader keeps nearly two thousand of them in 29 kB.
class ReaderCounts {
public:
    explicit ReaderCounts(AnswerBook& book);
    ReaderCounts(const ReaderCounts&) = delete;
    ReaderCounts& operator=(const ReaderCounts&) = delete;

    // One more occurrence of `trimmed` for the book's question `question`.
    void count(std::uint32_t question, std::string_view trimmed, FileOrder order);
    // Adds everything counted to the book.
    void handOver();

private:
    struct Place {
        HeldAnswer* held = nullptr;  // the book's entry; null when free
        std::uint32_t tag = 0;       // the hash's low half, looked at before the key
        std::uint32_t pending = 0;
    };
    static void addPending(Place& place);

    AnswerBook& book_;
    std::vector<Place> places_;
    std::string key_;
};

// A question's distinct answers, once the reading is done: how many, the
// `top` most common (most common first, ties in file order), and how each
// answer's count adds up (for a question whose answers may all be numbers).
struct RankedAnswers {
    std::uint64_t distinct = 0;
    std::vector<CountedAnswer> common;
};

class AnswerBook {
public:
    // Memory for the answers held at once, the counting of the spilled ones
    // included; what is beyond it goes to a temporary file in `spillDirectory`
    // ("" for $TMPDIR or /tmp).
    explicit AnswerBook(std::size_t budget, std::string spillDirectory = {});
    ~AnswerBook();
    AnswerBook(const AnswerBook&) = delete;
    AnswerBook& operator=(const AnswerBook&) = delete;

    // The book's number of a question column, met first at `order`.
    std::uint32_t question(const QuestionColumn& column, FileOrder order);
    // The questions in file order, each with its book number.
    std::vector<std::pair<std::uint32_t, QuestionColumn>> questions() const;

    // Per book number, once every reader has handed its counts over. The
    // callback, when given, sees every distinct answer of every question
    // once, with its exact count, in no particular order.
    using EachAnswer = std::function<void(std::uint32_t question, const CountedAnswer& answer)>;
    std::vector<RankedAnswers> ranked(std::size_t top, const EachAnswer& each = {});

    // Bytes written to the temporary file so far (0 when all fitted).
    std::uint64_t spilledBytes() const;

private:
    friend class ReaderCounts;
    struct Question {
        QuestionColumn column;
        FileOrder order = 0;
    };
    class Spill;

    // The answers held, in shards by hash, so that readers handing over at
    // the same time seldom wait for each other.
    struct KeyProbe {
        std::string_view text;
        std::size_t hash;
    };
    struct KeyHash {
        using is_transparent = void;
        std::size_t operator()(const HeldKey& key) const noexcept { return key.hash; }
        std::size_t operator()(const KeyProbe& key) const noexcept { return key.hash; }
    };
    struct KeyEqual {
        using is_transparent = void;
        static std::string_view text(const HeldKey& key) { return key.text; }
        static std::string_view text(const KeyProbe& key) { return key.text; }
        template <typename A, typename B>
        bool operator()(const A& a, const B& b) const {
            return text(a) == text(b);
        }
    };
    // A reader looks an answer up under its shard's shared lock, so readers
    // never wait for each other there (on a busy machine a reader that
    // waits gives its processor away and may not get one back for
    // milliseconds); only an answer new to the book, or met earlier in the
    // file than the book knew, takes the shard alone.
    struct Shard {
        std::shared_mutex mutex;
        std::unordered_map<HeldKey, CountedAnswer, KeyHash, KeyEqual> answers;
        std::size_t heldBytes = 0;
    };
    static constexpr std::size_t shardCount = 64;

    // One occurrence met by a reader: counted in the book's entry (made
    // when it fits), which comes back for the reader to count on; null when
    // the answer went to the temporary file.
    HeldAnswer* countOne(std::string_view key, std::size_t hash, std::string_view shown, FileOrder order);
    Shard& shardOf(std::size_t hash);
    CountedAnswer* held(std::string_view key);
    std::size_t bufferFor(std::size_t files) const;

    std::size_t budget_;
    std::string spillDirectory_;
    mutable std::mutex questionsMutex_;
    std::vector<Question> questions_;
    TextMap<std::vector<std::uint32_t>> questionsByText_;  // by occurrence
    std::vector<Shard> shards_;
    mutable std::mutex spillMutex_;
    std::unique_ptr<Spill> spill_;
};

// What an answer costs the budget when held: its key and text, and the
// table's own bookkeeping.
std::size_t heldCost(std::string_view key, std::string_view shown);

// The key an answer is counted under: the question's number, then the
// text folded to lower case.
void answerKey(std::string& key, std::uint32_t question, std::string_view trimmed);
std::uint32_t questionOfKey(std::string_view key);

}  // namespace querion::report
