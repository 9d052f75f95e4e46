// A marked question file: a QUESTION.TXT whose first line is "#querion 2"
// and whose "%" lines give the next "?" question a kind (one of a list of
// options, several of them, yes or no, a point of a scale, a number in a
// range), make it required, name it, ask it only when an earlier answer
// says so, or show the caller the answers so far. This room reads such a
// file into a description and checks a caller's answer against a
// question's kind; it knows nothing of the terminal or the answers file,
// so the door, the report and the SysOp's check all read a file the same
// way. A file without the mark is not described at all: the door reads it
// as it always has.
//
// Option and label texts are kept as the bytes of the file (CP437 or
// UTF-8 alike); only ASCII letters are compared without regard to case.
//
// Reading is streamed and bounded: a directive line is held whole only up
// to `limits::directiveLine` bytes, and the description as a whole never
// holds more than `limits::describedBytes` bytes of text, so a file of any
// length or shape costs bounded memory. Whatever passes a bound is a
// directive error, not a cut.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_files.h"
#include "platform/failure.h"

namespace querion::survey {

// The kinds of line of any question file, told apart by their first
// characters exactly as read, without trimming: the first three characters
// "REM" in any case make a comment, then a leading "?" a question, a
// leading "*" a heading; anything else is text. In a marked file a leading
// "%" makes a directive; in an unmarked one that is text as always.
enum class LineKind { Comment, Question, Heading, Text, Directive };
LineKind classifyLine(std::string_view line, bool marked);

// True for the mark "#querion 2": case-blind, blanks (space or tab) before,
// between and after the two words allowed. Only the file's first line counts.
bool isMarkLine(std::string_view line);

enum class Kind { Text, Choice, Choices, YesNo, Scale, Number };
// "text", "choice", "choices", "yesno", "scale", "number".
std::string_view kindName(Kind kind);

namespace limits {
inline constexpr std::size_t options = 10'000;          // of one question
inline constexpr std::size_t optionBytes = 254;         // what a caller can type
inline constexpr std::size_t scalePoints = 100;         // HIGH - LOW + 1
inline constexpr std::size_t idBytes = 32;              // of a %id name
inline constexpr std::size_t directiveLine = 1 << 20;   // bytes of one "%" line
inline constexpr std::size_t describedBytes = 8 << 20;  // texts of the description together
inline constexpr std::size_t questions = 10'000;        // of a marked file
inline constexpr std::size_t errorsKept = 100;          // reported of one file
}  // namespace limits

// `%if NAME = VALUE` (equal) or `%if NAME != VALUE`.
struct Condition {
    std::string id;
    bool equal = true;
    std::string value;
};

// One "?" question of a marked file with what its directives said.
struct Question {
    Kind kind = Kind::Text;
    std::size_t line = 0;  // of the "?" line, the first line being 1
    // What the answers file records as the question: the heading before it
    // when there was one, else the prompt. Empty with `textInFile` set when
    // the line was too long to hold (TextReader::linePartLimit).
    std::string recordedText;
    bool textInFile = false;
    std::vector<std::string> options;  // Choice, Choices: in the file's order
    std::size_t max = 0;               // Choices: at most this many; 0 = any number
    // Scale and Number: the bounds, normalised as answers are stored
    // ("-3", "10.5"); a Number allows as many decimals as its bounds have.
    std::string low;
    std::string high;
    std::size_t decimals = 0;
    std::string lowLabel;  // Scale: shown beside LOW and HIGH
    std::string highLabel;
    bool required = false;
    std::string id;                     // %id; empty when not named
    std::vector<Condition> conditions;  // %if lines: all of them must hold
    bool results = false;               // %results
};

struct Survey {
    bool marked = false;
    bool review = false;              // %review anywhere in the file
    std::vector<Question> questions;  // every "?" line, in order
    // The index of the question named `id`, if any.
    std::optional<std::size_t> find(std::string_view id) const;
};

// A directive error: the line it is on and one plain sentence that says
// what is wrong ("%scale 1 1000 has 1000 points; a scale has at most 100.").
struct DirectiveError {
    std::size_t line = 0;
    std::string text;
};

// What reading a file gives: the description and every directive error
// found (the first `limits::errorsKept` of them), in line order.
struct Reading {
    Survey survey;
    std::vector<DirectiveError> errors;
    bool ok() const { return errors.empty(); }
};

// The numbered failure a directive error is: code `errors::syntaxError`,
// and a detail that names the file and its line for the SysOp
// ("QUESTION.TXT line 7: ...").
inline constexpr int syntaxError = 2;
Failure directiveFailure(std::string_view fileName, const DirectiveError& error);

// Reads a question file line by line. Pure: it is given the lines (or a
// line's first part, with `whole` false, when the line is longer) and
// builds the description. The first line decides whether the file is
// marked; an unmarked file is taken no further.
class Parser {
public:
    // One line as read, without its line end. `whole` is false when `text`
    // is only the line's first part (the rest is never needed, but a
    // directive must be whole).
    void addLine(std::string_view text, bool whole = true);
    // The end of the file: directives waiting for a question are errors.
    Reading finish();
    bool marked() const { return reading_.survey.marked; }

private:
    void directive(std::string_view text);
    void question(std::string_view text, bool whole);
    void setKind(Kind kind, std::string_view name);
    bool once(std::size_t& line, std::string_view name);
    friend struct DirectiveTable;
    void fail(std::string text);
    bool spend(std::size_t bytes);

