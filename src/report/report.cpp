// The passes over the file. The summary and the page count in one reading
// (of a large file, in parts at the same time) and read a second time, in
// order, only when the file turns out to hold interleaved records, since
// answers already counted cannot be taken back from a caller filter. The
// CSV header names every question before the first row, and a row or
// object says whether its record is interleaved, which may show only
// records later: these forms survey the file first and then write it out.
// The second reading stops where the first did, so both see the same lines
// while a door appends to the file.
#include "report/report.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>

#include "platform/dos_files.h"
#include "report/answer_tally.h"
#include "report/answers_source.h"
#include "report/files_charset.h"
#include "report/full_record.h"
#include "report/parallel_summary.h"
#include "report/question_kinds.h"
#include "report/record_formats.h"
#include "report/report_text.h"
#include "report/summary_forms.h"

namespace querion::report {

namespace {

constexpr std::string_view answersFileName = "ANSWERS.TXT";

struct Reading {
    ParseCounts counts;
    std::vector<RecordRange> interleaved;
};

// The records a first reading covers, for the CSV header and the marks.
class Survey : public RecordSink {
public:
    Survey(const RecordFilter& filter, QuestionColumns* columns) : filter_(filter), columns_(columns) {}

    void recordStarted(const RecordHeader& header) override {
        inScope_ = columns_ && filter_.accepts(header);
        if (inScope_) columns_->startRecord();
    }
    void answered(std::string_view question, std::string_view, bool) override {
        if (inScope_) columns_->columnOf(question);
    }
    void recordEnded(const RecordEnd& end) override { finder_.recordEnded(end); }

    const InterleavingFinder& finder() const { return finder_; }

private:
    const RecordFilter& filter_;
    QuestionColumns* columns_;
    InterleavingFinder finder_;
    bool inScope_ = false;
};

// A part for every 16 MB (below that a thread costs more than it saves),
// on up to 12 processors: each reader costs about 50 kB (its line buffer,
// its table of answers, its thread), so twelve keep the peak of the
// largest file within a tenth of a small one's.
constexpr std::uint64_t bytesPerPart = 16 << 20;
constexpr std::size_t mostParts = 12;

// The processors this process may run on (taskset and cpusets count).
std::size_t processorsAllowed() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0) return 1;
    return static_cast<std::size_t>(CPU_COUNT(&allowed));
}

std::size_t partsFor(const AnswersFile& file, const ReportOptions& options) {
    if (options.parts > 0) return options.parts;
    struct stat info {};
    if (::fstat(file.fd(), &info) != 0) return 1;
    std::size_t processors = std::clamp<std::size_t>(processorsAllowed(), 1, mostParts);
    return std::clamp<std::size_t>(static_cast<std::size_t>(info.st_size) / bytesPerPart, 1, processors);
}

// The survey of a large file in parts at the same time, its columns put
// together in file order; a file with interleaved records is surveyed in
// order, as their marks may reach across parts.
Reading survey(const AnswersFile& file, const ReportOptions& options, QuestionColumns* columns) {
    if (std::size_t parts = partsFor(file, options); parts > 1) {
        std::vector<std::unique_ptr<QuestionColumns>> partColumns;
        std::vector<std::unique_ptr<Survey>> passes;
        ParseCounts counts = readInParts(file, parts, [&](std::size_t count) {
            std::vector<RecordSink*> sinks;
            for (std::size_t i = 0; i < count; ++i) {
                partColumns.push_back(columns ? std::make_unique<QuestionColumns>() : nullptr);
                passes.push_back(std::make_unique<Survey>(options.filter, partColumns.back().get()));
                sinks.push_back(passes.back().get());
            }
            return sinks;
        });
        bool interleaved =
            std::any_of(passes.begin(), passes.end(), [](const auto& pass) { return pass->finder().any(); });
        if (!interleaved) {
            if (columns)
                for (const auto& part : partColumns)
                    for (const QuestionColumn& column : part->all()) columns->columnFor(column);
            return {counts, {}};
        }
    }
    Survey pass(options.filter, columns);
    ParseCounts counts = readAnswers(file, pass, {}, 0, LineReader::largeBuffer);
    return {counts, pass.finder().ranges()};
}

Summary summarise(const AnswersFile& file, const ReportOptions& options, const QuestionKinds& kinds, Reading& reading) {
    if (std::size_t parts = partsFor(file, options); parts > 1) {
        AnswerBook book(options.countingBudget);
        if (auto inParts = summariseInParts(file, options.filter, options.top, kinds, parts, book)) {
            reading.counts = inParts->counts;
            return inParts->summary;
        }
    }
    {
        AnswerBook book(options.countingBudget);
        SummaryTally first(options.filter, nullptr, book);
        reading.counts = readAnswers(file, first);
        first.finish();
        if (!first.finder().any()) return first.summary(options.top, kinds);
        reading.interleaved = first.finder().ranges();
    }
    AnswerBook book(options.countingBudget);
    SummaryTally second(options.filter, &reading.interleaved, book);
    readAnswers(file, second, reading.counts.bytesUsed);
    second.finish();
    return second.summary(options.top, kinds);
}

