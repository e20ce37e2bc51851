// A stream's play list: wave files with repeat counts and loop starts, all of
// the first entry's PCM format, and the decoding of the list one chunk (one
// second) at a time, with the entries' repetitions and the silence after the
// list's end. Portable: the stream thread and its buffer live elsewhere.
#ifndef KS_AUDIO_SOUND_DSNDWAVELIST_H
#define KS_AUDIO_SOUND_DSNDWAVELIST_H

#include <cstdint>
#include <memory>
#include <vector>

#include "audio/wave/dwave.h"
#include "base/dfile.h"
#include "base/dobject.h"

namespace kevra {

struct DsndStreamEntry {
    DWave wave;
    int32_t flag = 0;        // bit 0: start at the loop start when the list first reaches the entry
    int32_t repeat = 0;      // 0 once, -1 for ever, n > 0 n more times (counted down in place)
    float loopStart = 0.0f;  // seconds; where a repetition starts
};

class DsndWaveList : public DObject {
public:
    DsndWaveList() = default;
    ~DsndWaveList() override;

    // Opens an entry on the file; false when it does not decode or its PCM
    // format differs from the first entry's (the entry is then dropped).
    bool Add(const DFile& file, int32_t repeat, float loopStart, int32_t flag);
    bool AddInput(std::unique_ptr<WaveInput> input, const char* name, int32_t repeat, float loopStart,
                  int32_t flag);
    // Every entry rewound; the first becomes current.
    void Rewind();
    // The current entry's end: false when the list has run out.
    bool Next();
    void Clear();

    size_t GetCount() const { return entries_.size(); }
    bool IsEmpty() const { return entries_.empty(); }
    DsndStreamEntry* GetCurrent() { return current_ < entries_.size() ? entries_[current_].get() : nullptr; }
    // The PCM format of every entry (the first entry's); zero when empty.
    WaveFormat GetFormat() const;
    uint8_t GetSilence() const { return GetFormat().bitsPerSample == 8 ? 0x80 : 0; }

    // At the start of playing: begins decoding the current entry and, when
    // its flag asks for it, seeks to its loop start.
    void BeginPlaying();
    // Ends decoding of the current entry (when there is one).
    void EndCurrent();
    // Begins decoding the current entry again (after a pause).
    void BeginCurrent();
    // Fills chunk with size bytes of the list's PCM, going on through
    // repetitions and entries; what follows the list's end is silence.
    // True when the list ran out in (or before) this chunk.
    bool DecodeChunk(uint8_t* chunk, uint32_t size);

private:
    bool AddEntry(std::unique_ptr<DsndStreamEntry> entry);

    std::vector<std::unique_ptr<DsndStreamEntry>> entries_;
    size_t current_ = 0;
    // PCM bytes the current entry gave since it was last rewound: an entry
    // that gives none in a whole pass is over for good, whatever its repeat.
    uint64_t passBytes_ = 0;
};

}  // namespace kevra

#endif
