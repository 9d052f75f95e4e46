// The questions of a file, in the order they first appear: one column for
// each question text, and a further column for each further time the same
// text comes up within one record (two questions of a questionnaire may
// read alike), so no answer ever overwrites another.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace querion::report {

struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

template <typename Value>
using TextMap = std::unordered_map<std::string, Value, TextHash, std::equal_to<>>;

struct QuestionColumn {
    std::string text;    // CP437, as recorded
    int occurrence = 1;  // 2 for the second time the text comes in a record, and so on
};

class QuestionColumns {
public:
    // The next record's answers start counting occurrences afresh.
    void startRecord();
    // The column of the current record's next answer to `question`.
    std::size_t columnOf(std::string_view question);
    // The column of a text's n-th occurrence in a record, made when missing
    // (with the occurrences before it): to carry columns over from another
    // reading of a later part of the file.
    std::size_t columnFor(const QuestionColumn& column);

    std::size_t size() const { return columns_.size(); }
    const QuestionColumn& operator[](std::size_t column) const { return columns_[column]; }
    const std::vector<QuestionColumn>& all() const { return columns_; }

private:
    std::size_t lookUp(std::string_view question);
    std::size_t use(std::size_t column);

    TextMap<std::vector<std::size_t>> byText_;  // the columns of a text, by occurrence
    std::vector<QuestionColumn> columns_;
    std::vector<std::uint64_t> usedIn_;  // the record that last used each column
    std::uint64_t record_ = 1;
    // Most records ask what the one before asked, in the same order: the
    // previous record's columns by position are tried before the look-up.
    std::vector<std::size_t> previous_, current_;
};

// A question's heading in UTF-8: its text as recorded, or without
// surrounding blanks, with " (2)" and so on after a repeated one.
enum class Blanks { kept, trimmed };
std::string columnHeading(const QuestionColumn& column, Blanks blanks);

}  // namespace querion::report
