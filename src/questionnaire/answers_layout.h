// The bytes of ANSWERS.TXT: the header block a new file gets, the framed
// record header of each caller, the question-and-answer lines. Pure text
// functions; lines are returned without their CR LF, and crlfJoined turns a
// group of them into the text of one append.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace querion {

// "]", 76 equals signs, "[": the frame above and below each record header,
// and the last line of a record whose caller went through every question.
// Defined here, not in a source file, so that any constant built from it
// elsewhere is initialised after it.
inline const std::string frameLine = "]" + std::string(76, '=') + "[";
inline const std::string noAnswer = "*** No answer ***";

// The text preceded by floor((80 - length) / 2) blanks; none for 80 or more.
std::string centred(std::string_view text);

// The four lines a new or empty answers file begins with.
std::vector<std::string> answersHeaderBlock(std::string_view date, std::string_view time);
// The six lines that open one caller's record.
std::vector<std::string> recordHeader(std::string_view callerName, std::string_view date, std::string_view time);
// "Q: " question, "A: " answer, and the blank line that parts them from the next.
std::vector<std::string> questionAndAnswer(std::string_view question, std::string_view answer);

// The same lines as one text around a question given apart (a question
// line too long to hold): what goes before it and what after, CR LF
// included, so that before + question + after is the joined group.
struct AnswerFrame {
    std::string beforeQuestion;
    std::string afterQuestion;
};
AnswerFrame answerFrame(std::string_view answer);

// Lines joined with CR LF after each, ready for one append.
std::string crlfJoined(const std::vector<std::string>& lines);

}  // namespace querion
