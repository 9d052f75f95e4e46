// Counting is by the stored answers' texts read back as options
// (survey::optionsOf), so an answer given before the SysOp changed the
// options simply counts for none. A question is known by what the answers
// file records for it; the cache names each question by a hash of that
// text and of its options, so a changed survey starts its counts afresh.
#include "questionnaire/results_tally.h"

#include <algorithm>
#include <charconv>
#include <unordered_map>

#include "platform/failure.h"

namespace querion {

namespace {

constexpr std::string_view cacheHeading = "Querion tallies 1";
constexpr std::uint64_t rewriteAfter = 256 * 1024;

std::uint64_t fnv1a(std::uint64_t hash, std::string_view text) {
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 0x100000001b3ULL;
    }
    return hash ^ 0xff;  // a separator, so "ab"+"c" differs from "a"+"bc"
}

std::string keyOf(const survey::Question& q) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    hash = fnv1a(hash, survey::kindName(q.kind));
    hash = fnv1a(hash, q.recordedText);
    for (const auto& option : q.options) hash = fnv1a(hash, option);
    hash = fnv1a(hash, q.low);
    hash = fnv1a(hash, q.high);
    char text[17];
    auto end = std::to_chars(text, text + 16, hash, 16).ptr;
    return std::string(text, end);
}

std::uint64_t numberOf(std::string_view word, bool& ok) {
    std::uint64_t value = 0;
    auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    ok = ok && error == std::errc{} && end == word.data() + word.size();
    return value;
}

std::vector<std::string_view> wordsOf(std::string_view line) {
    std::vector<std::string_view> words;
    while (!line.empty()) {
        const std::size_t end = line.find(' ');
        if (end != 0) words.push_back(line.substr(0, end));
        if (end == std::string_view::npos) break;
        line.remove_prefix(end + 1);
    }
    return words;
}

struct Cache {
    std::uint64_t covered = 0;
    std::vector<Tally> tallies;
};

// The cache as far as it serves this survey and file; a cache of nothing
// (covering 0) otherwise.
Cache readCache(const DosFiles& files, std::uint64_t length, const survey::Survey& survey,
                const std::vector<std::string>& keys) {
    Cache fresh;
    fresh.tallies.resize(survey.questions.size());
    for (std::size_t i = 0; i < survey.questions.size(); ++i)
        if (!keys[i].empty()) fresh.tallies[i].counts.assign(survey::tallyWidth(survey.questions[i]), 0);
    if (!files.exists(tallyCacheName)) return fresh;
    try {
        TextReader file = files.openForInput(tallyCacheName, DosFiles::recordLimit);
        std::string line;
        bool ok = file.nextLine(line) && line == cacheHeading && file.nextLine(line);
        Cache cache = fresh;
        cache.covered = numberOf(line, ok);
        if (!ok || cache.covered > length) return fresh;
        std::size_t found = 0;
        while (ok && file.nextLine(line)) {
            const auto words = wordsOf(line);
            if (words.size() < 2) return fresh;
            for (std::size_t i = 0; i < keys.size(); ++i) {
                if (keys[i].empty() || keys[i] != words[0]) continue;
                Tally& tally = cache.tallies[i];
                if (words.size() != tally.counts.size() + 2) return fresh;
                tally.answers = numberOf(words[1], ok);
                for (std::size_t n = 0; n < tally.counts.size(); ++n) tally.counts[n] = numberOf(words[n + 2], ok);
                ++found;
            }
        }
        const auto wanted =
            static_cast<std::size_t>(std::count_if(keys.begin(), keys.end(), [](auto& k) { return !k.empty(); }));
        if (!ok || found != wanted) return fresh;
        return cache;
    } catch (const Failure&) {
        return fresh;
    }
}

void writeCache(const DosFiles& files, const Cache& cache, const std::vector<std::string>& keys) {
    std::string text{cacheHeading};
    text += "\r\n" + std::to_string(cache.covered) + "\r\n";
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (keys[i].empty()) continue;
        text += keys[i] + " " + std::to_string(cache.tallies[i].answers);
        for (auto count : cache.tallies[i].counts) text += " " + std::to_string(count);
        text += "\r\n";
    }
    try {
        files.replaceFile(tallyCacheName, text);
    } catch (const Failure&) {
        // Another door writes it next time; the counts shown were right.
    }
}

struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

// Reads the answers file from where the cache stopped up to `length`,
// counting each "A: " line right after a "Q: " line of a counted question.
void extend(const DosFiles& files, std::string_view answersName, std::uint64_t length, const survey::Survey& survey,
            const std::vector<std::string>& keys, Cache& cache) {
    if (cache.covered >= length) return;
    std::unordered_map<std::string, std::vector<std::size_t>, TextHash, std::equal_to<>> byText;
    for (std::size_t i = 0; i < keys.size(); ++i)
        if (!keys[i].empty()) byText[survey.questions[i].recordedText].push_back(i);
    TextReader file = files.openForInputFrom(answersName, cache.covered);
    const std::vector<std::size_t>* asked = nullptr;
    std::string_view part;
    bool ends = true;
    while (file.position() < length && file.nextLinePart(part, ends)) {
        const std::vector<std::size_t>* question = nullptr;
        if (ends && part.starts_with("Q: ")) {
            if (auto found = byText.find(part.substr(3)); found != byText.end()) question = &found->second;
        } else if (ends && asked != nullptr && part.starts_with("A: ")) {
            const std::string_view answer = part.substr(3);
            for (std::size_t i : *asked) {
                const auto picked = survey::optionsOf(survey.questions[i], answer);
                if (picked.empty()) continue;
                Tally& tally = cache.tallies[i];
                ++tally.answers;
                for (std::size_t n : picked) ++tally.counts[n];
            }
        }
        asked = question;
        while (!ends) file.nextLinePart(part, ends);
    }
    cache.covered = std::min(file.position(), length);
}

}  // namespace

std::vector<Tally> tallyResults(const DosFiles& files, std::string_view answersName, std::uint64_t length,
                                const survey::Survey& survey) {
    std::vector<std::string> keys(survey.questions.size());
    bool any = false;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (!survey.questions[i].results || survey.questions[i].textInFile) continue;
        keys[i] = keyOf(survey.questions[i]);
        any = true;
    }
    if (!any) return std::vector<Tally>(survey.questions.size());
    Cache cache = readCache(files, length, survey, keys);
    const std::uint64_t before = cache.covered;
    extend(files, answersName, length, survey, keys, cache);
    // Writing the cache makes it last (a rename and a sync of the
    // directory): worth it once a visit has read enough to save the next
    // one real time, not for the record or two appended since.
    if (before == 0 || cache.covered - before >= rewriteAfter) writeCache(files, cache, keys);
    return std::move(cache.tallies);
}

namespace {

constexpr std::size_t labelLimit = 24;
constexpr std::size_t figuresWidth = 11;

// Cut to a column without splitting a UTF-8 sequence; CP437 bytes are one
// column each either way.
std::string cutTo(std::string_view text, std::size_t width) {
    if (text.size() <= width) return std::string(text);
    std::size_t end = width;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xc0) == 0x80) --end;
    return std::string(text.substr(0, end));
}

std::string rightAligned(std::string text, std::size_t width) {
    if (text.size() < width) text.insert(0, width - text.size(), ' ');
    return text;
}

}  // namespace

std::vector<ResultRow> resultRows(const survey::Question& question, const Tally& tally) {
    std::vector<ResultRow> rows;
    std::size_t column = 0;
    std::uint64_t most = 0;
    for (std::size_t i = 0; i < tally.counts.size(); ++i) {
        rows.push_back({cutTo(survey::tallyLabel(question, i), labelLimit), 0, {}});
        column = std::max(column, rows.back().label.size());
        most = std::max(most, tally.counts[i]);
    }
    const std::size_t barWidth = resultsWidth - 2 - column - 1 - figuresWidth;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::uint64_t count = tally.counts[i];
        rows[i].label.append(column - rows[i].label.size(), ' ');
        if (most > 0 && count > 0)
            rows[i].bar = std::max<std::size_t>(1, static_cast<std::size_t>(count * barWidth / most));
        const std::uint64_t share = tally.answers > 0 ? (count * 100 + tally.answers / 2) / tally.answers : 0;
        rows[i].figures = rightAligned(std::to_string(count), 6) + rightAligned(std::to_string(share) + "%", 5);
    }
    return rows;
}

}  // namespace querion
