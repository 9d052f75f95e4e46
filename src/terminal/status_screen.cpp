// The status rows drawn onto the SysOp's screen, in the characters of the
// files' charset; each text is written whole on its own, so nothing of the
// dialogue's text can run into a field.
#include "terminal/status_screen.h"

#include "terminal/screen_text.h"

#include <algorithm>
#include <stdexcept>

namespace querion {

StatusLayout standardStatusLayout(int speedColumn) {
    using F = StatusField;
    return {1,
            23,
            79,
            {{F::CallerName, 24, 2},
             {F::Banner, 24, 0},
             {F::Speed, 24, speedColumn},
             {F::Graphics, 24, 63},
             {F::EntryTime, 24, 68},
             {F::Clock, 24, 74}},
            {{25, 2, "[F8] Return to BBS"},
             {25, 25, "[F9] Display On/Off"},
             {25, 49, "[F10] Chat"},
             {25, 64, "[Esc] Exit Chat"}}};
}

const StatusPlace& StatusLayout::place(StatusField field) const {
    for (const auto& each : fields)
        if (each.field == field) return each;
    throw std::logic_error("status layout without a place for a field");
}

std::string StatusScreen::fieldText(StatusField field) const {
    switch (field) {
        case StatusField::CallerName: return facts_.callerName;
        case StatusField::Banner: return facts_.banner;
        case StatusField::Speed: return "[" + facts_.connectText + "]";
        case StatusField::Graphics: return facts_.graphicsTag;
        case StatusField::EntryTime: return facts_.entryTime.substr(0, 5);
        case StatusField::Clock: return facts_.clock.substr(0, 5);
    }
    return {};
}

// A field too long for its row stops at the last column rather than wrap
// onto the next row or scroll the screen.
void StatusScreen::writeAt(TextScreen& screen, int row, int column, const std::string& text) const {
    const int lastColumn = layout_.lastColumn;
    if (column > lastColumn) return;
    screen.moveCursor(row, column);
    const int room = lastColumn - column + 1;
    // A sequence the text leaves unfinished shows as its bytes' glyphs.
    ScreenText shown;
    shown.write(screen, text, facts_.charset, room);
    shown.finish(screen, lastColumn - screen.cursorColumn() + 1);
}

void StatusScreen::draw(TextScreen& screen) const {
    screen.setWindow(1, TextScreen::rows);
    screen.setAttribute(rowsAttribute);
    const std::string blankRow(static_cast<std::size_t>(layout_.lastColumn), ' ');
    for (int row = layout_.firstStatusRow(); row <= TextScreen::rows; ++row) writeAt(screen, row, 1, blankRow);
    for (const auto& place : layout_.fields) {
        const std::string text = fieldText(place.field);
        if (place.field != StatusField::Banner) {
            writeAt(screen, place.row, place.column, text);
            continue;
        }
        // Centred on the row, unless the name before it is too long: then
        // one blank behind the name.
        int column = (layout_.lastColumn - displayColumns(text, facts_.charset)) / 2;
        if (screen.cursorRow() == place.row && screen.cursorColumn() > column) column = screen.cursorColumn() + 1;
        writeAt(screen, place.row, column, text);
    }
    for (const auto& entry : layout_.legend) writeAt(screen, entry.row, entry.column, entry.text);
    keepDialogueWindow(screen);
    screen.moveCursor(layout_.dialogueTop, 1);
}

// The window reaches down to the clock's row while it is written, so that
// writing there moves nothing of the dialogue.
void StatusScreen::drawClock(TextScreen& screen) const {
    const int row = screen.cursorRow();
    const int column = screen.cursorColumn();
    const StatusPlace& clock = layout_.place(StatusField::Clock);
    screen.setWindow(layout_.dialogueTop, clock.row);
    screen.setAttribute(rowsAttribute);
    writeAt(screen, clock.row, clock.column, fieldText(StatusField::Clock));
    keepDialogueWindow(screen);
    screen.moveCursor(row, column);
}

}  // namespace querion
