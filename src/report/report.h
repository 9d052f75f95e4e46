// qrionreport's work from the command line to the last byte out: which
// file, which form, which records. The program's main only finds the
// terminal's width and hands over its standard output and error.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "platform/charset.h"
#include "report/record_filter.h"
#include "report/report_output.h"

namespace querion::report {

enum class Form { summary, csv, json, html };

struct ReportOptions {
    Form form = Form::summary;
    std::string file;                // "" for ANSWERS.TXT in the current directory
    std::string pageFile;            // --html; "-" for standard output
    bool force = false;              // an existing page file may be replaced
    std::string questions;           // --questions: the question file, "" for the one beside the answers
    bool anonymous = false;          // no caller's name in any form
    std::optional<Charset> charset;  // --charset: the files' charset
    std::string configFile;          // --config: the configuration that tells it
    RecordFilter filter;
    std::string selection;  // the filters in words, for the summary
    std::size_t top = 5;
    // How many parts of the file the summary reads at the same time; 0 to
    // choose by the file's size and the processors there are.
    std::size_t parts = 0;
    // Memory for counting distinct answers; beyond it they are counted
    // through a temporary file.
    std::size_t countingBudget = 12u << 20;
    bool help = false;
    bool version = false;
};

struct ParsedCommand {
    std::optional<ReportOptions> options;
    std::string error;  // when options is empty
};

ParsedCommand parseCommandLine(const std::vector<std::string>& arguments);
std::string usageText();

struct ReportStreams {
    Output& out;
    Output& notes;   // what goes to standard error
    int width = 80;  // the terminal's columns
};

// 0 when the report was written (whatever it had to leave out, which the
// notes say), 1 when the file could not be read or the report not written.
int runReport(const ReportOptions& options, const ReportStreams& streams);

}  // namespace querion::report
