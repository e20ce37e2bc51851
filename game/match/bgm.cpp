// The BGM list and the one music stream.
#include "game/match/bgm.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "base/ddebuglog.h"
#include "base/dstr.h"
#include "game/frame/assetnames.h"
#include "game/frame/factories.h"
#include "game/match/proplookup.h"
#include "game/frame/sysfatal.h"

namespace {

// The name buffer holds kNameMax bytes plus the terminator.
constexpr size_t kNameMax = 260;

struct BgmEntry {
    char name[kNameMax + 1];
};

struct BgmState {
    std::vector<BgmEntry> pieces;
    // -1 means no piece is playing.
    int32_t current = -1;
    CStreamRef stream;
};

BgmState& State()
{
    // Function-local static, built on first use and shared by every bgm function.
    static BgmState state;
    return state;
}

// A base name: no folder separator (a backslash only where it is not the
// second byte of a double-byte character), no drive colon, no "..".
bool IsBaseName(const char* name)
{
    // Rejects ".." anywhere, even inside a longer name such as "a..b".
    if (std::strstr(name, ".."))
        return false;
    // Stepping by character length keeps a trail byte that equals a backslash from being taken for
    // a separator.
    for (const char* p = name; *p; p += kevra::DStrCharBytes(p))
        if (!kevra::DStrIsLeadByte(*p) && (*p == '/' || *p == '\\' || *p == ':'))
            return false;
    return true;
}

// Adds the part file ("<name>0" or "<name>1") when it exists.
void AddPart(const CStreamRef& stream, const char* name, char part, int32_t repeat)
{
    char file[kSysPathSize];
    // A negative or truncated result skips the part without an error. Example: name "town" with
    // part '0' gives "data/bgm/town0".
    const int length = std::snprintf(file, sizeof file, "data/bgm/%s%c", name, part);
    if (length > 0 && length < static_cast<int>(sizeof file) && sysIsStreamExist(file))
        sysAddStreamList(stream, file, repeat, 0.0f, 0);
}

}  // namespace

void bgmInit()
{
    BgmState& s = State();
    s.pieces.clear();
    s.current = -1;
    CPropLines lines;
    sysReadPropText("data/bgm/list.txt", lines);

    // The sections "@bgm0", "@bgm1", ... up to the first missing one; for
    // each, the last line's "name" wins.
    int32_t count = 0;
    char section[32];
    // Only a contiguous run from @bgm0 counts: with @bgm0, @bgm1 and @bgm3 the count is 2 and
    // @bgm3 is ignored.
    for (;; ++count) {
        std::snprintf(section, sizeof section, "@bgm%d", count);
        if (!propHasSection(lines, section))
            break;
    }
    if (count == 0)
        sysFatal("[bgmInit] BGM定義がありません");
    s.pieces.resize(static_cast<size_t>(count));
    for (int32_t n = 0; n < count; ++n) {
        std::snprintf(section, sizeof section, "@bgm%d", n);
        if (!propHasSection(lines, section))
            sysFatal("[bgmInit] BGM定義(%d)がありません", n);
        char value[256];
        const bool named = propSectionValue(lines, section, "name", value);
        // The copy is bounded by the name buffer's size.
        if (named)
            kevra::DStrCopyN(s.pieces[n].name, value, sizeof s.pieces[n].name);
        // A missing name, or one that is not a base name, stops the program.
        if (!named || !IsBaseName(s.pieces[n].name))
            sysFatal("BGM(%d)の名前が指定されていない", n);
    }
}

void bgmExit()
{
    // The stream is stopped before the list is cleared.
    bgmStop();
    State().pieces.clear();
}

void bgmPlay(int32_t n, bool loop)
{
    // Any playing piece is stopped first, so an invalid number silences the music and only logs.
    bgmStop();
    BgmState& s = State();
    if (n < 0 || static_cast<size_t>(n) >= s.pieces.size()) {
        char line[64];
        std::snprintf(line, sizeof line, "[bgmPlay] no piece %d\n", n);
        kevra::g_debugLog.Write(line);
        return;
    }
    s.stream = sysCreateStream();
    AddPart(s.stream, s.pieces[n].name, '0', 0);
    // Part 0 always gets repeat 0; only part 1 gets -1, and only when loop is set.
    AddPart(s.stream, s.pieces[n].name, '1', loop ? -1 : 0);
    // current is set even when neither part file exists.
    s.current = n;
    g_host.ksPlayStream(hostHandle(s.stream));
}

void bgmStop()
{
    BgmState& s = State();
    // current is reset even when no stream exists, so bgmGetCurrent reads -1 after any stop.
    s.current = -1;
    if (s.stream) {
        g_host.ksStopStream(hostHandle(s.stream));
        s.stream = nullptr;
    }
}

int32_t bgmGetCurrent() { return State().current; }

int32_t bgmCount() { return static_cast<int32_t>(State().pieces.size()); }

const char* bgmName(int32_t n)
{
    const BgmState& s = State();
    // An out-of-range number gives an empty string, never null.
    return n >= 0 && static_cast<size_t>(n) < s.pieces.size() ? s.pieces[n].name : "";
}
