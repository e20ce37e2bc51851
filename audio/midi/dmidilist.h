// A play list of MIDI songs: the songs in order, the current one, and how
// playback moves from song to song.
//
// A song's repeat counter: 0 plays it once and moves on, -1 repeats it for
// ever, n > 0 plays it n more times. Next rewinds the song it lands on but
// keeps that song's counter; RewindAll restores every counter.
#ifndef KS_AUDIO_MIDI_DMIDILIST_H
#define KS_AUDIO_MIDI_DMIDILIST_H

#include <cstdint>
#include <vector>

#include "audio/midi/dmidisong.h"
#include "base/dobject.h"
#include "base/drefptr.h"

namespace kevra {

class DMidiPlayList : public DObject {
public:
    DMidiPlayList() = default;
    DMidiPlayList(const DMidiPlayList&) = delete;
    DMidiPlayList& operator=(const DMidiPlayList&) = delete;
    ~DMidiPlayList() override;

    // Appends a loaded song, then RewindAll. False for an empty reference or a
    // song that is not loaded.
    bool Add(const DRefPtr<DMidiSong>& song);
    // The current song has ended: repeat it or move on (see above). False when
    // there is no current song or the list has run out.
    bool Next();
    // Every song rewound with its counter restored; the first one current.
    void RewindAll();
    // Drops the songs and the current one.
    void Clear();

    const DRefPtr<DMidiSong>& GetCurrent() const { return current_; }
    int32_t GetCount() const { return int32_t(songs_.size()); }
    bool IsEmpty() const { return songs_.empty(); }

private:
    std::vector<DRefPtr<DMidiSong>> songs_;
    size_t position_ = 0;
    DRefPtr<DMidiSong> current_;
};

}  // namespace kevra

#endif
