// Seeds of fuzz_mpa: short streams of every layer and version (lame and
// twolame where installed, the tests' own Layer I encoder), each behind an
// option byte, plus a copy one byte longer (the other vector kernel set) and
// cut copies.
//   fuzz_mpa_seeds CORPUS_FOLDER
#include <cstdio>
#include <string>

#include "tests/audio/mpeg/mpa_support.h"

using namespace mpatest;

namespace {

void Write(const std::string& folder, const std::string& name, uint8_t pick, const Bytes& stream)
{
    if (stream.empty())
        return;
    Bytes seed(1, pick);
    seed.insert(seed.end(), stream.begin(), stream.end());
    WriteFile(folder + "/" + name, seed);
    // One byte more: the other vector kernel set (the length's parity picks it).
    Bytes longer(seed);
    longer.push_back(0);
    WriteFile(folder + "/" + name + "_other_set", longer);
    Bytes cut(seed.begin(), seed.begin() + long(seed.size() / 2));
    WriteFile(folder + "/" + name + "_cut", cut);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: fuzz_mpa_seeds CORPUS_FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    const std::string lame = "lame -r --bitwidth 16 --signed --little-endian --quiet ";
    struct Case {
        const char* name;
        int rate, channels;
        std::string encoder;
    };
    const Case cases[] = {
        {"seed_l3_joint.mp3", 44100, 2, lame + "-s 44.1 -m j -b 128 {in} {out}"},
        {"seed_l3_vbr_tag.mp3", 48000, 2, lame + "-s 48 -V 4 {in} {out}"},
        {"seed_l3_short.mp3", 32000, 2, lame + "-s 32 -b 96 --allshort -t {in} {out}"},
        {"seed_l3_mono_lsf.mp3", 22050, 1, lame + "-s 22.05 -m m -b 32 -t {in} {out}"},
        {"seed_l3_mpeg25.mp3", 8000, 2, lame + "-s 8 -b 16 -p -t {in} {out}"},
        {"seed_l2_stereo.mp2", 44100, 2, "twolame --quiet -r --samplesize 16 -s 44100 -N 2 -b 192 {in} {out}"},
        {"seed_l2_lsf.mp2", 16000, 1, "twolame --quiet -r --samplesize 16 -s 16000 -N 1 -b 32 -p {in} {out}"},
    };
    int made = 0;
    for (const Case& c : cases) {
        const Bytes stream = Encode(c.name, MakeSignal(c.rate, c.channels, 0.25, c.rate * 0.3), c.encoder);
        Write(folder, c.name, uint8_t(made * 37), stream);
        made += stream.empty() ? 0 : 1;
    }
    const Bytes raw = MakeSignal(48000, 2, 0.1, 12000);
    Write(folder, "seed_l1_joint.mp1", 0x11, EncodeLayer1(raw, 48000, 2, 1, 1, 10, true));
    Write(folder, "seed_l1_mono.mp1", 0x82, EncodeLayer1(MakeSignal(32000, 1, 0.1, 9000), 32000, 1, 3, 0, 4, false));
    std::printf("fuzz_mpa_seeds: %d encoded streams\n", made + 2);
    return 0;
}
