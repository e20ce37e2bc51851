// Dialogs from resource templates, menus and the file dialogs.
#include <gtest/gtest.h>

#include <windows.h>
#include <dlgs.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "framework/ddialog.h"
#include "framework/dfiledialog.h"
#include "framework/dmenu.h"
#include "tests/framework/dialog_test_res.h"
#include "tests/framework/fw_support.h"

using namespace kevra;

namespace {

constexpr UINT kProbe = WM_APP + 10;
constexpr UINT kClaimed = WM_APP + 11;
constexpr UINT_PTR kEndTimer = 1;

class CountHook : public DWindowHook {
public:
    std::vector<UINT> seen;
    bool OnMessage(LRESULT*, DWindow&, UINT message, WPARAM, LPARAM) override {
        seen.push_back(message);
        return true;
    }
};

class TestDialog : public DDialog {
public:
    ~TestDialog() override { Release(); }

    bool endWithTimer = false;   // End(endOk) from a timer set at WM_INITDIALOG
    bool endOk = true;
    bool claimInPreTranslate = false;
    DWindowHook* attachOnInit = nullptr;
    std::vector<UINT> seen;
    HFONT childFontAtInit = nullptr;
    HFONT dialogFontAtInit = nullptr;
    bool endResult = false;

    bool PreTranslateDialogMessage(MSG* msg) override {
        if (claimInPreTranslate && msg->message == kClaimed)
            return true;
        return DDialog::PreTranslateDialogMessage(msg);
    }

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        seen.push_back(message);
        if (message == WM_INITDIALOG) {
            childFontAtInit = reinterpret_cast<HFONT>(SendToItem(IDC_EDIT, WM_GETFONT, 0, 0));
            dialogFontAtInit = reinterpret_cast<HFONT>(Send(WM_GETFONT, 0, 0));
            if (attachOnInit)
                attachOnInit->Attach(*this);
            if (endWithTimer)
                SetTimer(kEndTimer, 20, nullptr);
        }
        if (message == WM_TIMER && wParam == kEndTimer) {
            KillTimer(kEndTimer);
            endResult = End(endOk);
            return TRUE;
        }
        if (message == kProbe)
            return TRUE;
        return DDialog::WindowProc(message, wParam, lParam);
    }
};

class FrameworkDialog : public ::testing::Test {
protected:
    void SetUp() override { fwtest::App(); }
    void TearDown() override { fwtest::Drain(); }
};

TEST_F(FrameworkDialog, ModalDialogEndedByTimerReturnsItsResult) {
    for (bool ok : {true, false}) {
        TestDialog dialog;
        CountHook hook;
        dialog.endWithTimer = true;
        dialog.endOk = ok;
        dialog.attachOnInit = &hook;
        EXPECT_EQ(dialog.CreateById(IDD_WESTERN, nullptr, true), ok);
        EXPECT_TRUE(dialog.endResult);
        EXPECT_TRUE(dialog.IsModal());
        // After End the object holds no window and the hooks are unlinked.
        EXPECT_EQ(dialog.GetHandle(), nullptr);
        EXPECT_FALSE(dialog.IsCreated());
        EXPECT_EQ(hook.GetOwner(), nullptr);
        // The hook attached at WM_INITDIALOG saw the timer.
        EXPECT_NE(std::find(hook.seen.begin(), hook.seen.end(), static_cast<UINT>(WM_TIMER)),
                  hook.seen.end());
        // Nothing reached the dialog's handler before WM_INITDIALOG (WM_SETFONT
        // comes earlier and goes to the default handling); only the font
        // check of WM_INITDIALOG itself, which asks the bound dialog.
        auto init = std::find(dialog.seen.begin(), dialog.seen.end(),
                              static_cast<UINT>(WM_INITDIALOG));
        ASSERT_NE(init, dialog.seen.end());
        for (auto it = dialog.seen.begin(); it != init; ++it)
            EXPECT_EQ(*it, static_cast<UINT>(WM_GETFONT));
    }
}

TEST_F(FrameworkDialog, ControlsOfANonShiftJisTemplateGetTheDefaultGuiFont) {
    HFONT gui = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    TestDialog western;
    ASSERT_TRUE(western.CreateById(IDD_WESTERN, nullptr, false));
    EXPECT_EQ(western.childFontAtInit, gui);
    ASSERT_NE(western.dialogFontAtInit, nullptr);
    EXPECT_NE(western.dialogFontAtInit, gui);  // the dialog keeps its own

    TestDialog sjis;
    ASSERT_TRUE(sjis.CreateById(IDD_SJIS, nullptr, false));
    ASSERT_NE(sjis.dialogFontAtInit, nullptr);
    LOGFONTA lf = {};
    ASSERT_TRUE(GetObjectA(sjis.dialogFontAtInit, sizeof(lf), &lf));
    if (lf.lfCharSet == SHIFTJIS_CHARSET) {
        EXPECT_NE(sjis.childFontAtInit, gui);
        EXPECT_EQ(sjis.childFontAtInit, sjis.dialogFontAtInit);
    } else {
        // Wine makes every template font with DEFAULT_CHARSET, so the rule
        // replaces the font here as well.
        EXPECT_EQ(sjis.childFontAtInit, gui);
    }
}

