// The decoder of Ogg Vorbis.
#include "audio/wave/waveogg.h"

#include <vorbis/vorbisfile.h>

#include <cmath>
#include <cstdio>
#include <cstring>

namespace kevra {

// Handed to the library as the callbacks' source. position is their cursor into input; buffer
// holds decoded PCM, with the bytes from offset to fill not handed out yet; ended makes reads
// return 0 until Rewind or Skip; totalSamples caps a Skip.
struct WaveOggDecoder::State {
    OggVorbis_File file;
    WaveInput* input = nullptr;
    uint64_t position = 0;
    uint8_t buffer[4096];
    int32_t offset = 0;
    int32_t fill = 0;
    bool ended = false;
    int64_t totalSamples = 0;
};

namespace {

// Only whole items are read: a request too big for the bytes left is cut to the whole items left,
// e.g. size 4, count 10 with 7 bytes left reads 4 bytes and returns 1.
size_t ReadCallback(void* out, size_t size, size_t count, void* source)
{
    auto* state = static_cast<WaveOggDecoder::State*>(source);
    if (size == 0 || count == 0)
        return 0;
    const uint64_t size64 = state->input->Size();
    const uint64_t left = state->position < size64 ? size64 - state->position : 0;
    uint64_t want = uint64_t(size) * count;
    // The division finds a size * count that wrapped.
    if (want / size != count || want > left)
        want = left - left % size;
    // ReadAt takes a uint32 count; the cap stays a multiple of size.
    if (want > UINT32_MAX)
        want = UINT32_MAX - UINT32_MAX % size;
    // A failed read reports 0 items and leaves position where it was.
    if (want == 0 || !state->input->ReadAt(state->position, out, uint32_t(want)))
        return 0;
    state->position += want;
    return size_t(want / size);
}

// Reports failure for a target outside the data, so the library never
// believes it is somewhere it is not.
int SeekCallback(void* source, ogg_int64_t offset, int whence)
{
    auto* state = static_cast<WaveOggDecoder::State*>(source);
    const int64_t size = int64_t(state->input->Size());
    int64_t base = 0;
    if (whence == SEEK_CUR)
        base = int64_t(state->position);
    else if (whence == SEEK_END)
        base = size;
    else if (whence != SEEK_SET)
        return -1;
    // Reads and seeks keep position within the data, so base is never past size and these
    // subtractions cannot overflow: with 100 bytes, SEEK_END with -10 lands on 90, and +1 fails.
    if ((offset > 0 && offset > size - base) || (offset < 0 && -offset > base))
        return -1;
    state->position = uint64_t(base + offset);
    return 0;
}

// The input belongs to the caller, so closing releases nothing.
int CloseCallback(void*) { return 0; }

long TellCallback(void* source) { return long(static_cast<WaveOggDecoder::State*>(source)->position); }

// Chained streams are played as one: every link must have the first link's
// channels and rate, or its PCM would be read in the wrong format.
bool SameFormatThroughout(OggVorbis_File* file, const vorbis_info* first)
{
    const long links = ov_streams(file);
    for (long i = 1; i < links; ++i) {
        const vorbis_info* info = ov_info(file, int(i));
        if (!info || info->channels != first->channels || info->rate != first->rate)
            return false;
    }
    return true;
}

}  // namespace

std::unique_ptr<WaveDecoder> WaveOpenOgg(WaveInput& input, const char*)
{
    auto decoder = std::make_unique<WaveOggDecoder>();
    if (!decoder->Open(&input))
        return nullptr;
    return decoder;
}

WaveOggDecoder::WaveOggDecoder() = default;

WaveOggDecoder::~WaveOggDecoder() { Close(); }

bool WaveOggDecoder::Open(WaveInput* input)
{
    if (open_ || !input)
        return false;
    // The library keeps the State pointer; moving the unique_ptr into state_ later does not move
    // the State, so that pointer stays valid.
    auto state = std::make_unique<State>();
    state->input = input;
    ov_callbacks callbacks{ReadCallback, SeekCallback, CloseCallback, TellCallback};
    // On failure the library has cleared the file itself.
    if (ov_open_callbacks(state.get(), &state->file, nullptr, 0, callbacks) != 0)
        return false;
    const vorbis_info* info = ov_info(&state->file, 0);
    const ogg_int64_t samples = ov_pcm_total(&state->file, -1);
    // The total PCM must fit an int32 byte count at 16 bits per sample, e.g. stereo allows at most
    // INT32_MAX / 4 sample frames.
    if (!info || !SameFormatThroughout(&state->file, info) || samples == OV_EINVAL || samples < 0 || info->channels < 1 || info->channels > 2 ||
        info->rate < long(kWaveMinRate) || info->rate > long(kWaveMaxRate) || uint64_t(samples) * uint64_t(info->channels) * 2 > INT32_MAX) {
        ov_clear(&state->file);
        return false;
    }
    format_ = WavePcm16Format(uint16_t(info->channels), uint32_t(info->rate));
    decodedLength_ = uint32_t(uint64_t(samples) * format_.blockAlign);
    state->totalSamples = samples;
    state_ = std::move(state);
    open_ = true;
    Rewind();
    return true;
}

void WaveOggDecoder::Close()
{
    // A failed Open never sets open_, and its file was cleared already, so ov_clear runs once per
    // open file.
    if (open_)
        ov_clear(&state_->file);
    state_.reset();
    open_ = false;
    format_ = WaveFormat{};
    decodedLength_ = 0;
}

void WaveOggDecoder::Rewind()
{
    if (!open_)
        return;
    // Buffered PCM is dropped so the next read starts where the library was sent.
    state_->offset = state_->fill = 0;
    state_->ended = false;
    ov_pcm_seek(&state_->file, 0);
}

int32_t WaveOggDecoder::Read(uint8_t* out, uint32_t count32)
{
    if (!open_)
        return -1;
    State& s = *state_;
    // Counts past INT32_MAX are clamped so copied and take stay in int32.
    const int32_t count = count32 > INT32_MAX ? INT32_MAX : int32_t(count32);
    if (s.ended || count <= 0)
        return 0;
    int32_t copied = 0;
    int holes = 0;
    while (copied < count) {
        if (s.offset == s.fill) {
            int section = 0;
            // Little-endian (0), two bytes a sample (2), signed (1).
            const long got = ov_read(&s.file, reinterpret_cast<char*>(s.buffer), sizeof(s.buffer), 0, 2, 1, &section);
            // holes resets after each good read, so only kMaxHoles failures in a row end the
            // stream.
            if (got < 0) {
                // A damaged stretch is passed over, but not for ever.
                if (++holes < kMaxHoles)
                    continue;
                s.ended = true;
                return copied;
            }
            if (got == 0) {
                s.ended = true;
                return copied;
            }
            holes = 0;
            s.offset = 0;
            s.fill = int32_t(got);
        }
        const int32_t take = count - copied < s.fill - s.offset ? count - copied : s.fill - s.offset;
        if (out)
            std::memcpy(out + copied, s.buffer + s.offset, size_t(take));
        s.offset += take;
        copied += take;
    }
    return copied;
}

void WaveOggDecoder::Seek(float seconds)
{
    // Capped before the conversion so a large seconds cannot overflow int64; Skip caps again at
    // the end.
    const double samples = std::nearbyint(double(seconds) * format_.samplesPerSec);
    Skip(samples > 1e15 ? int64_t(1e15) : int64_t(samples));
}

void WaveOggDecoder::Skip(int64_t samples)
{
    if (!open_ || samples <= 0)
        return;
    State& s = *state_;
    // Samples still buffered count as the current position's past.
    const int64_t buffered = (s.fill - s.offset) / format_.blockAlign;
    int64_t target = ov_pcm_tell(&s.file) - buffered;
    if (target < 0)
        target = 0;
    // Comparing against what remains avoids overflowing target + samples: with 20000 samples in
    // all, a skip of 15000 from 9900 lands on 20000.
    target = samples > s.totalSamples - target ? s.totalSamples : target + samples;
    s.offset = s.fill = 0;
    s.ended = false;
    ov_pcm_seek(&s.file, target);
}

}  // namespace kevra
