// The kinds of line in QUESTION.TXT, told apart by their first characters.
#pragma once

#include <string_view>

namespace querion {

enum class QuestionLineKind { Comment, Question, Heading, Text };

QuestionLineKind classifyQuestionLine(std::string_view line);

}  // namespace querion
