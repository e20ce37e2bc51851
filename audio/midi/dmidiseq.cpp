// The MIDI sequencer.
#include "audio/midi/dmidiseq.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kevra {

namespace {

// Rounds the scaled value to the nearest whole number and clamps it to the MIDI data range 0 to
// 127. For example, 100 at factor 0.5 gives 50, and 90 at 0.333 gives 29.97, rounded to 30.
uint8_t ScaleVolume(uint8_t value, float factor) {
    const float v = std::nearbyint(float(value) * factor);
    return uint8_t(v < 0 ? 0 : v > 127 ? 127 : v);
}

// Ends the track: nothing more is read from it.
void EndTrack(DMidiTrack& track) {
    track.active = false;
    // Putting the cursor at the end makes any later DoEvent on this track return at its first
    // check.
    track.cursor = track.size;
}

}  // namespace

DMidiSequencer::~DMidiSequencer() = default;

bool DMidiSequencer::Attach(DMidiOut* output) {
    DLock hold(lock_);
    if (attached_)
        return false;
    attached_ = true;
    output_ = output;
    // The sysex buffer starts at 256 bytes, so shorter system exclusive events are copied without
    // growing it.
    sysex_.assign(256, 0);
    return true;
}

bool DMidiSequencer::Detach() {
    DLock hold(lock_);
    if (!attached_)
        return false;
    attached_ = false;
    output_ = nullptr;
    playList_ = nullptr;
    // Swapping with an empty vector releases the buffer's memory, which clear alone would keep.
    std::vector<uint8_t>().swap(sysex_);
    return true;
}

bool DMidiSequencer::SetPlayList(const DRefPtr<DMidiPlayList>& list) {
    DLock hold(lock_);
    playList_ = list;
    fadeFactor_ = 1.0f;
    fadeState_ = kFadeNone;
    return true;
}

bool DMidiSequencer::PlaySong(const DRefPtr<DMidiSong>& song) {
    DRefPtr<DMidiPlayList> list;
    list.Create(1);
    if (!list->Add(song))
        return false;
    return SetPlayList(list);
}

DRefPtr<DMidiPlayList> DMidiSequencer::GetPlayList() {
    DLock hold(lock_);
    return playList_;
}

void DMidiSequencer::BeginFade(int32_t state, int32_t ms, float factor) {
    DLock hold(lock_);
    fadeState_ = state;
    fadeLength_ = ms;
    fadeElapsed_ = 0;
    fadeFactor_ = factor;
}

void DMidiSequencer::BeginFadeOut(int32_t ms) { BeginFade(kFadeOut, ms, 1.0f); }
// A negative length is a fade of none: full volume at the next tick, where
// taken as it stands the fade would end at once with every channel muted.
void DMidiSequencer::BeginFadeIn(int32_t ms) { BeginFade(kFadeIn, ms < 0 ? 0 : ms, 0.0f); }

bool DMidiSequencer::Tick(uint32_t ms) {
    DLock hold(lock_);
    if (!playList_)
        return false;
    DRefPtr<DMidiSong> song = playList_->GetCurrent();
    if (!song)
        return false;
    // Song time advances before the clock is read, so every event whose tick lies at or before the
    // new time is sent in this call. A large ms sends them all at once, which is what Skip relies
    // on.
    song->elapsedMs += ms;
    const int64_t now = song->TickNow();
    FadeStep(ms);

    bool someActive = false;
    for (DMidiTrack& track : song->Tracks()) {
        if (!track.active)
            continue;
        someActive = true;
        // A delta of 0 makes the next event due at once, so several events on one tick go out in
        // file order. Each DoEvent either consumes bytes or ends the track, so the loop ends.
        while (track.active && now >= track.nextTime)
            DoEvent(*song, track);
    }
    // A track that ends during this call still counts as active, so the end of the song is noticed
    // on the following Tick.
    if (someActive)
        return true;

    // The song has ended.
    if (!playList_->Next())
        return false;
    const DRefPtr<DMidiSong>& next = playList_->GetCurrent();
    // The play list has moved on. When it is still on the same song, or the new song's flag bit 0
    // is set, that song is fast-forwarded to its loop start.
    if (next.Get() == song.Get() || (next->GetFlag() & 1))
        return Skip(uint32_t(next->GetLoopStartMs()));
    return true;
}

bool DMidiSequencer::Skip(uint32_t ms) {
    // Returns before taking the lock, so a zero skip succeeds even with no play list.
    if (ms == 0)
        return true;
    DLock hold(lock_);
    if (!playList_ || !playList_->GetCurrent())
        return false;
    // Skip calls Tick, which can reach a song's end and call Skip again under the same re-entrant
    // lock. At the depth limit the song is left where it is and true is returned.
    if (skipDepth_ >= kMaxSkipDepth)
        return true;
    DRefPtr<DMidiSong> song = playList_->GetCurrent();
    const int32_t savedRepeat = song->GetRepeat();
    // Repeat 0 and the silent-skip state hold only for this one Tick. The silent state also makes
    // FadeStep do nothing, so a running fade is frozen during the skip and resumes afterwards.
    song->SetRepeat(0);
    const int32_t savedFade = fadeState_;
    fadeState_ = kFadeSilentSkip;
    ++skipDepth_;
    const bool result = Tick(ms);
    --skipDepth_;
    fadeState_ = savedFade;
    // The saved repeat count goes to whichever song is current once the tick returns.
    if (const DRefPtr<DMidiSong>& after = playList_->GetCurrent())
        after->SetRepeat(savedRepeat);
    return result;
}

