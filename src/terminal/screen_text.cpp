#include "terminal/screen_text.h"

#include <algorithm>
#include <cstdint>

#include "line/unicode_text.h"

namespace querion {

void ScreenText::write(TextScreen& screen, std::string_view text, Charset files, int room) {
    if (files != Charset::utf8) {
        screen.write(text.substr(0, static_cast<std::size_t>(std::max(room, 0))));
        return;
    }
    while (!text.empty() && room > 0) {
        if (carry_.empty()) {
            std::size_t ascii = 0;
            const auto limit = std::min(text.size(), static_cast<std::size_t>(room));
            while (ascii < limit && static_cast<std::uint8_t>(text[ascii]) < 0x80) ++ascii;
            if (ascii > 0) {
                screen.write(text.substr(0, ascii));
                room -= static_cast<int>(ascii);
                text.remove_prefix(ascii);
                continue;
            }
        }
        std::size_t end = 1;
        while (end < text.size() && static_cast<std::uint8_t>(text[end]) >= 0x80) ++end;
        characters_.clear();
        carry_ = decodeMixed(carry_, text.substr(0, end), characters_);
        text.remove_prefix(end);
        room = showAll(screen, room);
    }
}

void ScreenText::finish(TextScreen& screen, int room) {
    characters_.clear();
    flushMixed(carry_, characters_);
    carry_ = {};
    showAll(screen, room);
}

// The room left, or -1 once a character did not fit.
int ScreenText::showAll(TextScreen& screen, int room) {
    for (char32_t character : characters_) {
        const int used = show(screen, character, room);
        if (used < 0) return -1;
        room -= used;
    }
    return room;
}

// The columns it took, or -1 when it needs more than `room`.
int ScreenText::show(TextScreen& screen, char32_t character, int room) {
    if (character < 0x80) {
        if (room < 1) return -1;
        screen.put(static_cast<std::uint8_t>(character));
        return 1;
    }
    const int width = displayWidth(character);
    if (width == 0) {
        if (auto base = screen.lastGlyph())
            if (auto composed = composedWith(*base, character)) screen.replaceLastGlyph(*composed);
        return 0;
    }
    if (width > room) return -1;
    screen.putCharacter(character, width);
    return width;
}

}  // namespace querion
