// The console socket's wire format: frames as changes from the screen a
// client last saw (applied, they give the new screen, and they send little),
// the stream reader that cuts greeting lines and messages out of what
// arrives in any pieces, the greeting lines of both sides and of other
// versions, key units and the node's description.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/linux/console_protocol.h"
#include "platform/text_screen.h"

namespace querion::linuxos::protocol {
namespace {

TextScreen screenWith(std::string_view text, int row = 1, int column = 1, std::uint8_t attr = attribute(7, 0)) {
    TextScreen screen;
    screen.setAttribute(attr);
    screen.moveCursor(row, column);
    screen.write(text);
    return screen;
}

// The cells and the cursor, which is what a client shows.
bool looksTheSame(const TextScreen& a, const TextScreen& b) {
    if (a.cursorRow() != b.cursorRow() || a.cursorColumn() != b.cursorColumn()) return false;
    for (int row = 1; row <= TextScreen::rows; ++row)
        for (int column = 1; column <= TextScreen::columns; ++column)
            if (a.cell(row, column) != b.cell(row, column)) return false;
    return true;
}

int runsIn(const std::string& payload) {
    int runs = 0;
    for (std::size_t at = 2; at + 4 <= payload.size(); ++runs) {
        int count = (static_cast<unsigned char>(payload[at + 2]) << 8) | static_cast<unsigned char>(payload[at + 3]);
        at += 4 + 4 * static_cast<std::size_t>(count);
    }
    return runs;
}

// ---- Frames ------------------------------------------------------------------------------

TEST(FrameChanges, AppliedToTheLastScreenTheyGiveTheNext) {
    TextScreen scrolled = screenWith("first\r\nsecond\r\n");
    for (int i = 0; i < 30; ++i) scrolled.write("line " + std::to_string(i) + "\r\n");
    TextScreen statusRows = screenWith(std::string(79, ' '), 24, 1, attribute(0, 15));
    statusRows.moveCursor(5, 10);
    TextScreen cursorMoved = screenWith("x");
    cursorMoved.moveCursor(9, 40);
    TextScreen bottomRight;
    bottomRight.setCell(25, 80, cellOf(U'\u2588', attribute(14, 1)));
    // Characters beyond CP437 and a wide one, each in a colour of its own.
    TextScreen unicode;
    unicode.moveCursor(4, 2);
    unicode.setAttribute(attribute(11, 0));
    for (char32_t c : std::u32string_view(U"Caf\u00e9 ")) unicode.putCharacter(c, 1);
    unicode.setAttribute(attribute(14, 1));
    for (char32_t c : std::u32string_view(U"\u0395\u03bb\u03bb\u03ac\u03b4\u03b1")) unicode.putCharacter(c, 1);
    unicode.setAttribute(attribute(10, 4));
    unicode.putCharacter(U'\u65e5', 2);
    unicode.putCharacter(U'\U0001D11E', 1);
    // A wide character half overwritten: its other half goes blank.
    TextScreen broken = unicode;
    broken.moveCursor(4, 14);
    broken.write("x");
    struct Case {
        const char* name;
        TextScreen last;
        TextScreen next;
        int runs;
        std::size_t size;  // of the payload; 0: not checked
    };
    const Case cases[] = {
        {"one cell", TextScreen{}, screenWith("x"), 1, 2 + 4 + 4},
        {"a word", TextScreen{}, screenWith("Hello", 3, 7), 1, 2 + 4 + 20},
        {"a colour alone", screenWith("x"), screenWith("x", 1, 1, attribute(12, 0)), 1, 2 + 4 + 4},
        {"two changes a cell apart share a run", TextScreen{}, screenWith("a b"), 1, 2 + 4 + 12},
        {"two cells apart they do not", TextScreen{}, screenWith("a  b"), 2, 2 + 8 + 8},
        {"letters beyond CP437, a wide one and one beyond 16 bits", TextScreen{}, unicode, 1, 2 + 4 + 4 * 14},
        {"a wide character broken", unicode, broken, 1, 2 + 4 + 4 * 2},
        {"the cursor alone", screenWith("x"), cursorMoved, 0, 2},
        {"a scrolled screen", screenWith("first\r\nsecond\r\n"), scrolled, -1, 0},
        {"the status rows", TextScreen{}, statusRows, 1, 0},
        {"the last cell of the screen", TextScreen{}, bottomRight, 1, 2 + 4 + 4},
        {"all back to blank", scrolled, TextScreen{}, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string payload = frameChanges(c.last, c.next);
        ASSERT_FALSE(payload.empty());
        if (c.runs >= 0) {
            EXPECT_EQ(runsIn(payload), c.runs);
        }
        if (c.size > 0) {
            EXPECT_EQ(payload.size(), c.size);
        }
        TextScreen shown = c.last;
        ASSERT_TRUE(applyFrame(payload, shown));
        EXPECT_TRUE(looksTheSame(shown, c.next)) << shown.dump();
    }
}

// What a viewer cannot see (the current colour, the text window) is no change.
TEST(FrameChanges, NothingToSendWhenNothingVisibleChanged) {
    TextScreen last = screenWith("same");
    TextScreen next = last;
    next.setAttribute(attribute(14, 1));
    next.setWindow(1, 23);
    next.moveCursor(last.cursorRow(), last.cursorColumn());
    EXPECT_EQ(frameChanges(last, next), "");
    EXPECT_EQ(frameChanges(last, last), "");
}

TEST(WholeFrame, PaintsEveryCellWhateverWasThere) {
    TextScreen next = screenWith("\xC9\xCD\xBB the PC's own glyphs", 12, 3, attribute(11, 1));
    TextScreen junk = screenWith(std::string(2000, '#'), 1, 1, attribute(4, 6));
    std::string payload = wholeFrame(next);
    EXPECT_EQ(payload.size(), 2u + 4u + 4u * 2000u);
    ASSERT_TRUE(applyFrame(payload, junk));
    EXPECT_TRUE(looksTheSame(junk, next)) << junk.dump();
}

TEST(ApplyFrame, RefusesWhatIsNotAFrame) {
    std::string fine = frameChanges(TextScreen{}, screenWith("ab"));  // cursor 1,3; run 0, 2 cells
    struct Case {
        const char* name;
        std::string payload;
    };
    const Case cases[] = {
        {"empty", ""},
        {"a cursor byte alone", std::string(1, '\1')},
        {"cursor row 0", std::string("\0\1", 2)},
        {"cursor row 26", std::string("\x1a\1", 2)},
        {"cursor column 81", std::string("\1\x51", 2)},
        {"a run header cut short", fine.substr(0, 4)},
        {"cells cut short", fine.substr(0, fine.size() - 1)},
        {"a run of no cells", std::string("\1\1\0\0\0\0", 6)},
        {"a run past the last cell", std::string("\1\1\x07\xCF\0\2", 6) + std::string("\0\0a\7\0\0a\7", 8)},
        {"a cell of no part there is", std::string("\1\1\0\0\0\1\x60\0a\7", 10)},
        {"a code point beyond Unicode", std::string("\1\1\0\0\0\1\x11\0\0\7", 10)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextScreen screen;
        EXPECT_FALSE(applyFrame(c.payload, screen));
    }
    TextScreen screen;
    EXPECT_TRUE(applyFrame(fine, screen));
}

// ---- The stream ----------------------------------------------------------------------------

std::string encoded(char type, std::string_view payload) {
    auto message = encodeMessage(type, payload);
    EXPECT_TRUE(message.has_value());
    return message.value_or("");
}

TEST(StreamReader, CutsTheGreetingAndTheMessagesOutOfPiecesOfAnySize) {
    std::string stream = doorGreeting() + encoded(type::node, "pid=7\n") + encoded(type::frame, std::string(300, 'x')) +
                         encoded(type::bye, "");
    for (std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{7}, stream.size()}) {
        SCOPED_TRACE(piece);
        StreamReader reader;
        std::vector<std::string> seen;
        for (std::size_t at = 0; at < stream.size(); at += piece) {
            reader.feed(std::string_view(stream).substr(at, piece));
            if (seen.empty())
                if (auto line = reader.takeLine()) seen.push_back("line " + *line);
            if (seen.empty()) continue;
            while (auto message = reader.takeMessage())
                seen.push_back(std::string(1, message->type) + std::to_string(message->payload.size()));
        }
        EXPECT_FALSE(reader.failed());
        EXPECT_EQ(seen, (std::vector<std::string>{"line querion-console 2", "N6", "F300", "B0"}));
        EXPECT_EQ(reader.buffered(), 0u);
    }
}

TEST(StreamReader, WhatIsTooLongIsNotThisProtocol) {
    StreamReader lines;
    lines.feed(std::string(longestLine + 1, 'a'));
    EXPECT_FALSE(lines.takeLine().has_value());
    EXPECT_TRUE(lines.failed());

    StreamReader keys(2);
    keys.feed(encoded(type::key, "abc"));
    EXPECT_FALSE(keys.takeMessage().has_value());
    EXPECT_TRUE(keys.failed());
    keys.feed(encoded(type::key, "a"));
    EXPECT_FALSE(keys.takeMessage().has_value()) << "a failed stream stays failed";

    EXPECT_FALSE(encodeMessage(type::frame, std::string(largestPayload + 1, 'x')).has_value());
    EXPECT_TRUE(encodeMessage(type::frame, std::string(largestPayload, 'x')).has_value());
}

// ---- Greetings -------------------------------------------------------------------------------

TEST(Greeting, EachSideAndEachVersionIsToldApart) {
    using Kind = Greeting::Kind;
    struct Case {
        std::string line;
        Kind kind;
        int version;
        std::string rest;
    };
    auto withoutEnd = [](const std::string& line) { return line.substr(0, line.size() - 1); };
    const Case cases[] = {
        {withoutEnd(doorGreeting()), Kind::speaks, version, ""},
        {withoutEnd(clientGreeting(Purpose::attach)), Kind::speaks, version, "attach"},
        {withoutEnd(clientGreeting(Purpose::list)), Kind::speaks, version, "list"},
        {withoutEnd(refusal("only the door's own user\nand root")), Kind::refused, 0,
         "only the door's own user and root"},
        {"querion-console 2", Kind::speaks, 2, ""},
        {"querion-console 17 attach colour", Kind::speaks, 17, "attach colour"},
        {"querion-console 0", Kind::foreign, 0, ""},
        {"querion-console -1", Kind::foreign, 0, ""},
        {"querion-console one", Kind::foreign, 0, ""},
        {"querion-console", Kind::foreign, 0, ""},
        {"querion-consoles 1", Kind::foreign, 0, ""},
        {"SSH-2.0-OpenSSH_9.2", Kind::foreign, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Greeting greeting = parseGreeting(c.line);
        EXPECT_EQ(greeting.kind, c.kind);
        if (c.kind == Kind::foreign) continue;
        EXPECT_EQ(greeting.version, c.version);
        EXPECT_EQ(greeting.rest, c.rest);
    }
    EXPECT_EQ(parsePurpose("attach"), Purpose::attach);
    EXPECT_EQ(parsePurpose("list"), Purpose::list);
    EXPECT_FALSE(parsePurpose("attach colour").has_value());
    EXPECT_FALSE(parsePurpose("").has_value());
}

// ---- Keys and the node -------------------------------------------------------------------------

TEST(KeyUnit, OneCharacterOrNulAndAScanCode) {
    struct Case {
        std::string payload;
        bool unit;
    };
    const Case cases[] = {
        {"a", true},
        {"\r", true},
        {"\x1b", true},
        {std::string("\0D", 2), true},
        {"", false},
        {"ab", false},
        {std::string(1, '\0'), false},
        {std::string("\0DD", 3), false},
    };
    for (const Case& c : cases) EXPECT_EQ(isKeyUnit(c.payload), c.unit) << testing::PrintToString(c.payload);
}

TEST(NodeFacts, GoAndComeBackAndUnknownFieldsAreSkipped) {
    NodeFacts facts{4242, "qrionpcb", "JOHN SMITH", "21:04:11", 312, 3, " JOHN SMITH   Querion for PCB 12.x"};
    EXPECT_EQ(decodeNode(encodeNode(facts)), facts);
    NodeFacts later = decodeNode("colour=yes\n" + encodeNode(facts) + "mood=fine\nno equals sign\n");
    EXPECT_EQ(later, facts);
    NodeFacts broken = decodeNode("pid=12x\non=\nidle=-\ncaller=A\nB\n");
    EXPECT_EQ(broken.pid, 0);
    EXPECT_EQ(broken.secondsOn, -1);
    EXPECT_EQ(broken.caller, "A");
    NodeFacts twoLines = decodeNode(encodeNode({1, "b", "EVE\nstatus=forged", "", -1, 0, ""}));
    EXPECT_EQ(twoLines.caller, "EVE status=forged");
    EXPECT_EQ(twoLines.status, "");
    // What the host told beyond the name comes along only where there is any,
    // so a door of an older drop file sends what it always sent.
    EXPECT_EQ(encodeNode(facts).find("about="), std::string::npos);
    NodeFacts told = facts;
    told.about = "alias Tess, node 3";
    EXPECT_EQ(decodeNode(encodeNode(told)), told);
}

// Every byte is a glyph: an escape in a caller's name never reaches a terminal as one.
TEST(GlyphText, ControlBytesBecomeTheirPcGlyphs) {
    EXPECT_EQ(glyphText("JOHN"), "JOHN");
    EXPECT_EQ(glyphText("\x1b[2J"), "\u2190[2J");
    EXPECT_EQ(glyphText("\x81"
                        "ber\x07"),
              "\u00FCber\u2022");
}

}  // namespace
}  // namespace querion::linuxos::protocol
