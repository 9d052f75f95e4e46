// The character sets the door can speak or store, and the names they go by.
// The files' charset (the SysOp's QUESTION.TXT, ANSWERS.TXT, Names.Qrn) and
// the line's charset (the caller's terminal) are chosen apart, each from a
// name that may come from the environment, a drop file or the configuration;
// every one of those places reads the name through charsetFromName, so one
// name means the same charset wherever it is written.
#pragma once

#include <optional>
#include <string_view>

namespace querion {

enum class Charset {
    cp437,  // the PC's own set: every byte is a glyph
    utf8,
    ascii,  // sent as CP437, every character above 127 shown as '?', none accepted
};

// CP437 (IBM437, 437, CP-437), UTF-8 (UTF8), US-ASCII (ASCII), compared without
// regard to case and blanks around; any other name is a charset the door
// cannot speak (PETSCII, ATASCII, CP850, ...) and gives nothing.
std::optional<Charset> charsetFromName(std::string_view name);

// The name a SysOp reads in the log and the documentation.
std::string_view charsetName(Charset charset);

// How the refusal's line of plain upper-case ASCII ends for a terminal of a
// charset the door cannot speak, as the drop file's format asks, by the
// charset's family (the name before a hyphen, so ATASCII-INTL is ATASCII):
// ATASCII with its own end of line, 0x9B (CR and LF would show as
// graphics); every other charset, PETSCII among them, with CR LF.
std::string_view lineEndOfForeignCharset(std::string_view name);

}  // namespace querion
