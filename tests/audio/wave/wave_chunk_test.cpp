// RIFF chunk walking and WAVE header parsing over files made in memory: good
// PCM files, padding, damaged sizes and unplayable formats.
#include <gtest/gtest.h>

#include "audio/wave/wavechunk.h"
#include "tests/audio/wave/wave_fixtures.h"

using namespace kevra;
using namespace wavetest;

namespace {

// Runs WaveReadRiff over the bytes held in memory and returns the kind it reports.
WaveRiffKind Parse(const Bytes& file, WaveRiffInfo* info)
{
    WaveMemoryInput input(file.data(), file.size());
    return WaveReadRiff(input, info);
}

// Bytes 0, 1, 2 and so on, wrapping at 256, so data taken from different offsets differs.
Bytes Samples(size_t n)
{
    Bytes out(n);
    for (size_t i = 0; i < n; ++i)
        out[i] = uint8_t(i);
    return out;
}

struct Case {
    const char* name;
    Bytes file;
    WaveRiffKind kind;
};

// Each file is paired with the kind WaveReadRiff must report for it.
std::vector<Case> Cases()
{
    std::vector<Case> cases;
    cases.push_back({"pcm_8_mono", PcmWave(1, 11025, 8, 100), WaveRiffKind::Pcm});
    cases.push_back({"pcm_16_stereo", PcmWave(2, 44100, 16, 100), WaveRiffKind::Pcm});
    {
        // An odd "LIST" chunk with its pad byte before "data".
        Bytes c;
        PutChunk(c, "fmt ", PcmFormat(2, 22050, 8));
        PutChunk(c, "LIST", Samples(7));
        PutChunk(c, "data", Samples(10));
        cases.push_back({"odd_list_padded", Riff(c), WaveRiffKind::Pcm});
    }
    {
        // The pad byte of an odd "data" chunk at the end of the file is missing.
        Bytes c;
        PutChunk(c, "fmt ", PcmFormat(1, 8000, 8));
        PutChunk(c, "data", Samples(9), 9, true);
        cases.push_back({"odd_data_unpadded_at_end", Riff(c), WaveRiffKind::Pcm});
    }
    {
        // An odd chunk written without its pad: the walk lands mid-chunk and finds no "data".
        Bytes c;
        PutChunk(c, "fmt ", PcmFormat(1, 8000, 8));
        PutChunk(c, "JUNK", Samples(5), 5, true);
        PutChunk(c, "data", Samples(8));
        cases.push_back({"odd_junk_unpadded", Riff(c), WaveRiffKind::Bad});
    }
    {
        // 100 stereo 16-bit frames with the last 10 bytes cut off, so the data chunk claims more
        // than remains.
        Bytes file = PcmWave(2, 44100, 16, 100);
        file.resize(file.size() - 10);
        cases.push_back({"truncated_data", file, WaveRiffKind::Pcm});  // cut to what is there
        // The 30 bytes hold the 12-byte RIFF header, the 8-byte fmt header and only 10 of the 16
        // fmt body bytes.
        cases.push_back({"truncated_in_fmt", Bytes(file.begin(), file.begin() + 30), WaveRiffKind::Bad});
        // Only "RIFF", a size and "WAVE": a wave with no chunks is Bad, while one byte less is not
        // taken for a wave at all.
        cases.push_back({"header_only", Bytes(file.begin(), file.begin() + 12), WaveRiffKind::Bad});
        cases.push_back({"shorter_than_header", Bytes(file.begin(), file.begin() + 11), WaveRiffKind::NotWave});
    }
    // Sizes at and past 2^31 and near 2^32. 0xFFFFFFF7 plus its 8-byte header and its pad byte
    // comes to exactly 2^32, and 0xFFFFFFFF comes to 2^32 + 8, so a 32-bit sum of size, header and
    // pad would wrap. Only the huge data chunk passes, cut to the file.
    for (uint32_t huge : {0x7FFFFFFFu, 0x80000000u, 0xFFFFFFF7u, 0xFFFFFFFFu}) {
        Bytes c;
        PutChunk(c, "fmt ", PcmFormat(1, 8000, 8));
        PutChunk(c, "JUNK", Samples(4), huge);
        PutChunk(c, "data", Samples(8));
        cases.push_back({"huge_skipped_chunk", Riff(c), WaveRiffKind::Bad});
        Bytes d;
        PutChunk(d, "fmt ", PcmFormat(1, 8000, 8));
        PutChunk(d, "data", Samples(8), huge);
        cases.push_back({"huge_data_chunk", Riff(d), WaveRiffKind::Pcm});
        Bytes f;
        PutChunk(f, "fmt ", PcmFormat(1, 8000, 8), huge);
        cases.push_back({"huge_fmt_chunk", Riff(f), WaveRiffKind::Bad});
    }
    {
        Bytes c;
        Bytes big = PcmFormat(1, 8000, 8);
        // The fmt body is made 2 bytes longer than kWaveMaxFormatChunk by padding it with zeros.
        big.resize(kWaveMaxFormatChunk + 2, 0);
        PutChunk(c, "fmt ", big);
        PutChunk(c, "data", Samples(8));
        cases.push_back({"fmt_over_64k", Riff(c), WaveRiffKind::Bad});
    }
    // Builds a file from the given fmt body and a 16-byte data chunk, so only the format decides
    // the kind.
    auto withFormat = [](const char* name, const Bytes& format, WaveRiffKind kind) {
        Bytes c;
        PutChunk(c, "fmt ", format);
        PutChunk(c, "data", Samples(16));
        return Case{name, Riff(c), kind};
    };
    const Bytes pcm = PcmFormat(1, 8000, 8);
    cases.push_back(withFormat("fmt_14_bytes", Bytes(pcm.begin(), pcm.begin() + 14), WaveRiffKind::Bad));
    cases.push_back(withFormat("zero_block_align", FormatBody(1, 2, 22050, 0, 0, 16), WaveRiffKind::Bad));
    cases.push_back(withFormat("zero_channels", FormatBody(1, 0, 22050, 0, 0, 16), WaveRiffKind::Bad));
    // A block align of 6 and 48000 bytes a second fit three 16-bit channels, so the refusal comes
    // from the channel count alone.
    cases.push_back(withFormat("three_channels", FormatBody(1, 3, 8000, 48000, 6, 16), WaveRiffKind::Bad));
    // Two 16-bit channels need a block align of 4, but 3 is given.
    cases.push_back(withFormat("wrong_block_align", FormatBody(1, 2, 8000, 8000 * 3, 3, 16), WaveRiffKind::Bad));
    // A block align of 4 at 8000 Hz needs 32000 bytes a second, but 0x7FFFFFFF is given.
    cases.push_back(withFormat("wrong_bytes_per_second", FormatBody(1, 2, 8000, 0x7FFFFFFF, 4, 16), WaveRiffKind::Bad));
    cases.push_back(withFormat("zero_rate", FormatBody(1, 1, 0, 0, 1, 8), WaveRiffKind::Bad));
    cases.push_back(withFormat("bits_12", FormatBody(1, 1, 8000, 12000, 1, 12), WaveRiffKind::Bad));
    // Tag 0x11 is not PCM, so its fields need not follow the PCM arithmetic and the file is
    // Compressed; a zero block align is still Bad.
    cases.push_back(withFormat("adpcm", FormatBody(0x11, 1, 22050, 11100, 512, 4), WaveRiffKind::Compressed));
    cases.push_back(withFormat("adpcm_zero_block_align", FormatBody(0x11, 1, 22050, 11100, 0, 4), WaveRiffKind::Bad));
    {
        Bytes c;
        PutChunk(c, "data", Samples(8));
        cases.push_back({"no_fmt", Riff(c), WaveRiffKind::Bad});
        Bytes d;
        PutChunk(d, "fmt ", PcmFormat(1, 8000, 8));
        cases.push_back({"no_data", Riff(d), WaveRiffKind::Bad});
    }
    // A RIFF form other than WAVE is NotWave rather than Bad, and so is an empty input.
    cases.push_back({"avi_is_not_wave", Riff(Bytes(), "AVI "), WaveRiffKind::NotWave});
    cases.push_back({"empty", Bytes(), WaveRiffKind::NotWave});
    return cases;
}

}  // namespace

