// Columns are found by the question's text through one hash look-up per
// answer; the per-record count of each text is reset lazily by the record
// number, so starting a record costs nothing.
#include "report/question_columns.h"

#include "report/report_text.h"

namespace querion::report {

std::size_t QuestionColumns::columnOf(std::string_view question) {
    auto found = byText_.find(question);
    if (found == byText_.end()) found = byText_.emplace(std::string(question), Seen{}).first;
    Seen& seen = found->second;
    if (seen.record != record_) {
        seen.record = record_;
        seen.times = 0;
    }
    std::size_t occurrence = seen.times++;
    if (occurrence == seen.columns.size()) {
        seen.columns.push_back(columns_.size());
        columns_.push_back({std::string(question), static_cast<int>(occurrence + 1)});
    }
    return seen.columns[occurrence];
}

std::string columnHeading(const QuestionColumn& column, Blanks blanks) {
    std::string heading = utf8Of(blanks == Blanks::trimmed ? trimmedBlanks(column.text) : column.text);
    if (column.occurrence > 1) heading += " (" + std::to_string(column.occurrence) + ")";
    return heading;
}

}  // namespace querion::report
