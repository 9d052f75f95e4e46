// The bytes of ANSWERS.TXT: the header block a new file gets, the framed
// record header of each caller, the question-and-answer lines. Pure text
// functions; lines are returned without their CR LF.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace querion {

extern const std::string frameLine;
inline const std::string noAnswer = "*** No answer ***";

// The text preceded by floor((80 - length) / 2) blanks; none for 80 or more.
std::string centred(std::string_view text);

std::vector<std::string> answersHeaderBlock(std::string_view date, std::string_view time);
std::vector<std::string> recordHeader(std::string_view callerName, std::string_view date,
                                      std::string_view time);
std::vector<std::string> questionAndAnswer(std::string_view question, std::string_view answer);

// Lines joined with CR LF after each, ready for one append.
std::string crlfJoined(const std::vector<std::string>& lines);

}  // namespace querion
