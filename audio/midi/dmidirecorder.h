// Stand-ins for the MIDI system of dmidisys.h: an output that records every
// call instead of playing, and a clock whose periodic timer fires only when
// its owner calls Fire. Tests install them; a tool may use the recorder to
// print what a song would send. Each is one process-wide instance.
#ifndef KS_AUDIO_MIDI_DMIDIRECORDER_H
#define KS_AUDIO_MIDI_DMIDIRECORDER_H

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "audio/midi/dmidisys.h"

namespace kevra {

// One call made to the recording output.
struct DMidiRecord {
    enum Kind : int32_t { kOpen, kClose, kReset, kShort, kPrepare, kUnprepare, kLong };
    Kind kind;
    uint32_t stamp;              // the recorder's stamp when the call was made
    std::vector<uint8_t> bytes;  // kShort: the three bytes; kLong: the message
    uint32_t value;              // kOpen: the device id
};

class DMidiRecorder {
public:
    static DMidiRecorder& Get();

    // Makes the recorder the output table, forgetting earlier records and
    // failures; Uninstall puts the system table back.
    void Install();
    void Uninstall();

    // Records are stamped with this value (a test sets its tick number).
    void SetStamp(uint32_t stamp);
    std::vector<DMidiRecord> Records();
    // Short and long messages only, as text: "B0 07 64" or "F0 7E ... F7",
    // optionally prefixed with "<stamp>: ".
    std::vector<std::string> Messages(bool withStamp = false);
    void ClearRecords();
    // Whether a handle is open now.
    bool IsOpen();

    // Failures to give: open, prepare, long send, and the short message with
    // this 0-based number from now on (-1: none).
    bool failOpen = false;
    bool failPrepare = false;
    bool failLong = false;
    int32_t failShortAt = -1;  // counted from the last Install or ClearRecords

private:
    friend struct DMidiRecorderCalls;
    DMidiRecorder() = default;
    void Add(DMidiRecord::Kind kind, std::vector<uint8_t> bytes, uint32_t value = 0);

    std::mutex mutex_;
    std::vector<DMidiRecord> records_;
    uint32_t stamp_ = 0;
    int32_t shortCount_ = 0;
    bool open_ = false;
};

class DMidiManualClock {
public:
    static DMidiManualClock& Get();

    // Makes this the clock table with a fresh state; Uninstall puts the system
    // clock back.
    void Install();
    void Uninstall();

    // Runs the live timer's procedure once; false when no timer is live.
    bool Fire();
    bool IsRunning() const { return liveId_ != 0; }
    uint32_t GetPeriod() const { return period_; }
    int32_t GetStarts() const { return starts_; }
    int32_t GetKills() const { return kills_; }
    int32_t GetPeriodsBegun() const { return periodsBegun_; }
    int32_t GetPeriodsEnded() const { return periodsEnded_; }
    // Fired ticks since Install.
    uint32_t GetFired() const { return fired_; }

    bool failDevCaps = false;
    bool failSetEvent = false;

private:
    friend struct DMidiClockCalls;
    DMidiManualClock() = default;

    uint32_t liveId_ = 0;
    uint32_t nextId_ = 1;
    uint32_t period_ = 0;
    const DMidiTimerTarget* target_ = nullptr;
    int32_t starts_ = 0;
    int32_t kills_ = 0;
    int32_t periodsBegun_ = 0;
    int32_t periodsEnded_ = 0;
    uint32_t fired_ = 0;
};

}  // namespace kevra

#endif
