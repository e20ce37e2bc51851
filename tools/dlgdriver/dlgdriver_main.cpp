// dlgdriver.exe: the dialog driver as a program, for runs of the real game.
//
//   dlgdriver.exe [--timeout MS] STEP...
//     wait CAPTION      wait for a dialog with the caption (UTF-8) and make
//                       it the current one; prints "found after N ms"
//     window CLASS      wait for a top-level window of the class and make it
//                       the current one
//     click ID          click control ID of the current dialog
//     checked ID        print 1 or 0
//     text ID           print the control's text
//     client            print the current window's client area on the screen
//                       ("client X Y WIDTH HEIGHT")
//     rect ID           print a control's place on the screen
//                       ("rect ID LEFT TOP RIGHT BOTTOM")
//     menu              print 1 when the current window has a menu bar, else 0
//     close             post WM_CLOSE to the current window
//     gone              wait until the current window is destroyed
//     sleep MS          wait
// Every wait ends after the timeout (default 30000 ms) with exit code 1.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/dlgdriver/dlgdriver.h"

namespace {

std::string Utf8(const wchar_t* wide)
{
    int n = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    std::string out(n > 0 ? static_cast<size_t>(n) : 1, '\0');
    if (n > 0)
        WideCharToMultiByte(CP_UTF8, 0, wide, -1, &out[0], n, nullptr, nullptr);
    out.resize(strlen(out.c_str()));
    return out;
}

int Fail(const std::string& what)
{
    std::printf("dlgdriver: %s\n", what.c_str());
    std::fflush(stdout);
    return 1;
}

}  // namespace

int main()
{
    int argc = 0;
    wchar_t** wargv = CommandLineToArgvW(GetCommandLineW(), &argc);
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i)
        args.push_back(Utf8(wargv[i]));
    DWORD timeout = 30000;
    HWND current = nullptr;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& step = args[i];
        bool hasArg = i + 1 < args.size();
        const std::string arg = hasArg ? args[i + 1] : std::string();
        if (step == "--timeout" && hasArg) {
            timeout = static_cast<DWORD>(std::strtoul(arg.c_str(), nullptr, 10));
            ++i;
        } else if ((step == "wait" || step == "window") && hasArg) {
            DWORD start = GetTickCount();
            current = step == "wait" ? dlgdriver::WaitDialog(arg.c_str(), timeout)
                                     : dlgdriver::WaitWindow(arg.c_str(), nullptr, timeout);
            if (!current)
                return Fail("no window " + arg + " within " + std::to_string(timeout) + " ms");
            std::printf("found %s after %lu ms\n", arg.c_str(), static_cast<unsigned long>(GetTickCount() - start));
            ++i;
        } else if (step == "click" && hasArg && current) {
            if (!dlgdriver::Click(current, std::atoi(arg.c_str())))
                return Fail("cannot click " + arg);
            ++i;
        } else if (step == "checked" && hasArg && current) {
            std::printf("checked %s %d\n", arg.c_str(), dlgdriver::Checked(current, std::atoi(arg.c_str())) ? 1 : 0);
            ++i;
        } else if (step == "text" && hasArg && current) {
            std::printf("text %s %s\n", arg.c_str(), dlgdriver::Text(current, std::atoi(arg.c_str())).c_str());
            ++i;
        } else if (step == "client" && current) {
            RECT r = {};
            POINT origin = {0, 0};
            GetClientRect(current, &r);
            ClientToScreen(current, &origin);
            std::printf("client %ld %ld %ld %ld\n", static_cast<long>(origin.x), static_cast<long>(origin.y),
                        static_cast<long>(r.right), static_cast<long>(r.bottom));
        } else if (step == "rect" && hasArg && current) {
            RECT r = {};
            HWND item = GetDlgItem(current, std::atoi(arg.c_str()));
            if (!item || !GetWindowRect(item, &r))
                return Fail("no control " + arg);
            std::printf("rect %s %ld %ld %ld %ld\n", arg.c_str(), static_cast<long>(r.left), static_cast<long>(r.top),
                        static_cast<long>(r.right), static_cast<long>(r.bottom));
            ++i;
        } else if (step == "menu" && current) {
            std::printf("menu %d\n", GetMenu(current) ? 1 : 0);
        } else if (step == "close" && current) {
            dlgdriver::Close(current);
        } else if (step == "gone" && current) {
            if (!dlgdriver::WaitGone(current, timeout))
                return Fail("the window stayed for " + std::to_string(timeout) + " ms");
        } else if (step == "sleep" && hasArg) {
            Sleep(static_cast<DWORD>(std::strtoul(arg.c_str(), nullptr, 10)));
            ++i;
        } else {
            return Fail("cannot do step " + step);
        }
        std::fflush(stdout);
    }
    return 0;
}
