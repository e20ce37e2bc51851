// The unit table and the start-up and shut-down walks over it.
#include "engine/engineunit.h"

// WinSock's header goes before windows.h.
#include "engine/netmanager.h"

#include <cstring>

#include "base/ddebuglog.h"
#include "engine/drawunit.h"
#include "engine/eventmanager.h"
#include "engine/inputmanager.h"
#include "engine/mainwindow.h"
#include "engine/midiunit.h"
#include "engine/movieunit.h"
#include "engine/soundunit.h"
#include "engine/pluginmanager.h"
#include "engine/scriptfile.h"
#include "engine/timemanager.h"
#include "engine/tssunit.h"
#include "engine/enginevm.h"

namespace kevra {

namespace {

// Start-up order: name, flags, start, stop, suspend, resume, pause setting.
// Rows with null functions are units not built yet.
const CEngineUnit kUnits[] = {
    {"Window", 0, &MainWindowStart, &MainWindowStop, nullptr, nullptr, nullptr},
    {"Draw", ENGINE_UNIT_DRAW_ONLY, &DrawUnitStart, &DrawUnitStop, nullptr, nullptr, nullptr},
    {"TSS", ENGINE_UNIT_TSS_ONLY, &TssUnitStart, &TssUnitStop, nullptr, nullptr, nullptr},
    {"Midi", ENGINE_UNIT_MAY_FAIL, &MidiUnitStart, &MidiUnitStop, &MidiUnitSuspend, &MidiUnitResume,
     &MidiUnitSetSuspendPause},
    {"Time", 0, &TimeUnitStart, &TimeUnitStop, &TimeUnitSuspend, &TimeUnitResume, nullptr},
    {"Input", 0, &InputUnitStart, &InputUnitStop, nullptr, nullptr, nullptr},
    {"Text", 0, &TextUnitStart, &TextUnitStop, nullptr, nullptr, nullptr},
    {"Sound", ENGINE_UNIT_MAY_FAIL, &SoundUnitStart, &SoundUnitStop, &SoundUnitSuspend, &SoundUnitResume,
     &SoundUnitSetSuspendPause},
    {"Movie", 0, &MovieUnitStart, &MovieUnitStop, &MovieUnitSuspend, &MovieUnitResume,
     &MovieUnitSetSuspendPause},
    {"File", 0, &FileUnitStart, &FileUnitStop, nullptr, nullptr, nullptr},
    {"Net", 0, &NetUnitStart, &NetUnitStop, nullptr, nullptr, nullptr},
    {"Event", 0, &EventUnitStart, &EventUnitStop, nullptr, nullptr, nullptr},
    {"Plugin", 0, &PluginUnitStart, &PluginUnitStop, nullptr, nullptr, nullptr},
    {"VM", 0, &EngineVmStart, &EngineVmStop, nullptr, nullptr, nullptr},
};
constexpr int kUnitCount = static_cast<int>(sizeof kUnits / sizeof kUnits[0]);
// Bounds the tried and started flag arrays, so EngineSetUnitTable refuses a table of more than 32
// rows.
constexpr int kMaxUnits = 32;

// The table in use, the built-in one until EngineSetUnitTable replaces it; the flag arrays below
// are indexed by its rows.
const CEngineUnit* g_units = kUnits;
int g_unitCount = kUnitCount;
// Start was called for this row, whether it succeeded or not; stop is owed for exactly these rows.
bool g_tried[kMaxUnits];
// Start returned true; only these rows are suspended, resumed, given the pause setting or reported
// as started.
bool g_started[kMaxUnits];

bool Applies(const CEngineUnit& unit, uint32_t options)
{
    // Bit 1 is the tss option: with options 1 the Draw row is skipped and TSS applies, with 0 the
    // reverse; rows with neither flag always apply.
    bool tss = (options & 1) != 0;
    if ((unit.flags & ENGINE_UNIT_DRAW_ONLY) && tss)
        return false;
    if ((unit.flags & ENGINE_UNIT_TSS_ONLY) && !tss)
        return false;
    return true;
}

int FindUnit(const char* name)
{
    // Linear search of the table in use; with a repeated name the first row wins, and -1 means
    // absent.
    for (int i = 0; i < g_unitCount; ++i)
        if (std::strcmp(g_units[i].name, name) == 0)
            return i;
    return -1;
}

}  // namespace

const CEngineUnit* EngineUnitTable(int* count)
{
    *count = kUnitCount;
    // Always the built-in table, even while EngineSetUnitTable has another in use.
    return kUnits;
}

void EngineSetUnitTable(const CEngineUnit* units, int count)
{
    // A null, empty or over-long table falls back to the built-in one.
    if (!units || count <= 0 || count > kMaxUnits) {
        units = kUnits;
        count = kUnitCount;
    }
    g_units = units;
    g_unitCount = count;
    // The flags are cleared for the new table without stopping any unit.
    std::memset(g_tried, 0, sizeof g_tried);
    std::memset(g_started, 0, sizeof g_started);
}

bool EngineStartUnits(uint32_t options)
{
    for (int i = 0; i < g_unitCount; ++i) {
        const CEngineUnit& unit = g_units[i];
        if (!Applies(unit, options))
            continue;
        if (!unit.start) {
            g_debugLog << "[Kestrune] " << unit.name << " unit is not built.\n";
            continue;
        }
        // Marked before the call, so a unit whose start fails is still stopped at shutdown.
        g_tried[i] = true;
        bool ok = unit.start();
        g_started[i] = ok;
        // A failed MAY_FAIL unit is still logged as initialized, with g_started false so it is
        // never suspended; any other failure returns, leaving earlier units for EngineStopUnits.
        if (!ok && !(unit.flags & ENGINE_UNIT_MAY_FAIL)) {
            g_debugLog << "[Kestrune] failed to initialize " << unit.name << " unit.\n";
            return false;
        }
        g_debugLog << "[Kestrune] initialized " << unit.name << " unit.\n";
    }
    return true;
}

void EngineStopUnits()
{
    for (int i = g_unitCount - 1; i >= 0; --i) {
        if (!g_tried[i])
            continue;
        // Cleared before stop is called, so a second call finds nothing left to stop.
        g_tried[i] = false;
        g_started[i] = false;
        if (g_units[i].stop)
            g_units[i].stop();
        g_debugLog << "[Kestrune] finalized " << g_units[i].name << " unit.\n";
    }
}

bool EngineIsUnitStarted(const char* name)
{
    int i = FindUnit(name);
    return i >= 0 && g_started[i];
}

namespace {
// Resume uses the same order as suspend, not the reverse.
const char* const kSuspendOrder[] = {"Midi", "Sound", "Movie", "Time"};
}

void EngineSuspendUnits()
{
    for (const char* name : kSuspendOrder) {
        int i = FindUnit(name);
        if (i >= 0 && g_started[i] && g_units[i].suspend)
            g_units[i].suspend();
    }
}

void EngineSetUnitsSuspendPause(bool on)
{
    // Time has no pause setting, so it is left out.
    static const char* const kOrder[] = {"Sound", "Movie", "Midi"};
    for (const char* name : kOrder) {
        int i = FindUnit(name);
        if (i >= 0 && g_started[i] && g_units[i].setSuspendPause)
            g_units[i].setSuspendPause(on);
    }
}

void EngineResumeUnits()
{
    for (const char* name : kSuspendOrder) {
        int i = FindUnit(name);
        if (i >= 0 && g_started[i] && g_units[i].resume)
            g_units[i].resume();
    }
}

}  // namespace kevra
