// The generated game data set read through the game's own readers against
// the fake host: every picture decodes through the engine's image readers as
// the game loads it (colour beside mask) at half the width its PNG header
// gives, with its part colours and mask alpha where a screenshot would sample
// them; the binary property files read value by value through
// the prp readers to their exact ends (one value more is the fatal short
// read); the short variants fail where they should; the engine's archive
// reader serves every entry of data.pkv.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "audio/wave/dwave.h"
#include "base/darchive.h"
#include "base/dfile.h"
#include "game/frame/factories.h"
#include "image/dimage.h"
#include "graphics/dimgload.h"
#include "game/frame/prp.h"
#include "game/frame/sysfatal.h"
#include "tests/game/frame/frame_support.h"
#include "tests/tools/mkgamedata/whole_set.h"
#include "tools/mkgamedata/gamedata.h"
#include "tools/mkgamedata/pictures.h"

namespace {

using mkgd::GameSet;

using gdtest::Whole;

class GameDataLoad : public FrameTest {
protected:
    void Load(const GameSet& set) {
        for (const auto& [name, bytes] : set.Files())
            host.AddFile(name, bytes);
    }
    const FakeHost::Image* LoadHostImage(const std::string& name) {
        CImageRef ref = sysLoadImage(name.c_str());
        images_.push_back(ref);
        return host.FindImage(hostHandle(ref));
    }
    uint32_t Pixel(const FakeHost::Image* image, int32_t x, int32_t y) {
        const uint8_t* p = &image->rgba[(static_cast<size_t>(y) * image->width + x) * 4];
        return uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
    }
    static uint32_t Packed(mkgd::Rgba c) { return uint32_t(c.r) << 24 | c.g << 16 | c.b << 8 | c.a; }

private:
    std::vector<CImageRef> images_;
};

int32_t Be32(const mkgd::Bytes& b, size_t at) {
    return static_cast<int32_t>(uint32_t(b[at]) << 24 | b[at + 1] << 16 | b[at + 2] << 8 | b[at + 3]);
}

TEST_F(GameDataLoad, EveryPictureDecodesThroughTheImageReaders) {
    Load(Whole());
    int pictures = 0;
    for (const auto& [name, bytes] : Whole().Files()) {
        if (name.size() < 4 || name.compare(name.size() - 4, 4, ".png") != 0)
            continue;
        // The game names pictures without their extension; the resolver adds it.
        const FakeHost::Image* image = LoadHostImage(name.substr(0, name.size() - 4));
        ASSERT_NE(image, nullptr) << name;
        // The game's colour-and-mask form: the colour is the left half.
        EXPECT_EQ(image->width * 2, Be32(bytes, 16)) << name;  // IHDR width
        EXPECT_EQ(image->height, Be32(bytes, 20)) << name;     // IHDR height
        ++pictures;
    }
    EXPECT_GT(pictures, 200);
    EXPECT_TRUE(host.Messages().empty());

    // Sampling: inside a part its colour, on its edge the border colour.
    const FakeHost::Image* guide = LoadHostImage("data/guide/img0");
    EXPECT_EQ(Pixel(guide, 3 * 16 + 8, 12), Packed(mkgd::PartColour(3)));  // digit 3
    EXPECT_EQ(Pixel(guide, 3 * 16, 12), Packed(mkgd::BorderOf(mkgd::PartColour(3))));
    const FakeHost::Image* items = LoadHostImage("data/item/img0");
    EXPECT_EQ(Pixel(items, 5 * 16 + 8, 2 * 16 + 8), Packed(mkgd::PartColour(18 * 2 + 5)));
    const FakeHost::Image* frame = LoadHostImage("data/sys/frame");
    EXPECT_EQ(Pixel(frame, 16, 26), Packed(mkgd::PartColour(4)));  // the panel part
    EXPECT_EQ(Pixel(frame, 0, 0), Packed(mkgd::BorderOf(mkgd::PartColour(0))));
    const FakeHost::Image* cursor = LoadHostImage("data/sys/cursor");
    EXPECT_EQ(Pixel(cursor, 15, 0) & 0xFF, 0u);  // clear background
    EXPECT_EQ(Pixel(cursor, 1, 4), 0xFFFFFFFFu);
    // Partly clear parts keep their alpha through the grey mask.
    const FakeHost::Image* shadow = LoadHostImage("data/effect/img1");
    EXPECT_EQ(shadow->width, 64);
    EXPECT_EQ(Pixel(shadow, 32, 16), 0x28282800u | 160u);
    EXPECT_EQ(Pixel(shadow, 0, 0), 0x14141400u | 160u);  // its border

    // Labels: the title's first entry (296 x 53, PartColour(24), a dark
    // colour) spells LOCAL GAME in white at scale 3 from (59, 16): the L's
    // stem, and the plain part left of the label.
    const FakeHost::Image* title = LoadHostImage("data/menu/title_char");
    const uint32_t entry = Packed(mkgd::PartColour(8 * 3));
    EXPECT_EQ(Pixel(title, 30, 26), entry);
    EXPECT_EQ(Pixel(title, 60, 26), 0xFFFFFFFFu);
    EXPECT_EQ(Pixel(title, 65, 35), 0xFFFFFFFFu);  // the L's foot
    EXPECT_EQ(Pixel(title, 63, 26), entry);
    // A character's face on the match's overlay names the character in its
    // top rows.
    const FakeHost::Image* face = LoadHostImage("data/chara/TOVRI/guide_face");
    int inked = 0;
    for (int32_t x = 0; x < face->width; ++x)
        inked += Pixel(face, x, 12) != Packed(mkgd::PartColour(3));
    EXPECT_GT(inked, 10);
}

TEST_F(GameDataLoad, PictureFilesHoldColourBesideMask) {
    // The file itself, read through the engine's image reader: the left half
    // the colour, the right half grey 255 - alpha (black opaque, white clear).
    const mkgd::Bytes& png = *Whole().Find("data/effect/img1.png");
    kevra::DFile file;
    ASSERT_TRUE(file.OpenMemory(static_cast<int32_t>(png.size()), kevra::DFILE_READ | kevra::DFILE_WRITE));
    file.Write(png.data(), static_cast<int32_t>(png.size()));
    file.Seek(kevra::DFILE_SEEK_SET, 0);
    kevra::DMemImage decoded;
    ASSERT_TRUE(kevra::DimgLoad(file, decoded));
    ASSERT_EQ(decoded.GetWidth(), 128);
    ASSERT_EQ(decoded.GetHeight(), 32);
    ASSERT_EQ(decoded.GetFormat(), kevra::DPF_RGBA32);
    auto rgb = [&](int32_t x, int32_t y) {
        const uint8_t* p = decoded.GetPixelAddress(x, y);
        return uint32_t(p[0]) << 16 | p[1] << 8 | p[2];
    };
    EXPECT_EQ(rgb(32, 16), 0x282828u);       // the shadow's colour
    EXPECT_EQ(rgb(64 + 32, 16), 0x5F5F5Fu);  // 255 - 160
}

TEST_F(GameDataLoad, PropertyFilesReadToTheirExactEnds) {
    Load(Whole());
    for (int id = 1; id <= 8; ++id) {  // what the start-up's character table reads
        CFileRef f = sysCreateFile((std::string("data/chara/") + mkgd::kCharaNames[id - 1] + "/prop.prp").c_str(), 1);
        EXPECT_EQ(prpReadInt(f), 90 + 5 * id);
        EXPECT_EQ(prpReadInt(f), 10);
        EXPECT_FLOAT_EQ(prpReadFloat(f), 0.2f);
    }
    {  // the guide layout: 23 pieces and 4 rectangles, then nothing
        CFileRef f = sysCreateFile("data/guide/prop.prp", 1);
        int32_t rect[4], point[2];
        for (int i = 0; i < 23; ++i) {
            prpReadRect(f, rect);
            prpReadPoint(f, point);
            if (i == 3) {
                EXPECT_EQ(rect[0], 48);
            }
        }
        for (int i = 0; i < 4; ++i)
            prpReadRect(f, rect);
        EXPECT_EQ(rect[0], 192);  // gauge empty (192, 100, 60, 8)
        EXPECT_EQ(rect[1], 100);
        EXPECT_THROW(prpReadInt(f), CExceptGame);
    }
    {  // the item kinds: 8 x 18 records
        CFileRef f = sysCreateFile("data/item/prop.prp", 1);
        int32_t rect[4], point[2];
        float last = 0;
        for (int i = 0; i < 8 * 18; ++i) {
            prpReadRect(f, rect);
            prpReadPoint(f, point);
            prpReadRect(f, rect);
            last = prpReadFloat(f);
            prpReadPoint(f, point);
            prpReadFloat(f);
            prpReadFloat(f);
        }
        EXPECT_FLOAT_EQ(last, 1.875f);  // kind 7's power factor
        EXPECT_THROW(prpReadInt(f), CExceptGame);
    }
    {  // the effect file's frames
        CFileRef f = sysCreateFile("data/effect/prop.prp", 1);
        ASSERT_EQ(prpReadInt(f), mkgd::kEffectFrames);
        int32_t rect[4], point[2];
        float colour[4];
        for (int i = 0; i < mkgd::kEffectFrames; ++i) {
            prpReadInt(f);
            prpReadRect(f, rect);
            prpReadPoint(f, point);
            prpReadInt(f), prpReadInt(f), prpReadInt(f);
            prpReadFloat4(f, colour);
        }
        EXPECT_EQ(prpReadInt(f), mkgd::kEffectDefinitions);
    }
    for (const char* map : {"data/stage/ta/map12.dat", "data/stage/sc/map2.dat", "data/stage/bt/map0.dat"}) {
        CFileRef f = sysCreateFile(map, 1);
        int32_t w = prpReadInt(f), h = prpReadInt(f);
        EXPECT_GT(w, 0);
        EXPECT_GT(h, 0);
    }
    EXPECT_EQ(host.Messages().size(), 2u);  // the two reads past the ends above
}

TEST_F(GameDataLoad, ShortVariantsFailAtTheirEnds) {
    const struct {
        const char* variant;
        const char* file;
        int values;  // int32 values that read before the fatal one
    } cases[] = {
        {"chara-prp-11", "data/chara/TOVRI/prop.prp", 2},
        {"guide-prp-615", "data/guide/prop.prp", 153},
        {"item-prp-short", "data/item/prop.prp", 2159},
    };
    for (const auto& c : cases) {
        GameSet v = mkgd::BuildGameSet();
        std::string error;
        ASSERT_TRUE(mkgd::FinishGameSet(c.variant, false, v, &error)) << error;
        host.AddFile(c.file, *v.Find(c.file));
        CFileRef f = sysCreateFile(c.file, 1);
        for (int i = 0; i < c.values; ++i)
            prpReadInt(f);
        EXPECT_THROW(prpReadInt(f), CExceptGame) << c.variant;
        ASSERT_FALSE(host.Messages().empty());
        EXPECT_EQ(host.Messages().back().text, "ファイルから読み込めません。") << c.variant;
    }
}

TEST_F(GameDataLoad, MissingFilesOfVariantsAreFatal) {
    GameSet v = mkgd::BuildGameSet();
    std::string error;
    ASSERT_TRUE(mkgd::FinishGameSet("no-skin", false, v, &error)) << error;
    Load(v);
    EXPECT_THROW(sysCreateFile("data/sys/prop.txt", 1), CExceptGame);
    EXPECT_NE(host.Messages().back().text.find("data/sys/prop.txt"), std::string::npos);
    EXPECT_THROW(sysLoadImage("data/sys/nocursor"), CExceptGame);
}

// A memory file holding the bytes, at its start.
bool MemoryFile(const mkgd::Bytes& bytes, kevra::DFile& file) {
    return file.OpenMemory(static_cast<int32_t>(bytes.size()), kevra::DFILE_READ | kevra::DFILE_WRITE) &&
           file.Write(bytes.data(), static_cast<int32_t>(bytes.size())) == static_cast<int32_t>(bytes.size()) &&
           file.Seek(kevra::DFILE_SEEK_SET, 0);
}

TEST(GameDataSounds, EverySoundReadsThroughTheWaveReader) {
    int sounds = 0;
    for (const auto& [name, bytes] : Whole().Files()) {
        if (name.size() < 4 || name.compare(name.size() - 4, 4, ".wav") != 0)
            continue;
        kevra::DFile file;
        ASSERT_TRUE(MemoryFile(bytes, file)) << name;
        kevra::DWave wave;
        ASSERT_TRUE(wave.Open(file)) << name;
        EXPECT_EQ(wave.GetKind(), kevra::DWave::kKindPcm) << name;
        const kevra::WaveFormat& f = wave.GetFormat();
        EXPECT_EQ(f.formatTag, 1) << name;
        EXPECT_EQ(f.channels, 1) << name;
        EXPECT_EQ(f.samplesPerSec, 22050u) << name;
        EXPECT_EQ(f.bitsPerSample, 16) << name;
        ASSERT_EQ(wave.GetDecodedLength(), bytes.size() - 44) << name;
        mkgd::Bytes pcm(wave.GetDecodedLength());
        ASSERT_TRUE(wave.BeginDecode());
        EXPECT_EQ(wave.Read(pcm.data(), static_cast<int32_t>(pcm.size())), static_cast<int32_t>(pcm.size()));
        wave.EndDecode();
        EXPECT_TRUE(std::equal(pcm.begin(), pcm.end(), bytes.begin() + 44)) << name;
        ++sounds;
    }
    EXPECT_EQ(sounds, 30 + 6 + 1 + 20 + 1);
}

TEST(GameDataArchive, TheEngineArchiveServesEveryEntry) {
    const mkgd::Bytes& pkv = *Whole().Find("data.pkv");
    kevra::DFile memory;
    ASSERT_TRUE(MemoryFile(pkv, memory));
    kevra::DArchive archive;
    ASSERT_TRUE(archive.Open(memory));
    int entries = 0;
    for (const auto& [name, bytes] : Whole().Files()) {
        if (name.compare(0, 5, "data/") != 0)
            continue;
        kevra::DFile entry;
        ASSERT_TRUE(archive.OpenFile(name.c_str(), entry)) << name;
        mkgd::Bytes back(bytes.size());
        if (!back.empty()) {
            ASSERT_EQ(entry.Read(back.data(), static_cast<int32_t>(back.size())), static_cast<int32_t>(back.size()));
        }
        EXPECT_EQ(back, bytes) << name;
        ++entries;
    }
    EXPECT_EQ(archive.GetCount(), entries);
    // Cut in half (the variant pkv-truncated), the archive is refused whole.
    GameSet cut = mkgd::BuildGameSet();
    std::string error;
    ASSERT_TRUE(mkgd::FinishGameSet("pkv-truncated", true, cut, &error)) << error;
    const mkgd::Bytes& half = *cut.Find("data.pkv");
    kevra::DFile small;
    ASSERT_TRUE(MemoryFile(half, small));
    kevra::DArchive refused;
    EXPECT_FALSE(refused.Open(small));
}

}  // namespace
