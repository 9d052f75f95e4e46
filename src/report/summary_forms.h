// The summary shown to a person: as text for a terminal of a given width,
// with each common answer's share drawn as a bar of block characters, and
// as one HTML page with a bar chart in inline SVG per question. The page
// needs nothing from outside (no scripts, fonts or images, and a policy
// that forbids loading any) and prints as it shows.
#pragma once

#include <string_view>

#include "report/answer_tally.h"
#include "report/report_output.h"

namespace querion::report {

struct SummaryContext {
    std::string_view fileName;   // as the SysOp named it, UTF-8
    std::string_view selection;  // the filters in words, or ""
    std::uint64_t unattributedLines = 0;
};

void writeSummaryText(const Summary& summary, const SummaryContext& context, int width, Output& out);
void writeSummaryPage(const Summary& summary, const SummaryContext& context, Output& out);

}  // namespace querion::report
