// The layer above the key units: the line being typed, as a value. A key
// unit turns a line into the next line and an echo; the editor does no I/O,
// so what a key does can be told from the value alone. The terminal shows
// the echo on the two sides, each by its own rules.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/charset.h"

namespace querion {

// What the wait the key arrives in makes of it.
struct EditRules {
    // Both sides type into one stream: nothing is kept as a line.
    bool chat = false;
    // The title screen waits for Enter alone; other keys are dropped ...
    bool enterAlone = false;
    // ... after their echo to the caller's line (PCBoard), or unechoed.
    bool echoDroppedKeys = true;
    // What the line is kept in: a character this charset cannot hold is
    // never typed, and an erase takes back one whole character of it.
    Charset files = Charset::cp437;
};

class LineEditor;

// What one key unit did.
struct Keystroke;

class LineEditor {
public:
    // A line holds this many columns (a character each, two for an East
    // Asian wide one); the key after them ends it.
    static constexpr int limit = 254;

    LineEditor() = default;

    const std::string& text() const { return text_; }
    // The columns the line takes on the caller's terminal.
    int columns() const { return columns_; }
    // Where the next character goes: always the end of the line, as there
    // are no keys that move it.
    std::size_t cursor() const { return text_.size(); }

    Keystroke press(std::string_view unit, const EditRules& rules) const&;
    // The same for an editor that its next line replaces
    // (`editor = std::move(editor).press(unit, rules).line`): the line's
    // storage moves on to the next line, so a key typed allocates nothing.
    Keystroke press(std::string_view unit, const EditRules& rules) &&;

    bool operator==(const LineEditor&) const = default;

private:
    std::string text_;
    int columns_ = 0;
};

struct Keystroke {
    enum class Effect {
        Ignored,  // nothing happened, not even for the idle time
        Erased,   // a character rubbed out (in a chat, on the screens only)
        Dropped,  // echoed to the caller's line, then dropped
        Typed,    // echoed on both sides and, outside a chat, kept
        Enter,    // the line ends
        Full,     // echoed, and the line ends because it is full
    };
    Effect effect = Effect::Ignored;
    LineEditor line;
    // The characters to echo, for Dropped, Typed, Enter and Full: the unit,
    // less what typing it key by key could not have given.
    std::string echo;
    // For Erased: the columns rubbed out, on the caller's terminal and on
    // the local screen alike.
    int erasedColumns = 0;

    bool endsLine() const { return effect == Effect::Enter || effect == Effect::Full; }
};

}  // namespace querion
