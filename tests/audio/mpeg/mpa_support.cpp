// Helpers of the MPEG audio decoder tests (see mpa_support.h).
#include "tests/audio/mpeg/mpa_support.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

namespace mpatest {

using namespace kevra;

// The path is built on the first call from TMPDIR, falling back to /tmp, and is cached for later
// calls. Errors from creating the directory are swallowed, so a missing directory only shows up
// later as failed reads or writes.
std::string FixtureDir()
{
    static std::string dir;
    if (dir.empty()) {
        const char* base = std::getenv("TMPDIR");
        dir = std::string(base && *base ? base : "/tmp") + "/ks_mpa_fixtures";
        std::error_code error;
        std::filesystem::create_directories(dir, error);
    }
    return dir;
}

// True only when the shell command exits with status zero.
bool Run(const std::string& command)
{
    return std::system(command.c_str()) == 0;
}

// `command -v` exits non-zero when the name is not found, so HaveTool returns false then. The
// redirection keeps its output out of the test log.
bool HaveTool(const char* name)
{
    return Run(std::string("command -v ") + name + " >/dev/null 2>&1");
}

// Returns an empty buffer if the file cannot be opened. Callers take empty to mean that no stream
// was made.
Bytes ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// The result is interleaved little-endian 16-bit PCM with rate * seconds sample frames. For
// example, 44100 Hz, 2 channels and 1.0 s give 44100 frames, which is 176400 bytes.
Bytes MakeSignal(int rate, int channels, double seconds, double maxHz, double level, double noise)
{
    const size_t n = size_t(rate * seconds);
    Bytes raw;
    raw.reserve(n * size_t(channels) * 2);
    // The fixed seed makes the noise, and so every encoded fixture, the same on each run.
    uint32_t state = 12345;
    for (size_t i = 0; i < n; ++i) {
        const double t = double(i) / rate;
        // A tone, a sweep up to maxHz and a little noise; the right channel differs.
        const double sweep = maxHz * 0.9 * (t / seconds);
        double v[2];
        v[0] = 0.5 * std::sin(2 * kMpaPi * 440.0 * t) + 0.3 * std::sin(2 * kMpaPi * (100.0 + sweep / 2) * t * 0.5 * 2);
        v[1] = 0.5 * std::sin(2 * kMpaPi * 659.0 * t + 1.0) + 0.3 * std::sin(2 * kMpaPi * (200.0 + sweep) * t * 0.5);
        for (int c = 0; c < channels; ++c) {
            // The generator steps once per channel sample, so left and right get different noise.
            // state >> 8 keeps 24 bits, and dividing by 2^24 and subtracting 0.5 maps them into
            // [-0.5, 0.5).
            state = state * 1664525u + 1013904223u;
            const double x = level * (v[c] + noise * (double(state >> 8) / double(1 << 24) - 0.5));
            const int s = int(std::lrint(x * 32767.0));
            raw.push_back(uint8_t(s & 0xFF));
            raw.push_back(uint8_t((s >> 8) & 0xFF));
        }
    }
    return raw;
}

// The raw input goes to name.raw and the encoder writes to name with no extension. Returns empty
// when the command fails.
Bytes Encode(const std::string& name, const Bytes& raw, const std::string& encoder)
{
    const std::string in = FixtureDir() + "/" + name + ".raw";
    const std::string out = FixtureDir() + "/" + name;
    WriteFile(in, raw);
    // Removing any old output stops a failed encoder run from reading back an earlier stream.
    std::remove(out.c_str());
    std::string command = encoder;
    // Every occurrence is replaced. The 4 and 5 are the lengths of "{in}" and "{out}".
    for (size_t at; (at = command.find("{in}")) != std::string::npos;)
        command.replace(at, 4, in);
    for (size_t at; (at = command.find("{out}")) != std::string::npos;)
        command.replace(at, 5, out);
    if (!Run(command + " >/dev/null 2>&1"))
        return Bytes();
    return ReadFile(out);
}

// Options, the equalizer and the kernel set are applied before the first frame. The start and the
// stream info come from the first sync found, and frames are then decoded one after another from
// that offset.
bool DecodeStream(const Bytes& stream, const MpaOptions& options, Pcm* pcm, const MpaDsp* dsp, int* frames,
                  const int32_t* equalizer)
{
    std::unique_ptr<MpaContext> context(new MpaContext);
    MpaCreate(context.get());
    MpaSetOptions(context.get(), &options);
    if (equalizer)
        MpaSetEqualizer(context.get(), equalizer);
    if (dsp)
        MpaUseDsp(context.get(), dsp);
    const uint8_t* data = stream.data();
    const int32_t size = int32_t(stream.size());
    int32_t at = 0;
    if (!MpaFindSync(context.get(), data, size, &at))
        return false;
    MpaStreamInfo info;
    if (!MpaDecodeStart(context.get(), data + at, size - at) ||
        !MpaDecodeInfo(context.get(), &info, data + at, size - at, 0))
        return false;
    pcm->channels = info.channels;
    pcm->rate = info.samplingRate;
    pcm->samples.clear();
    // The buffer holds one frame's output as the stream info gives it, plus 16 spare bytes.
    std::vector<uint8_t> out(size_t(info.outputBytesPerFrame) + 16);
    int count = 0;
    // Fewer than four bytes left cannot hold a frame header, so the loop ends there.
    while (at < size - 4) {
        MpaFrame frame;
        // The frame is zeroed, so version reads 0 after a failure unless the decoder set it.
        std::memset(&frame, 0, sizeof(frame));
        frame.input = data + at;
        frame.inputSize = size - at;
        frame.output = out.data();
        // A short error on a real header whose version is known means the input ends inside the
        // last frame, so decoding stops. Any other failure resyncs from the next byte on, skipping
        // the bytes that do not decode.
        if (!MpaDecodeFrame(context.get(), &frame)) {
            if (MpaGetLastError(context.get()) == kMpaErrorShort && frame.version != 0 &&
                MpaIsSync(data + at, size - at))
                break;  // a truncated last frame
            int32_t next = 0;
            if (!MpaFindSync(context.get(), data + at + 1, size - at - 1, &next))
                break;
            at += 1 + next;
            continue;
        }
        ++count;
        // After a successful decode, inputSize holds the bytes the frame used.
        at += frame.inputSize;
        if (info.bitsPerSample == 16) {
            const size_t n = size_t(frame.outputSize) / 2;
            const size_t base = pcm->samples.size();
            pcm->samples.resize(base + n);
            std::memcpy(pcm->samples.data() + base, out.data(), n * 2);
        } else {
            for (int i = 0; i < frame.outputSize; ++i)
                pcm->samples.push_back(int16_t(out[size_t(i)]));
        }
    }
    // The count includes only frames that decoded. Bytes skipped by a resync are not counted.
    if (frames)
        *frames = count;
    return true;
}

// Only the common prefix is compared, and compared records its length. For absolute differences
// {1, 1, 2, 0}, maxAbs is 2 and rms is sqrt(6/4), about 1.22. With no samples in common, rms is 0.
Difference Compare(const std::vector<int16_t>& a, const std::vector<int16_t>& b)
{
    Difference d;
    const size_t n = std::min(a.size(), b.size());
    double sum = 0.0;
    for (size_t i = 0; i < n; ++i) {
        const int diff = std::abs(int(a[i]) - int(b[i]));
        d.maxAbs = std::max(d.maxAbs, diff);
        sum += double(diff) * diff;
    }
    d.compared = n;
    d.rms = n ? std::sqrt(sum / double(n)) : 0.0;
    return d;
}

namespace {

// The polyphase analysis filter bank of the standard: 32 subband samples per
// 32 input samples.
class Analysis {
public:
    // The window coefficients are scaled by 1/32. The 32×64 cosine matrix maps the 64 partial sums
    // to the 32 subbands.
    explicit Analysis(const float* windowD)
    {
        for (int i = 0; i < 512; ++i)
            c_[i] = double(windowD[i]) / 32.0;
        for (int k = 0; k < 32; ++k) {
            for (int i = 0; i < 64; ++i)
                m_[k][i] = std::cos((2 * k + 1) * (i - 16) * kMpaPi / 64.0);
        }
    }
    // Each call consumes 32 consecutive input samples per channel and keeps the last 512 in x_.
    // Calls must follow the signal in order, because the output depends on the history.
    void Run(const double* in32, double* out32)
    {
        // The history moves back by 32, dropping the oldest 32 samples. The new block is stored
        // reversed, so in32[0] lands at x_[31].
        std::memmove(x_ + 32, x_, sizeof(double) * 480);
        for (int i = 0; i < 32; ++i)
            x_[31 - i] = in32[i];
        double y[64];
        for (int i = 0; i < 64; ++i) {
            double sum = 0.0;
            for (int j = 0; j < 8; ++j)
                sum += c_[i + 64 * j] * x_[i + 64 * j];
            y[i] = sum;
        }
        for (int k = 0; k < 32; ++k) {
            double sum = 0.0;
            for (int i = 0; i < 64; ++i)
                sum += m_[k][i] * y[i];
            out32[k] = sum;
        }
    }

private:
    double c_[512];
    double m_[32][64];
    double x_[512] = {};
};

// Peak 1.0 gives 3: 2 * 2^(-1) = 1.0 still covers it, but 2 * 2^(-4/3), about 0.79, does not. A
// peak of 0 runs up to the cap of 62.
int ScaleIndex(double peak)
{
    // Largest i with 2 * 2^(-i/3) >= peak.
    int index = 0;
    while (index < 62 && 2.0 * std::pow(2.0, -(index + 1) / 3.0) >= peak)
        ++index;
    return index;
}

}  // namespace

Bytes EncodeLayer1(const Bytes& raw, int rate, int channels, int mode, int modeExtension, int bitrateIndex, bool crc)
{
    static const int kRates[3] = {44100, 48000, 32000};
    int samplingIndex = 0;
    // Any rate other than 44100 or 48000 ends at index 2.
    while (samplingIndex < 2 && kRates[samplingIndex] != rate)
        ++samplingIndex;
    const int bitRate = MpaBitRate(1, 1, bitrateIndex);
    const int frameBytes = MpaFrameSize(1, 1, bitRate, rate, 0);
    const size_t totalSamples = raw.size() / 2 / size_t(channels);
    // Each channel gets its own copy of the filter bank, so each keeps a separate history.
    std::vector<Analysis> analysis(size_t(channels), Analysis(MpaSharedTables().windowD));
    // In joint stereo, subbands from the bound up are shared between the channels. modeExtension
    // 0..3 gives a bound of 4, 8, 12 or 16, so modeExtension 1 gives 8.
    const int bound = (channels == 2 && mode == 1) ? 4 * (modeExtension + 1) : 32;
    Bytes stream;
    // Only whole 384-sample frames are encoded, and any samples left over at the end are dropped.
    for (size_t first = 0; first + 384 <= totalSamples; first += 384) {
        double sb[2][12][32];
        for (int ch = 0; ch < channels; ++ch) {
            for (int s = 0; s < 12; ++s) {
                double in[32];
                for (int i = 0; i < 32; ++i) {
                    // The byte offset is (frame sample index * channels + channel) * 2.
                    const size_t at = ((first + size_t(s) * 32 + size_t(i)) * size_t(channels) + size_t(ch)) * 2;
                    in[i] = double(int16_t(raw[at] | (raw[at + 1] << 8))) / 32768.0;
                }
                analysis[size_t(ch)].Run(in, sb[ch][s]);
            }
        }
        // Shared subbands carry the middle signal.
        if (channels == 2) {
            for (int s = 0; s < 12; ++s) {
                for (int k = bound; k < 32; ++k)
                    sb[0][s][k] = sb[1][s][k] = 0.5 * (sb[0][s][k] + sb[1][s][k]);
            }
        }
        int scale[2][32];
        double level[2][32];
        for (int ch = 0; ch < channels; ++ch) {
            for (int k = 0; k < 32; ++k) {
                double peak = 0.0;
                for (int s = 0; s < 12; ++s)
                    peak = std::max(peak, std::fabs(sb[ch][s][k]));
                scale[ch][k] = ScaleIndex(peak);
                // The 1e-9 keeps log10 finite for a silent subband. Such a subband lands near -180
                // dB and is skipped by the -100 dB test.
                level[ch][k] = 20.0 * std::log10(peak + 1e-9);
            }
        }
        // Greedy allocation within the frame's bits.
        int budget = frameBytes * 8 - 32 - (crc ? 16 : 0);
        for (int k = 0; k < 32; ++k)
            budget -= k < bound ? 4 * channels : 4;
        int alloc[2][32] = {};
        for (;;) {
            int bestCh = -1, bestK = -1;
            double best = -1e9;
            for (int ch = 0; ch < channels; ++ch) {
                for (int k = 0; k < 32; ++k) {
                    if (k >= bound && ch == 1)
                        continue;
                    const int a = alloc[ch][k];
                    // The top subband stays empty: the decoder leaves it out by design.
                    if (a >= 14 || level[ch][k] < -100.0 || k >= 30)
                        continue;
                    // Each extra sample bit buys about 6.02 dB. The subband whose level is least
                    // covered by its current resolution wins the next step.
                    const double merit = level[ch][k] - 6.02 * a;
                    if (merit > best) {
                        best = merit;
                        bestCh = ch;
                        bestK = k;
                    }
                }
            }
            if (bestCh < 0)
                break;
            const int a = alloc[bestCh][bestK];
            const bool shared = bestK >= bound && channels == 2;
            // The first step gives 2 bits to each of 12 samples, plus one 6-bit scale factor, or
            // two when the subband is shared. Each later step adds one bit to each of the 12
            // samples.
            int cost = a == 0 ? 12 * 2 + 6 * (shared ? 2 : 1) : 12;
            // Allocation stops at the first step that does not fit, without trying cheaper ones.
            if (cost > budget)
                break;
            budget -= cost;
            // Channel 1 mirrors a shared subband, so the scale-factor loop writes a factor for
            // both channels, which matches the cost charged.
            alloc[bestCh][bestK] = a == 0 ? 1 : a + 1;
            if (shared)
                alloc[1][bestK] = alloc[0][bestK];
        }
        BitWriter w;
        w.Put(0xFFF, 12);
        w.Put(1, 1);      // MPEG-1
        w.Put(3, 2);      // Layer I
        w.Put(crc ? 0 : 1, 1);
        w.Put(uint32_t(bitrateIndex), 4);
        w.Put(uint32_t(samplingIndex), 2);
        w.Put(0, 1);
        w.Put(0, 1);
        w.Put(uint32_t(channels == 1 ? 3 : mode), 2);
        w.Put(uint32_t(modeExtension), 2);
        w.Put(0, 4);
        if (crc)
            w.Put(0xBEEF, 16);  // never checked by the decoder
        for (int k = 0; k < 32; ++k) {
            if (k < bound) {
                for (int ch = 0; ch < channels; ++ch)
                    w.Put(uint32_t(alloc[ch][k]), 4);
            } else {
                w.Put(uint32_t(alloc[0][k]), 4);
            }
        }
        for (int k = 0; k < 32; ++k) {
            for (int ch = 0; ch < channels; ++ch) {
                if (alloc[ch][k])
                    w.Put(uint32_t(scale[ch][k]), 6);
            }
        }
        // Samples go block by block, then subband, then channel. Above the bound only channel 0's
        // sample is written.
        for (int s = 0; s < 12; ++s) {
            for (int k = 0; k < 32; ++k) {
                for (int ch = 0; ch < channels; ++ch) {
                    if (k >= bound && ch == 1)
                        continue;
                    const int a = alloc[ch][k];
                    if (!a)
                        continue;
                    const int nb = a + 1;
                    // The sample is scaled against its scale factor and coded in nb = a + 1 bits,
                    // clamped to 0..2^nb - 2. With a = 1, x = 1 gives lrint(2.5) = 2, x = 0 gives
                    // 1, and x = -1 gives 0.
                    const double factor = 2.0 * std::pow(2.0, -scale[ch][k] / 3.0);
                    const double x = sb[ch][s][k] / factor;
                    const int top = (1 << nb) - 2;
                    int d = int(std::lrint(x * ((1 << nb) - 1) / 2.0 + ((1 << a) - 1)));
                    d = std::max(0, std::min(top, d));
                    w.Put(uint32_t(d), nb);
                }
            }
        }
        // The frame is padded with zero bytes up to the size computed for the bitrate and rate.
        Bytes& frame = w.bytes_;
        frame.resize(size_t(frameBytes), 0);
        stream.insert(stream.end(), frame.begin(), frame.end());
    }
    return stream;
}

}  // namespace mpatest
