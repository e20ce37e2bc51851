// An auto-reset event for the MIDI player's "timer stopped" signal, built on
// the standard library so that the player also runs in the native build.
#ifndef KS_AUDIO_MIDI_DMIDISIGNAL_H
#define KS_AUDIO_MIDI_DMIDISIGNAL_H

#include <condition_variable>
#include <mutex>

namespace kevra {

class DMidiSignal {
public:
    explicit DMidiSignal(bool signalled = false) : signalled_(signalled) {}
    DMidiSignal(const DMidiSignal&) = delete;
    DMidiSignal& operator=(const DMidiSignal&) = delete;

    void Set() {
        std::lock_guard<std::mutex> hold(mutex_);
        signalled_ = true;
        changed_.notify_all();
    }
    void Reset() {
        std::lock_guard<std::mutex> hold(mutex_);
        signalled_ = false;
    }
    // Waits until signalled, then clears the signal.
    void Wait() {
        std::unique_lock<std::mutex> hold(mutex_);
        changed_.wait(hold, [this] { return signalled_; });
        signalled_ = false;
    }
    // Clears the signal and returns true when it was set; false otherwise.
    bool TryWait() {
        std::lock_guard<std::mutex> hold(mutex_);
        const bool was = signalled_;
        signalled_ = false;
        return was;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool signalled_;
};

}  // namespace kevra

#endif