TEST(WaveChunk, FileTable)
{
    // The kinds are compared as ints so that a mismatch prints as a number.
    for (const Case& c : Cases()) {
        WaveRiffInfo info;
        EXPECT_EQ(int(Parse(c.file, &info)), int(c.kind)) << c.name;
    }
}

TEST(WaveChunk, PcmFieldsAndDataPosition)
{
    struct Format {
        uint16_t channels, bits;
        uint32_t rate;
    };
    for (const Format f : {Format{1, 8, 11025}, Format{2, 8, 22050}, Format{1, 16, 32000}, Format{2, 16, 44100}}) {
        const Bytes file = PcmWave(f.channels, f.rate, f.bits, 50);
        WaveRiffInfo info;
        ASSERT_EQ(Parse(file, &info), WaveRiffKind::Pcm);
        EXPECT_EQ(info.format.channels, f.channels);
        EXPECT_EQ(info.format.bitsPerSample, f.bits);
        EXPECT_EQ(info.format.samplesPerSec, f.rate);
        EXPECT_EQ(info.format.blockAlign, f.channels * f.bits / 8);
        EXPECT_EQ(info.format.avgBytesPerSec, f.rate * info.format.blockAlign);
        EXPECT_EQ(info.format.extraSize, 0);
        // 12 bytes of RIFF header, 8 of fmt header, 16 of fmt body and 8 of data header, so the
        // samples start at byte 44.
        EXPECT_EQ(info.dataOffset, 12u + 8 + 16 + 8);
        EXPECT_EQ(info.dataSize, 50u * info.format.blockAlign);
        // The copy is 18 bytes although the file's fmt body has 16, because it also carries the
        // zero extra size.
        EXPECT_EQ(info.sourceFormat.size(), 18u);
    }
}