TEST_F(FrameworkDialog, ModelessDialogKeepsItsBindingAndStaysOpenOnEnd) {
    TestDialog dialog;
    CountHook hook;
    dialog.attachOnInit = &hook;
    dialog.claimInPreTranslate = true;
    ASSERT_TRUE(dialog.CreateById(IDD_SJIS, nullptr, false));
    EXPECT_TRUE(dialog.IsCreated());
    EXPECT_FALSE(dialog.IsModal());
    HWND hwnd = dialog.GetHandle();
    ASSERT_NE(hwnd, nullptr);
    EXPECT_EQ(reinterpret_cast<DDialog*>(GetWindowLongPtrA(hwnd, DWLP_USER)), &dialog);
    EXPECT_FALSE(dialog.CreateById(IDD_SJIS, nullptr, false));  // holds a window

    // The hook attached at WM_INITDIALOG is still in the dialog's chain.
    EXPECT_EQ(hook.GetOwner(), &dialog);
    dialog.Send(kProbe, 0, 0);
    EXPECT_EQ(hook.seen.back(), kProbe);
    EXPECT_EQ(dialog.seen.back(), kProbe);

    // A message the pre-translation claims reaches neither hooks nor handler.
    size_t hookSeen = hook.seen.size(), dialogSeen = dialog.seen.size();
    EXPECT_EQ(dialog.Send(kClaimed, 0, 0), 0);
    EXPECT_EQ(hook.seen.size(), hookSeen);
    EXPECT_EQ(dialog.seen.size(), dialogSeen);

    // End leaves a modeless dialog open.
    EXPECT_TRUE(dialog.End(true));
    EXPECT_TRUE(IsWindow(hwnd));
    EXPECT_EQ(dialog.GetHandle(), hwnd);

    // The creator destroys it.
    dialog.Release();
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_EQ(hook.GetOwner(), nullptr);
    EXPECT_FALSE(dialog.End(true));  // no record
}

// Access violations seen while a scope runs (Wine swallows those raised in
// window procedures, so a vectored handler counts them first).
class AccessViolationCounter {
public:
    AccessViolationCounter() { handler_ = AddVectoredExceptionHandler(1, &Count); g_count = 0; }
    ~AccessViolationCounter() { RemoveVectoredExceptionHandler(handler_); }
    int count() const { return g_count; }

private:
    static LONG CALLBACK Count(EXCEPTION_POINTERS* info) {
        if (info->ExceptionRecord->ExceptionCode == EXCEPTION_ACCESS_VIOLATION)
            ++g_count;
        return EXCEPTION_CONTINUE_SEARCH;
    }
    static int g_count;
    void* handler_;
};
int AccessViolationCounter::g_count = 0;

// A plain DDialog destroyed with its modeless window open releases the window
// while it is still a dialog: its hooks see the destroy messages and nothing
// calls through a dialog handler of an object that is no longer one.
TEST_F(FrameworkDialog, APlainDialogDestroyedWithItsWindowOpenReleasesItCleanly) {
    AccessViolationCounter violations;
    CountHook hook;
    HWND hwnd = nullptr;
    {
        DDialog dialog;
        ASSERT_TRUE(dialog.CreateById(IDD_WESTERN, nullptr, false));
        hwnd = dialog.GetHandle();
        ASSERT_TRUE(hook.Attach(dialog));
        ShowWindow(hwnd, SW_SHOW);
    }
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_EQ(hook.GetOwner(), nullptr);
    EXPECT_NE(std::find(hook.seen.begin(), hook.seen.end(), static_cast<UINT>(WM_DESTROY)),
              hook.seen.end());
    EXPECT_EQ(violations.count(), 0);
}

