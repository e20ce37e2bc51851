// The default MIDI system tables: WinMM on Windows, none in the native build.
#include "audio/midi/dmidisys.h"

#include <atomic>

#include "audio/midi/dmidisignal.h"

namespace kevra {

namespace {

#ifdef _WIN32

uint32_t SysOpen(DMidiHandle* out, uint32_t deviceId) {
    return midiOutOpen(out, deviceId, 0, 0, CALLBACK_NULL);
}
uint32_t SysClose(DMidiHandle out) { return midiOutClose(out); }
uint32_t SysReset(DMidiHandle out) { return midiOutReset(out); }
uint32_t SysShort(DMidiHandle out, uint32_t message) { return midiOutShortMsg(out, message); }
uint32_t SysPrepare(DMidiHandle out, DMidiHeader* header) {
    return midiOutPrepareHeader(out, header, sizeof(MIDIHDR));
}
uint32_t SysUnprepare(DMidiHandle out, DMidiHeader* header) {
    return midiOutUnprepareHeader(out, header, sizeof(MIDIHDR));
}
uint32_t SysLong(DMidiHandle out, DMidiHeader* header) {
    return midiOutLongMsg(out, header, sizeof(MIDIHDR));
}

bool SysDevCaps(uint32_t* periodMin, uint32_t* periodMax) {
    TIMECAPS caps = {};
    // On failure the caller gets false and the out values are left untouched.
    if (timeGetDevCaps(&caps, sizeof(caps)) != TIMERR_NOERROR)
        return false;
    *periodMin = caps.wPeriodMin;
    *periodMax = caps.wPeriodMax;
    return true;
}
void SysBeginPeriod(uint32_t period) { timeBeginPeriod(period); }
void SysEndPeriod(uint32_t period) { timeEndPeriod(period); }

void CALLBACK SysTimerProc(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
    // The timer's dwUser carries the target pointer given to SysSetEvent, so the target must stay
    // alive until the timer is killed.
    const DMidiTimerTarget* target = reinterpret_cast<const DMidiTimerTarget*>(user);
    target->proc(target->user);
}
uint32_t SysSetEvent(uint32_t period, uint32_t resolution, const DMidiTimerTarget* target) {
    // TIME_PERIODIC fires every period milliseconds until timeKillEvent; the returned id is 0 when
    // WinMM refuses.
    return timeSetEvent(period, resolution, SysTimerProc, reinterpret_cast<DWORD_PTR>(target),
                        TIME_PERIODIC | TIME_CALLBACK_FUNCTION);
}
void SysKillEvent(uint32_t id) { timeKillEvent(id); }

#else

// No MIDI system: nothing opens and there is no timer.
constexpr uint32_t kNoDevice = 2;  // MMSYSERR_BADDEVICEID

uint32_t SysOpen(DMidiHandle* out, uint32_t) {
    *out = nullptr;
    return kNoDevice;
}
uint32_t SysClose(DMidiHandle) { return kNoDevice; }
uint32_t SysReset(DMidiHandle) { return kNoDevice; }
uint32_t SysShort(DMidiHandle, uint32_t) { return kNoDevice; }
uint32_t SysPrepare(DMidiHandle, DMidiHeader*) { return kNoDevice; }
uint32_t SysUnprepare(DMidiHandle, DMidiHeader*) { return kNoDevice; }
uint32_t SysLong(DMidiHandle, DMidiHeader*) { return kNoDevice; }

bool SysDevCaps(uint32_t*, uint32_t*) { return false; }
void SysBeginPeriod(uint32_t) {}
void SysEndPeriod(uint32_t) {}
// Id 0 is the failure value, so starting the timer always fails in this build.
uint32_t SysSetEvent(uint32_t, uint32_t, const DMidiTimerTarget*) { return 0; }
void SysKillEvent(uint32_t) {}

#endif

// The signal is auto-reset: Wait returns once it is set and clears it again.
void SysWaitStopped(DMidiSignal& stopped) { stopped.Wait(); }

// The initialisers must follow the field order of DMidiOutApi and DMidiClockApi.
const DMidiOutApi kSystemOut = {SysOpen, SysClose, SysReset, SysShort, SysPrepare, SysUnprepare, SysLong};
const DMidiClockApi kSystemClock = {SysDevCaps, SysBeginPeriod, SysEndPeriod,
                                    SysSetEvent, SysKillEvent, SysWaitStopped};

// Only the pointer is kept, so an installed table must outlive every use made through it.
std::atomic<const DMidiOutApi*> g_out{&kSystemOut};
std::atomic<const DMidiClockApi*> g_clock{&kSystemClock};

}  // namespace

const DMidiOutApi& DMidiGetOutApi() { return *g_out.load(std::memory_order_acquire); }

void DMidiSetOutApi(const DMidiOutApi* api) {
    // The release here pairs with the acquire in the getters, so a reader sees the table's fields
    // as they were filled in before it was installed.
    g_out.store(api ? api : &kSystemOut, std::memory_order_release);
}

const DMidiClockApi& DMidiGetClockApi() { return *g_clock.load(std::memory_order_acquire); }

void DMidiSetClockApi(const DMidiClockApi* api) {
    g_clock.store(api ? api : &kSystemClock, std::memory_order_release);
}

}  // namespace kevra