TEST(WaveChunk, DataAfterOddListIsFoundPastThePad)
{
    Bytes c;
    PutChunk(c, "fmt ", PcmFormat(1, 8000, 8));
    PutChunk(c, "LIST", Samples(3));
    PutChunk(c, "data", Samples(6));
    WaveRiffInfo info;
    ASSERT_EQ(Parse(Riff(c), &info), WaveRiffKind::Pcm);
    // 12 for the RIFF header, 24 for the fmt chunk, 12 for the 3-byte LIST with its header and pad
    // byte, and 8 for the data header: 56.
    EXPECT_EQ(info.dataOffset, 12u + 24 + 12 + 8);
    EXPECT_EQ(info.dataSize, 6u);
}

// The reported size is the whole blocks of what is present. 390 bytes in blocks of 4 give 388,
// 1500 bytes in blocks of 512 give 1024, and 9 bytes of 8-bit mono stay 9.
TEST(WaveChunk, DataClaimingMoreThanTheFileHoldsIsCutToItsWholeBlocks)
{
    struct Case {
        const char* name;
        Bytes format;
        uint32_t claimed, present, size;
    } cases[] = {
        {"pcm 16-bit stereo", PcmFormat(2, 44100, 16), 400, 390, 388},
        {"pcm 8-bit mono", PcmFormat(1, 8000, 8), 0xFFFFFFFF, 9, 9},
        {"pcm at a block edge", PcmFormat(2, 8000, 16), 1000, 8, 8},
        {"nothing there", PcmFormat(1, 8000, 16), 100, 0, 0},
        {"adpcm", FormatBody(0x11, 1, 22050, 11100, 512, 4), 4096, 1500, 1024},
        {"exact", PcmFormat(1, 8000, 16), 12, 12, 12},
    };
    for (const Case& c : cases) {
        Bytes chunks;
        PutChunk(chunks, "fmt ", c.format);
        Bytes data = Samples(c.present);
        PutChunk(chunks, "data", data, c.claimed, true);
        const Bytes file = Riff(chunks);
        WaveRiffInfo info;
        EXPECT_NE(Parse(file, &info), WaveRiffKind::Bad) << c.name;
        // The data chunk comes last and has no pad, so its bytes start c.present bytes before the
        // end of the file.
        EXPECT_EQ(info.dataOffset, file.size() - c.present) << c.name;
        EXPECT_EQ(info.dataSize, c.size) << c.name;
    }
    // A chunk other than "data" that runs past the end still fails the walk.
    Bytes c;
    PutChunk(c, "fmt ", PcmFormat(1, 8000, 8), 100, true);
    WaveRiffInfo info;
    EXPECT_EQ(Parse(Riff(c), &info), WaveRiffKind::Bad);
}

TEST(WaveChunk, CompressedFormatExtraSizeIsClampedToTheCopy)
{
    Bytes format = FormatBody(0x11, 1, 22050, 11100, 512, 4);
    PutLe16(format, 0xFFFF);  // claims 65535 extra bytes
    PutLe16(format, 1017);    // two real ones
    Bytes c;
    PutChunk(c, "fmt ", format);
    PutChunk(c, "data", Samples(512));
    WaveRiffInfo info;
    // The claim of 65535 extra bytes is cut to the 2 bytes that follow it, and the copy's extra
    // size field at bytes 16 and 17 is rewritten to 2, little-endian.
    ASSERT_EQ(Parse(Riff(c), &info), WaveRiffKind::Compressed);
    EXPECT_EQ(info.format.extraSize, 2);
    ASSERT_EQ(info.sourceFormat.size(), 20u);
    EXPECT_EQ(info.sourceFormat[16], 2);
    EXPECT_EQ(info.sourceFormat[17], 0);
    EXPECT_EQ(info.sourceFormat[18], 1017 & 0xFF);
}