TEST_F(FrameworkDialog, MenusLoadFromTheProgramAndReportItemStates) {
    DMenu menu;
    ASSERT_TRUE(menu.Load(IDM_MAIN));
    EXPECT_TRUE(menu.IsCreated());
    HMENU handle = menu.GetHandle();
    EXPECT_FALSE(menu.Load(IDM_MAIN));  // holds a menu: unchanged
    EXPECT_EQ(menu.GetHandle(), handle);
    EXPECT_FALSE(menu.Create());

    DMenu file = menu.GetSubMenu(0);
    ASSERT_NE(file.GetHandle(), nullptr);
    EXPECT_FALSE(file.IsCreated());
    EXPECT_EQ(GetMenuItemCount(file.GetHandle()), 4);
    char text[64] = {};
    GetMenuStringA(file.GetHandle(), IDM_EXIT, text, sizeof(text), MF_BYCOMMAND);
    EXPECT_STREQ(text, "終了(&X)");

    // EnableMenuItem's previous state: enabled (0) gives false, grayed and
    // missing items (non-zero, -1) give true.
    EXPECT_FALSE(file.EnableItem(IDM_OPEN, MF_BYCOMMAND | MF_GRAYED));
    EXPECT_TRUE(file.EnableItem(IDM_OPEN, MF_BYCOMMAND | MF_ENABLED));
    EXPECT_TRUE(file.EnableItem(IDM_DISABLED, MF_BYCOMMAND | MF_ENABLED));
    EXPECT_TRUE(file.EnableItem(9999, MF_BYCOMMAND | MF_ENABLED));
    EXPECT_FALSE(file.CheckItem(IDM_OPEN, MF_BYCOMMAND | MF_CHECKED));
    EXPECT_TRUE(file.CheckItem(IDM_OPEN, MF_BYCOMMAND | MF_UNCHECKED));

    // A window takes the menu; the window's wrapper does not own it.
    DWindow w;
    ASSERT_TRUE(w.Create("", "menu", WS_OVERLAPPEDWINDOW, 0, 0, 0, 200, 200));
    ASSERT_TRUE(w.SetMenu(&menu));
    DMenu attached = w.GetMenu();
    EXPECT_EQ(attached.GetHandle(), handle);
    EXPECT_FALSE(attached.IsCreated());
    EXPECT_TRUE(w.RemoveMenu());
    EXPECT_EQ(w.GetMenu().GetHandle(), nullptr);

    // Destroy clears the handle for every copy.
    DMenu copy(menu);
    EXPECT_TRUE(menu.Destroy());
    EXPECT_EQ(copy.GetHandle(), nullptr);
    EXPECT_FALSE(IsMenu(handle));
    EXPECT_TRUE(menu.Create());
}

// ---- file dialogs ----

std::string g_pickPath;
int g_pickTries = 0;

BOOL CALLBACK FindFileDialog(HWND hwnd, LPARAM found) {
    char cls[32] = {};
    GetClassNameA(hwnd, cls, sizeof(cls));
    if (std::string(cls) == "#32770" && IsWindowVisible(hwnd)) {
        *reinterpret_cast<HWND*>(found) = hwnd;
        return FALSE;
    }
    return TRUE;
}

// Fills in the file name of the open dialog and presses OK.
void CALLBACK DriveFileDialog(HWND, UINT, UINT_PTR id, DWORD) {
    HWND dialog = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), &FindFileDialog, reinterpret_cast<LPARAM>(&dialog));
    if (!dialog && ++g_pickTries < 200)
        return;
    KillTimer(nullptr, id);
    if (!dialog)
        return;
    for (int control : {cmb13, edt1})
        SetDlgItemTextA(dialog, control, g_pickPath.c_str());
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
}

TEST_F(FrameworkDialog, FileDialogRecordAndChosenPath) {
    const char filter[] = "Kestrune Script Image File(*.mei)\0*.mei\0\0";
    std::string initial(300, 'n');
    DFileDialog dialog(nullptr, filter, 1, initial.c_str(), nullptr, "mei",
                       OFN_FILEMUSTEXIST | OFN_EXPLORER | OFN_NOCHANGEDIR);
    const OPENFILENAMEA* record = dialog.GetRecord();
    EXPECT_EQ(record->lStructSize, sizeof(OPENFILENAMEA));
    EXPECT_EQ(record->lpstrFilter, filter);
    EXPECT_EQ(record->nMaxFile, 261u);
    EXPECT_EQ(record->lpstrTitle, nullptr);
    // An initial name longer than the buffer is cut to 260 bytes.
    EXPECT_EQ(dialog.GetFileName().GetLength(), 260u);

    // A copy's record names the copy's own buffer.
    DFileDialog copy(dialog);
    EXPECT_NE(copy.GetRecord()->lpstrFile, record->lpstrFile);
    EXPECT_EQ(copy.GetRecord()->lpstrFile[0], 'n');

    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    char path[MAX_PATH];
    std::snprintf(path, sizeof(path), "%sks_pick_%lu.mei", temp, GetCurrentProcessId());
    HANDLE f = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    CloseHandle(f);
    char longPath[MAX_PATH];
    GetLongPathNameA(path, longPath, MAX_PATH);
    g_pickPath = longPath;
    g_pickTries = 0;

    DFileDialog open(nullptr, filter, 1, "", nullptr, "mei",
                     OFN_FILEMUSTEXIST | OFN_EXPLORER | OFN_NOCHANGEDIR);
    SetTimer(nullptr, 0, 100, &DriveFileDialog);
    ASSERT_TRUE(open.ChooseOpenFile());
    EXPECT_EQ(_stricmp(open.GetFileName().GetChars(), longPath), 0)
        << open.GetFileName().GetChars();
    DeleteFileA(path);
}

}  // namespace
