// Writing records as CSV rows and JSON objects, each built in one reused
// string and handed to the output whole.
#include "report/record_formats.h"

#include <algorithm>

#include <cstdio>

#include "report/report_text.h"

namespace querion::report {

namespace {

constexpr std::string_view csvColumns = "caller,date,time,complete";

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// An optional sign, digits, and at most one decimal point or comma inside.
bool isPlainNumber(std::string_view text) {
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) text.remove_prefix(1);
    bool digits = false, separator = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (isDigit(c)) {
            digits = true;
        } else if ((c == '.' || c == ',') && !separator && digits && i + 1 < text.size()) {
            separator = true;
        } else {
            return false;
        }
    }
    return digits;
}

bool looksLikeFormula(std::string_view text) {
    if (text.empty()) return false;
    char first = text.front();
    return (first == '=' || first == '+' || first == '-' || first == '@') && !isPlainNumber(text);
}

void appendCsvText(std::string& out, std::string_view cp437) { appendCsvField(out, utf8Of(cp437)); }

std::string_view completeCell(const FullRecord& record) {
    if (record.interleaved) return "interleaved";
    return record.closed ? "yes" : "no";
}

void appendJsonStamp(std::string& out, const Stamp& stamp) {
    out += "\"date\":";
    if (stamp.valid)
        appendJsonString(out, stamp.isoDate());
    else
        out += "null";
    out += ",\"time\":";
    if (stamp.valid)
        appendJsonString(out, stamp.timeText());
    else
        out += "null";
}

// The value of a marked question's answer as JSON has it; the stored text
// when it is not of the kind (recorded before the file was changed).
void appendJsonValue(std::string& out, const survey::Question& question, const RecordAnswer& answer) {
    using survey::Kind;
    if (!answer.given) {
        out += "null";
        return;
    }
    std::string_view stored = trimmedBlanks(answer.answer);
    switch (question.kind) {
        case Kind::YesNo:
            if (auto named = survey::optionsOf(question, stored); !named.empty()) {
                out += named.front() == 0 ? "true" : "false";
                return;
            }
            break;
        case Kind::Scale:
        case Kind::Number:
            if (auto number = survey::parseDecimal(stored)) {
                out += number->text();
                return;
            }
            break;
        case Kind::Choices:
            if (auto named = survey::optionsOf(question, stored); !named.empty()) {
                out += '[';
                for (std::size_t i = 0; i < named.size(); ++i) {
                    if (i > 0) out += ',';
                    appendJsonString(out, utf8Of(survey::tallyLabel(question, named[i])));
                }
                out += ']';
                return;
            }
            break;
        case Kind::Choice:
        case Kind::Text: break;
    }
    appendJsonString(out, utf8Of(stored));
}

void appendJsonAnswer(std::string& out, const RecordAnswer& answer, const survey::Question* marked) {
    out += "{\"question\":";
    appendJsonString(out, utf8Of(answer.question));
    out += ",\"answer\":";
    if (answer.given)
        appendJsonString(out, utf8Of(answer.answer));
    else
        out += "null";
    if (marked) {
        out += ",\"kind\":\"";
        out += survey::kindName(marked->kind);
        out += "\",\"value\":";
        appendJsonValue(out, *marked, answer);
    }
    out += '}';
}

}  // namespace

void appendCsvField(std::string& out, std::string_view utf8) {
    std::string guarded;
    if (looksLikeFormula(utf8)) {
        guarded = "'";
        guarded += utf8;
        utf8 = guarded;
    }
    if (utf8.find_first_of(",\"\r\n") == std::string_view::npos) {
        out += utf8;
        return;
    }
    out += '"';
    for (char c : utf8) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

// Runs of bytes that need no escape are appended whole.
void appendJsonString(std::string& out, std::string_view utf8) {
    out += '"';
    std::size_t start = 0;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        char c = utf8[i];
        auto byte = static_cast<unsigned char>(c);
        if (c != '"' && c != '\\' && byte >= 0x20) continue;
        out.append(utf8.data() + start, i - start);
        start = i + 1;
        if (byte >= 0x20) {
            out += '\\';
            out += c;
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            out += escaped;
        }
    }
    out.append(utf8.data() + start, utf8.size() - start);
    out += '"';
}

