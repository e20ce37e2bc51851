// Speed of the wave reader's decode path: a 10-minute 44.1 kHz stereo signal
// as a PCM WAVE, as the audio of an AVI (one-second audio chunks between video
// frames), as a 128 kbit/s MP3 (lame) and as an Ogg Vorbis file (oggenc),
// each opened, rewound and read whole through DWave from memory in 4 KB
// pieces (small, so that the cost per call shows; the PCM files ten times), and
// the first 3 seconds of the MP3 and the Ogg file opened and read 200 times
// (the set-up per file, as for short sound effects). The coded files are made
// on first use in the bench folder (the first argument, default
// /tmp/ks_wave_bench) and kept there.
//
// The table gives the best thread CPU time of several rounds (five unless the
// second argument says otherwise); each round runs every file once in turn.
// Output is discarded, but its length and a checksum are printed so that two
// builds can be seen to do the same work.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "audio/wave/dwave.h"
#include "audio/wave/waveinput.h"
#include "tests/audio/wave/wave_fixtures.h"
#include "tests/support/bench_support.h"

using namespace kevra;
using kstest::BenchDie;
using kstest::BenchReadFile;
using kstest::ThreadSeconds;
using wavetest::Bytes;

namespace {

constexpr uint32_t kRate = 44100;
constexpr uint32_t kSeconds = 600;

// Ten minutes of music-like signal (chords stepping every half second, a
// sweep, a little noise), 16-bit stereo samples.
Bytes Signal()
{
    const size_t n = size_t(kRate) * kSeconds;
    Bytes pcm;
    pcm.reserve(n * 4);
    uint32_t noise = 1;
    for (size_t i = 0; i < n; ++i) {
        const double t = double(i) / kRate;
        const double base = 110.0 * std::pow(2.0, double((i / (kRate / 2)) % 12) / 12.0);
        const double l = 0.25 * std::sin(2 * M_PI * base * t) + 0.05 * std::sin(2 * M_PI * (500 + 4000 * std::fmod(t, 7.0)) * t);
        const double r = 0.25 * std::sin(2 * M_PI * base * 1.5 * t);
        noise = noise * 1664525u + 1013904223u;
        const double hiss = 0.02 * (double(noise >> 8) / double(1 << 24) - 0.5);
        for (double v : {l + hiss, r - hiss}) {
            const int16_t s = int16_t(std::lrint(v * 32767.0));
            wavetest::PutLe16(pcm, uint16_t(s));
        }
    }
    return pcm;
}

Bytes PcmWaveOf(const Bytes& pcm)
{
    Bytes chunks;
    wavetest::PutChunk(chunks, "fmt ", wavetest::PcmFormat(2, kRate, 16));
    wavetest::PutChunk(chunks, "data", pcm);
    return wavetest::Riff(chunks);
}

Bytes AviOf(const Bytes& pcm)
{
    std::vector<Bytes> chunks;
    const size_t second = size_t(kRate) * 4;
    for (size_t at = 0; at < pcm.size(); at += second)
        chunks.emplace_back(pcm.begin() + long(at), pcm.begin() + long(std::min(pcm.size(), at + second)));
    return wavetest::Avi(wavetest::PcmFormat(2, kRate, 16), chunks);
}

Bytes Encoded(const std::string& folder, const std::string& name, const std::string& wav, const std::string& command)
{
    const std::string path = folder + "/" + name;
    Bytes bytes = BenchReadFile(path);
    if (!bytes.empty())
        return bytes;
    std::printf("encoding %s...\n", name.c_str());
    std::fflush(stdout);
    const std::string line = command + " >/dev/null 2>&1";
    if (std::system(line.c_str()) != 0)
        BenchDie("encoder failed: " + line);
    bytes = BenchReadFile(path);
    if (bytes.empty())
        BenchDie("no " + path);
    return bytes;
}

struct Result {
    uint64_t bytes = 0;
    uint64_t sum = 0;
};

// Opens bytes as a wave and reads it whole (at most limit PCM bytes).
Result Decode(const Bytes& file, uint64_t limit)
{
    static std::vector<uint8_t> piece(4096);
    DWave wave;
    if (!wave.OpenInput(std::make_unique<WaveMemoryInput>(file.data(), file.size()), "bench"))
        BenchDie("the reader refused a file");
    wave.Rewind();
    if (!wave.BeginDecode())
        BenchDie("BeginDecode failed");
    Result r;
    while (r.bytes < limit) {
        const int32_t want = int32_t(std::min<uint64_t>(piece.size(), limit - r.bytes));
        const int32_t got = wave.Read(piece.data(), want);
        if (got <= 0)
            break;
        r.bytes += uint64_t(got);
        r.sum += piece[0] + piece[size_t(got) - 1];
    }
    wave.EndDecode();
    return r;
}

}  // namespace

int main(int argc, char** argv)
{
    const kstest::BenchArgs args = kstest::ParseBenchArgs(argc, argv, "/tmp/ks_wave_bench");
    const std::string& folder = args.folder;
    const int rounds = args.rounds;
    const std::string wav = folder + "/signal.wav";
    Bytes pcmWave = BenchReadFile(wav);
    if (pcmWave.empty()) {
        std::printf("making the 10-minute signal...\n");
        pcmWave = PcmWaveOf(Signal());
        wavetest::WriteFile(wav, pcmWave);
    }
    const Bytes pcm(pcmWave.begin() + 44, pcmWave.end());
    const Bytes mp3 = Encoded(folder, "bench128.mp3", wav, "lame --quiet -b 128 " + wav + " " + folder + "/bench128.mp3");
    const Bytes ogg = Encoded(folder, "bench.ogg", wav, "oggenc -Q -q 4 -o " + folder + "/bench.ogg " + wav);
    struct Case {
        const char* label;
        Bytes file;
        uint64_t limit;  // PCM bytes read per open
        int times;       // opens per timing
    } cases[] = {
        {"PCM WAVE 10 min x10", pcmWave, UINT64_MAX, 10},
        {"AVI PCM 10 min x10", AviOf(pcm), UINT64_MAX, 10},
        {"MP3 128k 10 min", mp3, UINT64_MAX, 1},
        {"Ogg q4 10 min", ogg, UINT64_MAX, 1},
        {"MP3 3 s x200", mp3, uint64_t(kRate) * 4 * 3, 200},
        {"Ogg 3 s x200", ogg, uint64_t(kRate) * 4 * 3, 200},
    };
    std::vector<double> best(std::size(cases), 1e30);
    std::vector<Result> results(std::size(cases));
    for (int round = 0; round < rounds; ++round) {
        for (size_t c = 0; c < std::size(cases); ++c) {
            const double start = ThreadSeconds();
            for (int i = 0; i < cases[c].times; ++i)
                results[c] = Decode(cases[c].file, cases[c].limit);
            best[c] = std::min(best[c], ThreadSeconds() - start);
        }
    }
    std::printf("\nthread CPU seconds through DWave, best of %d rounds:\n\n", rounds);
    std::printf("| file | seconds | PCM bytes per open | checksum |\n|---|---|---|---|\n");
    for (size_t c = 0; c < std::size(cases); ++c)
        std::printf("| %s | %.3f | %llu | %llu |\n", cases[c].label, best[c], (unsigned long long)results[c].bytes,
                    (unsigned long long)results[c].sum);
    return 0;
}
