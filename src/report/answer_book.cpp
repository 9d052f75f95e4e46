// Counting distinct answers in bounded memory. The temporary file holds one
// entry per answer handed over that did not fit (its question, count, file
// order and text); the same answer may have many. Read back, a piece of it
// is counted in a table of its own and then matched with the answers held:
// an answer held gets the piece's count added, one that is not is final
// then and there. A piece that does not fit in the budget is split again by
// another hash, so some piece always fits unless one answer is repeated in
// more entries than memory holds, which counting in a table takes in its
// stride (the entries are counted together, not kept).
#include "report/answer_book.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "report/answers_source.h"
#include "report/report_text.h"

namespace querion::report {

namespace {

// A reader's table: two words a place, so that several readers cost
// little, and room for the answers a questionnaire's callers repeat. Four
// places a hash keep a thousand answers met in turn (a question whose
// answers take a thousand values, each met every thousand records) in
// their places; with two places a hash a quarter of them pushed each
// other out, and every reader asked the book for one answer in eight.
constexpr std::size_t cacheSets = 457;
constexpr std::size_t cacheWays = 4;
constexpr std::size_t spillBuffer = 64 * 1024;
constexpr std::size_t mostPieces = 64;
constexpr int deepestSplit = 6;

// Ties in count go to the answer met first.
bool ranksBefore(const CountedAnswer& a, const CountedAnswer& b) {
    return a.count != b.count ? a.count > b.count : a.order < b.order;
}

void keepEarliest(CountedAnswer& into, CountedAnswer&& other) {
    into.count += other.count;
    if (other.order < into.order) {
        into.order = other.order;
        into.shown = std::move(other.shown);
    }
}

std::string spillFailure(const std::string& why) { return "the temporary file for counting the answers: " + why; }

// A temporary file, already unlinked, written and read through a buffer.
class TemporaryFile {
public:
    TemporaryFile(const std::string& directory, std::size_t bufferSize) : bufferSize_(bufferSize) {
        std::string where = directory;
        if (where.empty()) {
            const char* tmp = std::getenv("TMPDIR");
            where = tmp && *tmp ? tmp : "/tmp";
        }
        fd_ = ::open(where.c_str(), O_TMPFILE | O_RDWR | O_EXCL | O_CLOEXEC, 0600);
        if (fd_ < 0) {
            std::string pattern = where + "/qrionreport-XXXXXX";
            fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
            if (fd_ >= 0) ::unlink(pattern.c_str());
        }
        if (fd_ < 0) throw ReportError(spillFailure(where + ": " + std::strerror(errno)));
        buffer_.reserve(bufferSize_);
    }
    ~TemporaryFile() { ::close(fd_); }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    void append(const void* bytes, std::size_t size) {
        if (buffer_.size() + size > bufferSize_) flush();
        if (size > bufferSize_) {
            writeOut(static_cast<const char*>(bytes), size);
            return;
        }
        buffer_.append(static_cast<const char*>(bytes), size);
    }
    void flush() {
        writeOut(buffer_.data(), buffer_.size());
        buffer_.clear();
    }
    std::uint64_t size() const { return written_ + buffer_.size(); }
    std::size_t bufferSize() const { return bufferSize_; }

    // Reads `size` bytes at `offset`; false at the end.
    bool readAt(std::uint64_t offset, void* into, std::size_t size) const {
        auto* at = static_cast<char*>(into);
        while (size > 0) {
            ssize_t got = ::pread(fd_, at, size, static_cast<off_t>(offset));
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) throw ReportError(spillFailure(std::strerror(errno)));
            if (got == 0) return false;
            at += got;
            offset += static_cast<std::uint64_t>(got);
            size -= static_cast<std::size_t>(got);
        }
        return true;
    }

private:
    void writeOut(const char* bytes, std::size_t size) {
        while (size > 0) {
            ssize_t put = ::write(fd_, bytes, size);
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) throw ReportError(spillFailure(put < 0 ? std::strerror(errno) : "nothing written"));
            bytes += put;
            size -= static_cast<std::size_t>(put);
            written_ += static_cast<std::uint64_t>(put);
        }
    }

    std::size_t bufferSize_;
    int fd_ = -1;
    std::string buffer_;
    std::uint64_t written_ = 0;
};

struct EntryHead {
    std::uint64_t count;
    FileOrder order;
    std::uint32_t question;
    std::uint32_t length;
};

