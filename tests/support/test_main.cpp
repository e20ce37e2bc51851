// The main of every test program: runs GoogleTest, and on Windows leaves a
// trace when a program dies. Its output is unbuffered there (the C runtime
// buffers a pipe fully, so a program ended from outside, by a timeout or a
// stopped Wine server, lost what it had printed); a crash prints the exception, where it happened and the test that
// was running before the program ends with the exception's code, and an abort
// (std::terminate too) prints the running test, where the C runtime would
// write its message to a console the program does not have.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>

#include <csignal>
#include <cstdarg>
#include <cstdio>

namespace {

// Writes one formatted line straight to standard error, cut at 1 KB.
void Report(const char* format, ...) {
    char line[1024];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (n <= 0)
        return;
    if (n >= static_cast<int>(sizeof line))
        n = sizeof line - 1;
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), line, static_cast<DWORD>(n), &written, nullptr);
}

const ::testing::TestInfo* RunningTest() {
    return ::testing::UnitTest::GetInstance()->current_test_info();
}

void ReportAbort(int) {
    const ::testing::TestInfo* test = RunningTest();
    Report("\ntest program aborted in %s.%s\n", test ? test->test_suite_name() : "(no test)",
           test ? test->name() : "");
}

LONG WINAPI ReportCrash(EXCEPTION_POINTERS* info) {
    const EXCEPTION_RECORD* record = info->ExceptionRecord;
    const void* address = record->ExceptionAddress;
    char module[MAX_PATH] = "?";
    HMODULE base = nullptr;
    if (GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           static_cast<LPCSTR>(address), &base))
        GetModuleFileNameA(base, module, sizeof module);
    const ::testing::TestInfo* test = RunningTest();
    Report("\ntest program crashed: exception 0x%08lx at %s+0x%llx in %s.%s\n",
           static_cast<unsigned long>(record->ExceptionCode), module,
           static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(address) - reinterpret_cast<uintptr_t>(base)),
           test ? test->test_suite_name() : "(no test)", test ? test->name() : "");
    return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace
#endif

int main(int argc, char** argv) {
#ifdef _WIN32
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    std::setvbuf(stderr, nullptr, _IONBF, 0);
    SetUnhandledExceptionFilter(&ReportCrash);
    std::signal(SIGABRT, &ReportAbort);
#endif
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
