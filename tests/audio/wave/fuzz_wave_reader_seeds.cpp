// Seeds of fuzz_wave_reader: PCM and compressed WAVE files, AVI audio in PCM
// and in a compressed format, MPEG audio frames behind an ID3v2 tag.
//   fuzz_wave_reader_seeds CORPUS_FOLDER
#include <cstdio>
#include <string>

#include "tests/audio/wave/wave_fixtures.h"

using namespace wavetest;

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: fuzz_wave_reader_seeds CORPUS_FOLDER\n");
        return 2;
    }
    const std::string folder = std::string(argv[1]) + "/";
    WriteFile(folder + "seed_pcm8_mono.wav", PcmWave(1, 11025, 8, 64));
    WriteFile(folder + "seed_pcm16_stereo.wav", PcmWave(2, 22050, 16, 64));
    {
        Bytes c;
        PutChunk(c, "fmt ", FormatBody(0x11, 1, 8000, 4000, 4, 4));
        PutChunk(c, "data", Bytes(301, 0x5A));
        WriteFile(folder + "seed_compressed.wav", Riff(c));
    }
    const std::vector<Bytes> chunks = {Bytes(40, 1), Bytes(), Bytes(36, 2), Bytes(44, 3)};
    WriteFile(folder + "seed_avi_pcm.avi", Avi(PcmFormat(2, 22050, 16), chunks));
    WriteFile(folder + "seed_avi_compressed.avi", Avi(FormatBody(0x11, 1, 8000, 4000, 4, 4), chunks, false));
    {
        Bytes file = Id3v2(3, Bytes({'T', 'I', 'T', '2', 0, 0, 0, 3, 0, 0, 1, 0xFF, 0xFE}));
        const Bytes frames = Mp3Frames(3);
        file.insert(file.end(), frames.begin(), frames.end());
        WriteFile(folder + "seed_id3v2.mp3", file);
    }
    return 0;
}
