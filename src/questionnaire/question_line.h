// The kinds of line in QUESTION.TXT, told apart by their first characters:
// comments the SysOp leaves for himself, questions put to the caller,
// headings that stand for the question that follows them, and plain text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/dos_files.h"
#include "platform/text_pieces.h"

namespace querion {

enum class QuestionLineKind { Comment, Question, Heading, Text };

// Classifies the line exactly as read, without trimming: the first three
// characters "REM" in any case make a comment, then a leading "?" a
// question, a leading "*" a heading; anything else is text.
QuestionLineKind classifyQuestionLine(std::string_view line);

// Where a line's text lies in the question file, to be read again from it.
struct LineSpan {
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
};

// One line of QUESTION.TXT as it is read. Its first part, which is all of a
// line of any ordinary length, tells its kind; the rest of a longer line
// comes as pieces while it is shown, so that no line is ever held whole,
// and where it must be recorded it is read again from the file.
class QuestionFileLine final : public TextPieces {
public:
    explicit QuestionFileLine(TextReader& file) : file_(file) {}

    // Reads the first part of the next line; false at the end of the file.
    bool start();
    std::string_view head() const { return head_; }
    // The head is the whole line.
    bool whole() const { return whole_; }
    // The line from its byte `skip` on, as pieces (to be given once).
    TextPieces& from(std::size_t skip);
    // Reads past what is left of the line.
    void finish();
    // The line from its byte `skip` on, in the file; the line is finished.
    LineSpan span(std::size_t skip);

    bool next(std::string_view& piece) override;

private:
    TextReader& file_;
    std::string_view head_;
    std::uint64_t offset_ = 0;  // of the line's first byte
    std::uint64_t length_ = 0;  // of the line read so far, without its end
    std::size_t skip_ = 0;
    bool whole_ = true;
    bool ended_ = true;
    bool headGiven_ = false;
};

}  // namespace querion
