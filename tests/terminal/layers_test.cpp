// The layers of the caller's side on their own: the editor as a value, the
// key units cut from what the line gave, and the pass-through protocol and
// CP437 codec between them and the line.
#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <vector>

#include "platform/fake/fake_platform.h"
#include "support/temp_dir.h"
#include "terminal/key_units.h"
#include "terminal/layers/caller_line.h"
#include "terminal/layers/charset_layer.h"
#include "terminal/layers/line_protocol.h"
#include "terminal/line_editor.h"

namespace querion::testing {
namespace {

using Effect = Keystroke::Effect;

LineEditor typed(std::string_view text) {
    LineEditor line;
    for (char c : text) line = line.press(std::string(1, c), {}).line;
    return line;
}

struct KeyCase {
    const char* name;
    std::string before;
    std::string unit;
    EditRules rules;
    Effect effect;
    std::string after;
    std::string echo;
};

void PrintTo(const KeyCase& c, std::ostream* out) { *out << c.name; }

class EditorKeys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(EditorKeys, AKeyGivesTheNextLineAndItsEcho) {
    const auto& c = GetParam();
    const LineEditor before = typed(c.before);
    const Keystroke key = before.press(c.unit, c.rules);
    EXPECT_EQ(key.effect, c.effect);
    EXPECT_EQ(key.line.text(), c.after);
    EXPECT_EQ(key.line.cursor(), c.after.size());
    EXPECT_EQ(key.echo, c.echo);
    // The line pressed on is a value: it is left as it was.
    EXPECT_EQ(before.text(), c.before);
}

const EditRules chat{.chat = true};
const EditRules titleEchoing{.enterAlone = true, .echoDroppedKeys = true};
const EditRules titleSilent{.enterAlone = true, .echoDroppedKeys = false};
const std::string full(LineEditor::limit, 'x');

INSTANTIATE_TEST_SUITE_P(
    Rules, EditorKeys,
    ::testing::Values(
        KeyCase{"letter", "ab", "c", {}, Effect::Typed, "abc", "c"},
        KeyCase{"enter", "ab", "\r", {}, Effect::Enter, "ab", "\r"},
        KeyCase{"backspace", "ab", "\b", {}, Effect::Erased, "a", ""},
        KeyCase{"delete", "ab", "\x7f", {}, Effect::Erased, "a", ""},
        KeyCase{"backspace on an empty line", "", "\b", {}, Effect::Ignored, "", ""},
        KeyCase{"control", "ab", "\x1b", {}, Effect::Ignored, "ab", ""},
        KeyCase{"extended key", "ab", std::string("\0B", 2), {}, Effect::Ignored, "ab", ""},
        KeyCase{"letter above 127", "ab", "\x82", {}, Effect::Typed, "ab\x82", "\x82"},
        KeyCase{"paste loses its controls", "", "ab\x1b[2Jc\x9b\x7f", {}, Effect::Typed, "ab[2Jc\x9b", "ab[2Jc\x9b"},
        KeyCase{"full line ends at the next key", full, "y", {}, Effect::Full, full, "y"},
        KeyCase{"chat keeps nothing", "ab", "c", chat, Effect::Typed, "ab", "c"},
        KeyCase{"chat rubs out on the screens only", "", "\b", chat, Effect::Erased, "", ""},
        KeyCase{"title echoes a stray key", "", "x", titleEchoing, Effect::Dropped, "", "x"},
        KeyCase{"title drops a stray key unechoed", "", "x", titleSilent, Effect::Ignored, "", ""},
        KeyCase{"title takes Enter", "", "\r", titleSilent, Effect::Enter, "", "\r"}),
    [](const auto& param) {
        std::string name = param.param.name;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return name;
    });

// The editor with the files in each charset: what it keeps, what it
// refuses, and how much one erase takes back on the caller's terminal.
struct CharsetKeyCase {
    const char* name;
    Charset files;
    std::string before;  // typed as one unit
    std::string unit;
    Effect effect;
    std::string after;
    std::string echo;
    int erasedColumns = 0;
};

TEST(EditorCharsets, WhatEachCharsetKeepsAndWhatOneEraseTakesBack) {
    const Charset cp437 = Charset::cp437;
    const Charset utf8 = Charset::utf8;
    const Charset ascii = Charset::ascii;
    const CharsetKeyCase cases[] = {
        {"CP437 letter", cp437, "Caf", "\x82", Effect::Typed, "Caf\x82", "\x82"},
        {"CP437 erase", cp437, "Caf\x82", "\b", Effect::Erased, "Caf", "", 1},
        {"CP437 no-break space", cp437, "a", "\xff", Effect::Typed, "a\xff", "\xff"},
        {"UTF-8 letter", utf8, "Caf", "é", Effect::Typed, "Café", "é"},
        {"UTF-8 Greek", utf8, "", "Ελλάδα", Effect::Typed, "Ελλάδα", "Ελλάδα"},
        {"UTF-8 erase takes the whole letter", utf8, "Café", "\b", Effect::Erased, "Caf", "", 1},
        {"UTF-8 erase takes a letter with its mark", utf8, "Cafe\xcc\x81", "\x7f", Effect::Erased, "Caf", "", 1},
        {"UTF-8 wide character", utf8, "日", "本", Effect::Typed, "日本", "本"},
        {"UTF-8 erase of a wide character", utf8, "日本", "\b", Effect::Erased, "日", "", 2},
        {"UTF-8 four-byte character", utf8, "a", "𝄞", Effect::Typed, "a𝄞", "𝄞"},
        {"UTF-8 mark on a letter", utf8, "e", "\xcc\x81", Effect::Typed, "e\xcc\x81", "\xcc\x81"},
        {"UTF-8 mark alone", utf8, "", "\xcc\x81", Effect::Ignored, "", ""},
        {"UTF-8 bidi override alone", utf8, "ab", "\xe2\x80\xae", Effect::Ignored, "ab", ""},
        {"UTF-8 bidi override between letters", utf8, "",
         "a\xe2\x80\xae"
         "b\xe2\x81\xa6"
         "c",
         Effect::Typed, "abc", "abc"},
        {"UTF-8 byte order mark", utf8, "", "\xef\xbb\xbf", Effect::Ignored, "", ""},
        {"UTF-8 C1 control in a paste", utf8, "",
         "ab\xc2\x9b"
         "2Jc",
         Effect::Typed, "ab2Jc", "ab2Jc"},
        {"UTF-8 private use", utf8, "", "\xee\x80\x80", Effect::Ignored, "", ""},
        {"UTF-8 noncharacter", utf8, "", "\xef\xbf\xbe", Effect::Ignored, "", ""},
        {"ASCII keeps ASCII", ascii, "ab", "c", Effect::Typed, "abc", "c"},
        {"ASCII refuses a letter above 127", ascii, "ab", "\x82", Effect::Ignored, "ab", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const EditRules rules{.files = c.files};
        const LineEditor before = LineEditor{}.press(c.before, rules).line;
        ASSERT_EQ(before.text(), c.before);
        const Keystroke key = before.press(c.unit, rules);
        EXPECT_EQ(key.effect, c.effect);
        EXPECT_EQ(key.line.text(), c.after);
        EXPECT_EQ(key.echo, c.echo);
        if (c.effect == Effect::Erased) {
            EXPECT_EQ(key.erasedColumns, c.erasedColumns);
        }
    }
}

// A line full by its columns: 127 wide characters fill it as 254 narrow
// ones do.
TEST(EditorCharsets, ALineIsFullByItsColumns) {
    const EditRules rules{.files = Charset::utf8};
    LineEditor line;
    for (int i = 0; i < LineEditor::limit / 2; ++i) line = line.press("日", rules).line;
    EXPECT_EQ(line.columns(), LineEditor::limit);
    EXPECT_EQ(line.press("a", rules).effect, Effect::Full);
    line = line.press("\b", rules).line;
    EXPECT_EQ(line.columns(), LineEditor::limit - 2);
    EXPECT_EQ(line.press("a", rules).effect, Effect::Typed);
}

struct SplitCase {
    const char* name;
    std::string chunk;
    std::vector<std::string> units;
    std::string typedAhead;
};

TEST(KeyUnits, AChunkIsOneUnitOrATextAndItsEnter) {
    const SplitCase cases[] = {
        {"one key", "a", {"a"}, ""},
        {"a line", "hello\r", {"hello", "\r"}, ""},
        {"CR LF", "hello\r\nnext", {"hello", "\r"}, "next"},
        {"CR NUL", std::string("hi\r\0", 4), {"hi", "\r"}, ""},
        {"two lines", "one\rtwo\r", {"one", "\r"}, "two\r"},
        {"an Enter alone", "\r", {"\r"}, ""},
        {"an extended key first", std::string("\0B\r", 3), {std::string("\0B\r", 3)}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KeyUnits units;
        const ChunkUnits split = units.split(c.chunk);
        EXPECT_EQ(std::vector<std::string>(split.begin(), split.end()), c.units);
        EXPECT_EQ(units.hasTypedAhead(), !c.typedAhead.empty());
        EXPECT_EQ(units.takeTypedAhead(), c.typedAhead);
        EXPECT_FALSE(units.hasTypedAhead());
    }
}

TEST(KeyUnits, EnterWithItsTrailerIsEnter) {
    for (std::string unit : {std::string("\r\n"), std::string("\r\0", 2), std::string("\r\n\0", 3)}) {
        normaliseEnter(unit);
        EXPECT_EQ(unit, "\r");
    }
    std::string text = "\rx";
    normaliseEnter(text);
    EXPECT_EQ(text, "\rx");
}

// A line opened on the fake machine's COM1.
struct OpenLine {
    OpenLine() { line.open(*platform.ports, lineSettingsFor("COM1", "2400", true)); }
    TempDir dir;
    fake::FakeMachine machine{dir.path(), LocalTime{2024, 1, 2, 32707}};
    Platform platform = machine.takePlatform();
    CallerLine line;
};

// The protocol and codec of a line without telnet, with CP437 files and a
// CP437 line, hand every byte on as it is, both ways (no run of these bytes
// is valid UTF-8), and see input exactly when the line has some.
TEST(LineLayers, PassThroughAndCp437CarryEveryByteUnchanged) {
    OpenLine open;
    auto& machine = open.machine;
    auto& line = open.line;
    auto protocol = makeLineProtocol(line);
    auto codec = makeCharsetLayer(*protocol, Charset::cp437, Charset::cp437);

    std::string every;
    for (int byte = 0; byte < 256; ++byte) every += static_cast<char>(byte);
    codec->send(every);
    EXPECT_EQ(machine.line()->sent(), every);

    EXPECT_FALSE(codec->hasInput());
    EXPECT_EQ(codec->receive(), "");
    machine.line()->arrive(every);
    EXPECT_TRUE(codec->hasInput());
    EXPECT_EQ(codec->receive(), every);
    EXPECT_FALSE(codec->hasInput());
}

TEST(LineLayers, ALostCarrierHangsTheLineUpWithDtrRaised) {
    OpenLine open;
    auto& machine = open.machine;
    auto& line = open.line;
    EXPECT_TRUE(line.carrierPresent());
    machine.line()->setModemStatus(0x30);
    EXPECT_FALSE(line.carrierPresent());
    EXPECT_FALSE(line.isOpen());
    EXPECT_NE(machine.line()->modemControl() & uart::dtr, 0);
    line.send("after");
    EXPECT_EQ(machine.line()->sent(), "");
}

}  // namespace
}  // namespace querion::testing
