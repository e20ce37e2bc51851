// One MIDI output handle: short (channel) messages, long (system exclusive)
// messages, all-sound-off and the sound-module reset messages. All calls go
// through the output table of dmidisys.h. The player opens the handle and
// hands it over with Attach; the device only sends and closes. It has no lock:
// the sequencer's lock covers it.
#ifndef KS_AUDIO_MIDI_DMIDIOUT_H
#define KS_AUDIO_MIDI_DMIDIOUT_H

#include <cstdint>

#include "audio/midi/dmidisys.h"
#include "base/dobject.h"

namespace kevra {

class DMidiOut : public DObject {
public:
    // Kinds of ResetMode.
    enum : int32_t { kResetGm = 0, kResetGm2 = 1, kResetGs = 2 };

    // How long LongMsg waits for the driver to finish with a message before
    // it resets the output and gives up.
    static constexpr uint32_t kLongMsgWaitMs = 2000;

    DMidiOut() = default;
    DMidiOut(const DMidiOut&) = delete;
    DMidiOut& operator=(const DMidiOut&) = delete;
    // Resets and closes a held handle.
    ~DMidiOut() override;

    // Takes over a handle opened through the output table installed now (a
    // held one is closed first).
    void Attach(DMidiHandle handle);
    // midiOutReset and midiOutClose when a handle is held.
    void Close();

    virtual bool IsOpen() const { return handle_ != nullptr; }
    // Sends `length` bytes as one long message and returns once the driver
    // is done with them.
    virtual bool LongMsg(const uint8_t* bytes, uint32_t length);
    virtual bool ShortMsg(uint8_t status, uint8_t data1, uint8_t data2);
    virtual bool ShortMsg(const uint8_t bytes[3]) { return ShortMsg(bytes[0], bytes[1], bytes[2]); }
    // Reset(kind), then 50 ms for the module to settle.
    virtual bool ResetMode(int32_t kind);
    // Controller 120 (all sound off) on channels 0 to 15 in order; stops at
    // the first failure.
    virtual bool AllSoundOff();

    // General MIDI 2 System On (kind 1), GS Reset (2) or General MIDI System
    // On (any other kind).
    bool Reset(int32_t kind);

private:
    DMidiHandle handle_ = nullptr;
    const DMidiOutApi* api_ = nullptr;  // the table in use at Attach
};

}  // namespace kevra

#endif
