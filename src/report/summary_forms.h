// The summary shown to a person: as text for a terminal of a given width,
// with each common answer's share drawn as a bar of block characters, and
// as one HTML page with a bar chart in inline SVG per question. The page
// needs nothing from outside (no scripts, fonts or images, and a policy
// that forbids loading any) and prints as it shows.
#pragma once

#include <functional>
#include <string_view>

#include "report/answer_tally.h"
#include "report/report_output.h"

namespace querion::report {

// One answer of a listed question, with who gave it and when.
struct ListedAnswer {
    std::string_view caller;  // CP437
    Stamp stamp;
    std::string_view answer;  // CP437, without surrounding blanks
};
// Streams the answers given to a question, in file order, from the
// records the summary counted.
using AnswerLister =
    std::function<void(const QuestionColumn& question, const std::function<void(const ListedAnswer&)>& each)>;

struct SummaryContext {
    std::string_view fileName;   // as the SysOp named it, UTF-8
    std::string_view selection;  // the filters in words, or ""
    std::uint64_t unattributedLines = 0;
    std::string_view board;  // the board's name (CP437), or ""
    bool anonymous = false;  // no caller's name anywhere
    AnswerLister listAnswers = {};
};

void writeSummaryText(const Summary& summary, const SummaryContext& context, int width, Output& out);
void writeSummaryPage(const Summary& summary, const SummaryContext& context, Output& out);

}  // namespace querion::report
