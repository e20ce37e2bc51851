// Prop text files: the game's tunable text data (the skin, the sound-effect
// and music lists). Only section lines count: a line whose first character
// after blanks is "@". A section line is its token ("@font") and pairs:
//
//     @font name="ＭＳ ゴシック" size=12 fh = 14 bold
//
// Blanks are TAB, space and the full-width space (0x81 0x40). A key runs to a
// blank, "=" or the line end; a key without "=" has an empty value. A value
// runs to a blank or the line end; a backslash takes the next character
// literally, double quotes hold blanks (the quotes are dropped, text right
// after the closing quote continues the value). Double-byte characters are
// copied whole, so a trail byte (0x5C, 0x40, ...) is never taken for a
// backslash or a blank; a lead byte that ends a line is dropped. Keys and
// section tokens compare ignoring ASCII letter case.
//
// A reader reads the file once (sysReadPropText), then for each line of a
// section it knows looks its keys up with propFindKey from just after the
// token; for a key that several lines set, the last line wins.
#ifndef KS_GAME_FRAME_PROP_H
#define KS_GAME_FRAME_PROP_H

#include <cstdint>
#include <string>
#include <vector>

// The section lines of a file in file order, each from its "@" on.
using CPropLines = std::vector<std::string>;

// Reads the file through the host (a missing file is fatal, through
// sysCreateFile) and appends its section lines to lines.
void sysReadPropText(const char* name, CPropLines& lines);

// Whether the character at p is a blank; its length (1 or 2) when it is, else 0.
int propBlankLength(const char* p);
void propSkipBlank(const char*& cursor);
void propSkipToken(const char*& cursor);

// Skips blanks and copies the next token (to a blank or the terminator) into
// buffer, cut to size - 1 bytes; the cursor stops on the blank after it.
void propReadToken(const char*& cursor, char* buffer, int32_t size);

// Reads one pair at the cursor into key and value (each size bytes). end
// becomes true when the line is exhausted; stop (0: none) ends the line
// early. An empty key means no pair was found.
void propReadKeyValue(const char*& cursor, char* key, int32_t size, char* value, bool& end, char stop = 0);

// Searches the pairs from the cursor (which is not moved) for the first key
// equal to name (ASCII case ignored); true with its value (cut to 255 bytes)
// in value, which holds 256 bytes.
bool propFindKey(char* value, const char* name, const char* cursor, char stop = 0);

// Four numbers from the cursor: atoi rules, or floats from at most their
// first 32 bytes (atof rules); missing numbers are 0.
void propReadInt4(const char* cursor, int32_t* out);
void propReadFloat4(const char* cursor, float* out);

// Appends a character code (a byte below 256, else lead and trail byte) at
// position when it fits before size - 1 (one byte) or size - 2 (two bytes);
// advances position; drops what does not fit. Writes no terminator.
void textAppendChar(int32_t& position, int32_t code, char* buffer, int32_t size);

// Compares two tokens: equal length, ASCII letter case ignored.
bool propSameName(const char* a, const char* b);

#endif