Reading writeCsv(const AnswersFile& file, const ReportOptions& options, const QuestionKinds& kinds, Output& out) {
    const RecordFilter& filter = options.filter;
    QuestionColumns columns;
    Reading reading = survey(file, options, &columns);
    CsvWriter writer(out, columns, {options.anonymous, &kinds});
    writer.header();
    RecordCollector rows(filter, reading.interleaved, [&](const FullRecord& record) { writer.row(record); });
    readAnswers(file, rows, reading.counts.bytesUsed, 0, LineReader::largeBuffer);
    return reading;
}

Reading writeJson(const AnswersFile& file, const ReportOptions& options, const QuestionKinds& kinds, Output& out) {
    const RecordFilter& filter = options.filter;
    Reading reading = survey(file, options, nullptr);
    JsonWriter writer(out, {options.anonymous, &kinds});
    writer.begin();
    RecordCollector records(filter, reading.interleaved, [&](const FullRecord& record) { writer.record(record); });
    readAnswers(file, records, reading.counts.bytesUsed, 0, LineReader::largeBuffer);
    writer.end();
    return reading;
}

// The names of the door's own files in a door directory, without regard to
// case: a page written under one of them would be read, appended to or
// taken for a drop file by the next door that runs there.
bool isDoorFileName(std::string_view name) {
    std::string folded;
    for (char c : name) folded += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    // NOTICES.LOG takes the notices a system log would not; ANSWERS.TLY
    // keeps the tallies the caller is shown; the last three are drop files.
    for (std::string_view door :
         {"ANSWERS.TXT", "QUESTION.TXT", "NAMES.QRN", "DERRORS.TXT", "NOTICES.LOG", "ANSWERS.TLY", "DOOR.SYS",
          "DOOR32.SYS", "PCBOARD.SYS", "DOORDROP.INI", "BBSDEV.DRP", "CHAIN.TXT"})
        if (folded == door) return true;
    if (folded.size() > 4 && folded.ends_with(".CNF")) return true;  // a configuration
    // DORINFO1.DEF and the other nodes' DORINFOn.DEF.
    return folded.size() == 12 && folded.starts_with("DORINFO") && folded.ends_with(".DEF");
}

// Refuses a page name that is, or leads through a link to, a door file.
void refuseDoorFile(const std::string& name) {
    std::filesystem::path page(name);
    std::string why =
        "the door reads or writes a file of that name, so the page is not written there; choose "
        "another name";
    if (isDoorFileName(page.filename().string())) throw ReportError(name + ": " + why);
    std::error_code error;
    if (std::filesystem::is_symlink(page, error)) {
        std::filesystem::path target = std::filesystem::weakly_canonical(page, error);
        if (!error && isDoorFileName(target.filename().string()))
            throw ReportError(name + ": a link to " + target.string() + ": " + why);
    }
}

// The page file: never a door file, never the answers file itself, and an
// existing file only with --force (emptied only after the checks).
int openPageFile(const std::string& name, const AnswersFile& answers, bool force) {
    refuseDoorFile(name);
    int flags = O_WRONLY | O_CREAT | O_NOCTTY | O_CLOEXEC | (force ? 0 : O_EXCL);
    int fd = ::open(name.c_str(), flags, 0666);
    if (fd < 0 && errno == EEXIST) throw ReportError(name + ": the file exists; --force replaces it");
    if (fd < 0) throw ReportError(name + ": " + std::strerror(errno));
    struct stat page {
    }, source{};
    bool same = ::fstat(fd, &page) == 0 && ::fstat(answers.fd(), &source) == 0 && page.st_dev == source.st_dev &&
                page.st_ino == source.st_ino;
    if (same || (S_ISREG(page.st_mode) && ::ftruncate(fd, 0) != 0)) {
        std::string why = same ? "that is the answers file" : std::strerror(errno);
        ::close(fd);
        throw ReportError(name + ": " + why);
    }
    return fd;
}

void writePage(const Summary& summary, const SummaryContext& context, const ReportOptions& options,
               const AnswersFile& answers, Output& out) {
    if (options.pageFile == "-") {
        writeSummaryPage(summary, context, out);
        return;
    }
    int fd = openPageFile(options.pageFile, answers, options.force);
    try {
        Output page(fd, options.pageFile);
        writeSummaryPage(summary, context, page);
        page.flush();
    } catch (...) {
        ::close(fd);
        throw;
    }
    if (::close(fd) != 0) throw ReportError(options.pageFile + ": " + std::strerror(errno));
}

