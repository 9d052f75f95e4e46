// What a terminal may be sent as text. Shared by the terminal console, which
// draws the cells of a door's screen, and the SysOp's client, which prints
// the texts a door tells of its visit: neither lets a door's character reach
// a terminal as anything but a glyph.
#pragma once

namespace querion::linuxos {

// A character a terminal takes as one of its own to draw: not a control, a
// format character (a direction override turns the rest of the row round), a
// line or paragraph separator, a surrogate, private use or unassigned (the
// categories are libutf8proc's).
bool drawsAsItself(char32_t character);

}  // namespace querion::linuxos
