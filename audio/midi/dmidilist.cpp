// The MIDI play list.
#include "audio/midi/dmidilist.h"

namespace kevra {

DMidiPlayList::~DMidiPlayList() { Clear(); }

bool DMidiPlayList::Add(const DRefPtr<DMidiSong>& song) {
    if (!song || !song->IsLoaded())
        return false;
    songs_.push_back(song);
    // Each Add rewinds every song and makes the first current again, so adding during playback
    // puts the list back at its start.
    RewindAll();
    return true;
}

bool DMidiPlayList::Next() {
    if (!current_)
        return false;
    const int32_t repeat = current_->GetRepeat();
    // Example: repeat 2 lowers to 1, then 0, playing the song twice more before moving on. -1
    // matches neither branch and so repeats for ever.
    if (repeat == 0) {
        ++position_;
        if (position_ >= songs_.size()) {
            // Running out leaves position_ at the size and no current song, so each later Next
            // returns false at once.
            position_ = songs_.size();
            current_ = nullptr;
            return false;
        }
        current_ = songs_[position_];
    } else if (repeat > 0) {
        current_->SetRepeat(repeat - 1);
    }
    current_->RewindTracks();
    return true;
}

void DMidiPlayList::RewindAll() {
    for (const DRefPtr<DMidiSong>& song : songs_)
        song->Rewind();
    position_ = 0;
    current_ = songs_.empty() ? DRefPtr<DMidiSong>() : songs_[0];
}

void DMidiPlayList::Clear() {
    current_ = nullptr;
    position_ = 0;
    songs_.clear();
}

}  // namespace kevra
