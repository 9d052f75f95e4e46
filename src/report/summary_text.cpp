// The summary for a terminal. Widths are measured on the file's text before
// it becomes UTF-8 (a CP437 byte is one column, a UTF-8 character takes its
// display width). A bar is drawn in
// eighths of a block, so small shares still differ; the line stops one
// column short of the width, since many terminals wrap at the last one.
#include <algorithm>
#include <array>

#include "report/report_text.h"
#include "report/summary_forms.h"
#include "report/summary_words.h"

namespace querion::report {

namespace {

constexpr int indent = 3;
constexpr int gap = 2;
constexpr int percentWidth = 4;
constexpr int minimumLabel = 8;
constexpr int minimumBar = 10;
constexpr std::string_view fullBlock = "\u2588";
constexpr std::array<std::string_view, 8> partBlocks = {"",       "\u258F", "\u258E", "\u258D",
                                                        "\u258C", "\u258B", "\u258A", "\u2589"};
constexpr std::string_view ellipsis = "\u2026";

struct Columns {
    int label = minimumLabel;
    int bar = minimumBar;
    int count = 1;
};

std::string padded(std::string text, std::size_t columns, std::size_t width) {
    if (columns < width) text.append(width - columns, ' ');
    return text;
}

std::string rightAligned(const std::string& text, int width) {
    auto size = static_cast<int>(text.size());
    return size < width ? std::string(static_cast<std::size_t>(width - size), ' ') + text : text;
}

// The answer cut to `width` columns, with an ellipsis where it was cut.
std::string fittedLabel(std::string_view text, int width) {
    auto room = static_cast<std::size_t>(width);
    std::size_t columns = columnsOf(text);
    if (columns <= room) return padded(utf8Of(text), columns, room);
    std::string_view kept = text.substr(0, bytesWithin(text, room - 1));
    return padded(utf8Of(kept) + std::string(ellipsis), columnsOf(kept) + 1, room);
}

std::string barOf(std::uint64_t part, std::uint64_t whole, int width) {
    auto eighths = whole == 0 ? 0 : (part * static_cast<std::uint64_t>(width) * 8 + whole / 2) / whole;
    if (part > 0 && eighths == 0) eighths = 1;
    std::string bar;
    for (std::uint64_t i = 0; i < eighths / 8; ++i) bar += fullBlock;
    bar += partBlocks[eighths % 8];
    auto columns = static_cast<std::size_t>(eighths / 8 + (eighths % 8 ? 1 : 0));
    return padded(std::move(bar), columns, static_cast<std::size_t>(width));
}

// One layout for every question, so the bars of all of them line up: the
// longest answer shown, up to a third of the width, and the largest count.
Columns columnsFor(const Summary& summary, int width) {
    Columns columns;
    std::size_t longest = 0;
    for (const auto& question : summary.questions) {
        for (const auto& answer : barsOf(question)) {
            longest = std::max(longest, columnsOf(answer.shown));
            columns.count = std::max(columns.count, static_cast<int>(countText(answer.count).size()));
        }
    }
    columns.label = std::clamp(static_cast<int>(longest), minimumLabel, std::max(minimumLabel, width / 3));
    int fixed = indent + columns.label + gap + gap + columns.count + gap + percentWidth + 1;
    columns.bar = std::max(minimumBar, width - fixed);
    return columns;
}

void writeAnswer(const CommonAnswer& answer, const QuestionSummary& question, const Columns& columns, Output& out) {
    std::string line(indent, ' ');
    line += fittedLabel(answer.shown, columns.label);
    line.append(gap, ' ');
    line += barOf(answer.count, question.answered, columns.bar);
    line.append(gap, ' ');
    line += rightAligned(countText(answer.count), columns.count);
    line.append(gap, ' ');
    line += rightAligned(percentText(answer.count, question.answered), percentWidth);
    out << line << "\n";
}

// A listed answer: its date, who gave it and the answer, cut to the width.
void writeListed(const ListedAnswer& listed, const SummaryContext& context, int width, Output& out) {
    std::string line(indent, ' ');
    line += listed.stamp.valid ? listed.stamp.isoDate() : std::string(10, ' ');
    line += "  ";
    std::string cp437;
    if (!context.anonymous) cp437 += std::string(listed.caller) + ": ";
    cp437 += listed.answer;
    int room = std::max(minimumLabel, width - 1 - static_cast<int>(line.size()));
    if (columnsOf(cp437) <= static_cast<std::size_t>(room))
        line += utf8Of(cp437);
    else
        line += fittedLabel(cp437, room);
    out << line << "\n";
}

void writeQuestion(const QuestionSummary& question, std::size_t number, const Columns& columns,
                   const SummaryContext& context, int width, Output& out) {
    const std::string margin(indent, ' ');
    out << "\n" << std::to_string(number) << ". " << columnHeading(question.question, Blanks::trimmed) << "\n";
    out << margin << answeredText(question) << "\n";
    if (std::string figures = numbersText(question); !figures.empty()) out << margin << figures << "\n";
    for (const auto& answer : barsOf(question)) writeAnswer(answer, question, columns, out);
    for (const std::string& more : {otherAnswersText(question), unlistedText(question)})
        if (!more.empty()) out << margin << more << "\n";
    if (question.shown == Shown::listed && context.listAnswers)
        context.listAnswers(question.question,
                            [&](const ListedAnswer& listed) { writeListed(listed, context, width, out); });
}

void writeField(std::string_view name, const std::string& value, Output& out) {
    out << "  " << padded(std::string(name), name.size(), 15) << value << "\n";
}

void writeTotals(const Summary& summary, const SummaryContext& context, Output& out) {
    out << "Answers in " << context.fileName << "\n\n";
    if (!context.selection.empty()) writeField("Selected", std::string(context.selection), out);
    writeField("Records", recordsText(summary), out);
    if (summary.first) writeField("First", stampText(*summary.first), out);
    if (summary.last) writeField("Last", stampText(*summary.last), out);
    if (context.unattributedLines > 0) writeField("Unattributed", unattributedText(context.unattributedLines), out);
    if (std::string note = interleavedNote(summary); !note.empty()) out << "  " << note << "\n";
}

}  // namespace

void writeSummaryText(const Summary& summary, const SummaryContext& context, int width, Output& out) {
    writeTotals(summary, context, out);
    Columns columns = columnsFor(summary, width);
    for (std::size_t i = 0; i < summary.questions.size(); ++i)
        writeQuestion(summary.questions[i], i + 1, columns, context, width, out);
}

}  // namespace querion::report