std::uint64_t mixed(std::uint64_t value) {
    value += 0x9e3779b97f4a7c15ULL;
    value = (value ^ (value >> 30)) * 0xbf58476d1ce4e5b9ULL;
    value = (value ^ (value >> 27)) * 0x94d049bb133111ebULL;
    return value ^ (value >> 31);
}

}  // namespace

void answerKey(std::string& key, std::uint32_t question, std::string_view trimmed) {
    key.assign(reinterpret_cast<const char*>(&question), sizeof question);
    appendFolded(key, trimmed);
}

std::uint32_t questionOfKey(std::string_view key) {
    std::uint32_t question = 0;
    std::memcpy(&question, key.data(), sizeof question);
    return question;
}

// A table node, its hash, the bucket and the allocator's own words, with
// the two strings' heap parts when they are too long to sit inside them.
std::size_t heldCost(std::string_view key, std::string_view shown) {
    auto heap = [](std::size_t size) { return size > 15 ? size + 17 : 0; };
    return 128 + heap(key.size()) + heap(shown.size());
}

// The entries of answers that did not fit, in the order handed over.
class AnswerBook::Spill {
public:
    Spill(const std::string& directory, std::size_t bufferSize) : file_(directory, bufferSize) {}

    void append(std::uint32_t question, const CountedAnswer& answer) {
        EntryHead head{answer.count, answer.order, question, static_cast<std::uint32_t>(answer.shown.size())};
        file_.append(&head, sizeof head);
        file_.append(answer.shown.data(), answer.shown.size());
        ++entries_;
    }
    void finish() { file_.flush(); }
    std::uint64_t bytes() const { return file_.size(); }
    std::uint64_t entries() const { return entries_; }

    // Calls `each(question, answer)` for every entry in order; stops when it
    // returns false.
    template <typename Each>
    void forEach(Each&& each) const {
        std::string chunk(file_.bufferSize(), '\0');
        std::uint64_t chunkStart = 0;
        std::size_t chunkSize = 0;
        auto read = [&](std::uint64_t offset, void* into, std::size_t size) {
            if (offset >= chunkStart && offset + size <= chunkStart + chunkSize) {
                std::memcpy(into, chunk.data() + (offset - chunkStart), size);
                return;
            }
            if (size > chunk.size()) {
                file_.readAt(offset, into, size);
                return;
            }
            chunkStart = offset;
            chunkSize = static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), file_.size() - offset));
            file_.readAt(offset, chunk.data(), chunkSize);
            std::memcpy(into, chunk.data(), size);
        };
        CountedAnswer answer;
        for (std::uint64_t offset = 0; offset < file_.size();) {
            EntryHead head{};
            read(offset, &head, sizeof head);
            offset += sizeof head;
            answer.shown.resize(head.length);
            read(offset, answer.shown.data(), head.length);
            offset += head.length;
            answer.count = head.count;
            answer.order = head.order;
            if (!each(head.question, answer)) return;
        }
    }

private:
    TemporaryFile file_;
    std::uint64_t entries_ = 0;
};

// The key is written for every answer a reader counts. Left to grow as
// answers come, its buffer is a small block the allocator may put beside
// another reader's small blocks, and the readers then take one cache line
// from one another on every answer (a third more processor time in all,
// depending on no more than what was allocated and freed before the
// reading). A buffer of 256 bytes from the start keeps this reader's key
// bytes on lines of their own.
ReaderCounts::ReaderCounts(AnswerBook& book) : book_(book), places_(cacheWays * cacheSets) { key_.reserve(256); }

// Readers add to the same counts at the same time: every addition while
// the file is read is atomic (the book's ranking reads them once all are done).
void ReaderCounts::addPending(Place& place) {
    if (place.pending > 0)
        std::atomic_ref<std::uint64_t>(place.held->second.count).fetch_add(place.pending, std::memory_order_relaxed);
    place.pending = 0;
}

// Four places for each hash: an answer met again stays, and a new one
// takes the place of the one met fewest times since (a free one first), so
// the answers nearly everybody gives are not pushed out by the ones given
// once.
void ReaderCounts::count(std::uint32_t question, std::string_view trimmed, FileOrder order) {
    answerKey(key_, question, trimmed);
    std::size_t hash = std::hash<std::string_view>{}(key_);
    auto tag = static_cast<std::uint32_t>(hash);
    Place* set = &places_[cacheWays * (hash % cacheSets)];
    Place* victim = set;
    for (Place* place = set; place != set + cacheWays; ++place) {
        if (place->held && place->tag == tag && place->held->first.text == key_) {
            if (++place->pending == std::numeric_limits<std::uint32_t>::max()) addPending(*place);
            return;
        }
        if (victim->held && (!place->held || place->pending < victim->pending)) victim = place;
    }
    HeldAnswer* held = book_.countOne(key_, hash, trimmed, order);
    if (!held) return;
    addPending(*victim);
    *victim = {held, tag, 0};
}

