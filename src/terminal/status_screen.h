// The SysOp's status rows as a screen of their own: rows 24 and 25 of the
// local screen, below the dialogue window, never sent to the caller. It
// holds what the rows say (who is on line, at what speed and with which
// graphics, when the caller came in, the clock, the legend of the SysOp
// keys) and draws it onto the emulated screen. It knows that screen and
// nothing above it: the terminal tells it what changed and when to draw.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "line/charset_codec.h"
#include "platform/text_screen.h"

namespace querion {

// Where each field of the caller's row goes and the legend of the SysOp
// keys, as a build's profile gives them. Columns count from 1; nothing is
// drawn past lastColumn (column 80 would wrap onto the next row).
enum class StatusField { CallerName, Banner, Speed, Graphics, EntryTime, Clock };
struct StatusPlace {
    StatusField field;
    int row;
    int column;  // for the banner: where it goes when the name leaves room
};
struct LegendPlace {
    int row;
    int column;
    const char* text;
};
struct StatusLayout {
    int dialogueTop = 1;
    int dialogueBottom = 23;  // the rows below it are the status rows
    int lastColumn = 79;
    std::vector<StatusPlace> fields;
    std::vector<LegendPlace> legend;

    int firstStatusRow() const { return dialogueBottom + 1; }
    const StatusPlace& place(StatusField field) const;
};
// The layout every build shares, with the speed field at `speedColumn`.
StatusLayout standardStatusLayout(int speedColumn);

// What the rows say. The texts are the door's, in the files' charset; the
// times are texts hh:mm:ss, of which the rows show hh:mm.
struct StatusFacts {
    std::string callerName;
    std::string banner;
    std::string connectText;  // shown in brackets: [2400], [Local]
    std::string graphicsTag;
    std::string entryTime;
    std::string clock;
    Charset charset = Charset::cp437;
};

class StatusScreen {
public:
    explicit StatusScreen(const StatusLayout& layout) : layout_(layout) {}

    const StatusLayout& layout() const { return layout_; }
    const StatusFacts& facts() const { return facts_; }

    // What the rows say from now on; nothing is drawn until asked.
    void setFacts(StatusFacts facts) { facts_ = std::move(facts); }
    void setClock(std::string timeText) { facts_.clock = std::move(timeText); }

    // A field's text as the row shows it (before it is cut at lastColumn).
    std::string fieldText(StatusField field) const;

    // Both rows drawn whole in black on white; then the dialogue has its
    // window again and the cursor is at its top left.
    void draw(TextScreen& screen) const;
    // The clock alone, in its place; the dialogue's cursor and window are
    // left as they were, and the attribute is the rows' black on white.
    void drawClock(TextScreen& screen) const;
    // The dialogue scrolls in its own rows, out of the status rows' way.
    void keepDialogueWindow(TextScreen& screen) const { screen.setWindow(layout_.dialogueTop, layout_.dialogueBottom); }

    static constexpr std::uint8_t rowsAttribute = attribute(0, 15);  // black on white

private:
    void writeAt(TextScreen& screen, int row, int column, const std::string& text) const;

    const StatusLayout& layout_;
    StatusFacts facts_;
};

}  // namespace querion
