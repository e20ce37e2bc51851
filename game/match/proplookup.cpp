// Key look-up by section over the section lines of a prop text file.
#include "game/match/proplookup.h"

#include <algorithm>

namespace {

// The line's token, and the cursor just after it.
bool IsSection(const std::string& line, const char* section, const char** rest)
{
    const char* cursor = line.c_str();
    char token[256];
    propReadToken(cursor, token, sizeof token);
    *rest = cursor;
    return propSameName(token, section);
}

}  // namespace

bool propHasSection(const CPropLines& lines, const char* section)
{
    const char* rest = nullptr;
    for (const std::string& line : lines)
        if (IsSection(line, section, &rest))
            return true;
    return false;
}

bool propSectionValue(const CPropLines& lines, const char* section, const char* key, char* value)
{
    bool found = false;
    const char* rest = nullptr;
    char candidate[256];
    for (const std::string& line : lines)
        if (IsSection(line, section, &rest) && propFindKey(candidate, key, rest)) {
            std::copy(candidate, candidate + sizeof candidate, value);
            found = true;
        }
    return found;
}
