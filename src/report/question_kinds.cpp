// Reading the question file and counting by kind. Questions are found by
// their recorded text without surrounding blanks; the n-th question of a
// text in the file is the n-th time a record holds that text, as the
// answers file's columns count them.
#include "report/question_kinds.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "platform/dos_files.h"
#include "platform/failure.h"
#include "report/report_text.h"

namespace querion::report {

namespace {

constexpr std::size_t fewValues = 12;   // shown one bar each
constexpr std::size_t rangeCount = 10;  // bars of a histogram of ranges

std::string numberText(double value, std::size_t decimals) {
    char text[64];
    auto [end, error] =
        std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, static_cast<int>(decimals));
    if (error != std::errc{}) return "?";
    return std::string(text, end);
}

std::size_t decimalsOf(std::string_view text) {
    std::size_t point = text.find_first_of(".,");
    return point == std::string_view::npos ? 0 : text.size() - point - 1;
}

}  // namespace

QuestionKinds::QuestionKinds(survey::Survey survey) : survey_(std::move(survey)) {
    for (std::size_t i = 0; i < survey_.questions.size(); ++i) {
        const survey::Question& question = survey_.questions[i];
        if (!question.textInFile) byText_[std::string(trimmedBlanks(question.recordedText))].push_back(i);
    }
}

const survey::Question* QuestionKinds::of(const QuestionColumn& column) const {
    if (!survey_.marked) return nullptr;
    auto found = byText_.find(trimmedBlanks(column.text));
    if (found == byText_.end() || static_cast<std::size_t>(column.occurrence) > found->second.size()) return nullptr;
    return &survey_.questions[found->second[static_cast<std::size_t>(column.occurrence - 1)]];
}

LoadedKinds loadQuestionKinds(const std::filesystem::path& answersFile, const std::string& named) {
    std::filesystem::path file =
        named.empty() ? answersFile.parent_path() / "QUESTION.TXT" : std::filesystem::path(named);
    std::filesystem::path directory = file.parent_path().empty() ? "." : file.parent_path();
    std::string shown = named.empty() ? file.filename().string() : named;
    LoadedKinds loaded;
    try {
        survey::Reading reading = survey::readSurvey(DosFiles(directory), file.filename().string());
        if (!reading.ok()) {
            const survey::DirectiveError& first = reading.errors.front();
            loaded.note = shown + " line " + std::to_string(first.line) + ": " + first.text +
                          " The questions are shown as free text.";
            return loaded;
        }
        if (!reading.survey.marked) {
            if (!named.empty())
                loaded.note = shown +
                              ": not a marked question file (its first line is not \"#querion 2\"); the questions are "
                              "shown as free text.";
            return loaded;
        }
        loaded.kinds = QuestionKinds(std::move(reading.survey));
    } catch (const Failure& failure) {
        if (!named.empty())
            loaded.note = shown + ": cannot be read (" +
                          (failure.detail.empty() ? "error " + std::to_string(failure.code) : failure.detail) +
                          "); the questions are shown as free text.";
    } catch (const std::exception& error) {
        if (!named.empty()) loaded.note = shown + ": " + error.what() + "; the questions are shown as free text.";
    }
    return loaded;
}

