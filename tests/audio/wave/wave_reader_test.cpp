// The wave reader over files made in memory: PCM reads, seeks and rewinds,
// AVI audio between video frames, MPEG audio location, damaged containers
// refused, and the converting read through a stand-in converter.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "audio/wave/dwave.h"
#include "base/ddebuglog.h"
#include "tests/audio/wave/wave_fixtures.h"
#include "tests/audio/wave/wave_support.h"

using namespace kevra;
using namespace wavetest;

namespace {

bool OpenBytes(DWave& wave, const Bytes& bytes, const char* name = "test.wav")
{
    return wave.OpenInput(std::make_unique<OwnedInput>(bytes), name);
}

Bytes ReadAll(DWave& wave, int32_t piece = 1000)
{
    Bytes out;
    Bytes buffer(size_t(piece), 0);
    for (;;) {
        const int32_t got = wave.Read(buffer.data(), piece);
        EXPECT_GE(got, 0);
        if (got <= 0)
            return out;
        out.insert(out.end(), buffer.begin(), buffer.begin() + got);
    }
}

// The data chunk of a PcmWave file (it follows the 44-byte header).
Bytes PcmData(const Bytes& file)
{
    const size_t size = size_t(file[40] | file[41] << 8 | file[42] << 16 | uint32_t(file[43]) << 24);
    return Bytes(file.begin() + 44, file.begin() + 44 + long(size));
}

TEST(WaveReaderTest, PcmFormatsReadAsStored)
{
    struct Case {
        uint16_t channels, bits;
        uint32_t rate;
    };
    for (const Case& c : {Case{1, 8, 11025}, Case{2, 8, 22050}, Case{1, 16, 44100}, Case{2, 16, 8000}}) {
        const Bytes file = PcmWave(c.channels, c.rate, c.bits, 1001);
        DWave wave;
        ASSERT_TRUE(OpenBytes(wave, file));
        EXPECT_EQ(wave.GetKind(), DWave::kKindPcm);
        EXPECT_EQ(wave.GetFormat().channels, c.channels);
        EXPECT_EQ(wave.GetFormat().bitsPerSample, c.bits);
        EXPECT_EQ(wave.GetFormat().samplesPerSec, c.rate);
        EXPECT_EQ(wave.GetDecodedLength(), PcmData(file).size());
        ASSERT_TRUE(wave.BeginDecode());
        EXPECT_FALSE(wave.BeginDecode());
        EXPECT_EQ(ReadAll(wave, 333), PcmData(file));
        uint8_t byte;
        EXPECT_EQ(wave.Read(&byte, 1), 0);
        // Rewound twice, the same bytes again.
        wave.Rewind();
        EXPECT_EQ(ReadAll(wave), PcmData(file));
        wave.Rewind();
        EXPECT_EQ(ReadAll(wave, 4096), PcmData(file));
        EXPECT_TRUE(wave.EndDecode());
        EXPECT_FALSE(wave.EndDecode());
        EXPECT_TRUE(wave.Close());
        EXPECT_FALSE(wave.Close());
    }
}

TEST(WaveReaderTest, ReadAndSeekBeforeBeginDecodeFailAndLog)
{
    const Bytes file = PcmWave(2, 22050, 16, 100);
    DWave wave;
    uint8_t buffer[16];
    EXPECT_EQ(wave.Read(buffer, 16), -1);  // not open: no line
    LogCapture log;
    ASSERT_TRUE(OpenBytes(wave, file, "se\\hit.wav"));
    EXPECT_EQ(wave.Read(buffer, 16), -1);
    wave.Seek(0.5f);
    EXPECT_EQ(log.Text(), "[DWave] Run BeginDecode before Read 'se\\hit.wav'\r\n"
                          "[DWave] Run BeginDecode before Read 'se\\hit.wav'\r\n");
    ASSERT_TRUE(wave.BeginDecode());
    EXPECT_EQ(wave.Read(buffer, 16), 16);
    EXPECT_FALSE(OpenBytes(wave, file));  // already open
}

TEST(WaveReaderTest, SeekSkipsWholeFramesCappedAtTheEnd)
{
    // 1.5 s of 22050 Hz 16-bit stereo is 132300 bytes, already a multiple of 4.
    const Bytes file = PcmWave(2, 22050, 16, 22050 * 2);
    const Bytes data = PcmData(file);
    DWave wave;
    ASSERT_TRUE(OpenBytes(wave, file));
    ASSERT_TRUE(wave.BeginDecode());
    wave.Seek(1.5f);
    EXPECT_EQ(ReadAll(wave), Bytes(data.begin() + 132300, data.end()));
    // Relative to where reading stands; rounded down to the block align.
    wave.Rewind();
    uint8_t buffer[8];
    ASSERT_EQ(wave.Read(buffer, 8), 8);
    wave.Seek(0.0001f);  // 8.82 bytes: 8
    EXPECT_EQ(ReadAll(wave), Bytes(data.begin() + 16, data.end()));
    // Past the end, negative and not-a-number times.
    wave.Rewind();
    wave.Seek(1000.0f);
    EXPECT_EQ(wave.Read(buffer, 8), 0);
    wave.Rewind();
    wave.Seek(-1.0f);
    wave.Seek(std::nanf(""));
    EXPECT_EQ(ReadAll(wave), data);
}

TEST(WaveReaderTest, DamagedRiffWavesDoNotOpenAsAnythingElse)
{
    std::vector<std::pair<const char*, Bytes>> cases;
    {
        // "fmt " of 14 bytes with MPEG audio frames as data.
        Bytes c;
        const Bytes format = PcmFormat(1, 8000, 8);
        PutChunk(c, "fmt ", Bytes(format.begin(), format.begin() + 14));
        PutChunk(c, "data", Mp3Frames(4));
        cases.push_back({"short_fmt", Riff(c)});
    }
    {
        Bytes c;
        PutChunk(c, "fmt ", PcmFormat(1, 8000, 8));
        PutChunk(c, "JUNK", Mp3Frames(4));
        cases.push_back({"no_data", Riff(c)});
    }
    {
        Bytes c;
        PutChunk(c, "fmt ", FormatBody(1, 2, 8000, 32000, 0, 16));
        PutChunk(c, "data", Bytes(64, 1));
        cases.push_back({"block_align_0", Riff(c)});
    }
    {
        Bytes c;
        PutChunk(c, "fmt ", FormatBody(1, 2, 8000, 0x7FFFFFFF, 4, 16));
        PutChunk(c, "data", Bytes(64, 1));
        cases.push_back({"bytes_per_second_wrong", Riff(c)});
    }
    {
        Bytes c;
        PutChunk(c, "fmt ", FormatBody(0x11, 2, 8000, 8000, 0, 4));
        PutChunk(c, "data", Bytes(64, 1));
        cases.push_back({"compressed_block_align_0", Riff(c)});
    }
    for (uint32_t huge : {0x80000000u, 0xFFFFFFFFu}) {
        Bytes c;
        PutChunk(c, "fmt ", PcmFormat(1, 8000, 8));
        PutChunk(c, "JUNK", Bytes(4, 0), huge);
        PutChunk(c, "data", Mp3Frames(4));
        cases.push_back({"huge_chunk", Riff(c)});
    }
    for (auto& [name, file] : cases) {
        DWave wave;
        EXPECT_FALSE(OpenBytes(wave, file)) << name;
        EXPECT_FALSE(wave.IsOpen()) << name;
    }
}

TEST(WaveReaderTest, AWaveCutShortPlaysWhatIsThere)
{
    // The data chunk claims 4000 bytes; the file ends 10 bytes early. The
    // length is cut to the whole sample frames that are there.
    Bytes file = PcmWave(2, 22050, 16, 1000);
    const Bytes data = PcmData(file);
    file.resize(file.size() - 10);
    DWave wave;
    ASSERT_TRUE(OpenBytes(wave, file, "short.wav"));
    EXPECT_EQ(wave.GetDecodedLength(), 3988u);
    ASSERT_TRUE(wave.BeginDecode());
    EXPECT_EQ(ReadAll(wave, 1000), Bytes(data.begin(), data.begin() + 3988));
    wave.Rewind();
    wave.Seek(0.01f);  // 882 bytes: 880
    EXPECT_EQ(ReadAll(wave), Bytes(data.begin() + 880, data.begin() + 3988));
}

TEST(WaveReaderTest, RatesOutsideWhatHardwarePlaysAreRefusedAtOpen)
{
    // Self-consistent headers: only the rate is out of range. A rate of
    // 6 MHz crashes the system mixer; 30 MHz sizes a stream buffer of 240 MB.
    struct Case {
        uint32_t rate;
        bool opens;
    };
    const Case cases[] = {{0, false},     {99, false},       {100, true},       {8000, true},
                          {200000, true}, {200001, false},   {6000000, false},  {30000000, false}};
    for (const Case& c : cases) {
        DWave wave;
        EXPECT_EQ(OpenBytes(wave, PcmWave(2, c.rate, 16, 64)), c.opens) << "wave at " << c.rate;
        DWave avi;
        EXPECT_EQ(OpenBytes(avi, Avi(PcmFormat(2, c.rate, 16), {Bytes(256, 1)}), "movie.avi"), c.opens)
            << "avi at " << c.rate;
    }
}

TEST(WaveReaderTest, AviAudioChunksBetweenVideoFrames)
{
    std::vector<Bytes> chunks;
    Bytes all;
    for (int i = 0; i < 7; ++i) {
        Bytes c(size_t(100 + 4 * i), 0);
        for (size_t k = 0; k < c.size(); ++k)
            c[k] = uint8_t(i * 31 + k);
        chunks.push_back(c);
        all.insert(all.end(), c.begin(), c.end());
    }
    chunks.insert(chunks.begin() + 3, Bytes());  // an empty audio chunk is passed over
    for (bool videoFirst : {true, false}) {
        DWave wave;
        ASSERT_TRUE(OpenBytes(wave, Avi(PcmFormat(2, 22050, 16), chunks, videoFirst), "movie.avi"));
        EXPECT_EQ(wave.GetKind(), DWave::kKindAviPcm);
        EXPECT_EQ(wave.GetDecodedLength(), all.size());
        ASSERT_TRUE(wave.BeginDecode());
        EXPECT_EQ(ReadAll(wave, 37), all);
        wave.Rewind();
        wave.Seek(0.001f);  // 88.2 bytes: 88
        EXPECT_EQ(ReadAll(wave, 1000), Bytes(all.begin() + 88, all.end()));
    }
    // A PCM stream format the voices cannot play, and no "movi" list.
    DWave wave;
    EXPECT_FALSE(OpenBytes(wave, Avi(FormatBody(1, 2, 22050, 1, 4, 16), chunks)));
    Bytes noMovi = Avi(PcmFormat(2, 22050, 16), chunks);
    const size_t at = std::string(noMovi.begin(), noMovi.end()).find("movi");
    ASSERT_NE(at, std::string::npos);
    std::memcpy(noMovi.data() + at, "mova", 4);
    EXPECT_FALSE(OpenBytes(wave, noMovi));
}

// Counts the reads made through it and the bytes they asked for.
class CountingInput final : public WaveInput {
public:
    CountingInput(Bytes bytes, uint64_t* reads, uint64_t* bytesRead = nullptr)
        : bytes_(std::move(bytes)), reads_(reads), bytesRead_(bytesRead)
    {
    }
    uint64_t Size() const override { return bytes_.size(); }
    bool ReadAt(uint64_t offset, void* out, uint32_t count) override
    {
        ++*reads_;
        if (bytesRead_)
            *bytesRead_ += count;
        return WaveMemoryInput(bytes_.data(), bytes_.size()).ReadAt(offset, out, count);
    }

private:
    Bytes bytes_;
    uint64_t* reads_;
    uint64_t* bytesRead_;
};

// Puts count empty "LIST" chunks at offset and grows the size of the list
// whose header starts at listHeader (when it encloses offset).
void InsertEmptyLists(Bytes& file, size_t offset, int count, size_t listHeader = 0)
{
    Bytes lists;
    for (int i = 0; i < count; ++i)
        PutChunk(lists, "LIST", Bytes());
    file.insert(file.begin() + long(offset), lists.begin(), lists.end());
    if (listHeader) {
        uint32_t size = uint32_t(file[listHeader + 4]) | uint32_t(file[listHeader + 5]) << 8 |
                        uint32_t(file[listHeader + 6]) << 16 | uint32_t(file[listHeader + 7]) << 24;
        size += uint32_t(lists.size());
        for (int b = 0; b < 4; ++b)
            file[listHeader + 4 + size_t(b)] = uint8_t(size >> (8 * b));
    }
}

TEST(WaveReaderTest, AviOfManyEmptyListsOpensInOnePass)
{
    // Empty "LIST" chunks before the header list and inside it, before the
    // stream lists: the walk reads each chunk header a bounded number of
    // times, not once per chunk before it.
    const std::vector<Bytes> audio = {Bytes(400, 3), Bytes(200, 5)};
    for (int count : {0, 1000, 3000}) {
        Bytes file = Avi(PcmFormat(2, 22050, 16), audio);
        const size_t hdrl = std::string(file.begin(), file.end()).find("hdrl");
        ASSERT_NE(hdrl, std::string::npos);
        InsertEmptyLists(file, hdrl + 4, count, hdrl - 8);
        InsertEmptyLists(file, 12, count);
        uint64_t reads = 0;
        DWave wave;
        ASSERT_TRUE(wave.OpenInput(std::make_unique<CountingInput>(file, &reads), "lists.avi")) << count;
        EXPECT_LE(reads, 3u * uint64_t(count) + 100) << count << " empty lists";
        EXPECT_EQ(wave.GetDecodedLength(), 600u);
        ASSERT_TRUE(wave.BeginDecode());
        Bytes all(400, 3);
        all.insert(all.end(), 200, 5);
        EXPECT_EQ(ReadAll(wave, 77), all);
    }
}

// MPEG-1 Layer III frames at 128 kbit/s, 44.1 kHz, stereo (417 bytes), the
// first holding a Xing tag with only a frame count.
Bytes XingStream(uint32_t tagFrames, int frames)
{
    Bytes file = Mp3Frames(frames);
    const uint8_t tag[12] = {'X', 'i', 'n', 'g', 0, 0, 0, 1, uint8_t(tagFrames >> 24), uint8_t(tagFrames >> 16),
                             uint8_t(tagFrames >> 8), uint8_t(tagFrames)};
    std::memcpy(file.data() + 4 + 32, tag, sizeof(tag));
    return file;
}

TEST(WaveReaderTest, VbrTagFrameCountIsBoundedByTheData)
{
    // 6 frames, 2.5 KB: at most 24 frames of the smallest size (32 kbit/s,
    // 104 bytes) fit, so no count may size more than 24 frames of PCM.
    const uint32_t perFrame = 4608, fit = 6 * 417 / 104;
    struct Case {
        uint32_t tagFrames;
        uint32_t length;
    };
    for (const Case& c : {Case{6, 6 * perFrame}, Case{20, 20 * perFrame}, Case{0x00FFFFFF, fit * perFrame},
                          Case{0x7FFFFFFF, fit * perFrame}}) {
        DWave wave;
        ASSERT_TRUE(OpenBytes(wave, XingStream(c.tagFrames, 6), "vbr.mp3")) << c.tagFrames;
        EXPECT_EQ(wave.GetDecodedLength(), c.length) << c.tagFrames;
    }
}

TEST(WaveReaderTest, MpegSeekStartsNearItsTargetOnceTheFramesAreKnown)
{
    // 3,000 frames (78 s, 1.25 MB). The first pass decodes every frame; a
    // loop seek near the end then reads a few frames before its target, not
    // the whole file from its start.
    const Bytes file = Mp3Frames(3000);
    uint64_t reads = 0, bytes = 0;
    DWave wave;
    ASSERT_TRUE(wave.OpenInput(std::make_unique<CountingInput>(file, &reads, &bytes), "long.mp3"));
    ASSERT_TRUE(wave.BeginDecode());
    const uint32_t length = wave.GetDecodedLength();
    ASSERT_EQ(length, 3000u * 4608u);
    EXPECT_EQ(ReadAll(wave, 65536).size(), length);
    for (int pass = 0; pass < 3; ++pass) {
        wave.Rewind();
        bytes = 0;
        wave.Seek(75.0f);  // 75 s: 3307500 samples, 13,230,000 bytes
        EXPECT_LE(bytes, 64u * 1024u) << pass;
        EXPECT_EQ(ReadAll(wave, 4000).size(), length - 13230000u) << pass;
    }
    // A short skip ahead decodes on from where it is.
    wave.Rewind();
    bytes = 0;
    wave.Seek(0.05f);
    EXPECT_EQ(ReadAll(wave).size(), length - 8820u);
}

TEST(WaveReaderTest, MpegAudioAfterAnId3v2TagAndBeforeATagBlock)
{
    // A UTF-16 title: its byte-order mark FF FE followed by 'T' reads as a frame header.
    Bytes tagBody = {'T', 'I', 'T', '2', 0, 0, 0, 7, 0, 0, 1, 0xFF, 0xFE, 'T', 0, 'i', 0};
    Bytes file = Id3v2(3, tagBody);
    const size_t start = file.size();
    const Bytes frames = Mp3Frames(6);
    file.insert(file.end(), frames.begin(), frames.end());
    Bytes tag(128, 0);
    std::memcpy(tag.data(), "TAG", 3);
    file.insert(file.end(), tag.begin(), tag.end());
    DWave wave;
    ASSERT_TRUE(OpenBytes(wave, file, "bgm.mp3"));
    EXPECT_EQ(wave.GetKind(), DWave::kKindMpeg);
    EXPECT_EQ(wave.GetFormat().samplesPerSec, 44100u);
    EXPECT_EQ(wave.GetFormat().channels, 2);
    EXPECT_EQ(wave.GetFormat().blockAlign, 4);
    // 6 frames of 1152 stereo 16-bit samples by the frame-size estimate.
    EXPECT_EQ(wave.GetDecodedLength(), 6u * 4608u);
    ASSERT_TRUE(wave.BeginDecode());
    const Bytes pcm = ReadAll(wave);
    EXPECT_EQ(pcm.size(), 6u * 4608u);
    EXPECT_EQ(pcm, Bytes(pcm.size(), 0));  // all-zero frames decode to silence
    (void)start;
    // Too short for a first-frame look (156 bytes): not opened.
    DWave small;
    EXPECT_FALSE(OpenBytes(small, Bytes(frames.begin(), frames.begin() + 100)));
}

TEST(WaveReaderTest, UnknownAndEmptyFilesDoNotOpen)
{
    for (const Bytes& file : {Bytes(), Bytes(11, 0), Bytes(5000, 0x41), Riff(Bytes(), "AVI "),
                              Bytes({'O', 'g', 'g', 'S', 0, 2, 0, 0, 0, 0, 0, 0, 0, 0})}) {
        DWave wave;
        EXPECT_FALSE(OpenBytes(wave, file));
        EXPECT_FALSE(wave.Close());
    }
}

// A stand-in converter for format tag 0x7777: every coded byte becomes one
// 16-bit mono sample of that value, so the converting read is checked
// exactly without the platform's converter.
class ByteWidener final : public WaveConverter {
public:
    static int opens;
    static uint32_t lastSourceSize;  // the coded bytes of the last Prepare
    bool Open(const uint8_t* source, uint32_t size, WaveFormat* output) override
    {
        if (size < 18 || source[0] != 0x77 || source[1] != 0x77)
            return false;
        ++opens;
        *output = WaveFormat{1, 1, 8000, 16000, 2, 16, 0};
        open_ = true;
        return true;
    }
    bool OutputSize(uint32_t sourceBytes, uint32_t* out) override
    {
        *out = sourceBytes * 2;
        return open_;
    }
    bool Prepare(uint8_t* source, uint32_t sourceSize, uint8_t* output, uint32_t outputSize) override
    {
        source_ = source;
        sourceSize_ = sourceSize;
        lastSourceSize = sourceSize;
        output_ = output;
        return outputSize == sourceSize * 2;
    }
    bool Convert(uint32_t* produced) override
    {
        for (uint32_t i = 0; i < sourceSize_; ++i) {
            output_[2 * i] = source_[i];
            output_[2 * i + 1] = 0;
        }
        *produced = sourceSize_ * 2;
        return true;
    }
    void Close() override { open_ = false; }

private:
    bool open_ = false;
    uint8_t* source_ = nullptr;
    uint8_t* output_ = nullptr;
    uint32_t sourceSize_ = 0;
};
int ByteWidener::opens = 0;
uint32_t ByteWidener::lastSourceSize = 0;

std::unique_ptr<WaveConverter> MakeWidener() { return std::make_unique<ByteWidener>(); }
std::unique_ptr<WaveConverter> MakeNothing() { return nullptr; }

struct ConverterScope {
    explicit ConverterScope(WaveConverterFactory f) { WaveSetConverterFactory(f); }
    ~ConverterScope() { WaveSetConverterFactory(nullptr); }
};

TEST(WaveReaderTest, ConvertingReadThroughTheConverter)
{
    ConverterScope scope(MakeWidener);
    Bytes coded(5000);
    for (size_t i = 0; i < coded.size(); ++i)
        coded[i] = uint8_t(i * 7);
    Bytes expected;
    for (uint8_t b : coded) {
        expected.push_back(b);
        expected.push_back(0);
    }
    Bytes c;
    // Block align 2: the converter's source buffer is 2048 bytes.
    PutChunk(c, "fmt ", FormatBody(0x7777, 1, 8000, 4000, 2, 4));
    PutChunk(c, "data", coded);
    const Bytes file = Riff(c);
    DWave wave;
    ASSERT_TRUE(OpenBytes(wave, file));
    EXPECT_EQ(wave.GetKind(), DWave::kKindAcm);
    EXPECT_EQ(wave.GetDecodedLength(), 10000u);
    EXPECT_EQ(wave.GetFormat().bitsPerSample, 16);
    ASSERT_TRUE(wave.BeginDecode());
    EXPECT_EQ(ReadAll(wave, 777), expected);
    wave.Rewind();
    wave.Seek(0.3f);  // 4800 bytes of output
    EXPECT_EQ(ReadAll(wave, 3000), Bytes(expected.begin() + 4800, expected.end()));
    // The conversion restarts after EndDecode without moving in the coded data.
    wave.Rewind();
    Bytes head(100);
    ASSERT_EQ(wave.Read(head.data(), 100), 100);
    EXPECT_TRUE(wave.EndDecode());
    ASSERT_TRUE(wave.BeginDecode());
    EXPECT_EQ(ReadAll(wave), Bytes(expected.begin() + 100, expected.end()));

    // Through AVI chunks as well.
    DWave avi;
    ASSERT_TRUE(OpenBytes(avi, Avi(FormatBody(0x7777, 1, 8000, 4000, 2, 4),
                                   {Bytes(coded.begin(), coded.begin() + 1234), Bytes(coded.begin() + 1234, coded.end())})));
    EXPECT_EQ(avi.GetKind(), DWave::kKindAviAcm);
    ASSERT_TRUE(avi.BeginDecode());
    EXPECT_EQ(ReadAll(avi, 4096), expected);
}

TEST(WaveReaderTest, TheConvertedBlocksAreSizedByTheDataNotTheHeaderAlone)
{
    // Up to 1024 blocks at a time, never more blocks than the data fills: a
    // header claiming blocks of 64 KiB over a few bytes of data must not size
    // 200 MB of buffers and convert them on every read.
    ConverterScope scope(MakeWidener);
    const struct {
        uint16_t blockAlign;
        uint32_t dataSize;
        uint32_t sourceSize;
    } cases[] = {
        {2, 5000, 2048},
        {1000, 2500, 3000},
        {0xFFFC, 100, 0xFFFC},
        {0xFFFF, 1, 0xFFFF},
        {7, 7 * 2000, 7 * 1024},
    };
    for (const auto& c : cases) {
        Bytes coded(c.dataSize);
        for (size_t i = 0; i < coded.size(); ++i)
            coded[i] = uint8_t(i * 13 + 1);
        Bytes chunks;
        PutChunk(chunks, "fmt ", FormatBody(0x7777, 1, 8000, 4000, c.blockAlign, 4));
        PutChunk(chunks, "data", coded);
        DWave wave;
        ASSERT_TRUE(OpenBytes(wave, Riff(chunks))) << c.blockAlign;
        ByteWidener::lastSourceSize = 0;
        ASSERT_TRUE(wave.BeginDecode()) << c.blockAlign;
        EXPECT_EQ(ByteWidener::lastSourceSize, c.sourceSize) << c.blockAlign;
        const Bytes all = ReadAll(wave, 4096);
        ASSERT_EQ(all.size(), size_t(c.dataSize) * 2) << c.blockAlign;
        EXPECT_EQ(all[0], coded[0]);
        EXPECT_EQ(all[all.size() - 2], coded.back());
    }
}

TEST(WaveReaderTest, NoConverterLogsAndFails)
{
    ConverterScope scope(MakeNothing);
    Bytes c;
    PutChunk(c, "fmt ", FormatBody(0x11, 1, 8000, 4000, 256, 4));
    PutChunk(c, "data", Bytes(1024, 0));
    LogCapture log;
    DWave wave;
    EXPECT_FALSE(OpenBytes(wave, Riff(c), "voice.wav"));
    EXPECT_EQ(log.Text(), "[DWave] Can't init ACM to 'voice.wav'\r\n");
}

TEST(WaveReaderTest, OpensThroughAFile)
{
    const Bytes file = PcmWave(1, 8000, 8, 300);
    const std::string path = testing::TempDir() + "wave_reader_file.wav";
    WriteFile(path, file);
    DFile disk;
    ASSERT_TRUE(disk.Open(path.c_str(), DFILE_READ));
    DWave wave;
    ASSERT_TRUE(wave.Open(disk));
    EXPECT_STREQ(wave.GetName(), path.c_str());
    ASSERT_TRUE(wave.BeginDecode());
    EXPECT_EQ(ReadAll(wave), PcmData(file));
    // The caller's position is its own.
    EXPECT_EQ(disk.Tell(), 0);
    DWave byName;
    ASSERT_TRUE(byName.OpenFile("wave_reader_file.wav", testing::TempDir().c_str()));
    EXPECT_EQ(byName.GetDecodedLength(), 300u);
}

TEST(WaveReaderTest, ANameThatDoesNotFitIsNotOpenedCut)
{
    const std::string path = testing::TempDir() + "ww.wav";
    WriteFile(path, PcmWave(1, 8000, 8, 300));
    // "./" steps that end a 260-byte start at "ww.wav": cut there, the name
    // would open that file; as asked, it names none.
    std::string steps;
    for (int i = 0; i < 127; ++i)
        steps += "./";
    const std::string names[] = {
        steps + "ww.wav" + "-and-more.txt",
        std::string(300, 'x'),
    };
    for (const std::string& name : names) {
        DWave wave;
        EXPECT_FALSE(wave.OpenFile(name.c_str(), testing::TempDir().c_str())) << name.size() << " bytes";
    }
    DWave fits;
    EXPECT_TRUE(fits.OpenFile((steps.substr(0, 100) + "ww.wav").c_str(), testing::TempDir().c_str()));
}

}  // namespace