void ReaderCounts::handOver() {
    for (Place& place : places_) {
        if (place.held) addPending(place);
        place = {};
    }
}

AnswerBook::AnswerBook(std::size_t budget, std::string spillDirectory)
    : budget_(budget), spillDirectory_(std::move(spillDirectory)), shards_(shardCount) {}

AnswerBook::~AnswerBook() = default;

std::uint32_t AnswerBook::question(const QuestionColumn& column, FileOrder order) {
    std::lock_guard lock(questionsMutex_);
    auto found = questionsByText_.find(std::string_view(column.text));
    if (found == questionsByText_.end())
        found = questionsByText_.emplace(column.text, std::vector<std::uint32_t>{}).first;
    std::vector<std::uint32_t>& numbers = found->second;
    while (numbers.size() < static_cast<std::size_t>(column.occurrence)) {
        numbers.push_back(static_cast<std::uint32_t>(questions_.size()));
        questions_.push_back({{column.text, static_cast<int>(numbers.size())}, order});
    }
    Question& question = questions_[numbers[static_cast<std::size_t>(column.occurrence - 1)]];
    question.order = std::min(question.order, order);
    return numbers[static_cast<std::size_t>(column.occurrence - 1)];
}

std::vector<std::pair<std::uint32_t, QuestionColumn>> AnswerBook::questions() const {
    std::lock_guard lock(questionsMutex_);
    std::vector<std::uint32_t> numbers(questions_.size());
    for (std::uint32_t i = 0; i < numbers.size(); ++i) numbers[i] = i;
    std::stable_sort(numbers.begin(), numbers.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return questions_[a].order < questions_[b].order; });
    std::vector<std::pair<std::uint32_t, QuestionColumn>> inOrder;
    inOrder.reserve(numbers.size());
    for (std::uint32_t number : numbers) inOrder.emplace_back(number, questions_[number].column);
    return inOrder;
}

// The buffers of `files` temporary files written at once take an eighth of
// the budget between them.
std::size_t AnswerBook::bufferFor(std::size_t files) const {
    return std::clamp<std::size_t>(budget_ / 8 / files, 4096, spillBuffer);
}

AnswerBook::Shard& AnswerBook::shardOf(std::size_t hash) { return shards_[mixed(hash) % shardCount]; }

CountedAnswer* AnswerBook::held(std::string_view key) {
    std::size_t hash = std::hash<std::string_view>{}(key);
    Shard& shard = shardOf(hash);
    auto found = shard.answers.find(KeyProbe{key, hash});
    return found == shard.answers.end() ? nullptr : &found->second;
}

namespace {

// A shard is held for a look-up or an insert of a few hundred nanoseconds:
// a reader that finds it taken tries again for a few microseconds before it
// sleeps, since a reader that sleeps on a busy machine wakes only when the
// scheduler next gets to it, milliseconds later.
template <typename Lock>
void lockSoon(Lock& lock) {
    for (int tries = 0; tries < 200; ++tries)
        if (lock.try_lock()) return;
    lock.lock();
}

}  // namespace

HeldAnswer* AnswerBook::countOne(std::string_view key, std::size_t hash, std::string_view shown, FileOrder order) {
    Shard& shard = shardOf(hash);
    {
        std::shared_lock lock(shard.mutex, std::defer_lock);
        lockSoon(lock);
        auto found = shard.answers.find(KeyProbe{key, hash});
        if (found != shard.answers.end() && found->second.order <= order) {
            std::atomic_ref<std::uint64_t>(found->second.count).fetch_add(1, std::memory_order_relaxed);
            return &*found;
        }
    }
    {
        std::unique_lock lock(shard.mutex, std::defer_lock);
        lockSoon(lock);
        auto found = shard.answers.find(KeyProbe{key, hash});
        if (found == shard.answers.end()) {
            std::size_t cost = heldCost(key, shown);
            if (shard.heldBytes + cost <= budget_ / 2 / shardCount) {
                shard.heldBytes += cost;
                found =
                    shard.answers.emplace(HeldKey{std::string(key), hash}, CountedAnswer{std::string(shown), 0, order})
                        .first;
            }
        }
        if (found != shard.answers.end()) {
            CountedAnswer& held = found->second;
            std::atomic_ref<std::uint64_t>(held.count).fetch_add(1, std::memory_order_relaxed);
            if (order < held.order) {
                held.order = order;
                held.shown.assign(shown);
            }
            return &*found;
        }
    }
    std::lock_guard lock(spillMutex_);
    if (!spill_) spill_ = std::make_unique<Spill>(spillDirectory_, bufferFor(1));
    spill_->append(questionOfKey(key), CountedAnswer{std::string(shown), 1, order});
    return nullptr;
}

