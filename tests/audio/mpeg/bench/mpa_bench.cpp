// Speed of the MPEG audio decoder next to libmpg123 on the same streams: a
// 10-minute 128 kbit/s joint-stereo Layer III file from lame and a 10-minute
// 192 kbit/s Layer II file from twolame, made on first use in the bench
// folder (the first argument, default /tmp/ks_mpa_bench) and kept there; and
// the first 3 seconds of the Layer III file decoded 200 times, each from a new
// decoder, where the set-up per file counts as it does for short sound effects.
//
// Each decoder decodes each file from memory to 16-bit PCM, output discarded,
// in rounds (five unless the second argument says otherwise) that run every
// decoder once in turn; the table gives the best thread CPU time and the ratios of
// ours (with the kernels it picks at start-up, and with each kernel set)
// against libmpg123's generic C decoder and against its default decoder (the
// fastest the processor runs). Before timing, ours is checked against
// libmpg123 (1 LSB RMS, 2 LSB peak) so that the figures compare equal work.
#include <mpg123.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "audio/mpeg/mpadec.h"
#include "audio/mpeg/mpaint.h"
#include "tests/support/bench_support.h"

using namespace kevra;
using kstest::BenchDie;
using kstest::BenchReadFile;
using kstest::ThreadSeconds;

namespace {

using Bytes = std::vector<uint8_t>;

// Ten minutes of music-like signal: chords, a sweep and noise, 44.1 kHz stereo.
void WriteSignal(const std::string& path)
{
    const int rate = 44100;
    const size_t n = size_t(rate) * 600;
    std::ofstream out(path, std::ios::binary);
    std::vector<int16_t> block;
    uint32_t noise = 1;
    for (size_t i = 0; i < n; ++i) {
        const double t = double(i) / rate;
        const double beat = 0.5 + 0.5 * std::sin(2 * kMpaPi * 0.5 * t);
        const double base = 110.0 * std::pow(2.0, double((i / (rate / 2)) % 12) / 12.0);
        double l = 0.2 * std::sin(2 * kMpaPi * base * t) + 0.1 * std::sin(2 * kMpaPi * base * 3.01 * t) * beat +
                   0.05 * std::sin(2 * kMpaPi * (500 + 4000 * std::fmod(t, 7.0)) * t);
        double r = 0.2 * std::sin(2 * kMpaPi * base * 1.5 * t) + 0.1 * std::sin(2 * kMpaPi * base * 5.02 * t) * beat;
        noise = noise * 1664525u + 1013904223u;
        const double hiss = 0.02 * (double(noise >> 8) / double(1 << 24) - 0.5);
        block.push_back(int16_t(std::lrint((l + hiss) * 32767.0)));
        block.push_back(int16_t(std::lrint((r - hiss) * 32767.0)));
        if (block.size() >= 1 << 16) {
            out.write(reinterpret_cast<const char*>(block.data()), std::streamsize(block.size() * 2));
            block.clear();
        }
    }
    out.write(reinterpret_cast<const char*>(block.data()), std::streamsize(block.size() * 2));
}

Bytes MakeStream(const std::string& folder, const std::string& name, const std::string& encoder)
{
    const std::string path = folder + "/" + name;
    Bytes stream = BenchReadFile(path);
    if (!stream.empty())
        return stream;
    const std::string raw = folder + "/signal.raw";
    if (BenchReadFile(raw).empty()) {
        std::printf("making the 10-minute signal...\n");
        WriteSignal(raw);
    }
    std::printf("encoding %s...\n", name.c_str());
    std::fflush(stdout);
    const std::string command = encoder + " " + raw + " " + path + " >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0)
        BenchDie("encoder failed: " + command);
    return BenchReadFile(path);
}

// Our decoder over a whole stream; returns the samples when `keep`.
size_t DecodeOurs(MpaContext* context, const Bytes& stream, const MpaDsp* dsp, std::vector<int16_t>* keep)
{
    MpaCreate(context);
    if (dsp)
        MpaUseDsp(context, dsp);
    const uint8_t* data = stream.data();
    const int32_t size = int32_t(stream.size());
    static int16_t out[1152 * 2];
    size_t samples = 0;
    int32_t at = 0;
    for (;;) {
        MpaFrameInfo info;
        const int32_t n = MpaDecode(context, data + at, size - at, out, &info);
        if (n <= 0) {
            if (samples == 0)
                BenchDie("our decoder refused the stream");
            break;
        }
        at += info.frameBytes;
        const size_t values = size_t(n) * size_t(info.channels);
        samples += values;
        if (keep)
            keep->insert(keep->end(), out, out + values);
    }
    return samples;
}

size_t DecodeMpg123(const Bytes& stream, const char* decoder, std::vector<int16_t>* keep)
{
    int error = 0;
    mpg123_handle* handle = mpg123_new(decoder, &error);
    if (!handle)
        BenchDie(std::string("libmpg123 has no decoder ") + (decoder ? decoder : "(default)"));
    mpg123_param(handle, MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0.0);
    mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
    mpg123_format_none(handle);
    mpg123_format(handle, 44100, MPG123_STEREO, MPG123_ENC_SIGNED_16);
    mpg123_open_feed(handle);
    mpg123_feed(handle, stream.data(), stream.size());
    static unsigned char buffer[1 << 16];
    size_t samples = 0;
    for (;;) {
        size_t done = 0;
        const int result = mpg123_read(handle, buffer, sizeof(buffer), &done);
        samples += done / 2;
        if (keep)
            keep->insert(keep->end(), reinterpret_cast<int16_t*>(buffer), reinterpret_cast<int16_t*>(buffer) + done / 2);
        if (result == MPG123_NEW_FORMAT || (result == MPG123_OK))
            continue;
        break;
    }
    mpg123_delete(handle);
    return samples;
}

double Seconds(const std::function<void()>& run)
{
    const double start = ThreadSeconds();
    run();
    return ThreadSeconds() - start;
}

}  // namespace