// The answers to one question, streamed from the records the summary
// counted: the same filter, and interleaved records left out where their
// callers are in doubt.
class AnswerList : public RecordSink {
public:
    AnswerList(const RecordFilter& filter, const std::vector<RecordRange>& interleaved, const QuestionColumn& wanted,
               const std::function<void(const ListedAnswer&)>& each)
        : filter_(filter), known_(&interleaved), wanted_(wanted), each_(each) {}

    void recordStarted(const RecordHeader& header) override {
        inScope_ = filter_.accepts(header) && !(known_.contains(header.index) && filter_.namesCallers());
        if (!inScope_) return;
        caller_.assign(header.caller);
        stamp_ = header.stamp;
        columns_.startRecord();
    }
    void answered(std::string_view question, std::string_view answer, bool given) override {
        if (!inScope_) return;
        const QuestionColumn& column = columns_[columns_.columnOf(question)];
        if (given && column.occurrence == wanted_.occurrence && column.text == wanted_.text)
            each_({caller_, stamp_, trimmedBlanks(answer)});
    }
    void recordEnded(const RecordEnd&) override {}

private:
    const RecordFilter& filter_;
    InterleavedRecords known_;
    const QuestionColumn& wanted_;
    const std::function<void(const ListedAnswer&)>& each_;
    QuestionColumns columns_;
    std::string caller_;
    Stamp stamp_;
    bool inScope_ = false;
};

