// The engine's MIDI unit: one player opened on the MIDI mapper at start-up, a
// pending play list that scripts fill, and the current list, which the
// pending one becomes on Play.
//
// Without a MIDI output (Init failed) the unit stays unopened: songs can still
// be added and the pending list cleared, and everything else does nothing.
#ifndef KS_AUDIO_MIDI_CMIDIUNIT_H
#define KS_AUDIO_MIDI_CMIDIUNIT_H

#include <cstdint>

#include "audio/midi/dmidilist.h"
#include "audio/midi/dmidiplayer.h"
#include "base/dfile.h"
#include "base/drefptr.h"

namespace kevra {

class CMidiUnit {
public:
    static constexpr uint32_t kDefaultPeriod = 10;
    // The fastest speed a script may ask for: song ms per 10 ms tick.
    static constexpr uint32_t kMaxSpeed = 100000;

    CMidiUnit() = default;
    CMidiUnit(const CMidiUnit&) = delete;
    CMidiUnit& operator=(const CMidiUnit&) = delete;
    ~CMidiUnit();

    // Opens the player on the MIDI mapper with a 10 ms tick. False when
    // opened or when there is no MIDI output.
    bool Init();
    void Exit();
    bool IsOpened() const { return opened_; }

    // Loads a song from the file's current position and appends it to the
    // pending list (made when there is none). Works while not opened. False,
    // with the list unchanged, when the file is not a loadable MIDI file.
    bool AddList(DFile& file, int32_t repeat, int32_t loopStartMs, int32_t flag);
    void ClearList();
    // Stops the player and plays the pending list from its start with the
    // pending speed; the pending list is consumed. Nothing without one.
    // Always true.
    bool Play();
    // Continues the current list where it stopped.
    void Resume();
    void Stop();
    void FadeOut(int32_t ms, bool stop);
    void FadeIn(int32_t ms, bool stop);
    // Timer period and song ms per tick, for the list playing now and the
    // next Play.
    void SetSpeed(uint32_t period, uint32_t speed);
    void SetSuspendPause(bool on);
    void SetActive(bool active);
    void ResetPending();

    // The script's speed factor (1.0 normal): round(factor x 10) song ms per
    // 10 ms tick. A result below 1 or a factor that is not a number changes
    // nothing; very large factors are held at kMaxSpeed. False when nothing
    // changed.
    bool SetSpeedFactor(float factor);
    // A loop start in seconds as whole milliseconds, rounded halves to even;
    // negative and NaN give 0, values beyond the int32 range its maximum.
    static int32_t LoopStartMs(float seconds);

    DMidiPlayer& GetPlayer() { return player_; }
    const DRefPtr<DMidiPlayList>& GetPending() const { return pending_; }
    const DRefPtr<DMidiPlayList>& GetCurrent() const { return current_; }
    uint32_t GetPendingPeriod() const { return period_; }
    uint32_t GetPendingSpeed() const { return speed_; }

private:
    bool opened_ = false;
    DMidiPlayer player_;
    DRefPtr<DMidiPlayList> pending_;
    DRefPtr<DMidiPlayList> current_;
    uint32_t period_ = kDefaultPeriod;
    uint32_t speed_ = kDefaultPeriod;
};

}  // namespace kevra

#endif
