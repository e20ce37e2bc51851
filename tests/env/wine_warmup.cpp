// Started once per test run by scripts/wine-session.sh, with its output going
// nowhere: it makes Wine start its desktop and device services, which then
// outlive it. Were they started by a test instead, they would inherit that
// test's output pipe and keep the test runner waiting for it to close.
//   wine_warmup.exe READY_FILE
// It writes READY_FILE once the services run, then stays, holding the desktop,
// until the session's server ends. Wine closes a desktop a moment after its
// last program leaves; in the gaps between tests the desktop would close, and
// the next test would start a new one (holding that test's output) while
// programs that start as it closes could fail.
#include <windows.h>
#include <mmsystem.h>
#include <dsound.h>

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    CreateWindowA("STATIC", "warmup", WS_OVERLAPPED, 0, 0, 64, 64, nullptr, nullptr, GetModuleHandleA(nullptr),
                  nullptr);
    IDirectSound* ds = nullptr;
    if (SUCCEEDED(DirectSoundCreate(nullptr, &ds, nullptr))) ds->Release();
    HANDLE ready = CreateFileA(argv[1], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (ready != INVALID_HANDLE_VALUE) {
        DWORD written = 0;
        WriteFile(ready, "ready\n", 6, &written, nullptr);
        CloseHandle(ready);
    }
    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) DispatchMessageA(&message);
    return 0;
}
