// What the door needs to know of a character beyond ASCII: whether a caller
// may type it, whether the files' charset can hold it, and how many columns
// it takes on a terminal. The character data is libutf8proc's, so a new
// Unicode version is a new library, never an edit here; the CP437 side is
// the platform's one table read backwards.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/charset.h"

namespace querion {

// A letter, mark, number, punctuation, symbol or space between words
// (categories L, M, N, P, S, Zs). Controls (C0, C1, DEL), format characters
// (bidirectional overrides and isolates, U+FEFF), line and paragraph
// separators, private use, surrogates, unassigned code points and
// noncharacters are not: a caller's key that is one of them is ignored.
bool isTypableCharacter(char32_t character);

// The CP437 byte that shows this character, for the bytes a file may hold
// as text (20h to 7Eh, 80h to FFh): nothing for the glyphs of the control
// bytes and of 7Fh, which a stored file never carries.
std::optional<std::uint8_t> cp437ByteFor(char32_t character);

// Whether text in this charset can hold the character (US-ASCII: below 128).
bool charsetHolds(Charset charset, char32_t character);

// Whether the character may be typed into an answer stored in this charset:
// typable and held.
bool acceptsTyped(Charset files, char32_t character);

// Columns on a terminal: 2 for East Asian wide and full-width characters,
// 0 for combining marks and other characters drawn on the one before, else 1.
int displayWidth(char32_t character);

// The one character a letter and a mark drawn on it compose into (e and a
// combining acute: é), if Unicode has one: what a screen of one character
// per cell shows for the two.
std::optional<char32_t> composedWith(char32_t base, char32_t mark);

}  // namespace querion

namespace querion {

// Whether a grapheme boundary lies between two characters (a base letter
// and the marks drawn on it are one grapheme). `state` carries what the
// rules need across a text; it starts at 0.
bool graphemeBreakBetween(char32_t before, char32_t after, std::int32_t& state);

}  // namespace querion
