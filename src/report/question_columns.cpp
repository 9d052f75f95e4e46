// Columns are found by the question's text. A record's n-th answer is
// first compared with the column of the previous record's n-th answer,
// which for a file of one questionnaire is nearly always the one, and only
// otherwise looked up by hash. A column counts as taken once a record has
// used it, so a text's next occurrence in that record goes to the next
// column of the text.
#include "report/question_columns.h"

#include <utility>

#include "report/report_text.h"

namespace querion::report {

void QuestionColumns::startRecord() {
    ++record_;
    std::swap(previous_, current_);
    current_.clear();
}

std::size_t QuestionColumns::columnOf(std::string_view question) {
    std::size_t position = current_.size();
    if (position < previous_.size()) {
        std::size_t guess = previous_[position];
        const QuestionColumn& column = columns_[guess];
        if (column.occurrence == 1 && usedIn_[guess] != record_ && column.text == question) return use(guess);
    }
    return use(lookUp(question));
}

// The first column of the text this record has not used, made when missing.
std::size_t QuestionColumns::lookUp(std::string_view question) {
    auto found = byText_.find(question);
    if (found == byText_.end()) found = byText_.emplace(std::string(question), std::vector<std::size_t>{}).first;
    std::vector<std::size_t>& columns = found->second;
    for (std::size_t column : columns)
        if (usedIn_[column] != record_) return column;
    columns.push_back(columns_.size());
    columns_.push_back({std::string(question), static_cast<int>(columns.size())});
    usedIn_.push_back(0);
    return columns.back();
}

std::size_t QuestionColumns::columnFor(const QuestionColumn& wanted) {
    auto found = byText_.find(std::string_view(wanted.text));
    if (found == byText_.end()) found = byText_.emplace(wanted.text, std::vector<std::size_t>{}).first;
    std::vector<std::size_t>& columns = found->second;
    while (columns.size() < static_cast<std::size_t>(wanted.occurrence)) {
        columns.push_back(columns_.size());
        columns_.push_back({wanted.text, static_cast<int>(columns.size())});
        usedIn_.push_back(0);
    }
    return columns[static_cast<std::size_t>(wanted.occurrence - 1)];
}

std::size_t QuestionColumns::use(std::size_t column) {
    usedIn_[column] = record_;
    current_.push_back(column);
    return column;
}

std::string columnHeading(const QuestionColumn& column, Blanks blanks) {
    std::string heading = utf8Of(blanks == Blanks::trimmed ? trimmedBlanks(column.text) : column.text);
    if (column.occurrence > 1) heading += " (" + std::to_string(column.occurrence) + ")";
    return heading;
}

}  // namespace querion::report
