// Sound-effect groups: loading from the sound list, voice stealing by play
// order, freeing finished voices.
#include "game/match/segroup.h"

#include <cstdio>
#include <cstdlib>

#include "base/ddebuglog.h"
#include "game/frame/assetnames.h"
#include "game/frame/factories.h"
#include "game/match/proplookup.h"

namespace {

// One row per group: the id Load matches, the name that builds both the prop sections and the
// sound file names, and the number of effects the group gets.
struct GroupRow {
    int32_t id;
    const char* name;
    int32_t effects;
};
// Load walks the whole table and keeps the last row whose id matches, so an id missing from the
// table leaves row null and the group empty.
const GroupRow kGroups[] = {{0, "game", 30}, {1, "menu", 6}};

// The value of key "count" of the section, when some line sets it.
bool FindCount(const CPropLines& lines, const char* section, int32_t& count)
{
    char value[256];
    if (!propSectionValue(lines, section, "count", value))
        return false;
    // atoi gives 0 for text that does not start with a number, so such a count silences the effect
    // instead of failing.
    count = std::atoi(value);
    return true;
}

// Holds a voice count to 0..16, logging a count outside.
int32_t Clamp(int32_t count, const char* section)
{
    // Example: 5 passes unchanged, 20 is logged and becomes 16, and -2 is logged and becomes 0.
    if (count >= 0 && count <= kSeMaxVoices)
        return count;
    char line[128];
    std::snprintf(line, sizeof line, "[CSeGroup] %s count %d held to 0..%d\n", section, count, kSeMaxVoices);
    kevra::g_debugLog.Write(line);
    return count < 0 ? 0 : kSeMaxVoices;
}

}  // namespace

void CSeGroup::Load(int32_t groupId)
{
    // Releasing first means a second Load drops the previous group's effects before sizing the new
    // ones, and the play order count starts again from 0.
    Release();
    sequence = 0;
    const GroupRow* row = nullptr;
    for (const GroupRow& r : kGroups)
        if (r.id == groupId)
            row = &r;
    if (!row)
        return;
    effects.Create(static_cast<size_t>(row->effects));
    effectCount = row->effects;

    CPropLines lines;
    sysReadPropText("data/se/prop.txt", lines);
    char section[64];
    // The default is looked up under the group's own section, e.g. "@game"; each effect's section
    // appends its number, e.g. "@game12".
    std::snprintf(section, sizeof section, "@%s", row->name);
    int32_t defaultVoices = kSeDefaultVoices;
    // When no line sets the default, defaultVoices keeps kSeDefaultVoices; a value read from the
    // file is clamped on the next line.
    FindCount(lines, section, defaultVoices);
    defaultVoices = Clamp(defaultVoices, section);

    for (int32_t n = 0; n < effectCount; ++n) {
        SeEntry& entry = effects[n];
        std::snprintf(section, sizeof section, "@%s%d", row->name, n);
        int32_t voices = defaultVoices;
        // An effect without its own count keeps the already clamped default, so only a count found
        // in the file is clamped again.
        if (FindCount(lines, section, voices))
            voices = Clamp(voices, section);
        char name[kSysPathSize];
        std::snprintf(name, sizeof name, "data/se/%s%d", row->name, n);
        // A missing sound file forces zero voices, whatever the count, which Play then treats as
        // silent.
        if (!sysIsSoundExist(name))
            voices = 0;
        entry.voices.Create(static_cast<size_t>(voices));
        entry.voiceCount = voices;
        // Each voice stores the result of its own sysLoadSound call on the same name.
        for (int32_t v = 0; v < voices; ++v)
            entry.voices[v].sound = sysLoadSound(name);
    }
}

void CSeGroup::Play(int32_t n)
{
    if (n < 0 || n >= effectCount)
        return;
    SeEntry& entry = effects[n];
    if (entry.voiceCount <= 0)
        return;
    // The first idle voice, else the one that started first (the smallest
    // play order number as an unsigned value; the first of equals).
    SeVoice* voice = nullptr;
    for (int32_t v = 0; v < entry.voiceCount && !voice; ++v)
        if (entry.voices[v].sequence == 0)
            voice = &entry.voices[v];
    // Example: three busy voices with order numbers 7, 4 and 9 lead to the second voice being
    // restarted.
    if (!voice) {
        voice = &entry.voices[0];
        for (int32_t v = 1; v < entry.voiceCount; ++v)
            if (entry.voices[v].sequence < voice->sequence)
                voice = &entry.voices[v];
    }
    // 0 marks an idle voice, so when the counter wraps around it goes on from 1.
    if (sequence == 0)
        sequence = 1;
    voice->sequence = sequence++;
    // The chosen voice is played even if it is still sounding, and its new order number makes it
    // the newest.
    g_host.ksPlaySound(hostHandle(voice->sound), 0);
}

void CSeGroup::Update()
{
    for (int32_t n = 0; n < effectCount; ++n)
        for (int32_t v = 0; v < effects[n].voiceCount; ++v) {
            SeVoice& voice = effects[n].voices[v];
            // Only busy voices that the host no longer reports as playing are stopped and marked
            // idle, so Play can reuse them without stealing.
            if (voice.sequence != 0 && !g_host.ksIsSoundPlay(hostHandle(voice.sound))) {
                g_host.ksStopSound(hostHandle(voice.sound));
                voice.sequence = 0;
            }
        }
}

void CSeGroup::StopAll()
{
    for (int32_t n = 0; n < effectCount; ++n)
        for (int32_t v = 0; v < effects[n].voiceCount; ++v) {
            SeVoice& voice = effects[n].voices[v];
            // Only voices the host still reports as playing are stopped here and marked idle.
            if (voice.sequence != 0 && g_host.ksIsSoundPlay(hostHandle(voice.sound))) {
                g_host.ksStopSound(hostHandle(voice.sound));
                voice.sequence = 0;
            }
        }
}

void CSeGroup::Release()
{
    // With the count set to 0, Play, Update and StopAll loop over nothing until the next Load.
    effects = nullptr;
    effectCount = 0;
}
