// The record-by-record forms. CSV after RFC 4180: one header row, one row
// per record, CR LF after each, a field quoted when it holds a comma, a
// quote or a line end. JSON: one array, one record object per line.
// Both are UTF-8.
//
// A spreadsheet takes a cell that begins with "=", "+", "-" or "@" for a
// formula, and callers choose their answers and names: such a cell gets a
// leading apostrophe, the usual way to keep it text, unless it is a plain
// number. JSON carries every text unchanged.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "report/full_record.h"
#include "report/question_columns.h"
#include "report/report_output.h"

namespace querion::report {

// The text as one CSV field.
void appendCsvField(std::string& out, std::string_view utf8);
// The text as one JSON string, quotes included.
void appendJsonString(std::string& out, std::string_view utf8);

class CsvWriter {
public:
    CsvWriter(Output& out, QuestionColumns& columns) : out_(out), columns_(columns) {}
    void header();
    void row(const FullRecord& record);

private:
    Output& out_;
    QuestionColumns& columns_;
    std::vector<const RecordAnswer*> cells_;
    std::string line_;
};

class JsonWriter {
public:
    explicit JsonWriter(Output& out) : out_(out) {}
    void begin();
    void record(const FullRecord& record);
    void end();

private:
    Output& out_;
    std::string line_;
    bool first_ = true;
};

}  // namespace querion::report