std::optional<long long> wholeNumber(std::string_view text) {
    text = trimmedBlanks(text);
    std::size_t digits = text.size() - (!text.empty() && (text[0] == '-' || text[0] == '+'));
    if (digits == 0 || digits > 15) return std::nullopt;
    long long value = 0;
    const char* from = text.data() + (text[0] == '+');
    auto [end, error] = std::from_chars(from, text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// --- Numbers ---

void NumberTally::add(double value, std::uint64_t count) {
    count_ += count;
    sum_ += static_cast<long double>(value) * static_cast<long double>(count);
    if (step_ > 0) value = std::floor(value / step_) * step_;
    values_[value] += count;
    if (values_.size() > mostValues) coarsen();
}

// Too many distinct values: each goes down to a multiple of a step wide
// enough to halve them at least, so memory stays bounded whatever comes.
// The step is a power of two and only ever doubles, so rounding a value
// down to it once or again after each doubling comes to the same, and a
// second reading can tell which values a range holds.
void NumberTally::coarsen() {
    while (values_.size() > mostValues / 2) {
        double span = values_.rbegin()->first - values_.begin()->first;
        double needed = span / static_cast<double>(mostValues) / 4;
        double next = step_ > 0 ? step_ * 2 : std::exp2(std::ceil(std::log2(needed)));
        while (next < needed) next *= 2;
        step_ = std::isfinite(next) && next > 0 ? next : 1;
        std::map<double, std::uint64_t> coarse;
        for (const auto& [value, count] : values_) coarse[std::floor(value / step_) * step_] += count;
        values_ = std::move(coarse);
    }
}

NumberSummary NumberTally::summary(std::size_t decimals, std::optional<double> low, std::optional<double> high) const {
    NumberSummary result;
    result.count = count_;
    result.decimals = decimals;
    result.medianExact = step_ == 0;
    if (count_ == 0) return result;
    result.mean = static_cast<double>(sum_ / static_cast<long double>(count_));
    // The median: the middle value, or halfway between the two middle ones.
    std::uint64_t below = (count_ - 1) / 2, above = count_ / 2, seen = 0;
    std::optional<double> lower, upper;
    for (const auto& [value, count] : values_) {
        seen += count;
        if (!lower && seen > below) lower = value;
        if (!upper && seen > above) {
            upper = value;
            break;
        }
    }
    result.median = (*lower + *upper) / 2;
    if (step_ > 0) {
        MedianSearch search{*lower, *upper + step_, 0, 0, 0};
        std::uint64_t before = 0;
        for (const auto& [value, count] : values_) {
            if (value < search.from)
                before += count;
            else if (value < search.to)
                search.values += count;
        }
        search.lowerRank = below - before;
        search.upperRank = above - before;
        result.search = search;
    }
    double first = low.value_or(values_.begin()->first), last = high.value_or(values_.rbegin()->first);
    first = std::min(first, values_.begin()->first);
    last = std::max(last, values_.rbegin()->first);
    bool whole = decimals == 0;
    if (step_ == 0 && values_.size() <= fewValues && !low) {
        for (const auto& [value, count] : values_) result.ranges.push_back({numberText(value, decimals), count});
        return result;
    }
    // Ranges of one width; for whole numbers a whole width, each range
    // named by its first and last number.
    double width = (last - first) / rangeCount;
    if (whole) width = std::max(1.0, std::ceil((last - first + 1) / rangeCount));
    if (width <= 0) width = 1;
    std::vector<std::uint64_t> counts(rangeCount, 0);
    for (const auto& [value, count] : values_) {
        auto index = static_cast<std::size_t>(std::floor((value - first) / width));
        counts[std::min(index, rangeCount - 1)] += count;
    }
    for (std::size_t i = 0; i < rangeCount; ++i) {
        double from = first + width * static_cast<double>(i);
        if (from > last) break;
        double to = i + 1 == rangeCount ? last : whole ? from + width - 1 : from + width;
        if (whole) to = std::min(to, last);
        // The labels are shown as the file's text is: ASCII only.
        std::string label = whole && to == from  ? numberText(from, 0)
                            : from < 0 || to < 0 ? numberText(from, decimals) + " to " + numberText(to, decimals)
                                                 : numberText(from, decimals) + "-" + numberText(to, decimals);
        result.ranges.push_back({label, counts[i]});
    }
    return result;
}

// --- By kind ---

std::optional<double> KindTally::valueOf(const survey::Question* question, std::string_view shown) {
    using survey::Kind;
    Kind kind = question ? question->kind : Kind::Text;
    if (kind == Kind::Number) {
        auto decimal = survey::parseDecimal(trimmedBlanks(shown));
        double value = decimal ? std::strtod(decimal->text().c_str(), nullptr) : 0;
        if (!decimal || !std::isfinite(value) || decimal->fraction.size() > 12) return std::nullopt;
        return value;
    }
    if (kind == Kind::Text || kind == Kind::Scale)
        if (auto value = wholeNumber(shown)) return static_cast<double>(*value);
    return std::nullopt;
}

bool findExactMedian(NumberSummary& numbers, const survey::Question* question,
                     const std::function<void(const std::function<void(std::string_view)>&)>& eachAnswer,
                     std::size_t mostHeld) {
    if (!numbers.search || numbers.search->values > mostHeld || numbers.search->values == 0) return false;
    const MedianSearch& search = *numbers.search;
    std::vector<double> held;
    held.reserve(static_cast<std::size_t>(search.values));
    eachAnswer([&](std::string_view shown) {
        auto value = KindTally::valueOf(question, shown);
        // Rounded down to its range as the tally did, so the same values fall in.
        if (value && *value >= search.from && *value < search.to && held.size() < search.values) held.push_back(*value);
    });
    if (held.size() != search.values || search.upperRank >= held.size()) return false;
    auto lower = held.begin() + static_cast<std::ptrdiff_t>(search.lowerRank);
    std::nth_element(held.begin(), lower, held.end());
    double low = *lower;
    auto upper = held.begin() + static_cast<std::ptrdiff_t>(search.upperRank);
    std::nth_element(lower, upper, held.end());
    numbers.median = (low + *upper) / 2;
    numbers.medianExact = true;
    numbers.search.reset();
    return true;
}

void KindTally::add(std::string_view shown, std::uint64_t count) {
    using survey::Kind;
    Kind kind = question_ ? question_->kind : Kind::Text;
    switch (kind) {
        case Kind::Choice:
        case Kind::Choices:
        case Kind::YesNo:
        case Kind::Scale: {
            optionCounts_.resize(survey::tallyWidth(*question_), 0);
            std::vector<std::size_t> named = survey::optionsOf(*question_, shown);
            if (named.empty()) unlisted_ += count;
            for (std::size_t index : named)
                if (index < optionCounts_.size()) optionCounts_[index] += count;
            if (kind == Kind::Scale && !named.empty())
                if (auto value = wholeNumber(shown)) numbers_.add(static_cast<double>(*value), count);
            return;
        }
        case Kind::Number: {
            auto decimal = survey::parseDecimal(trimmedBlanks(shown));
            // A number too long for a double (hundreds of digits) is no
            // figure to average: it is counted apart.
            double value = decimal ? std::strtod(decimal->text().c_str(), nullptr) : 0;
            if (!decimal || !std::isfinite(value) || decimal->fraction.size() > 12) {
                unlisted_ += count;
                return;
            }
            decimals_ = std::max(decimals_, decimal->fraction.size());
            numbers_.add(value, count);
            return;
        }
        case Kind::Text:
            if (question_ || !allWhole_) return;
            if (auto value = wholeNumber(shown))
                numbers_.add(static_cast<double>(*value), count);
            else
                allWhole_ = false;
            return;
    }
}

std::vector<CommonAnswer> KindTally::options() const {
    std::vector<CommonAnswer> bars;
    if (!question_) return bars;
    std::size_t width = survey::tallyWidth(*question_);
    for (std::size_t i = 0; i < width; ++i)
        bars.push_back({survey::tallyLabel(*question_, i), i < optionCounts_.size() ? optionCounts_[i] : 0});
    return bars;
}

std::optional<NumberSummary> KindTally::numbers() const {
    using survey::Kind;
    Kind kind = question_ ? question_->kind : Kind::Text;
    if (kind == Kind::Scale) {
        NumberSummary summary = numbers_.summary(0, std::strtod(question_->low.c_str(), nullptr),
                                                 std::strtod(question_->high.c_str(), nullptr));
        summary.ranges = options();  // the scale's own points
        return summary;
    }
    if (kind == Kind::Number) {
        std::size_t decimals = std::max({decimals_, decimalsOf(question_->low), decimalsOf(question_->high)});
        return numbers_.summary(decimals, std::strtod(question_->low.c_str(), nullptr),
                                std::strtod(question_->high.c_str(), nullptr));
    }
    if (kind == Kind::Text && !question_ && allWhole_ && numbers_.count() > 0) return numbers_.summary(0, {}, {});
    return std::nullopt;
}

std::string figureText(double value, std::size_t decimals) { return numberText(value, decimals); }

}  // namespace querion::report
