// Seeds of fuzz_wave: PCM and compressed WAVE files, odd and damaged chunks,
// MPEG audio frames with and without ID3v2 tags and a "TAG" trailer.
//   fuzz_wave_seeds CORPUS_FOLDER
#include <cstdio>
#include <string>

#include "tests/audio/wave/wave_fixtures.h"

using namespace wavetest;

// Writes each seed into the folder named by the first argument and prints how many it wrote; with
// no argument it prints the usage and returns 2.
int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: fuzz_wave_seeds CORPUS_FOLDER\n");
        return 2;
    }
    const std::string folder = std::string(argv[1]) + "/";
    int made = 0;
    // Every seed goes through this lambda, so made counts each written file for the closing
    // message.
    auto write = [&](const char* name, const Bytes& bytes) {
        WriteFile(folder + name, bytes);
        ++made;
    };
    write("seed_pcm8_mono.wav", PcmWave(1, 11025, 8, 40));
    write("seed_pcm16_stereo.wav", PcmWave(2, 44100, 16, 40));
    {
        // The odd LIST and JUNK bodies need pad bytes before the data chunk, and the odd data
        // chunk is written without its pad at the end of the file.
        Bytes c;
        PutChunk(c, "fmt ", PcmFormat(2, 22050, 16));
        PutChunk(c, "LIST", Bytes(7, 'x'));
        PutChunk(c, "JUNK", Bytes(3, 0));
        PutChunk(c, "data", Bytes(33, 1), 33, true);
        write("seed_odd_chunks.wav", Riff(c));
    }
    {
        Bytes format = FormatBody(0x11, 2, 22050, 22311, 1024, 4);
        // An extra size of 2, followed by exactly the two bytes it announces.
        PutLe16(format, 2);
        PutLe16(format, 1017);
        Bytes c;
        PutChunk(c, "fmt ", format);
        PutChunk(c, "data", Bytes(1024, 0x55));
        write("seed_adpcm.wav", Riff(c));
    }
    {
        Bytes c;
        PutChunk(c, "fmt ", PcmFormat(1, 8000, 8));
        // The data chunk claims far more than the 8 bytes present, so the reader has to cut it to
        // what the file holds.
        PutChunk(c, "data", Bytes(8, 0x80), 0xFFFFFFF0u);
        write("seed_huge_data.wav", Riff(c));
    }
    const Bytes frames = Mp3Frames(3);
    write("seed_plain.mp3", frames);
    Bytes tagged = Id3v2(3, Bytes{'T', 'I', 'T', '2', 0, 0, 0, 5, 0, 0, 1, 0xFF, 0xFE, 'T', 0});
    tagged.insert(tagged.end(), frames.begin(), frames.end());
    Bytes trailer = {'T', 'A', 'G'};
    trailer.resize(128, ' ');
    tagged.insert(tagged.end(), trailer.begin(), trailer.end());
    write("seed_id3v2_tag.mp3", tagged);
    Bytes footer = Id3v2(4, Bytes(20, 0), true);
    footer.insert(footer.end(), frames.begin(), frames.end());
    write("seed_id3v2_footer.mp3", footer);
    std::printf("fuzz_wave_seeds: %d files\n", made);
    return 0;
}
