// The layout of ANSWERS.TXT, kept apart from the file itself so that every
// byte of it can be checked without a visit. The SysOp reads or prints the
// file as it is, so the frames are exactly 78 characters wide and the
// centred lines are centred on an 80-column page.
#include "questionnaire/answers_layout.h"

#include <cstddef>
#include <utility>

#include "visit/version.h"

namespace querion {

namespace {

constexpr std::size_t pageWidth = 80;
constexpr std::size_t framedTextWidth = 68;
constexpr std::string_view frameOpen = "]===|";
constexpr std::string_view frameClose = "|===[";

// The header block's own words: what made the file, and how to read it.
constexpr std::string_view creditIndent = "   ";
constexpr std::string_view creditTail = " - a questionnaire door for bulletin boards";
static_assert(creditIndent.size() + titleVersionLine.size() + creditTail.size() <= framedTextWidth);
const std::string creditText = std::string(creditIndent).append(titleVersionLine).append(creditTail);
constexpr std::string_view noticeText = "   Each record below holds one caller's answers, newest last.";
static_assert(noticeText.size() <= framedTextWidth);

// A text between the header block's side frames, filled with blanks to the
// frame's inner width.
std::string framedText(std::string_view text) {
    std::string line{frameOpen};
    line += text;
    line.append(framedTextWidth - text.size(), ' ');
    line += frameClose;
    return line;
}

std::string joined(std::string_view a, std::string_view b, std::string_view c = {}) {
    std::string text{a};
    text += b;
    text += c;
    return text;
}

}  // namespace

std::string centred(std::string_view text) {
    const std::size_t indent = text.size() < pageWidth ? (pageWidth - text.size()) / 2 : 0;
    std::string line(indent, ' ');
    line += text;
    return line;
}

std::vector<std::string> answersHeaderBlock(std::string_view date, std::string_view time) {
    std::string created = "]===|   This answer file was created by Querion on ";
    created += joined(date, " ", time);
    created += "   |===[";
    return {" ", created, framedText(creditText), framedText(noticeText)};
}

std::vector<std::string> recordHeader(std::string_view callerName, std::string_view date, std::string_view time) {
    return {" ",
            frameLine,
            centred(joined("Answered by: ", callerName)),
            centred(joined("On ", date, joined(" ", time))),
            frameLine,
            " "};
}

namespace {
constexpr std::string_view questionMark = "Q: ";
constexpr std::string_view answerMark = "A: ";
}  // namespace

std::vector<std::string> questionAndAnswer(std::string_view question, std::string_view answer) {
    return {joined(questionMark, question), joined(answerMark, answer), " "};
}

AnswerFrame answerFrame(std::string_view answer) {
    std::vector<std::string> lines = questionAndAnswer({}, answer);
    lines.front().clear();
    std::string after = crlfJoined(lines);
    return {std::string(questionMark), std::move(after)};
}

std::string crlfJoined(const std::vector<std::string>& lines) {
    std::size_t size = 0;
    for (const auto& line : lines) size += line.size() + 2;
    std::string text;
    text.reserve(size);
    for (const auto& line : lines) {
        text += line;
        text += "\r\n";
    }
    return text;
}

}  // namespace querion
