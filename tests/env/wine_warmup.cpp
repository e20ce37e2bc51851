// Started once per test run, with its output going nowhere: it makes Wine
// start its desktop and device services, which then outlive it. Were they
// started by the first test instead, they would inherit that test's output
// pipe and keep the test runner waiting for it to close.
#include <windows.h>
#include <mmsystem.h>
#include <dsound.h>

int main() {
    HWND wnd = CreateWindowA("STATIC", "warmup", WS_OVERLAPPED, 0, 0, 64, 64,
                             nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    IDirectSound* ds = nullptr;
    if (SUCCEEDED(DirectSoundCreate(nullptr, &ds, nullptr))) ds->Release();
    if (wnd) DestroyWindow(wnd);
    return 0;
}
