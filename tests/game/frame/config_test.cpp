// The configuration file: defaults, the three setters writing at once, the
// fatal open; on Windows the same round trip through the ini functions.
#include <cstdio>
#include <fstream>
#include <string>

#include "game/frame/config.h"
#include "game/frame/sysfatal.h"
#include "tests/game/frame/frame_support.h"
#include "tests/game/frame/memory_profile.h"

namespace {

// Each test starts from an empty in-memory ini store under the folder "game/", with a fresh
// g_config. The destructor puts back the profile factory and the folder, so later tests are
// unaffected.
class ConfigTest : public FrameTest {
protected:
    ConfigTest()
    {
        // The previous factory is saved so the destructor can restore it. Without this, later
        // tests would keep reading the in-memory store.
        saved_ = configMakeProfile;
        configMakeProfile = CMemoryProfile::Make;
        // The store's files are shared across tests, so clearing them stops one test's ini text
        // from reaching the next.
        CMemoryProfile::Files().clear();
        CMemoryProfile::Refuse() = false;
        configSetFolder("game/");
        // A previous test may have changed g_config, so it is reset to its defaults before each
        // test.
        g_config = CGameConfig();
    }
    ~ConfigTest() override
    {
        // Refuse is shared state. Resetting it keeps the refusing test from breaking the tests
        // that run after it.
        CMemoryProfile::Refuse() = false;
        configMakeProfile = saved_;
        configSetFolder("");
    }
    // A value as a second profile reads it back from the file.
    int32_t Stored(const char* section, const char* key)
    {
        CMemoryProfile profile;
        // The -99 fallback tells an unwritten key apart from any stored value. For example, the
        // last check of the setter test expects -99 for Joypad0's Device.
        profile.Open(configPath(), section);
        return profile.ReadInt(key, -99);
    }

private:
    std::unique_ptr<CConfigProfile> (*saved_)() = nullptr;
};

}  // namespace

TEST_F(ConfigTest, WithoutAFileEveryPlayerGetsTheDefaults)
{
    EXPECT_STREQ(configPath(), "game/config.ini");
    // Videoflags is zeroed first, so the 1 seen after configRead can only have come from the
    // defaults.
    g_config.videoFlags = 0;
    configRead();
    EXPECT_EQ(g_config.videoFlags, 1);
    for (int p = 0; p < 4; ++p) {
        // With no file, player p gets device p+1 and button b gets b+4. For player 2 that is
        // device 3 and buttons 4 to 7.
        EXPECT_EQ(g_config.padDevice[p], p + 1);
        for (int b = 0; b < 4; ++b)
            EXPECT_EQ(g_config.padButton[p][b], b + 4);
    }
}

TEST_F(ConfigTest, ValuesAreTakenAsReadAndNonNumbersReadAsZero)
{
    // Joypad1 fills index 1. "Jump=x" reads as 0 in button 2 and "Special" is button 3. The
    // lower-case "[joypad3]" and "device" still land in padDevice[3], so names match regardless of
    // case.
    CMemoryProfile::Load("game/config.ini",
                         "[Video]\nFlags=3\n[Joypad1]\nDevice=0\nJump=x\nSpecial=12\n[joypad3]\ndevice=-2\n");
    configRead();
    EXPECT_EQ(g_config.videoFlags, 3);
    EXPECT_EQ(g_config.padDevice[1], 0);  // no device, not the default
    EXPECT_EQ(g_config.padButton[1][2], 0);
    EXPECT_EQ(g_config.padButton[1][3], 12);
    EXPECT_EQ(g_config.padDevice[3], -2);
    // Joypad2 is absent from the text, so player 2 keeps its default device, 2+1.
    EXPECT_EQ(g_config.padDevice[2], 3);
}