TEST(WaveChunk, FindChunkWalksTheMatchesInOrder)
{
    Bytes c;
    PutChunk(c, "LIST", Samples(5));
    PutChunk(c, "JUNK", Samples(2));
    PutChunk(c, "LIST", Samples(4));
    WaveMemoryInput input(c.data(), c.size());
    WaveChunk chunk;
    uint64_t position = 0;
    // After a find, position is at the chunk's data, and the first LIST's data starts at 8.
    ASSERT_TRUE(WaveFindChunk(input, &position, c.size(), WaveFourCC('L', 'I', 'S', 'T'), &chunk));
    EXPECT_EQ(chunk.size, 5u);
    EXPECT_EQ(position, 8u);
    // The next search starts past the chunk and its pad: 8 + 5 + 1 = 14, which is the JUNK header.
    position = chunk.dataOffset + chunk.size + (chunk.size & 1);
    ASSERT_TRUE(WaveFindChunk(input, &position, c.size(), WaveFourCC('L', 'I', 'S', 'T'), &chunk));
    EXPECT_EQ(chunk.size, 4u);
    // The JUNK chunk takes 8 + 2 bytes from 14, so the second LIST's data starts at 14 + 10 + 8 =
    // 32.
    EXPECT_EQ(chunk.dataOffset, 14u + 10 + 8);
    EXPECT_EQ(position, chunk.dataOffset);
    position = chunk.dataOffset + chunk.size + (chunk.size & 1);
    EXPECT_FALSE(WaveFindChunk(input, &position, c.size(), WaveFourCC('L', 'I', 'S', 'T'), &chunk));
}

TEST(WaveChunk, WalkerMeetsEachChunkOnce)
{
    // LIST "hdrl" (odd size, padded), JUNK, LIST of 2 bytes (no type), LIST "movi".
    Bytes hdrl = {'h', 'd', 'r', 'l', 7}, movi = {'m', 'o', 'v', 'i', 1, 2};
    Bytes c;
    PutChunk(c, "LIST", hdrl);
    PutChunk(c, "JUNK", Samples(3));
    PutChunk(c, "LIST", Samples(2));
    PutChunk(c, "LIST", movi);
    WaveMemoryInput input(c.data(), c.size());
    WaveChunk chunk;
    // NextList passes over the hdrl list, the JUNK chunk and the 2-byte LIST, which is too short
    // to hold a list type.
    WaveChunkWalker lists(input, 0, c.size());
    ASSERT_TRUE(lists.NextList(WaveFourCC('m', 'o', 'v', 'i'), &chunk));
    EXPECT_EQ(chunk.dataOffset, c.size() - movi.size());
    EXPECT_EQ(WaveChunkEnd(chunk), c.size());
    EXPECT_FALSE(lists.NextList(WaveFourCC('h', 'd', 'r', 'l'), &chunk));  // behind the walker now
    // A fresh walker from 0 meets hdrl first, and its end is 8 + 5 + 1 = 14 once the pad byte is
    // counted.
    WaveChunkWalker any(input, 0, c.size());
    ASSERT_TRUE(any.NextList(WaveFourCC('h', 'd', 'r', 'l'), &chunk));
    EXPECT_EQ(WaveChunkEnd(chunk), 8u + 5 + 1);
    // Next returns plain chunks with the LIST id, so the typeless 2-byte LIST comes next and then
    // movi, each once.
    ASSERT_TRUE(any.Next(WaveFourCC('L', 'I', 'S', 'T'), &chunk));
    EXPECT_EQ(chunk.size, 2u);
    ASSERT_TRUE(any.Next(WaveFourCC('L', 'I', 'S', 'T'), &chunk));
    EXPECT_EQ(chunk.size, movi.size());
    EXPECT_FALSE(any.Next(WaveFourCC('L', 'I', 'S', 'T'), &chunk));
}

TEST(WaveChunk, ManyEmptyChunksEndTheWalk)
{
    // Zero-size chunks move 8 bytes each: the walk ends at the end of the file.
    Bytes c;
    PutChunk(c, "fmt ", PcmFormat(1, 8000, 8));
    // 20000 zero-size JUNK chunks make 160000 bytes of headers with no data chunk, so the walk
    // runs to the end of the file and reports Bad.
    for (int i = 0; i < 20000; ++i)
        PutChunk(c, "JUNK", Bytes());
    WaveRiffInfo info;
    EXPECT_EQ(Parse(Riff(c), &info), WaveRiffKind::Bad);
}
