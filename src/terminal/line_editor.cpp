#include "terminal/line_editor.h"

#include "line/charset_codec.h"
#include "line/unicode_text.h"

namespace querion {

namespace {

// In CP437 every byte from 32 up is a character a key gives (DEL aside);
// in US-ASCII only those below 128.
bool isTypableByte(unsigned char byte, Charset files) {
    if (byte < 32 || byte == 127) return false;
    return files != Charset::ascii || byte < 128;
}

// The unit less what typing it key by key could not have given: controls
// (7-bit and C1), format characters, private use, unassigned code points,
// and a mark with no letter before it to be drawn on. So a paste cannot
// plant escape sequences or bidirectional overrides in the answers the
// SysOp reads.
std::string typableText(std::string_view unit, Charset files, bool lineEmpty) {
    std::string kept;
    if (files != Charset::utf8) {
        for (char c : unit)
            if (isTypableByte(static_cast<unsigned char>(c), files)) kept += c;
        return kept;
    }
    std::u32string characters;
    flushMixed(decodeMixed({}, unit, characters), characters);
    for (char32_t character : characters) {
        if (!acceptsTyped(files, character)) continue;
        if (displayWidth(character) == 0 && lineEmpty && kept.empty()) continue;
        appendInCharset(character, files, kept);
    }
    return kept;
}

}  // namespace

Keystroke LineEditor::press(std::string_view unit, const EditRules& rules) const& {
    return LineEditor{*this}.press(unit, rules);
}

// The editor's rules, in their order, on one key unit.
Keystroke LineEditor::press(std::string_view unit, const EditRules& rules) && {
    using Effect = Keystroke::Effect;
    Keystroke key{Effect::Ignored, std::move(*this), {}};
    LineEditor& line = key.line;
    if (unit.empty()) return key;
    if (unit == "\x7f" || unit == "\b") {
        // On an empty line a backspace does nothing at all, so it cannot eat
        // into the prompt.
        key.erasedColumns = 1;
        if (!rules.chat) {
            if (line.text_.empty()) return key;
            const LastCharacter last = lastCharacterOf(line.text_, rules.files);
            line.text_.resize(line.text_.size() - last.bytes);
            line.columns_ -= last.columns;
            key.erasedColumns = last.columns;
        }
        key.effect = Effect::Erased;
        return key;
    }
    auto first = static_cast<unsigned char>(unit[0]);
    const bool enter = unit == "\r";
    if (first < 32 && !enter) return key;
    if (first == 127 && unit.size() > 1) return key;
    if (!enter && rules.enterAlone && !rules.echoDroppedKeys) return key;

    key.echo = enter ? std::string(unit) : typableText(unit, rules.files, line.text_.empty());
    if (key.echo.empty()) return key;
    if (!enter && rules.enterAlone) {
        key.effect = Effect::Dropped;
        return key;
    }
    if (line.columns_ >= limit) {
        key.effect = Effect::Full;
        return key;
    }
    if (enter) {
        key.effect = Effect::Enter;
        return key;
    }
    key.effect = Effect::Typed;
    if (!rules.chat) {
        // Room for a line of single-byte characters from its first key, so
        // the keys after it do not grow the text step by step.
        if (line.text_.capacity() < static_cast<std::size_t>(limit)) line.text_.reserve(limit);
        line.text_ += key.echo;
        line.columns_ += displayColumns(key.echo, rules.files);
    }
    return key;
}

}  // namespace querion