    Reading reading_;
    std::size_t lineNumber_ = 0;
    std::string heading_;
    bool headingTooLong_ = false;
    std::size_t spent_ = 0;
    std::size_t errorCount_ = 0;
    // What the directives so far said of the next question, and on which
    // lines they stood (0: not given).
    Question next_;
    std::size_t firstPending_ = 0;
    std::size_t kindLine_ = 0;
    std::size_t maxLine_ = 0;
    std::size_t resultsLine_ = 0;
    std::size_t requiredLine_ = 0;
    std::size_t idLine_ = 0;
    bool full_ = false;  // the description reached its bound
    std::vector<std::string> ids_;
};

// Reads the whole file from where `file` stands, streamed. Directive lines
// are joined from their parts up to `limits::directiveLine`; other lines
// are never held beyond their first part.
Reading readSurvey(TextReader& file);
// The same for a file by name: what a check without a visit calls.
Reading readSurvey(const DosFiles& files, std::string_view fileName);

// --- Answers ---

// What a typed answer comes to. `accepted` with an empty `stored` is no
// answer at all (only for a question that is not required): the door
// records its own "no answer" text then. A refused answer carries the one
// short line the caller is shown before the question is asked again.
struct Verdict {
    bool accepted = false;
    std::string stored;
    std::string refusal;
};

// Checks `typed` (as the caller typed it) against the question's kind:
// - Text: anything, stored as typed.
// - Choice: a whole number from 1 to the number of options is that
//   position (even where an option's text is a number), else an option's
//   text, case-blind; stored as the option's text.
// - Choices: the whole answer an option's text, or numbers separated by
//   blanks or commas; stored as the options' texts in the list's order,
//   joined by " | ". More than `max` is refused.
// - YesNo: Y, N, Yes or No, case-blind; stored "Yes" or "No".
// - Scale: a whole number from LOW to HIGH; stored as the number.
// - Number: a number from LOW to HIGH, a decimal point or comma allowed
//   where a bound has decimals; stored with leading zeros and a "+"
//   dropped and a point for the comma.
// Blanks around a typed answer of any kind but Text are not part of it.
// An empty answer is refused for a required question.
Verdict checkAnswer(const Question& question, std::string_view typed);

// The short line for a refused answer of this question ("Please answer Y or N.").
std::string allowedText(const Question& question);
inline constexpr std::string_view requiredText = "An answer is required.";

// Whether a question's conditions hold, given how the earlier questions
// were answered: `answerOf(id)` is the stored answer of that question, or
// nothing when it was skipped. `=` holds for an answer equal to VALUE,
// case-blind; `!=` holds otherwise, a skipped question included.
using AnswerLookup = std::function<std::optional<std::string_view>(std::string_view id)>;
bool conditionsHold(const Question& question, const AnswerLookup& answerOf);

// The options a stored answer names, by index: one for a Choice, several
// for Choices, the point (0 for LOW) for a Scale, 0 for Yes and 1 for No.
// Empty for an answer that names none (no answer, or an answer recorded
// before the file was changed). What tallies count by.
std::vector<std::size_t> optionsOf(const Question& question, std::string_view stored);
// How many options a tally of the question has: options, 2 for YesNo,
// the points of a Scale, 0 for the others.
std::size_t tallyWidth(const Question& question);
// The label of a tally's option: its text, "Yes"/"No", the scale's number.
std::string tallyLabel(const Question& question, std::size_t index);

// --- Numbers ---

// A decimal number as text, exactly: any number of digits, no rounding.
struct Decimal {
    bool negative = false;
    std::string whole;         // digits without leading zeros; "0" for none
    std::string fraction;      // digits after the point, as typed
    std::string text() const;  // "-12.50"
};
// "+007,5" -> 7.5; nothing for anything but an optional sign, digits and
// at most one point or comma with a digit on at least one side.
std::optional<Decimal> parseDecimal(std::string_view text);
// -1, 0 or 1 as a is below, equal to or above b.
int compare(const Decimal& a, const Decimal& b);

}  // namespace querion::survey