// The second line of a configuration file, read no further than that.
std::string configurationLine2(const std::filesystem::path& file) {
    int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return {};
    char bytes[2048];
    ssize_t got = ::read(fd, bytes, sizeof bytes);
    ::close(fd);
    if (got <= 0) return {};
    std::string_view text(bytes, static_cast<std::size_t>(got));
    std::size_t first = text.find('\n');
    if (first == std::string_view::npos) return {};
    std::size_t second = text.find('\n', first + 1);
    if (second == std::string_view::npos) return {};
    std::string_view line = text.substr(first + 1, second - first - 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return std::string(trimmedBlanks(line));
}

// The board's name: line 2 of the door's configuration beside the answers
// file (QUERION.CNF, or the one *.CNF there), if it can be read.
std::string boardName(const std::filesystem::path& answersFile) {
    std::vector<std::filesystem::path> found = configurationsBeside(answersFile);
    for (const auto& file : found)
        if (upperAscii(file.filename().string()) == "QUERION.CNF") return configurationLine2(file);
    return found.size() == 1 ? configurationLine2(found.front()) : std::string();
}

Reading writeSummary(const AnswersFile& file, const ReportOptions& options, const QuestionKinds& kinds,
                     const std::string& shownName, const ReportStreams& streams) {
    Reading reading;
    Summary summary = summarise(file, options, kinds, reading);
    auto answersTo = [&](const QuestionColumn& question, const std::function<void(const ListedAnswer&)>& each) {
        AnswerList list(options.filter, reading.interleaved, question, each);
        readAnswers(file, list, reading.counts.bytesUsed);
    };
    // Numbers too many to keep one by one: their median from a second reading.
    for (QuestionSummary& question : summary.questions)
        if (question.numbers && question.numbers->search)
            findExactMedian(*question.numbers, kinds.of(question.question), [&](const auto& each) {
                answersTo(question.question, [&](const ListedAnswer& listed) { each(listed.answer); });
            });
    std::string board = boardName(file.path());
    SummaryContext context{shownName, options.selection, reading.counts.unattributedLines, board, options.anonymous};
    context.listAnswers = answersTo;
    if (options.form == Form::html)
        writePage(summary, context, options, file, streams.out);
    else
        writeSummaryText(summary, context, streams.width, streams.out);
    return reading;
}

std::string lineList(const std::vector<std::uint64_t>& lines, std::uint64_t total) {
    std::string text = lines.size() == 1 ? "line " : "lines ";
    for (std::size_t i = 0; i < lines.size(); ++i) text += (i ? ", " : "") + std::to_string(lines[i]);
    if (total > lines.size()) text += ", ...";
    return text;
}

std::string interleavedWhere(const std::vector<RecordRange>& ranges) {
    std::string text;
    for (std::size_t i = 0; i < ranges.size() && i < ParseCounts::linesNoted; ++i) {
        text += i ? ", " : "";
        const auto& range = ranges[i];
        text += range.first.index == range.last.index
                    ? "line " + std::to_string(range.first.line)
                    : "lines " + std::to_string(range.first.line) + "-" + std::to_string(range.last.line);
    }
    if (ranges.size() > ParseCounts::linesNoted) text += ", ...";
    return text;
}

std::string_view interleavedTreatment(Form form) {
    switch (form) {
        case Form::csv: return "their complete column says \"interleaved\"";
        case Form::json: return "they are marked \"interleaved\": true";
        default: return "they are counted as interleaved, not as complete or abandoned";
    }
}

void writeNotes(const Reading& reading, const std::string& shownName, Form form, Output& notes) {
    const std::string prefix = "qrionreport: " + shownName + ": ";
    const ParseCounts& counts = reading.counts;
    if (counts.unattributedLines > 0)
        notes << prefix << std::to_string(counts.unattributedLines) << " unattributed "
              << (counts.unattributedLines == 1 ? "line" : "lines") << " ("
              << lineList(counts.firstUnattributed, counts.unattributedLines) << ") fit no record and are left out\n";
    if (!reading.interleaved.empty()) {
        std::uint64_t records = 0;
        for (const auto& range : reading.interleaved) records += range.last.index - range.first.index + 1;
        notes << prefix << std::to_string(records) << " records (" << interleavedWhere(reading.interleaved)
              << ") are interleaved: doors on several nodes wrote them at the same time, so an answer there "
                 "may be another caller's; "
              << interleavedTreatment(form) << "\n";
    }
    if (counts.unfinishedLineLeftOut)
        notes << prefix << "the last line has no line end yet (a door may be writing it) and is left out\n";
}

// The file the SysOp means: the name as given, or ANSWERS.TXT; either
// found without regard to case when that spelling does not exist.
std::filesystem::path answersPath(const ReportOptions& options) {
    DosFiles here(".");
    std::string name = options.file.empty() ? std::string(answersFileName) : options.file;
    std::filesystem::path resolved = here.resolve(name);
    if (std::filesystem::path(name).is_absolute() || name.starts_with("./")) return resolved;
    std::filesystem::path asNamed;  // without the "./" the look-up put in front
    for (auto part = std::next(resolved.begin()); part != resolved.end(); ++part) asNamed /= *part;
    return asNamed;
}

std::string shownNameOf(const ReportOptions& options, const std::filesystem::path& path) {
    return options.file.empty() ? path.filename().string() : options.file;
}

// The files' charset, chosen before the first reading, and the callers
// asked for spelled in it.
ReportOptions withFilesCharset(const ReportOptions& asked, const std::filesystem::path& answers, Output& notes) {
    FilesCharsetChoice choice = chooseFilesCharset(asked.charset, asked.configFile, answers);
    if (!choice.note.empty()) notes << "qrionreport: " << choice.note << "\n";
    useFilesCharset(choice.charset);
    ReportOptions options = asked;
    if (auto name = options.filter.spellNames())
        throw ReportError("--caller \"" + *name + "\": the answers file cannot hold that name");
    return options;
}

}  // namespace

// The charset goes back to the default when a report ends, so whatever
// runs next in the process (a test) starts as the first report did.
struct FilesCharsetReset {
    FilesCharsetReset() = default;
    FilesCharsetReset(const FilesCharsetReset&) = delete;
    FilesCharsetReset& operator=(const FilesCharsetReset&) = delete;
    ~FilesCharsetReset() { useFilesCharset(Charset::cp437); }
};

int runReport(const ReportOptions& asked, const ReportStreams& streams) {
    FilesCharsetReset reset;
    std::filesystem::path path = answersPath(asked);
    std::string shownName = shownNameOf(asked, path);
    try {
        AnswersFile file(path);
        const ReportOptions options = withFilesCharset(asked, file.path(), streams.notes);
        LoadedKinds loaded = loadQuestionKinds(file.path(), options.questions);
        if (!loaded.note.empty()) streams.notes << "qrionreport: " << loaded.note << "\n";
        Reading reading;
        switch (options.form) {
            case Form::csv: reading = writeCsv(file, options, loaded.kinds, streams.out); break;
            case Form::json: reading = writeJson(file, options, loaded.kinds, streams.out); break;
            case Form::summary:
            case Form::html: reading = writeSummary(file, options, loaded.kinds, shownName, streams); break;
        }
        streams.out.flush();
        writeNotes(reading, shownName, options.form, streams.notes);
    } catch (const ReportError& error) {
        streams.notes << "qrionreport: " << error.what() << "\n";
        return 1;
    } catch (const std::bad_alloc&) {
        streams.notes << "qrionreport: " << shownName << ": not enough memory for the report\n";
        return 1;
    }
    return 0;
}

}  // namespace querion::report
