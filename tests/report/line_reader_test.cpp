// The answers file read as lines while a door may be appending to it:
// every line end the door or a Linux tool writes, Ctrl-Z, lines longer than
// the buffer, the part after the last line end, and a second reading that
// stops where the first one did.
#include "report/answers_source.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace querion::report {
namespace {

struct Read {
    std::vector<std::string> lines;  // "…" marks an overlong line, "+" an unfinished one
    std::uint64_t offset = 0;
};

Read readAll(const AnswersFile& file, std::optional<std::uint64_t> limit = {}) {
    LineReader reader(file, limit);
    Read read;
    Line line;
    while (reader.next(line)) {
        std::string text = line.overlong ? "\u2026" : std::string(line.text);
        read.lines.push_back(line.unfinished ? "+" + text : text);
        EXPECT_EQ(line.number, read.lines.size());
    }
    read.offset = reader.offset();
    return read;
}

Read readBytes(const std::string& bytes) {
    querion::testing::TempDir dir;
    dir.write("F", bytes);
    AnswersFile file(dir / "F");
    return readAll(file);
}

TEST(LineReader, EndsLinesAtCrLfLfAndCtrlZ) {
    EXPECT_EQ(readBytes("a\r\nb\nc\x1a"
                        "d\r\n\r\n")
                  .lines,
              (std::vector<std::string>{"a", "b", "c", "d", ""}));
    EXPECT_EQ(readBytes("a\r\n\x1a").lines, (std::vector<std::string>{"a", ""}));
    EXPECT_EQ(readBytes("").lines, std::vector<std::string>{});
    EXPECT_EQ(readBytes("a\rb\r\n").lines, std::vector<std::string>{"a\rb"});
}

TEST(LineReader, HandsOnWhatFollowsTheLastLineEndAsUnfinished) {
    Read read = readBytes("a\r\nhalf a li");
    EXPECT_EQ(read.lines, (std::vector<std::string>{"a", "+half a li"}));
    EXPECT_EQ(readBytes("a\r\nb\r").lines, (std::vector<std::string>{"a", "+b"}));
}

// Lines as long as the buffer or longer, and many lines crossing the
// buffer's refills, come out whole or marked overlong, never cut.
TEST(LineReader, KeepsLinesWholeAcrossRefillsAndMarksOverlongOnes) {
    std::string longest(LineReader::maxLineLength, 'y');
    std::string tooLong(LineReader::maxLineLength + 1, 'z');
    std::string bytes = "first\r\n" + longest + "\r\n" + tooLong + "\r\nafter\r\n" + tooLong + "\r\n";
    std::vector<std::string> expected = {"first", longest, "\u2026", "after", "\u2026"};
    std::string many;
    for (int i = 0; i < 200000; ++i) {
        std::string line = "line " + std::to_string(i);
        many += line + (i % 2 ? "\n" : "\r\n");
        expected.push_back(line);
    }
    EXPECT_EQ(readBytes(bytes + many).lines, expected);
    EXPECT_EQ(readBytes(std::string(3 * LineReader::maxLineLength, 'q')).lines, std::vector<std::string>{"\u2026"});
}

// A door appends between the two readings: the second stops where the
// first did, and the file getting shorter instead is noticed.
TEST(LineReader, ASecondReadingStopsWhereTheFirstDid) {
    querion::testing::TempDir dir;
    dir.write("F", "a\r\nb\r\n");
    AnswersFile file(dir / "F");
    Read first = readAll(file);
    ASSERT_EQ(first.offset, 6u);
    {
        std::ofstream append(dir / "F", std::ios::binary | std::ios::app);
        append << "c\r\nd";
    }
    LineReader limited(file, first.offset);
    Line line;
    std::vector<std::string> lines;
    while (limited.next(line)) lines.emplace_back(line.text);
    EXPECT_EQ(lines, (std::vector<std::string>{"a", "b"}));
    EXPECT_FALSE(limited.endedBeforeLimit());

    dir.write("F", "a\r\n");
    LineReader shrunk(file, first.offset);
    while (shrunk.next(line)) {}
    EXPECT_TRUE(shrunk.endedBeforeLimit());
}

}  // namespace
}  // namespace querion::report