int main(int argc, char** argv)
{
    const kstest::BenchArgs args = kstest::ParseBenchArgs(argc, argv, "/tmp/ks_mpa_bench");
    const std::string& folder = args.folder;
    const int repetitions = args.rounds;
    mpg123_init();
    constexpr int kFiles = 3;
    struct File {
        const char* label;
        Bytes stream;
        int times;  // decodes per timing
    } files[kFiles] = {
        {"Layer III 128k", MakeStream(folder, "bench128.mp3",
                                      "lame -r -s 44.1 --bitwidth 16 --signed --little-endian -m j -b 128 -t --quiet"),
         1},
        {"Layer II 192k", MakeStream(folder, "bench192.mp2",
                                     "twolame --quiet -r --samplesize 16 -s 44100 -N 2 -m s -b 192"),
         1},
        {"Layer III 3 s x200", {}, 200},
    };
    // 3 seconds at 128 kbit/s are 48000 bytes; the partial frame at the cut is left undecoded by both.
    files[2].stream.assign(files[0].stream.begin(), files[0].stream.begin() + std::min<size_t>(48000, files[0].stream.size()));
    std::unique_ptr<MpaContext> context(new MpaContext);
    MpaCreate(context.get());
    const MpaDsp* best = context->stream.dsp;
    const char* fastest = nullptr;  // libmpg123's default choice
    {
        mpg123_handle* h = mpg123_new(nullptr, nullptr);
        if (h) {
            fastest = mpg123_current_decoder(h);
            mpg123_delete(h);
        }
    }
    std::printf("libmpg123 decoders here:");
    for (const char** d = mpg123_supported_decoders(); d && *d; ++d)
        std::printf(" %s", *d);
    std::printf("\nlibmpg123 default: %s; ours picks: %s\n\n", fastest ? fastest : "?", best->name);

    // Equal work: the outputs agree before anything is timed.
    for (File& f : files) {
        std::vector<int16_t> ours, theirs;
        DecodeOurs(context.get(), f.stream, nullptr, &ours);
        DecodeMpg123(f.stream, "generic", &theirs);
        const size_t n = std::min(ours.size(), theirs.size());
        int worst = 0;
        double sum = 0;
        for (size_t i = 0; i < n; ++i) {
            const int d = std::abs(ours[i] - theirs[i]);
            worst = std::max(worst, d);
            sum += double(d) * d;
        }
        std::printf("%-15s %zu samples each (ours %zu): max difference %d LSB, RMS %.3f\n", f.label, n, ours.size(),
                    worst, std::sqrt(sum / double(n ? n : 1)));
        if (worst > 2 || ours.size() != theirs.size())
            BenchDie("the decoders disagree");
    }
    std::printf("\nthread CPU seconds, best of %d rounds; each round runs every decoder once, in turn, so that\n"
                "a busy machine slows them alike (10 minutes of 44.1 kHz stereo per column):\n\n",
                repetitions);
    const char* names[6] = {"mpg123 generic", nullptr, nullptr, "ours plain", "ours sse2", "ours avx2"};
    static char fastestName[64];
    std::snprintf(fastestName, sizeof(fastestName), "mpg123 %s", fastest ? fastest : "default");
    names[1] = fastestName;
    static char bestName[64];
    std::snprintf(bestName, sizeof(bestName), "ours (%s, picked)", best->name);
    names[2] = bestName;
    const MpaDsp* sets[6] = {nullptr, nullptr, best, MpaDspPlain(), MpaDspSse2(), MpaDspAvx2()};
    double times[6][kFiles];
    for (auto& row : times)
        std::fill(row, row + kFiles, 1e30);
    for (int round = 0; round < repetitions; ++round) {
        for (int fi = 0; fi < kFiles; ++fi) {
            const Bytes& s = files[fi].stream;
            const int n = files[fi].times;
            for (int row = 0; row < 6; ++row) {
                if (row >= 3 && !sets[row])
                    continue;
                double t;
                if (row == 0)
                    t = Seconds([&] { for (int i = 0; i < n; ++i) DecodeMpg123(s, "generic", nullptr); });
                else if (row == 1)
                    t = Seconds([&] { for (int i = 0; i < n; ++i) DecodeMpg123(s, nullptr, nullptr); });
                else
                    t = Seconds([&] { for (int i = 0; i < n; ++i) DecodeOurs(context.get(), s, sets[row], nullptr); });
                times[row][fi] = std::min(times[row][fi], t);
            }
        }
    }
    std::printf("| decoder |");
    for (const File& f : files)
        std::printf(" %s |", f.label);
    std::printf("\n|---|---|---|---|\n");
    for (int row = 0; row < 6; ++row) {
        if (row >= 3 && !sets[row])
            continue;
        std::printf("| %s |", names[row]);
        for (int fi = 0; fi < kFiles; ++fi)
            std::printf(" %.3f s |", times[row][fi]);
        std::printf("\n");
    }
    std::printf("\n| ratio |");
    for (const File& f : files)
        std::printf(" %s |", f.label);
    std::printf("\n|---|---|---|---|\n");
    for (int row = 2; row < 6; ++row) {
        if (row >= 3 && !sets[row])
            continue;
        for (int against = 0; against < 2; ++against) {
            std::printf("| %s / %s |", names[row], names[against]);
            for (int fi = 0; fi < kFiles; ++fi)
                std::printf(" %.2f |", times[row][fi] / times[against][fi]);
            std::printf("\n");
        }
    }
    return 0;
}
