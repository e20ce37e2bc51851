// The main of every test program: runs GoogleTest, and on Windows leaves a
// trace when a program dies. Its output is unbuffered there (a pipe is fully
// buffered by the C runtime, so a crash lost everything the program had
// printed); a crash prints the exception, where it happened and the test that
// was running before the program ends with the exception's code, and an abort
// (std::terminate too) prints the running test, where the C runtime would
// write its message to a console the program does not have.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>

#include <csignal>
#include <cstdio>

namespace {

void WriteError(const char* text, int length) {
    DWORD written = 0;
    if (length > 0)
        WriteFile(GetStdHandle(STD_ERROR_HANDLE), text, static_cast<DWORD>(length), &written, nullptr);
}

// The running test's suite and name, or "(no test)".
void RunningTest(const char** suite, const char** name) {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    *suite = test ? test->test_suite_name() : "(no test)";
    *name = test ? test->name() : "";
}

void ReportAbort(int) {
    const char *suite, *name;
    RunningTest(&suite, &name);
    char line[512];
    const int n = std::snprintf(line, sizeof line, "\ntest program aborted in %s.%s\n", suite, name);
    WriteError(line, n < static_cast<int>(sizeof line) ? n : static_cast<int>(sizeof line) - 1);
}

LONG WINAPI ReportCrash(EXCEPTION_POINTERS* info) {
    const EXCEPTION_RECORD* record = info->ExceptionRecord;
    const void* address = record->ExceptionAddress;
    char module[MAX_PATH] = "?";
    HMODULE base = nullptr;
    if (GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           static_cast<LPCSTR>(address), &base))
        GetModuleFileNameA(base, module, sizeof module);
    const char *suite, *name;
    RunningTest(&suite, &name);
    char line[1024];
    const int n = std::snprintf(line, sizeof line, "\ntest program crashed: exception 0x%08lx at %s+0x%llx in %s.%s\n",
                                static_cast<unsigned long>(record->ExceptionCode), module,
                                static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(address) -
                                                                reinterpret_cast<uintptr_t>(base)),
                                suite, name);
    WriteError(line, n < static_cast<int>(sizeof line) ? n : static_cast<int>(sizeof line) - 1);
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
