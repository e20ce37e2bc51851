// The engine's units behind one interface, started and stopped in one order.
//
// A unit is a row of the unit table (engineunit.cpp): its name for the log,
// its flags and two functions. Start-up walks the table in order and writes
// "[Kestrune] initialized <name> unit." after each unit that started (or
// whose result does not count); shut-down walks it backwards over every unit
// whose start was tried and writes "[Kestrune] finalized <name> unit.".
// A row whose start function is null is a unit that is not built yet: it
// keeps its place, start-up logs "[Kestrune] <name> unit is not built." and
// goes on, and nothing is stopped for it.
//
// Adding a unit: write its start and stop functions (stop must be safe after
// a failed start and when called twice), declare them in the unit's header,
// and put them into its row in engineunit.cpp. Units that pause while the
// engine is suspended (inactive window, menu, move or size loop) also fill
// suspend and resume, and setSuspendPause, which receives the setting of
// ksSetTimePause (whether to pause while suspended; on by default).
#ifndef KS_ENGINE_ENGINEUNIT_H
#define KS_ENGINE_ENGINEUNIT_H

#include <cstdint>

namespace kevra {

enum : uint32_t {
    ENGINE_UNIT_MAY_FAIL = 1,  // a failed start is logged like a success and start-up goes on
    ENGINE_UNIT_DRAW_ONLY = 2,  // started only without the option `tss`
    ENGINE_UNIT_TSS_ONLY = 4,   // started only with the option `tss`
};

struct CEngineUnit {
    const char* name;
    uint32_t flags;
    bool (*start)();
    void (*stop)();
    void (*suspend)();
    void (*resume)();
    void (*setSuspendPause)(bool on);
};

// The unit table in start-up order and its length.
const CEngineUnit* EngineUnitTable(int* count);

// The table in use; tests put a table of stand-in units in its place (null
// restores the engine's own).
void EngineSetUnitTable(const CEngineUnit* units, int count);

// Starts the units in order; false at the first unit whose failure counts.
bool EngineStartUnits(uint32_t options);
// Stops every unit whose start was tried, in reverse order. Safe to call
// twice and without a start.
void EngineStopUnits();
// Whether the named unit has started (and not yet stopped).
bool EngineIsUnitStarted(const char* name);

// Suspends or resumes the units that pause with the engine, in the order
// MIDI, sound, movie, time (each as its unit provides it).
void EngineSuspendUnits();
void EngineResumeUnits();
// Passes the pause-while-suspended setting to the started units other than
// Time (sound, movie, MIDI), in that order.
void EngineSetUnitsSuspendPause(bool on);

}  // namespace kevra

#endif
