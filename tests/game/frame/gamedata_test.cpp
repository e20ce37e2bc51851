// The generated game data set (tools/mkgamedata) through the game's own
// readers against the fake host: the skin with its images and fonts, the
// sound and music lists' section lines, config.ini; the same skin from
// inside data.pkv.
#include <string>

#include "game/frame/config.h"
#include "game/frame/prop.h"
#include "game/frame/skin.h"
#include "tests/game/frame/frame_support.h"
#include "tests/game/frame/memory_profile.h"
#include "base/darchive.h"
#include "tools/mkgamedata/gamedata.h"

using Kind = FakeHost::Kind;
using GameDataTest = FrameTest;

namespace {

void Serve(FakeHost& host, const mkgd::GameSet& set)
{
    for (const auto& file : set.Files())
        host.AddFile(file.first, file.second);
}

}  // namespace

TEST_F(GameDataTest, TheSkinLoadsWithEveryImageAndBothFonts)
{
    Serve(host, mkgd::BuildGameSet());
    sysLoadProp("data/sys/prop.txt");
    EXPECT_STREQ(g_skin.title, "ドラヴィーネ");
    EXPECT_STREQ(sysGetVersionText(), "1.00");
    EXPECT_EQ(g_skin.cursorLevel, 250);
    EXPECT_EQ(g_skin.fontLineHeight, 14);
    EXPECT_EQ(g_skin.uiLevel, 90);
    EXPECT_TRUE(g_skin.cursorImage && g_skin.frameImage && g_skin.frameImageInactive);
    for (const CImageRef& image : g_skin.buttonImages)
        EXPECT_TRUE(image);
    EXPECT_EQ(g_skin.frameParts[kPartPanel][2], 16);
    // The pictures load at their own size (the file holds colour and mask side
    // by side), and every frame and button part lies inside its picture.
    auto fits = [&](const CImageRef& image, const int32_t (&parts)[kPartCount][4], int32_t w, int32_t h) {
        const FakeHost::Image* loaded = host.FindImage(hostHandle(image));
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(loaded->width, w);
        EXPECT_EQ(loaded->height, h);
        for (const auto& r : parts)
            EXPECT_TRUE(r[0] >= 0 && r[1] >= 0 && r[0] + r[2] <= w && r[1] + r[3] <= h)
                << r[0] << "," << r[1] << " " << r[2] << "x" << r[3];
    };
    fits(g_skin.frameImage, g_skin.frameParts, 32, 40);
    fits(g_skin.frameImageInactive, g_skin.frameParts, 32, 40);
    for (const CImageRef& button : g_skin.buttonImages)
        fits(button, g_skin.buttonParts, 12, 12);
    EXPECT_EQ(g_skin.buttonMargin[0], 4);
    EXPECT_EQ(g_skin.editCaretBlink, 30);
    EXPECT_EQ(host.Live(Kind::Image), 7);
    EXPECT_EQ(host.Live(Kind::Char), 2);
    EXPECT_TRUE(host.Messages().empty());
    sysReleaseSkin();
    EXPECT_EQ(host.Live(Kind::Image), 0);
}

TEST_F(GameDataTest, TheListsHaveTheirSectionLines)
{
    Serve(host, mkgd::BuildGameSet());
    for (const char* list : {"data/se/prop.txt", "data/bgm/list.txt"}) {
        CPropLines lines;
        sysReadPropText(list, lines);
        EXPECT_FALSE(lines.empty()) << list;
        for (const std::string& line : lines)
            EXPECT_EQ(line[0], '@') << list;
    }
    EXPECT_TRUE(host.Messages().empty());
}

TEST_F(GameDataTest, TheArchiveServesTheSameSkinAndConfigReads)
{
    mkgd::GameSet set;
    std::string error;
    ASSERT_TRUE(mkgd::MakeGameSet("", true, set, &error)) << error;
    const mkgd::Bytes* archive = set.Find("data.pkv");
    ASSERT_NE(archive, nullptr);
    // Only the archive's entries are served, as while the engine has it mounted.
    kevra::DFile file;
    ASSERT_TRUE(file.OpenMemory(static_cast<int32_t>(archive->size()), kevra::DFILE_READ | kevra::DFILE_WRITE));
    file.Write(archive->data(), static_cast<int32_t>(archive->size()));
    file.Seek(kevra::DFILE_SEEK_SET, 0);
    kevra::DArchive pkv;
    ASSERT_TRUE(pkv.Open(file));
    for (int32_t i = 0; i < pkv.GetCount(); ++i) {
        kevra::DFile entry;
        ASSERT_TRUE(pkv.OpenEntry(pkv.GetPosition(i), entry));
        std::vector<uint8_t> bytes(static_cast<size_t>(entry.GetSize()));
        entry.Read(bytes.data(), static_cast<int32_t>(bytes.size()));
        host.AddFile(pkv.GetEntryName(pkv.GetPosition(i)).GetChars(), bytes);
    }
    sysLoadProp("data/sys/prop.txt");
    EXPECT_STREQ(g_skin.title, "ドラヴィーネ");
    EXPECT_EQ(host.Live(Kind::Image), 7);
    sysReleaseSkin();

    // config.ini beside the library: windowed.
    std::unique_ptr<CConfigProfile> (*saved)() = configMakeProfile;
    configMakeProfile = CMemoryProfile::Make;
    CMemoryProfile::Files().clear();
    CMemoryProfile::Refuse() = false;
    const mkgd::Bytes* ini = set.Find("config.ini");
    ASSERT_NE(ini, nullptr);
    CMemoryProfile::Load(configPath(), std::string(ini->begin(), ini->end()));
    configRead();
    EXPECT_EQ(g_config.videoFlags & 1, 0);
    configMakeProfile = saved;
}
