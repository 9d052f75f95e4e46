// What the report knows of a question beyond its answers: the kind a
// marked question file gives it (a choice of options, several of them,
// yes or no, a point of a scale, a number in a range, free text), and what
// its answers add up to as that kind. Without a marked file every question
// is free text, and one whose answers are all whole numbers is counted as
// numbers.
//
// The tallies here are fed each distinct answer once, with its exact count
// (from the AnswerBook), so they cost memory by options and by distinct
// numbers, never by records; distinct numbers beyond a bound are counted
// in ranges that widen as needed, and the median is then that of the ranges.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "report/question_columns.h"
#include "survey/survey.h"

namespace querion::report {

// A bar of a chart: a label (CP437 or ASCII) and how many it stands for.
struct CommonAnswer {
    std::string shown;
    std::uint64_t count = 0;
};

// Where the exact median lies when the values were counted in ranges: the
// values from `from` up to (not including) `to`, of which the middle ones
// are the `lowerRank`-th and `upperRank`-th in order (counted from 0).
struct MedianSearch {
    double from = 0, to = 0;
    std::uint64_t values = 0;  // how many lie there
    std::uint64_t lowerRank = 0, upperRank = 0;
};

struct NumberSummary {
    std::uint64_t count = 0;
    double mean = 0;
    double median = 0;
    bool medianExact = true;
    std::optional<MedianSearch> search;  // when not exact: a second reading finds it
    std::size_t decimals = 0;            // of the answers: how the figures are written
    std::vector<CommonAnswer> ranges;    // the histogram, in number order
};

// The question file's questions, found by the text the answers file
// records for them.
class QuestionKinds {
public:
    QuestionKinds() = default;
    explicit QuestionKinds(survey::Survey survey);

    bool marked() const { return survey_.marked; }
    // The marked file's question a column stands for, if any.
    const survey::Question* of(const QuestionColumn& column) const;

private:
    survey::Survey survey_;
    std::map<std::string, std::vector<std::size_t>, std::less<>> byText_;  // trimmed text: questions in order
};

// The question file of an answers file: `named` (--questions) or
// QUESTION.TXT beside it, in any case of letters. Unmarked, missing or
// with directive errors, it gives no kinds; `note` then says why when the
// SysOp should hear of it (a file named but unusable, directive errors).
struct LoadedKinds {
    QuestionKinds kinds;
    std::string note;
};
LoadedKinds loadQuestionKinds(const std::filesystem::path& answersFile, const std::string& named);

// The median of a question counted in ranges, found exactly from the
// values of its range, read again (`each` gets every answer of the
// question); false when more values lie there than `mostHeld`, and the
// median stays the ranges'.
bool findExactMedian(NumberSummary& numbers, const survey::Question* question,
                     const std::function<void(const std::function<void(std::string_view)>&)>& eachAnswer,
                     std::size_t mostHeld = 2u << 20);

// A figure written with this many decimals.
std::string figureText(double value, std::size_t decimals);

// A whole number of up to 15 digits, as typed (blanks around it allowed).
std::optional<long long> wholeNumber(std::string_view text);

// The count of each value, in bounded memory.
class NumberTally {
public:
    void add(double value, std::uint64_t count);
    // Ranges of `width` from `low`, or one bar per value when there are few.
    NumberSummary summary(std::size_t decimals, std::optional<double> low, std::optional<double> high) const;
    std::uint64_t count() const { return count_; }

private:
    static constexpr std::size_t mostValues = 1 << 16;
    void coarsen();

    std::map<double, std::uint64_t> values_;
    double step_ = 0;  // 0 while every value is kept; else the width values are rounded down to
    std::uint64_t count_ = 0;
    long double sum_ = 0;
};

// One question's answers as its kind counts them.
class KindTally {
public:
    explicit KindTally(const survey::Question* question) : question_(question) {}
    void add(std::string_view shown, std::uint64_t count);
    // An answer's value as a number of the question counts it, if it is one.
    static std::optional<double> valueOf(const survey::Question* question, std::string_view shown);

    // Choice, choices, yes/no, scale: every option in order, with zeros.
    std::vector<CommonAnswer> options() const;
    // Answers that name no option (recorded before the file was changed).
    std::uint64_t unlisted() const { return unlisted_; }
    // Scale and number, and an unmarked question of whole numbers only.
    std::optional<NumberSummary> numbers() const;

private:
    const survey::Question* question_;
    std::vector<std::uint64_t> optionCounts_;
    std::uint64_t unlisted_ = 0;
    NumberTally numbers_;
    bool allWhole_ = true;
    std::size_t decimals_ = 0;
};

}  // namespace querion::report
