// A stream's play list and its chunk-by-chunk decoding.
#include "audio/sound/dsndwavelist.h"

#include <cstring>

#include "audio/wave/wavefileinput.h"

namespace kevra {

namespace {

// Every field must match; entries whose formats differ only in average byte rate are still
// refused. The stream buffer is sized from the first entry, so all entries must fit it.
bool SameFormat(const WaveFormat& a, const WaveFormat& b)
{
    return a.formatTag == b.formatTag && a.channels == b.channels && a.samplesPerSec == b.samplesPerSec &&
           a.avgBytesPerSec == b.avgBytesPerSec && a.blockAlign == b.blockAlign &&
           a.bitsPerSample == b.bitsPerSample;
}

}  // namespace

DsndWaveList::~DsndWaveList() { Clear(); }

bool DsndWaveList::Add(const DFile& file, int32_t repeat, float loopStart, int32_t flag)
{
    // The entry is opened before it is checked. On any failure the unique_ptr frees it and the
    // list stays unchanged.
    auto entry = std::make_unique<DsndStreamEntry>();
    if (!entry->wave.Open(file))
        return false;
    entry->repeat = repeat;
    entry->loopStart = loopStart;
    entry->flag = flag;
    return AddEntry(std::move(entry));
}

bool DsndWaveList::AddInput(std::unique_ptr<WaveInput> input, const char* name, int32_t repeat, float loopStart,
                            int32_t flag)
{
    auto entry = std::make_unique<DsndStreamEntry>();
    if (!entry->wave.OpenInput(std::move(input), name))
        return false;
    entry->repeat = repeat;
    entry->loopStart = loopStart;
    entry->flag = flag;
    return AddEntry(std::move(entry));
}

bool DsndWaveList::AddEntry(std::unique_ptr<DsndStreamEntry> entry)
{
    // The first entry fixes the format; an empty list accepts any format.
    if (!entries_.empty() && !SameFormat(entry->wave.GetFormat(), entries_.front()->wave.GetFormat()))
        return false;
    entries_.push_back(std::move(entry));
    return true;
}

WaveFormat DsndWaveList::GetFormat() const
{
    return entries_.empty() ? WaveFormat{} : entries_.front()->wave.GetFormat();
}

void DsndWaveList::Rewind()
{
    for (auto& entry : entries_) {
        // Each decode is ended before its entry rewinds. Repeat counts already counted down are
        // not restored here.
        entry->wave.EndDecode();
        entry->wave.Rewind();
    }
    current_ = 0;
    passBytes_ = 0;
}

bool DsndWaveList::Next()
{
    DsndStreamEntry* entry = GetCurrent();
    if (!entry)
        return false;
    // Example: repeat 2 makes Next return true twice (2 to 1, then 1 to 0), and the third call
    // moves on. A repeat of -1 is never changed, so that entry repeats for ever.
    if (entry->repeat == 0) {
        ++current_;
        // After the last entry, current_ equals the entry count, so GetCurrent returns null and
        // later chunks are silence.
        return current_ < entries_.size();
    }
    if (entry->repeat > 0)
        --entry->repeat;
    return true;
}

void DsndWaveList::Clear()
{
    entries_.clear();
    current_ = 0;
    passBytes_ = 0;
}

void DsndWaveList::BeginPlaying()
{
    DsndStreamEntry* entry = GetCurrent();
    if (!entry)
        return;
    entry->wave.BeginDecode();
    passBytes_ = 0;
    // The flag applies only to this first pass; repetitions reach the loop start through
    // DecodeChunk.
    if ((entry->flag & 1) && entry->loopStart > 0.0f)
        entry->wave.Seek(entry->loopStart);
}

void DsndWaveList::EndCurrent()
{
    if (DsndStreamEntry* entry = GetCurrent())
        entry->wave.EndDecode();
}

void DsndWaveList::BeginCurrent()
{
    if (DsndStreamEntry* entry = GetCurrent())
        entry->wave.BeginDecode();
}

bool DsndWaveList::DecodeChunk(uint8_t* chunk, uint32_t size)
{
    const uint8_t silence = GetSilence();
    DsndStreamEntry* entry = GetCurrent();
    if (!entry) {
        // An empty list, or one that has run out, gives a whole chunk of silence and reports that
        // it ended.
        std::memset(chunk, silence, size);
        return true;
    }
    uint32_t filled = 0;
    for (;;) {
        // Read until the chunk is full; two empty or failed reads in a row end the entry.
        int misses = 0;
        while (filled < size && misses < 2) {
            const int32_t got = entry->wave.Read(chunk + filled, int32_t(size - filled));
            if (got <= 0) {
                ++misses;
                continue;
            }
            misses = 0;
            filled += uint32_t(got);
            passBytes_ += uint32_t(got);
        }
        // A full chunk means the list goes on, even if the entry ended exactly at the chunk's end.
        // That end shows up on the next call.
        if (filled == size)
            return false;
        // The entry ended. One that gave nothing in a whole pass (a loop start at or past
        // its end, a stream that does not decode) would repeat for ever without filling
        // anything: it is over for good.
        entry->wave.EndDecode();
        if (passBytes_ == 0)
            entry->repeat = 0;
        DsndStreamEntry* const previous = entry;
        if (!Next()) {
            std::memset(chunk + filled, silence, size - filled);
            return true;
        }
        entry = GetCurrent();
        entry->wave.Rewind();
        entry->wave.BeginDecode();
        passBytes_ = 0;
        // A repetition of the same entry always seeks to its loop start; a newly reached entry
        // seeks there only if its flag's bit 0 is set. Example: with loopStart 2.5, flag 0 and
        // repeat 1, the first pass starts at 0 and the second at 2.5 s.
        const bool repetition = entry == previous;
        if (entry->loopStart > 0.0f && (repetition || (entry->flag & 1)))
            entry->wave.Seek(entry->loopStart);
    }
}

}  // namespace kevra