TEST_F(ConfigTest, SettersWriteTheirValueAtOnce)
{
    CMemoryProfile::Load("game/config.ini", "[Video]\nFlags=3\n");
    configRead();
    // Going windowed clears bit 0 and keeps bit 1, so 3 becomes 2. Going fullscreen sets bit 0
    // again, so 2 becomes 3.
    configSetFullscreen(false);
    EXPECT_EQ(g_config.videoFlags, 2);
    EXPECT_EQ(Stored("Video", "Flags"), 2);
    configSetFullscreen(true);
    EXPECT_EQ(Stored("Video", "Flags"), 3);

    // With bit 1 cleared only in memory, the stored value becomes 0. The setter writes all of
    // g_config.videoFlags, not just bit 0.
    g_config.videoFlags = 1;
    configSetFullscreen(false);
    EXPECT_EQ(Stored("Video", "Flags"), 0);

    // The arguments are (button, value, player): button 2 of player 3 is written as Joypad3's
    // "Jump".
    configSetPadButton(2, 9, 3);
    EXPECT_EQ(g_config.padButton[3][2], 9);
    EXPECT_EQ(Stored("Joypad3", "Jump"), 9);
    // The arguments are (device, player): player 1 gets device 0.
    configSetPadDevice(0, 1);
    EXPECT_EQ(Stored("Joypad1", "Device"), 0);
    configRead();
    EXPECT_EQ(g_config.padDevice[1], 0);
    EXPECT_EQ(g_config.padButton[3][2], 9);
    // Out-of-range players and buttons change nothing.
    configSetPadButton(4, 1, 0);
    configSetPadDevice(1, 4);
    configSetPadDevice(1, -1);
    // None of these calls writes Joypad0's Device, so the -99 fallback comes back.
    EXPECT_EQ(Stored("Joypad0", "Device"), -99);
}

TEST_F(ConfigTest, AProfileThatRefusesIsFatal)
{
    // A refused Open makes configRead report one message and then abort with CExceptGame.
    CMemoryProfile::Refuse() = true;
    EXPECT_THROW(configRead(), CExceptGame);
    ASSERT_EQ(host.Messages().size(), 1u);
    EXPECT_EQ(host.Messages()[0].text, "設定ファイルが開けません");
}

#ifdef _WIN32
TEST(ConfigIni, TheFileRoundTripsThroughTheIniFunctions)
{
    FakeHost host;
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    // The process id keeps concurrent runs from sharing a folder.
    std::string folder = std::string(temp) + "ks_config_" + std::to_string(GetCurrentProcessId()) + "\\";
    CreateDirectoryA(folder.c_str(), nullptr);
    configSetFolder(folder.c_str());
    std::string path = configPath();
    // A file left behind by an earlier run would replace the defaults that the first read expects.
    DeleteFileA(path.c_str());

    g_config = CGameConfig();
    configRead();
    EXPECT_EQ(g_config.videoFlags, 1);
    configSetFullscreen(false);
    configSetPadDevice(0, 2);
    configSetPadButton(3, 11, 0);
    std::ifstream in(path);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    EXPECT_NE(text.find("[Video]"), std::string::npos) << text;
    EXPECT_NE(text.find("Flags=0"), std::string::npos) << text;
    EXPECT_NE(text.find("[Joypad2]"), std::string::npos) << text;
    EXPECT_NE(text.find("Special=11"), std::string::npos) << text;

    g_config = CGameConfig();
    configRead();
    EXPECT_EQ(g_config.videoFlags, 0);
    EXPECT_EQ(g_config.padDevice[2], 0);
    EXPECT_EQ(g_config.padButton[0][3], 11);
    EXPECT_EQ(g_config.padDevice[1], 2);
    // No messages means nothing on the round trip was reported as fatal.
    EXPECT_TRUE(host.Messages().empty());

    DeleteFileA(path.c_str());
    RemoveDirectoryA(folder.c_str());
    // The folder is reset because later tests expect configPath without this temporary directory.
    configSetFolder("");
}
#endif
