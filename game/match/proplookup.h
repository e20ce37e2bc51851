// Looking a key up by section in the lines of a prop text file: the lists of
// sound effects and music read their keys this way.
#ifndef KS_GAME_MATCH_PROPLOOKUP_H
#define KS_GAME_MATCH_PROPLOOKUP_H

#include "game/frame/prop.h"

// Whether some line carries the section token (ASCII case ignored).
bool propHasSection(const CPropLines& lines, const char* section);
// The value of the key on the section's lines into value (256 bytes): the
// last line that sets it wins. False when no line does.
bool propSectionValue(const CPropLines& lines, const char* section, const char* key, char* value);

#endif
