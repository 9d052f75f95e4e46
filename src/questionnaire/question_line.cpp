// Telling the lines of QUESTION.TXT apart. The comment test looks at three
// characters only and ignores case, so "Remember" is a comment too; the
// question and heading marks count only in the very first column, so a
// SysOp can show a "?" or "*" line to the caller by indenting it.
#include "questionnaire/question_line.h"

#include <array>

#include "platform/ascii.h"

namespace querion {

namespace {

bool isComment(std::string_view line) {
    constexpr std::string_view mark = "REM";
    if (line.size() < mark.size()) return false;
    for (std::size_t i = 0; i < mark.size(); ++i) {
        if (upperAscii(line[i]) != mark[i]) return false;
    }
    return true;
}

struct LeadMark {
    char mark;
    QuestionLineKind kind;
};

constexpr std::array<LeadMark, 2> leadMarks{{
    {'?', QuestionLineKind::Question},
    {'*', QuestionLineKind::Heading},
}};

}  // namespace

QuestionLineKind classifyQuestionLine(std::string_view line) {
    if (isComment(line)) return QuestionLineKind::Comment;
    if (line.empty()) return QuestionLineKind::Text;
    for (const auto& lead : leadMarks) {
        if (line.front() == lead.mark) return lead.kind;
    }
    return QuestionLineKind::Text;
}

}  // namespace querion
