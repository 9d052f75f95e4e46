// The command line, read with getopt_long as other tools read theirs: long
// options before or after the file name, their value after a blank or an
// "=", and "--" before a file name that begins with a dash.
#include <getopt.h>

#include <charconv>

#include "report/report.h"

namespace querion::report {

namespace {

enum OptionCode : int {
    csvCode = 256,
    jsonCode,
    htmlCode,
    callerCode,
    sinceCode,
    untilCode,
    topCode,
    versionCode,
    forceCode,
    questionsCode,
    anonymousCode,
    charsetCode,
    configCode
};

const option longOptions[] = {
    {"csv", no_argument, nullptr, csvCode},
    {"json", no_argument, nullptr, jsonCode},
    {"html", required_argument, nullptr, htmlCode},
    {"caller", required_argument, nullptr, callerCode},
    {"since", required_argument, nullptr, sinceCode},
    {"until", required_argument, nullptr, untilCode},
    {"top", required_argument, nullptr, topCode},
    {"force", no_argument, nullptr, forceCode},
    {"questions", required_argument, nullptr, questionsCode},
    {"anonymous", no_argument, nullptr, anonymousCode},
    {"charset", required_argument, nullptr, charsetCode},
    {"config", required_argument, nullptr, configCode},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, versionCode},
    {nullptr, 0, nullptr, 0},
};

constexpr std::size_t mostTop = 1000;

void addSelection(ReportOptions& options, const std::string& words) {
    if (!options.selection.empty()) options.selection += ", ";
    options.selection += words;
}

bool setForm(ReportOptions& options, Form form, std::string& error) {
    if (options.form != Form::summary && options.form != form) {
        error = "choose one of --csv, --json and --html";
        return false;
    }
    options.form = form;
    return true;
}

bool setTop(ReportOptions& options, std::string_view text, std::string& error) {
    std::size_t value = 0;
    auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (failure != std::errc{} || end != text.data() + text.size() || value < 1 || value > mostTop) {
        error = "--top takes a number from 1 to " + std::to_string(mostTop) + ", not \"" + std::string(text) + "\"";
        return false;
    }
    options.top = value;
    return true;
}

bool setDate(ReportOptions& options, int code, const std::string& text, std::string& error) {
    bool since = code == sinceCode;
    bool ok = since ? options.filter.setSince(text) : options.filter.setUntil(text);
    if (!ok) {
        error = std::string(since ? "--since" : "--until") + " takes a date yyyy-mm-dd, not \"" + text + "\"";
        return false;
    }
    addSelection(options, std::string(since ? "since " : "until ") + text);
    return true;
}

// The charsets the door stores its files in; US-ASCII files are CP437
// text, so the report has no third way of reading them.
bool setCharset(ReportOptions& options, std::string_view name, std::string& error) {
    auto charset = charsetFromName(name);
    if (!charset || *charset == Charset::ascii) {
        error = "--charset takes CP437 or UTF-8, not \"" + std::string(name) + "\"";
        return false;
    }
    options.charset = *charset;
    return true;
}

bool setCaller(ReportOptions& options, const std::string& name, std::string& error) {
    if (!options.filter.addCaller(name)) {
        error = "--caller \"" + name + "\": the name is not UTF-8";
        return false;
    }
    addSelection(options, "caller " + name);
    return true;
}

bool takeOption(ReportOptions& options, int code, const char* value, std::string& error) {
    switch (code) {
        case csvCode: return setForm(options, Form::csv, error);
        case jsonCode: return setForm(options, Form::json, error);
        case htmlCode: options.pageFile = value; return setForm(options, Form::html, error);
        case callerCode: return setCaller(options, value, error);
        case sinceCode:
        case untilCode: return setDate(options, code, value, error);
        case topCode: return setTop(options, value, error);
        case forceCode: options.force = true; return true;
        case questionsCode: options.questions = value; return true;
        case anonymousCode: options.anonymous = true; return true;
        case charsetCode: return setCharset(options, value, error);
        case configCode: options.configFile = value; return true;
        case 'h': options.help = true; return true;
        case versionCode: options.version = true; return true;
        default: error = "unknown option (see qrionreport --help)"; return false;
    }
}

}  // namespace

ParsedCommand parseCommandLine(const std::vector<std::string>& arguments) {
    std::vector<std::string> words = arguments;
    std::vector<char*> argv;
    argv.reserve(words.size() + 1);
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    ParsedCommand parsed;
    ReportOptions options;
    optind = 0;  // glibc starts afresh, so the parser can run more than once
    opterr = 0;
    int code = 0;
    while ((code = getopt_long(static_cast<int>(words.size()), argv.data(), ":h", longOptions, nullptr)) != -1) {
        if (code == ':' || code == '?') {
            std::string word = argv[optind - 1];
            parsed.error =
                (code == ':' ? word + " needs a value" : "unknown option " + word) + " (see qrionreport --help)";
            return parsed;
        }
        if (!takeOption(options, code, optarg, parsed.error)) return parsed;
    }
    int rest = static_cast<int>(words.size()) - optind;
    if (rest > 1) {
        parsed.error = "one answers file at most";
        return parsed;
    }
    if (rest == 1) options.file = argv[optind];
    parsed.options = std::move(options);
    return parsed;
}

std::string usageText() {
    return "usage: qrionreport [OPTION]... [FILE]\n"
           "Summarises the answers a Querion door collected in FILE (by default\n"
           "ANSWERS.TXT in the current directory, in any case of letters).\n"
           "\n"
           "  --csv            every record as a CSV row on standard output\n"
           "  --json           every record as a JSON array on standard output\n"
           "  --html PAGE      the summary as an HTML page with a chart per question\n"
           "                   written to PAGE (- for standard output); never a\n"
           "                   door file's name (ANSWERS.TXT, QUESTION.TXT, ...)\n"
           "  --force          replace PAGE if it exists\n"
           "  --questions FILE the marked question file that tells each question's\n"
           "                   kind (by default QUESTION.TXT beside the answers)\n"
           "  --anonymous      no caller's name in any form\n"
           "  --charset NAME   the files' charset, CP437 or UTF-8 (over --config)\n"
           "  --config FILE    the door's configuration, whose Charset setting tells\n"
           "                   the files' charset (by default the one *.CNF beside\n"
           "                   the answers; CP437 when there is none or several)\n"
           "  --caller NAME    only records of this caller (may be given again)\n"
           "  --since DATE     only records of DATE (yyyy-mm-dd) or later\n"
           "  --until DATE     only records of DATE or earlier\n"
           "  --top N          the N most common answers per question (5)\n"
           "  -h, --help       this text\n"
           "  --version        the program's version\n";
}

}  // namespace querion::report
