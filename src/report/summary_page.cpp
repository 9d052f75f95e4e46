// The summary as one HTML page. Every text from the file is escaped; the
// page's policy allows nothing but its own inline style, so it opens the
// same offline, from a mail attachment or from a web server. Each question
// gets one inline SVG chart: a row per common answer with its label, a bar
// for its share of the callers who answered over a pale track of the whole,
// and the count.
#include <algorithm>

#include "report/report_text.h"
#include "report/summary_forms.h"
#include "report/summary_words.h"

namespace querion::report {

namespace {

constexpr int chartWidth = 720;
constexpr int rowHeight = 26;
constexpr int barHeight = 18;
constexpr int labelWidth = 260;
constexpr int barSpace = 330;
constexpr std::size_t labelLength = 34;

constexpr std::string_view pageStyle = R"(
body { font-family: sans-serif; color: #222; background: #fff; margin: 2em auto; max-width: 50em; padding: 0 1em; }
h1 { font-size: 1.6em; margin-bottom: 0.5em; }
h2 { font-size: 1.15em; margin: 1.6em 0 0.3em; }
table.totals th { text-align: left; padding-right: 1.5em; font-weight: normal; color: #555; }
p.counts, p.other, p.note { margin: 0.2em 0; color: #444; }
svg { display: block; max-width: 100%; height: auto; margin: 0.4em 0; }
svg text { font-family: sans-serif; font-size: 14px; fill: #222; }
svg rect.bar, svg rect.day { fill: #3867a8; }
svg rect.track { fill: #e6ebf2; }
p.board { font-size: 1.1em; margin: 0 0 0.8em; color: #333; }
p.figures { margin: 0.2em 0; font-weight: bold; }
table.answers { border-collapse: collapse; margin: 0.4em 0; width: 100%; }
table.answers td { border-top: 1px solid #dde; padding: 0.15em 0.6em 0.15em 0; vertical-align: top; }
table.answers td.date { white-space: nowrap; color: #555; width: 6em; }
table.answers td.caller { white-space: nowrap; width: 12em; }
@media print {
  body { margin: 0; max-width: none; color: #000; }
  section, svg { break-inside: avoid; }
  table.answers tr { break-inside: avoid; }
  svg rect.bar, svg rect.day { fill: #1f4f8f; }
}
)";

std::string escaped(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (char c : utf8) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
    return out;
}

std::string escapedCp437(std::string_view cp437) { return escaped(utf8Of(cp437)); }

std::string shortLabel(std::string_view cp437) {
    if (columnsOf(cp437) <= labelLength) return escapedCp437(cp437);
    return escapedCp437(cp437.substr(0, bytesWithin(cp437, labelLength - 1))) + "\u2026";
}

std::string number(int value) { return std::to_string(value); }

void writeChartRow(const CommonAnswer& answer, std::uint64_t answered, int row, Output& out) {
    int top = row * rowHeight + 4;
    int textLine = top + 14;
    auto width = static_cast<int>((answer.count * barSpace + answered / 2) / std::max<std::uint64_t>(answered, 1));
    width = std::max(width, 1);
    out << "<g><title>" << escapedCp437(answer.shown) << ": " << countText(answer.count) << "</title>";
    out << "<text x=\"0\" y=\"" << number(textLine) << "\">" << shortLabel(answer.shown) << "</text>";
    out << "<rect class=\"track\" x=\"" << number(labelWidth) << "\" y=\"" << number(top) << "\" width=\""
        << number(barSpace) << "\" height=\"" << number(barHeight) << "\"/>";
    // An option nobody chose has its track alone.
    if (answer.count > 0)
        out << "<rect class=\"bar\" x=\"" << number(labelWidth) << "\" y=\"" << number(top) << "\" width=\""
            << number(width) << "\" height=\"" << number(barHeight) << "\"/>";
    out << "<text x=\"" << number(labelWidth + barSpace + 8) << "\" y=\"" << number(textLine) << "\">"
        << countText(answer.count) << " (" << percentText(answer.count, answered) << ")</text></g>\n";
}

void writeChart(const QuestionSummary& question, Output& out) {
    const std::vector<CommonAnswer>& bars = barsOf(question);
    auto rows = std::max<int>(1, static_cast<int>(bars.size()));
    int height = rows * rowHeight + 8;
    out << "<svg xmlns=\"http://www.w3.org/2000/svg\" role=\"img\" width=\"" << number(chartWidth) << "\" height=\""
        << number(height) << "\" viewBox=\"0 0 " << number(chartWidth) << " " << number(height) << "\" aria-label=\""
        << escaped(answeredText(question)) << "\">\n";
    if (bars.empty()) out << "<text x=\"0\" y=\"18\">No answers</text>\n";
    for (std::size_t i = 0; i < bars.size(); ++i) writeChartRow(bars[i], question.answered, static_cast<int>(i), out);
    out << "</svg>\n";
}

// A listed question's answers as a table: date, caller (unless the page
// is to be anonymous) and answer, streamed as they come.
void writeList(const QuestionSummary& question, const SummaryContext& context, Output& out) {
    out << "<table class=\"answers\">\n";
    if (context.listAnswers)
        context.listAnswers(question.question, [&](const ListedAnswer& listed) {
            out << "<tr><td class=\"date\">" << (listed.stamp.valid ? listed.stamp.isoDate() : std::string())
                << "</td>";
            if (!context.anonymous) out << "<td class=\"caller\">" << escapedCp437(listed.caller) << "</td>";
            out << "<td>" << escapedCp437(listed.answer) << "</td></tr>\n";
        });
    out << "</table>\n";
}

// Records per day (or month, or year) as columns, the first and the last
// date named under them.
void writeTimeline(const Timeline& timeline, Output& out) {
    if (timeline.counts.empty()) return;
    constexpr int height = 120, top = 10, labels = 20;
    std::uint64_t most = 1;
    for (const auto& entry : timeline.counts) most = std::max(most, entry.second);
    auto columns = static_cast<int>(timeline.counts.size());
    int step = std::max(2, chartWidth / std::max(columns, 1));
    int width = std::min(step * columns, chartWidth);
    std::string unit = timeline.unit == Timeline::Unit::day     ? "day"
                       : timeline.unit == Timeline::Unit::month ? "month"
                                                                : "year";
    out << "<section class=\"timeline\">\n<h2>Records per " << unit << "</h2>\n";
    out << "<svg xmlns=\"http://www.w3.org/2000/svg\" role=\"img\" width=\"" << number(chartWidth) << "\" height=\""
        << number(height + top + labels) << "\" viewBox=\"0 0 " << number(chartWidth) << " "
        << number(height + top + labels) << "\" aria-label=\"records per " << unit << "\">\n";
    for (int i = 0; i < columns; ++i) {
        const auto& [key, records] = timeline.counts[static_cast<std::size_t>(i)];
        auto tall = static_cast<int>((records * height + most / 2) / most);
        tall = std::max(tall, 1);
        int x = i * width / columns;
        out << "<g><title>" << timelineLabel(timeline, key) << ": " << countText(records) << "</title>"
            << "<rect class=\"day\" x=\"" << number(x) << "\" y=\"" << number(top + height - tall) << "\" width=\""
            << number(std::max(1, width / columns - 1)) << "\" height=\"" << number(tall) << "\"/></g>\n";
    }
    int baseline = top + height + 15;
    out << "<text x=\"0\" y=\"" << number(baseline) << "\">" << timelineLabel(timeline, timeline.counts.front().first)
        << "</text>\n";
    if (columns > 1)
        out << "<text x=\"" << number(width) << "\" y=\"" << number(baseline) << "\" text-anchor=\"end\">"
            << timelineLabel(timeline, timeline.counts.back().first) << "</text>\n";
    out << "<text x=\"" << number(width / 2) << "\" y=\"" << number(baseline) << "\" text-anchor=\"middle\">at most "
        << countText(most) << " a " << unit << "</text>\n";
    out << "</svg>\n</section>\n";
}

void writeQuestion(const QuestionSummary& question, std::size_t number, const SummaryContext& context, Output& out) {
    out << "<section class=\"question\">\n<h2>" << std::to_string(number) << ". "
        << escaped(columnHeading(question.question, Blanks::trimmed)) << "</h2>\n";
    out << "<p class=\"counts\">" << escaped(answeredText(question)) << "</p>\n";
    if (std::string figures = numbersText(question); !figures.empty())
        out << "<p class=\"figures\">" << escaped(figures) << "</p>\n";
    if (question.shown == Shown::listed)
        writeList(question, context, out);
    else
        writeChart(question, out);
    for (const std::string& more : {otherAnswersText(question), unlistedText(question)})
        if (!more.empty()) out << "<p class=\"other\">" << escaped(more) << "</p>\n";
    out << "</section>\n";
}

void writeField(std::string_view name, const std::string& value, Output& out) {
    out << "<tr><th>" << name << "</th><td>" << escaped(value) << "</td></tr>\n";
}

void writeTotals(const Summary& summary, const SummaryContext& context, Output& out) {
    out << "<table class=\"totals\">\n";
    if (!context.selection.empty()) writeField("Selected", std::string(context.selection), out);
    writeField("Records", recordsText(summary), out);
    if (summary.first) writeField("First", stampText(*summary.first), out);
    if (summary.last) writeField("Last", stampText(*summary.last), out);
    if (context.unattributedLines > 0) writeField("Unattributed", unattributedText(context.unattributedLines), out);
    out << "</table>\n";
    if (std::string note = interleavedNote(summary); !note.empty())
        out << "<p class=\"note\">" << escaped(note) << "</p>\n";
}

}  // namespace

void writeSummaryPage(const Summary& summary, const SummaryContext& context, Output& out) {
    std::string title = "Answers in " + escaped(context.fileName);
    std::string board = escapedCp437(context.board);
    out << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        << "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'unsafe-inline'\">\n"
        << "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
        << "<title>" << title << (board.empty() ? "" : " \u2013 " + board) << "</title>\n<style>" << pageStyle
        << "</style>\n</head>\n<body>\n";
    out << "<h1>" << title << "</h1>\n";
    if (!board.empty()) out << "<p class=\"board\">" << board << "</p>\n";
    writeTotals(summary, context, out);
    writeTimeline(summary.timeline, out);
    for (std::size_t i = 0; i < summary.questions.size(); ++i) writeQuestion(summary.questions[i], i + 1, context, out);
    out << "</body>\n</html>\n";
}

}  // namespace querion::report
