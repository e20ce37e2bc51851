// The system calls MIDI playback makes: the WinMM MIDI output functions and the
// multimedia timer, each behind one small replaceable table.
//
// Nothing else in audio/midi calls WinMM. The Windows build fills the tables
// from winmm.dll by default; the native build has no MIDI system, so its
// default output refuses to open and its default clock has no timer. Tests and
// tools install stand-ins (dmidirecorder.h): a recording output and a clock
// whose timer fires only when the test says so. Install tables before opening
// a player; the tables are read without a lock.
#ifndef KS_AUDIO_MIDI_DMIDISYS_H
#define KS_AUDIO_MIDI_DMIDISYS_H

#include <cstdint>

#ifdef _WIN32
#include <windows.h>
#include <mmsystem.h>
#endif

namespace kevra {

class DMidiSignal;

#ifdef _WIN32
using DMidiHandle = HMIDIOUT;
using DMidiHeader = MIDIHDR;
constexpr uint32_t kMidiHeaderDone = MHDR_DONE;
constexpr uint32_t kMidiMapper = MIDI_MAPPER;
#else
// The fields of MIDIHDR that the output device uses.
struct DMidiHeader {
    char* lpData;
    uint32_t dwBufferLength;
    uint32_t dwFlags;
};
struct DMidiHandleTag;
using DMidiHandle = DMidiHandleTag*;
constexpr uint32_t kMidiHeaderDone = 1;
constexpr uint32_t kMidiMapper = 0xFFFFFFFFu;
#endif

// Results are MMRESULT values: 0 (MMSYSERR_NOERROR) on success.
struct DMidiOutApi {
    // midiOutOpen without a callback (CALLBACK_NULL).
    uint32_t (*open)(DMidiHandle* out, uint32_t deviceId);
    uint32_t (*close)(DMidiHandle out);
    uint32_t (*reset)(DMidiHandle out);
    uint32_t (*shortMsg)(DMidiHandle out, uint32_t message);
    uint32_t (*prepareHeader)(DMidiHandle out, DMidiHeader* header);
    uint32_t (*unprepareHeader)(DMidiHandle out, DMidiHeader* header);
    uint32_t (*longMsg)(DMidiHandle out, DMidiHeader* header);
};

// What a periodic timer calls; the target outlives the timer.
struct DMidiTimerTarget {
    void (*proc)(void* user);
    void* user;
};

struct DMidiClockApi {
    // timeGetDevCaps: false when the system has no timer.
    bool (*getDevCaps)(uint32_t* periodMin, uint32_t* periodMax);
    void (*beginPeriod)(uint32_t period);
    void (*endPeriod)(uint32_t period);
    // timeSetEvent(TIME_PERIODIC): the timer's id, 0 on failure.
    uint32_t (*setEvent)(uint32_t period, uint32_t resolution, const DMidiTimerTarget* target);
    // timeKillEvent, never synchronous: it is called under the lock the
    // timer's procedure takes.
    void (*killEvent)(uint32_t id);
    // Waits until the timer's procedure signals `stopped`. The system clock
    // simply waits; a hand-driven clock fires its timer until then.
    void (*waitStopped)(DMidiSignal& stopped);
};

// The tables in use. Set...(nullptr) puts the default back.
const DMidiOutApi& DMidiGetOutApi();
void DMidiSetOutApi(const DMidiOutApi* api);
const DMidiClockApi& DMidiGetClockApi();
void DMidiSetClockApi(const DMidiClockApi* api);

}  // namespace kevra

#endif