void DMidiSequencer::FadeStep(uint32_t ms) {
    if (fadeState_ != kFadeOut && fadeState_ != kFadeIn)
        return;
    const bool out = fadeState_ == kFadeOut;
    // The end is detected only once the elapsed time has passed the length, so the final factor
    // has already been sent. For example, with length 1000 and 10 ms ticks, elapsed reaches 1000
    // with factor 0 for a fade-out, 1010 on the next tick still gives 0, and the callback runs on
    // the tick after that.
    if (fadeLength_ < fadeElapsed_) {
        fadeState_ = kFadeNone;
        if (out)
            OnFadeOutEnd(ms);
        else
            OnFadeInEnd(ms);
        return;
    }
    fadeElapsed_ += ms;
    float rest = 0.0f;  // the part of the fade still to go
    if (fadeElapsed_ < fadeLength_)
        rest = float(fadeLength_ - fadeElapsed_) / float(fadeLength_);
    fadeFactor_ = out ? rest : 1.0f - rest;
    SendScaledVolumes();
}

void DMidiSequencer::SendScaledVolumes() {
    DRefPtr<DMidiSong> song = playList_ ? playList_->GetCurrent() : DRefPtr<DMidiSong>();
    if (!song)
        return;
    DMidiChannelVolume* volumes = song->ChannelVolumes();
    for (uint8_t channel = 0; channel < 16; ++channel) {
        // Controller 7 is resent only when the scaled value changed. Channels the song never set
        // keep stored 0 and sent 0, so nothing goes out for them.
        const uint8_t v = ScaleVolume(volumes[channel].stored, fadeFactor_);
        if (v != volumes[channel].sent) {
            volumes[channel].sent = v;
            if (output_)
                output_->ShortMsg(uint8_t(0xB0 | channel), 7, v);
        }
    }
}

void DMidiSequencer::DoEvent(DMidiSong& song, DMidiTrack& track) {
    const uint8_t* data = track.data.Get();
    const uint32_t size = track.size;
    if (track.cursor >= size)
        return EndTrack(track);

    // A byte with bit 7 set is a new status and is consumed. A data byte is left in place, to be
    // read as the first data byte under the running status.
    uint8_t status = data[track.cursor];
    if (status & 0x80)
        ++track.cursor;
    else if (track.runningStatus)
        status = track.runningStatus;
    else
        return EndTrack(track);

    auto readByte = [&](uint8_t& b) {
        if (track.cursor >= size)
            return false;
        b = data[track.cursor++];
        return true;
    };
    // A length of n bytes that must lie inside the track.
    auto readLength = [&](uint32_t& n) {
        // ReadVarLen never leaves the cursor past size, so size - cursor does not wrap. The check
        // keeps the copy and the skip below inside the track.
        return DMidiSong::ReadVarLen(data, size, track.cursor, n) && n <= size - track.cursor;
    };

    uint8_t data1 = 0, data2 = 0;
    if (status < 0xF0) {
        const bool twoBytes = status < 0xC0 || status >= 0xE0;
        if (!readByte(data1) || (twoBytes && !readByte(data2)))
            return EndTrack(track);
        bool send = true;
        // Only note off and note on (0x80-0x9F) are dropped while skipping; key pressure,
        // controllers and everything else still reach the output.
        if (status < 0xA0 && fadeState_ == kFadeSilentSkip)
            send = false;
        // The song's volume is kept unscaled so later fade steps can rescale it, and the scaled
        // value is what goes out. For example, value 100 during a fade at 0.5 sends 50.
        if ((status & 0xF0) == 0xB0 && data1 == 7) {
            DMidiChannelVolume& volume = song.ChannelVolumes()[status & 0x0F];
            volume.stored = data2;
            volume.sent = ScaleVolume(data2, fadeFactor_);
            data2 = volume.sent;
        }
        if (send && output_)
            output_->ShortMsg(status, data1, data2);
    } else if (status == 0xF0 || status == 0xF7) {
        uint32_t n = 0;
        if (!readLength(n))
            return EndTrack(track);
        // For 0xF0 the status byte is put back in front of the payload, so n = 3 sends F0 and 3
        // bytes, 4 in all. For 0xF7 only the payload goes out, and an empty one sends nothing.
        const uint32_t prefix = status == 0xF0 ? 1 : 0;
        if (sysex_.size() < size_t(n) + prefix)
            sysex_.resize(std::max<size_t>(size_t(n) + prefix, 256));
        if (prefix)
            sysex_[0] = 0xF0;
        if (n)
            std::memcpy(sysex_.data() + prefix, data + track.cursor, n);
        track.cursor += n;
        if (n + prefix > 0 && output_)
            output_->LongMsg(sysex_.data(), n + prefix);
    } else if (status == 0xFF) {
        uint8_t type = 0;
        uint32_t n = 0;
        if (!readByte(type) || !readLength(n))
            return EndTrack(track);
        if (type == 0x2F)
            return EndTrack(track);
        if (type == 0x51 && n >= 1 && n <= 4) {
            uint32_t tempo = 0;
            // Big-endian: bytes 07 A1 20 give 0x07A120, 500000 microseconds per quarter note.
            // readLength has already placed these bytes inside the track.
            for (uint32_t i = 0; i < n; ++i)
                tempo = tempo << 8 | data[track.cursor + i];
            song.ApplyTempo(tempo);
        }
        // Every meta payload is stepped over here, the tempo's included.
        track.cursor += n;
    } else {
        return EndTrack(track);
    }
    // Every event sets the running status, meta and system exclusive too.
    track.runningStatus = status;

    uint32_t delta = 0;
    // Each event is followed by the delta to the next one, and nextTime stays absolute. A delta of
    // 0 therefore makes the next event due on this same tick.
    if (!DMidiSong::ReadVarLen(data, size, track.cursor, delta))
        return EndTrack(track);
    track.nextTime += delta;
}

}  // namespace kevra
