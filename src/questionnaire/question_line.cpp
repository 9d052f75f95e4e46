// Telling the lines of QUESTION.TXT apart. The comment test looks at three
// characters only and ignores case, so "Remember" is a comment too; the
// question and heading marks count only in the very first column, so a
// SysOp can show a "?" or "*" line to the caller by indenting it.
#include "questionnaire/question_line.h"

#include <algorithm>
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

bool QuestionFileLine::start() {
    offset_ = file_.position();
    if (!file_.nextLinePart(head_, ended_)) return false;
    whole_ = ended_;
    length_ = head_.size();
    headGiven_ = false;
    return true;
}

TextPieces& QuestionFileLine::from(std::size_t skip) {
    skip_ = skip;
    return *this;
}

bool QuestionFileLine::next(std::string_view& piece) {
    if (!headGiven_) {
        headGiven_ = true;
        piece = head_.substr(std::min(skip_, head_.size()));
        return true;
    }
    if (ended_) return false;
    file_.nextLinePart(piece, ended_);
    length_ += piece.size();
    return true;
}

void QuestionFileLine::finish() {
    headGiven_ = true;
    for (std::string_view part; !ended_;) next(part);
}

LineSpan QuestionFileLine::span(std::size_t skip) {
    finish();
    const std::uint64_t skipped = std::min<std::uint64_t>(skip, length_);
    return {offset_ + skipped, length_ - skipped};
}

}  // namespace querion