const survey::Question* CsvWriter::choicesOf(std::size_t column) const {
    const survey::Question* question = form_.kinds ? form_.kinds->of(columns_[column]) : nullptr;
    return question && question->kind == survey::Kind::Choices ? question : nullptr;
}

void CsvWriter::header() {
    line_.assign(form_.anonymous ? csvColumns.substr(std::string_view("caller,").size()) : csvColumns);
    for (std::size_t column = 0; column < columns_.size(); ++column) {
        if (const survey::Question* choices = choicesOf(column)) {
            std::string heading = columnHeading(columns_[column], Blanks::trimmed);
            for (const std::string& option : choices->options) {
                line_ += ',';
                appendCsvField(line_, heading + ": " + utf8Of(option));
            }
            continue;
        }
        line_ += ',';
        appendCsvField(line_, columnHeading(columns_[column], Blanks::kept));
    }
    line_ += "\r\n";
    out_.write(line_);
}

// Each answer goes to its question's column; a column the record has no
// answer for, and "*** No answer ***", stay empty.
void CsvWriter::row(const FullRecord& record) {
    columns_.startRecord();
    cells_.assign(columns_.size(), nullptr);
    for (std::size_t i = 0; i < record.answerCount; ++i) {
        std::size_t column = columns_.columnOf(record.answers[i].question);
        if (column < cells_.size()) cells_[column] = &record.answers[i];
    }
    line_.clear();
    if (!form_.anonymous) {
        appendCsvText(line_, record.caller);
        line_ += ',';
    }
    if (record.stamp.valid)
        line_ += record.stamp.isoDate() + ',' + record.stamp.timeText();
    else
        line_ += ',';
    line_ += ',';
    line_ += completeCell(record);
    for (std::size_t column = 0; column < cells_.size(); ++column) {
        const RecordAnswer* cell = cells_[column];
        if (const survey::Question* choices = choicesOf(column)) {
            std::vector<std::size_t> chosen;
            if (cell && cell->given) chosen = survey::optionsOf(*choices, cell->answer);
            for (std::size_t option = 0; option < choices->options.size(); ++option)
                line_ += std::find(chosen.begin(), chosen.end(), option) != chosen.end() ? ",yes" : ",";
            continue;
        }
        line_ += ',';
        if (cell && cell->given) appendCsvText(line_, cell->answer);
    }
    line_ += "\r\n";
    out_.write(line_);
}

void JsonWriter::begin() { out_.write("["); }

void JsonWriter::record(const FullRecord& record) {
    line_.assign(first_ ? "\n{" : ",\n{");
    first_ = false;
    if (!form_.anonymous) {
        line_ += "\"caller\":";
        appendJsonString(line_, utf8Of(record.caller));
        line_ += ',';
    }
    appendJsonStamp(line_, record.stamp);
    line_ += ",\"complete\":";
    line_ += record.interleaved ? "null" : record.closed ? "true" : "false";
    line_ += ",\"interleaved\":";
    line_ += record.interleaved ? "true" : "false";
    line_ += ",\"answers\":[";
    if (form_.kinds && form_.kinds->marked()) columns_.startRecord();
    for (std::size_t i = 0; i < record.answerCount; ++i) {
        if (i > 0) line_ += ',';
        const survey::Question* marked = nullptr;
        if (form_.kinds && form_.kinds->marked())
            marked = form_.kinds->of(columns_[columns_.columnOf(record.answers[i].question)]);
        appendJsonAnswer(line_, record.answers[i], marked);
    }
    line_ += "]}";
    out_.write(line_);
}

void JsonWriter::end() { out_.write("\n]\n"); }

}  // namespace querion::report
