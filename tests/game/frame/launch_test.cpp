// The launch and pad dialogs under Wine, shown from core's dialog templates
// (linked into this program) and driven from a second thread by posted
// messages (dlgdriver): the screen-mode radios and the file, OK, Cancel, the
// update button, the box for no pad, and the pad dialog over scripted pads.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "base/dgdi.h"
#include "game/frame/config.h"
#include "game/frame/launch/launchids.h"
#include "game/frame/launch/launchmenu.h"
#include "game/frame/launch/padsource.h"
#include "game/frame/plugin.h"
#include "game/frame/sysfatal.h"
#include "tests/game/frame/frame_support.h"
#include "tests/engine/fake_dinput.h"
#include "tools/dlgdriver/dlgdriver.h"

namespace {

const char kLaunch[] = u8"ドラヴィーネ";

// Two pads whose buttons the driver thread presses.
class ThreadPads : public CPadSource {
public:
    std::atomic<uint32_t> down[2] = {{0}, {0}};
    int32_t Count() override { return 2; }
    void Name(int32_t pad, char* buffer, int32_t size) override
    {
        snprintf(buffer, static_cast<size_t>(size), pad == 0 ? "Pad A" : "Pad B");
    }
    int32_t ButtonCount(int32_t) override { return 8; }
    bool Poll(int32_t) override { return true; }
    bool IsDown(int32_t pad, int32_t button) override { return (down[pad].load() >> button) & 1; }
};

class LaunchTest : public FrameTest {
protected:
    LaunchTest()
    {
        g_pluginModule = GetModuleHandleA(nullptr);
        // The real config.ini (the ini functions) in the host's scratch folder.
        configSetFolder(host.ScratchFolder().c_str());
        DeleteFileA(configPath());
        boxes_ = host.ScratchFolder() + "boxes.txt";
        _putenv_s("KESTRUNE_TEST_UI", boxes_.c_str());
        _putenv_s("KESTRUNE_TEST_UI_ANSWERS", "");
        std::snprintf(g_skin.title, sizeof g_skin.title, "%s", "テストゲーム");
    }
    ~LaunchTest() override
    {
        _putenv_s("KESTRUNE_TEST_UI", "");
        padSetSource(nullptr);
        launchUpdater = nullptr;
        configSetFolder("");
    }
    void Flags(int32_t flags)
    {
        std::ofstream(configPath(), std::ios::binary) << "[Video]\r\nFlags=" << flags << "\r\n";
    }
    // The file's text.
    std::string File()
    {
        std::ifstream in(configPath(), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Runs launchMenu here while the driver works on the dialogs from its
    // thread; true when launchMenu returned, false when it aborted.
    bool Run(const std::function<void()>& driver)
    {
        std::thread thread(driver);
        bool returned = false;
        try {
            launchMenu();
            returned = true;
        } catch (const CExceptGame&) {
        }
        thread.join();
        return returned;
    }
    std::string Boxes()
    {
        std::ifstream in(boxes_, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

private:
    std::string boxes_;
};

// Waits for the launch dialog; fails the test (and cancels nothing) when it
// never shows.
HWND Launch()
{
    HWND d = dlgdriver::WaitDialog(kLaunch, 10000);
    EXPECT_NE(d, nullptr) << "no launch dialog";
    return d;
}

}  // namespace

TEST_F(LaunchTest, TheRadiosMirrorTheFlagsAndWindowModeIsWrittenAtOnce)
{
    Flags(3);
    bool checkedFull = false, checkedWindow = false;
    bool returned = Run([&] {
        HWND d = Launch();
        if (!d)
            return;
        checkedFull = dlgdriver::Checked(d, IDC_LAUNCH_FULLSCREEN);
        dlgdriver::Click(d, IDC_LAUNCH_WINDOW);
        Sleep(200);
        checkedWindow = dlgdriver::Checked(d, IDC_LAUNCH_WINDOW) && !dlgdriver::Checked(d, IDC_LAUNCH_FULLSCREEN);
        dlgdriver::Click(d, IDOK);
        EXPECT_TRUE(dlgdriver::WaitGone(d, 5000));
    });
    EXPECT_TRUE(returned);
    EXPECT_TRUE(checkedFull);
    EXPECT_TRUE(checkedWindow);
    EXPECT_EQ(g_config.videoFlags, 2);  // bit 0 cleared, the others kept
    EXPECT_NE(File().find("Flags=2"), std::string::npos) << File();
}

TEST_F(LaunchTest, CancelAbortsAndTheFileKeepsTheWindowMode)
{
    Flags(1);
    bool returned = Run([&] {
        HWND d = Launch();
        if (!d)
            return;
        EXPECT_FALSE(dlgdriver::Checked(d, IDC_LAUNCH_WINDOW));
        dlgdriver::Click(d, IDC_LAUNCH_WINDOW);
        Sleep(200);
        dlgdriver::Click(d, IDCANCEL);
    });
    EXPECT_FALSE(returned);
    EXPECT_NE(File().find("Flags=0"), std::string::npos) << File();
    EXPECT_EQ(Boxes(), "");
}

TEST_F(LaunchTest, TheUpdateButtonShowsTheDialogAgainUnlessAnUpdateCame)
{
    static int runs;
    static bool downloaded;
    runs = 0;
    launchUpdater = [] { return ++runs, downloaded; };
    downloaded = false;
    bool returned = Run([&] {
        HWND d = Launch();
        if (!d)
            return;
        dlgdriver::Click(d, IDC_LAUNCH_UPDATE);
        EXPECT_TRUE(dlgdriver::WaitGone(d, 5000));
        HWND again = Launch();
        if (again)
            dlgdriver::Click(again, IDOK);
    });
    EXPECT_TRUE(returned);
    EXPECT_EQ(runs, 1);

    downloaded = true;
    returned = Run([&] {
        HWND d = Launch();
        if (d)
            dlgdriver::Click(d, IDC_LAUNCH_UPDATE);
    });
    EXPECT_FALSE(returned);
    EXPECT_EQ(runs, 2);
}

TEST_F(LaunchTest, APadButtonWithNoPadShowsTheBoxAndNoDialog)
{
    struct NoPads : CPadSource {
        int32_t Count() override { return 0; }
        void Name(int32_t, char* b, int32_t) override { b[0] = 0; }
        int32_t ButtonCount(int32_t) override { return 0; }
        bool Poll(int32_t) override { return false; }
        bool IsDown(int32_t, int32_t) override { return false; }
    } noPads;
    padSetSource(&noPads);
    bool returned = Run([&] {
        HWND d = Launch();
        if (!d)
            return;
        dlgdriver::Click(d, IDC_LAUNCH_PLAYER2);
        Sleep(300);
        dlgdriver::Click(d, IDOK);
    });
    EXPECT_TRUE(returned);
    EXPECT_EQ(Boxes(), "MessageBox\t0x00000040\tテストゲーム\tパッドが繋がっていません\t1\n");
}

TEST_F(LaunchTest, ThePadDialogTakesPressesIntoTheFocusedField)
{
    Flags(0);
    ThreadPads pads;
    padSetSource(&pads);
    configRead();
    configSetPadDevice(1, 0);
    for (int b = 0; b < 4; ++b)
        configSetPadButton(b, 4 + b, 0);
    configSetPadButton(1, 4, 0);  // "キック" holds 4 as well
    configSetPadButton(0, 7, 0);
    std::string device, front, back, caption;
    int focusAfter = 0;
    bool returned = Run([&] {
        HWND d = Launch();
        if (!d)
            return;
        dlgdriver::Click(d, IDC_LAUNCH_PLAYER1);
        HWND pad = dlgdriver::WaitDialog(u8"プレイヤー 1 のパッド設定", 10000);
        EXPECT_NE(pad, nullptr);
        if (!pad)
            return;
        caption = dlgdriver::Caption(pad);
        device = dlgdriver::Text(pad, IDC_PAD_DEVICE);
        dlgdriver::Focus(pad, IDC_PAD_FRONT);
        Sleep(600);  // the ignored polls pass (5 x 50 ms)
        pads.down[0] = 1;  // button 1 of Pad A
        Sleep(300);
        pads.down[0] = 0;
        Sleep(200);
        front = dlgdriver::Text(pad, IDC_PAD_FRONT);
        back = dlgdriver::Text(pad, IDC_PAD_BACK);
        focusAfter = dlgdriver::Focused(pad);
        dlgdriver::Click(pad, IDOK);
        EXPECT_TRUE(dlgdriver::WaitGone(pad, 5000));
        dlgdriver::Click(d, IDOK);
    });
    EXPECT_TRUE(returned);
    EXPECT_EQ(device, "Pad A");
    EXPECT_EQ(front, u8"1 ボタン");
    EXPECT_EQ(back, u8"4 ボタン");  // took Front's old value 7
    EXPECT_EQ(focusAfter, IDC_PAD_BACK);
    // OK wrote nothing more: every press was written at once.
    std::string file = File();
    EXPECT_NE(file.find("[Joypad0]"), std::string::npos) << file;
    EXPECT_NE(file.find("Front=4"), std::string::npos) << file;
    EXPECT_NE(file.find("Back=7"), std::string::npos) << file;
}

// The pad dialog reads the joysticks itself, through DirectInput on its own
// window (here a stand-in DirectInput whose second stick is pressed from the
// driver thread): the list as it is when the dialog opens (the engine has no
// pad), each stick's own button count ("なし" past its last button), a press
// taken into the focused field, the sticks released when the dialog closes.
TEST_F(LaunchTest, ThePadDialogReadsTheJoysticksItselfThroughDirectInput)
{
    Flags(0);
    fakedi::Input input;
    fakedi::Pad& a = input.AddPad("Stick A");
    a.device.buttons = 6;
    fakedi::Pad& b = input.AddPad("Stick B");
    b.device.buttons = 12;
    std::atomic<uint32_t> downB{0};
    b.device.beforeState = [&](fakedi::Device& d) {
        for (int n = 0; n < 32; ++n)
            d.joy.rgbButtons[n] = (downB.load() >> n) & 1 ? 0x80 : 0;
    };
    fakedi::Installed installed(&input);
    configRead();
    configSetPadDevice(1, 0);
    configSetPadButton(0, 4 + 5, 0);  // Stick A's last button
    configSetPadButton(1, 4 + 6, 0);  // past it
    std::string deviceBefore, frontBefore, backBefore, device, front, back;
    HWND padWindow = nullptr;
    bool returned = Run([&] {
        HWND d = Launch();
        if (!d)
            return;
        dlgdriver::Click(d, IDC_LAUNCH_PLAYER1);
        HWND pad = dlgdriver::WaitDialog(u8"プレイヤー 1 のパッド設定", 10000);
        EXPECT_NE(pad, nullptr);
        if (!pad) {
            dlgdriver::Click(d, IDCANCEL);
            return;
        }
        padWindow = pad;
        deviceBefore = dlgdriver::Text(pad, IDC_PAD_DEVICE);
        frontBefore = dlgdriver::Text(pad, IDC_PAD_FRONT);
        backBefore = dlgdriver::Text(pad, IDC_PAD_BACK);
        dlgdriver::Focus(pad, IDC_PAD_FRONT);
        Sleep(600);  // the ignored polls pass (5 x 50 ms)
        downB = 1u << 7;  // button 8 of Stick B
        Sleep(300);
        downB = 0;
        Sleep(200);
        device = dlgdriver::Text(pad, IDC_PAD_DEVICE);
        front = dlgdriver::Text(pad, IDC_PAD_FRONT);
        back = dlgdriver::Text(pad, IDC_PAD_BACK);
        dlgdriver::Click(pad, IDOK);
        EXPECT_TRUE(dlgdriver::WaitGone(pad, 5000));
        dlgdriver::Click(d, IDOK);
    });
    EXPECT_TRUE(returned);
    EXPECT_EQ(deviceBefore, "Stick A");
    EXPECT_EQ(frontBefore, u8"6 ボタン");
    EXPECT_EQ(backBefore, u8"なし");
    // Stick B became player 1's with the default buttons; the press went to
    // the focused "パンチ".
    EXPECT_EQ(device, "Stick B");
    EXPECT_EQ(front, u8"8 ボタン");
    EXPECT_EQ(back, u8"2 ボタン");
    EXPECT_EQ(g_config.padDevice[0], 2);
    EXPECT_EQ(b.device.window, padWindow);
    EXPECT_TRUE(a.device.released);
    EXPECT_TRUE(b.device.released);
}

// A launch dialog that cannot be made (here: its template is not in the
// module dialogs come from) is fatal: the message, the abort, no start.
TEST_F(LaunchTest, ALaunchDialogThatCannotBeMadeEndsTheGameWithAMessage)
{
    HINSTANCE before = kevra::DGetResourceInstance();
    kevra::DSetResourceInstance(GetModuleHandleA("kernel32.dll"));
    bool returned = Run([] {});
    kevra::DSetResourceInstance(before);
    EXPECT_FALSE(returned);
    ASSERT_EQ(host.Messages().size(), 1u);
    EXPECT_EQ(host.Messages()[0].text, "起動メニューを表示できません。");
    EXPECT_EQ(host.Messages()[0].caption, "テストゲーム");
}
