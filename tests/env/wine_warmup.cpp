// Started once per test run, with its output going nowhere: it makes Wine
// start its desktop and device services, which then outlive it. Were they
// started by a test instead, they would inherit that test's output pipe and
// keep the test runner waiting for it to close.
//   wine_warmup.exe [READY_FILE]
// With READY_FILE it also holds the desktop for the whole run: it writes the
// file once the services run, then stays until the session's server ends.
// Wine closes a desktop a moment after its last program leaves; in the gaps
// between tests the desktop would close, and the next test would start a new
// one (holding that test's output) while programs that start as it closes
// could fail.
#include <windows.h>
#include <mmsystem.h>
#include <dsound.h>

int main(int argc, char** argv) {
    HWND wnd = CreateWindowA("STATIC", "warmup", WS_OVERLAPPED, 0, 0, 64, 64,
                             nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    IDirectSound* ds = nullptr;
    if (SUCCEEDED(DirectSoundCreate(nullptr, &ds, nullptr))) ds->Release();
    if (argc < 2) {
        if (wnd) DestroyWindow(wnd);
        return 0;
    }
    HANDLE ready = CreateFileA(argv[1], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (ready != INVALID_HANDLE_VALUE) CloseHandle(ready);
    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) DispatchMessageA(&message);
    return 0;
}
