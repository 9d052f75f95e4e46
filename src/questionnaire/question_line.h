// The kinds of line in QUESTION.TXT, told apart by their first characters:
// comments the SysOp leaves for himself, questions put to the caller,
// headings that stand for the question that follows them, and plain text.
#pragma once

#include <string_view>

namespace querion {

enum class QuestionLineKind { Comment, Question, Heading, Text };

// Classifies the line exactly as read, without trimming: the first three
// characters "REM" in any case make a comment, then a leading "?" a
// question, a leading "*" a heading; anything else is text.
QuestionLineKind classifyQuestionLine(std::string_view line);

}  // namespace querion