std::uint64_t AnswerBook::spilledBytes() const {
    std::lock_guard lock(spillMutex_);
    return spill_ ? spill_->bytes() : 0;
}

namespace {

// The `top` most common of a question's answers as they come.
class TopAnswers {
public:
    explicit TopAnswers(std::size_t top) : top_(top) {}
    void offer(const CountedAnswer& answer) {
        if (top_ == 0) return;
        if (kept_.size() == top_ && !ranksBefore(answer, kept_.front())) return;
        if (kept_.size() == top_) {
            std::pop_heap(kept_.begin(), kept_.end(), ranksBefore);
            kept_.pop_back();
        }
        kept_.push_back(answer);
        std::push_heap(kept_.begin(), kept_.end(), ranksBefore);
    }
    std::vector<CountedAnswer> ranked() && {
        std::sort_heap(kept_.begin(), kept_.end(), ranksBefore);
        return std::move(kept_);
    }

private:
    std::size_t top_;
    std::vector<CountedAnswer> kept_;  // a heap whose front ranks last
};

}  // namespace

// Called once every reader is done, so nothing else touches the book.
std::vector<RankedAnswers> AnswerBook::ranked(std::size_t top, const EachAnswer& each) {
    std::vector<RankedAnswers> result(questions_.size());
    std::vector<TopAnswers> tops(questions_.size(), TopAnswers(top));
    auto final = [&](std::uint32_t question, const CountedAnswer& answer) {
        ++result[question].distinct;
        tops[question].offer(answer);
        if (each) each(question, answer);
    };
    // A piece of entries counted in a table of its own; false when it does
    // not fit and has to be split.
    std::string key;
    auto countPiece = [&](const Spill& piece, int depth) {
        TextMap<CountedAnswer> counted;
        std::size_t bytes = 0;
        bool fits = true;
        piece.forEach([&](std::uint32_t question, CountedAnswer& answer) {
            answerKey(key, question, answer.shown);
            auto found = counted.find(std::string_view(key));
            if (found != counted.end()) {
                keepEarliest(found->second, std::move(answer));
                return true;
            }
            bytes += heldCost(key, answer.shown);
            if (bytes > budget_ / 2 && depth < deepestSplit) return fits = false;
            counted.emplace(key, std::move(answer));
            return true;
        });
        if (!fits) return false;
        for (auto& [pieceKey, answer] : counted) {
            if (CountedAnswer* known = held(pieceKey))
                keepEarliest(*known, std::move(answer));
            else
                final(questionOfKey(pieceKey), answer);
        }
        return true;
    };
    std::function<void(const Spill&, int)> settle = [&](const Spill& piece, int depth) {
        if (countPiece(piece, depth)) return;
        std::size_t count = std::clamp<std::size_t>(
            static_cast<std::size_t>(piece.entries() * heldCost("", "") / (budget_ / 4) + 1), 2, mostPieces);
        std::vector<std::unique_ptr<Spill>> pieces;
        for (std::size_t i = 0; i < count; ++i)
            pieces.push_back(std::make_unique<Spill>(spillDirectory_, bufferFor(count)));
        piece.forEach([&](std::uint32_t question, const CountedAnswer& answer) {
            answerKey(key, question, answer.shown);
            auto hash = mixed(std::hash<std::string_view>{}(key) + static_cast<std::uint64_t>(depth));
            pieces[hash % count]->append(question, answer);
            return true;
        });
        for (auto& part : pieces) {
            part->finish();
            settle(*part, depth + 1);
            part.reset();
        }
    };
    if (spill_) {
        spill_->finish();
        settle(*spill_, 0);
    }
    for (const Shard& shard : shards_)
        for (const auto& [heldKey, answer] : shard.answers) final(questionOfKey(heldKey.text), answer);
    for (std::size_t question = 0; question < result.size(); ++question)
        result[question].common = std::move(tops[question]).ranked();
    return result;
}

}  // namespace querion::report
