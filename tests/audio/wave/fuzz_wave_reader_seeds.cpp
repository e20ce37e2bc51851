// Seeds of fuzz_wave_reader and fuzz_wave_file: PCM and compressed WAVE
// files, AVI audio in PCM and in a compressed format, an AVI of thousands of
// empty lists, MPEG audio frames behind an ID3v2 tag, and where libvorbisenc
// is at hand Ogg Vorbis streams (mono and stereo, several rates, a long
// comment header, chained links of one format and of two).
//   fuzz_wave_reader_seeds CORPUS_FOLDER
#include <cstdio>
#include <string>

#include "tests/audio/wave/wave_fixtures.h"
#ifdef KS_SEED_OGG
#include "tests/audio/wave/ogg_vorbis_writer.h"
#endif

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
        // The audio list behind 3,000 empty lists: a walk that counts them
        // again at every step costs the square of their number.
        Bytes lists;
        for (int i = 0; i < 3000; ++i)
            PutChunk(lists, "LIST", Bytes({'I', 'N', 'F', 'O'}));
        Bytes avi = Avi(PcmFormat(1, 8000, 8), chunks, false);
        avi.insert(avi.begin() + 12, lists.begin(), lists.end());
        const uint32_t riff = uint32_t(avi.size() - 8);
        for (int i = 0; i < 4; ++i)
            avi[4 + i] = uint8_t(riff >> (8 * i));
        WriteFile(folder + "seed_avi_many_lists.avi", avi);
    }
    {
        Bytes file = Id3v2(3, Bytes({'T', 'I', 'T', '2', 0, 0, 0, 3, 0, 0, 1, 0xFF, 0xFE}));
        const Bytes frames = Mp3Frames(3);
        file.insert(file.end(), frames.begin(), frames.end());
        WriteFile(folder + "seed_id3v2.mp3", file);
    }
#ifdef KS_SEED_OGG
    WriteFile(folder + "seed_mono_8k.ogg", OggVorbis(1, 8000, 3000, 0.0f, 1));
    WriteFile(folder + "seed_stereo_22k.ogg", OggVorbis(2, 22050, 5000, 0.3f, 2));
    WriteFile(folder + "seed_stereo_44k_low.ogg", OggVorbis(2, 44100, 2500, -0.1f, 3));
    WriteFile(folder + "seed_comments.ogg", OggVorbis(1, 11025, 1200, 0.1f, 4, 40));
    {
        Bytes same = OggVorbis(1, 8000, 1500, 0.0f, 5);
        const Bytes second = OggVorbis(1, 8000, 1800, 0.0f, 6);
        same.insert(same.end(), second.begin(), second.end());
        WriteFile(folder + "seed_chained_same.ogg", same);
        Bytes changed = OggVorbis(1, 8000, 1500, 0.0f, 7);
        const Bytes stereo = OggVorbis(2, 22050, 1500, 0.0f, 8);
        changed.insert(changed.end(), stereo.begin(), stereo.end());
        WriteFile(folder + "seed_chained_changed.ogg", changed);
    }
#endif
    return 0;
}
