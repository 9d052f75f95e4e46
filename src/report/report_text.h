// Text as the answers file holds it, in the files' charset: CP437 bytes,
// one column each, or UTF-8. The report compares answers without regard to
// case and surrounding blanks, and hands every text on as UTF-8. CP437
// follows the door's own table, so a letter reads in the report as it
// looked on the door's console; UTF-8 is read character by character with
// libutf8proc's data for case and width.
//
// One report reads one set of files, so the charset is chosen once, before
// the first reading (and its threads) begins, and every text function below
// reads it: the file's text travels through the report as the bytes it was
// read as, and only these functions look inside it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/ascii.h"
#include "platform/charset.h"

namespace querion::report {

// The files' charset of this report: CP437 unless told otherwise. Anything
// but UTF-8 is read as CP437 (US-ASCII files hold nothing above 127).
void useFilesCharset(Charset charset);
Charset filesCharset();

// Appends the file's text as UTF-8. Control characters become the PC's
// glyphs for them (C1 controls and bytes that are no UTF-8 in a UTF-8 file
// U+FFFD), so nothing from the file can act on a terminal or a page.
void appendUtf8(std::string& out, std::string_view text);
std::string utf8Of(std::string_view text);

// The UTF-8 text in the files' charset, for comparing what a SysOp types
// with the file; false when it holds a character the files' charset has not
// (or is not UTF-8).
bool fileTextOf(std::string_view utf8, std::string& out);
bool isUtf8(std::string_view text);

// Appends the text with every letter in lower case, for comparing without
// regard to case: in CP437 its accented capitals and Greek capitals
// included, in UTF-8 every letter Unicode gives a small one.
void appendFolded(std::string& out, std::string_view text);

// The columns the text takes on a terminal (a wide character two, a mark
// drawn on the letter before none).
std::size_t columnsOf(std::string_view text);

// The bytes of the text's longest beginning that takes at most `columns`
// columns, never ending inside a character or before the marks drawn on it.
std::size_t bytesWithin(std::string_view text, std::size_t columns);

}  // namespace querion::report
