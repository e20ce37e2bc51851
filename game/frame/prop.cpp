// The prop text tokenizer: section lines, tokens, key/value pairs.
#include "game/frame/prop.h"

#include "base/dstr.h"
#include "game/frame/factories.h"
#include "game/frame/sjis.h"
#include "vm/vmstrconv.h"

namespace {

// Appends the character at p (n bytes) while it fits before the terminator.
void Append(char* buffer, int32_t size, int32_t& length, const char* p, int n)
{
    // All n bytes go in or none, keeping one byte for the terminator: with size 4 and length 2 a
    // double-byte character is dropped whole, yet a later one-byte one still fits.
    if (length + n <= size - 1) {
        for (int i = 0; i < n; ++i)
            buffer[length++] = p[i];
    }
}

void Terminate(char* buffer, int32_t size, int32_t length)
{
    // Writes nothing for size 0; otherwise Append kept length at most size - 1.
    if (size > 0)
        buffer[length] = 0;
}

// Reads a quoted stretch after its opening quote; false when the line ended.
bool ReadQuoted(const char*& cursor, char* value, int32_t size, int32_t& length)
{
    // A backslash escapes inside quotes too, so \" adds a quote without closing the stretch.
    bool escaped = false;
    for (;;) {
        int n = sjisCharLength(cursor);
        if (n == 0)
            return false;
        if (escaped) {
            Append(value, size, length, cursor, n);
            escaped = false;
        } else if (*cursor == '\\') {
            escaped = true;
        } else if (*cursor == '"') {
            cursor += n;
            return true;
        } else {
            Append(value, size, length, cursor, n);
        }
        cursor += n;
    }
}

}  // namespace

int propBlankLength(const char* p)
{
    if (*p == ' ' || *p == '\t')
        return 1;
    // p[1] is read only once p[0] is 0x81, never past a terminator.
    if (static_cast<unsigned char>(p[0]) == 0x81 && static_cast<unsigned char>(p[1]) == 0x40)
        return 2;
    return 0;
}

void propSkipBlank(const char*& cursor)
{
    while (int n = propBlankLength(cursor))
        cursor += n;
}

void propSkipToken(const char*& cursor)
{
    while (!propBlankLength(cursor))
        if (int n = sjisCharLength(cursor))
            cursor += n;
        else
            return;
}

void propReadToken(const char*& cursor, char* buffer, int32_t size)
{
    int32_t length = 0;
    propSkipBlank(cursor);
    while (!propBlankLength(cursor)) {
        int n = sjisCharLength(cursor);
        if (n == 0)
            break;
        Append(buffer, size, length, cursor, n);
        cursor += n;
    }
    Terminate(buffer, size, length);
}

void propReadKeyValue(const char*& cursor, char* key, int32_t size, char* value, bool& end, char stop)
{
    // Both outputs are emptied first, so a call on a line already ended gives an empty key: no
    // pair.
    Terminate(key, size, 0);
    Terminate(value, size, 0);
    if (end)
        return;

    // The key.
    int32_t length = 0;
    propSkipBlank(cursor);
    for (;;) {
        int n = sjisCharLength(cursor);
        if (n == 0) {
            end = true;
            break;
        }
        // The blank after a key is consumed and the skip below looks past more blanks for "=", so
        // fh = 14 reads as key fh, value 14.
        if (int blank = propBlankLength(cursor)) {
            cursor += blank;
            break;
        }
        if (stop && *cursor == stop) {
            end = true;
            break;
        }
        if (*cursor == '=')
            break;
        Append(key, size, length, cursor, n);
        cursor += n;
    }
    Terminate(key, size, length);
    if (end)
        return;

    // "=" and the value, or a key alone.
    propSkipBlank(cursor);
    // Without "=" the key stands alone with an empty value, the cursor on the next key.
    if (*cursor != '=')
        return;
    ++cursor;
    propSkipBlank(cursor);
    length = 0;
    bool escaped = false;
    for (;;) {
        int n = sjisCharLength(cursor);
        if (n == 0) {
            end = true;
            break;
        }
        // Tested first, so an escaped blank, quote or stop is copied literally.
        if (escaped) {
            Append(value, size, length, cursor, n);
            escaped = false;
        } else if (int blank = propBlankLength(cursor)) {
            cursor += blank;
            break;
        } else if (*cursor == '\\') {
            escaped = true;
        } else if (stop && *cursor == stop) {
            end = true;
            break;
        } else if (*cursor == '"') {
            ++cursor;
            // ReadQuoted leaves the cursor past the closing quote, so the step below is skipped;
            // "b c"d reads as b cd. A line ending inside quotes ends the line.
            if (!ReadQuoted(cursor, value, size, length)) {
                end = true;
                break;
            }
            continue;
        } else {
            Append(value, size, length, cursor, n);
        }
        cursor += n;
    }
    Terminate(value, size, length);
}

bool propSameName(const char* a, const char* b) { return kevra::DStrCompareNoCase(a, b) == 0; }

bool propFindKey(char* value, const char* name, const char* cursor, char stop)
{
    char key[256];
    bool end = false;
    while (!end) {
        const char* before = cursor;
        propReadKeyValue(cursor, key, sizeof key, value, end, stop);
        // The first matching pair on the line wins.
        if (key[0] && propSameName(key, name))
            return true;
        // A pass that neither moves the cursor nor ends the line would repeat the same read, so
        // the search stops.
        if (cursor == before && !end)
            break;  // no progress: nothing more to read
    }
    // Clears what the last pair left in value, so a miss returns it empty.
    value[0] = 0;
    return false;
}

void propReadInt4(const char* cursor, int32_t* out)
{
    for (int i = 0; i < 4; ++i) {
        propSkipBlank(cursor);
        // Past the line end a slot gets 0 unconverted: "1 2" fills 1, 2, 0, 0.
        out[i] = sjisCharLength(cursor) ? kevra::VmStrToInt(cursor) : 0;
        propSkipToken(cursor);
    }
}

void propReadFloat4(const char* cursor, float* out)
{
    for (int i = 0; i < 4; ++i) {
        propSkipBlank(cursor);
        out[i] = sjisCharLength(cursor) ? kevra::VmStrToFloat(cursor) : 0.0f;
        propSkipToken(cursor);
    }
}

void textAppendChar(int32_t& position, int32_t code, char* buffer, int32_t size)
{
    if (position < 0)
        return;
    // A negative position turns appending off. With size 10 and position 8 one byte fits (9 < 10),
    // a double-byte code does not (10 < 10 fails).
    if (code < 256) {
        if (position + 1 < size)
            buffer[position++] = static_cast<char>(code);
    } else if (position + 2 < size) {
        buffer[position++] = static_cast<char>(code >> 8);
        buffer[position++] = static_cast<char>(code);
    }
}

void sysReadPropText(const char* name, CPropLines& lines)
{
    CFileRef file = sysCreateFile(name, 1);
    // The stored string starts at the "@"; lines without one after their blanks are skipped.
    while (const char* line = g_host.ksReadFileLine(hostHandle(file))) {
        propSkipBlank(line);
        if (*line == '@')
            lines.emplace_back(line);
    }
}
