// Threads, events and modules (Windows only).
#include <windows.h>
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "base/ddebuglog.h"
#include "base/dpath.h"
#include "base/dthread.h"

using namespace kevra;

namespace {

// Hands the pointer-sized argument back as the thread's exit code, so the tests can check that a
// value reaches the thread and returns through GetExitCode, e.g. 42 in and 42 out.
uint32_t Answer(void* arg) { return static_cast<uint32_t>(reinterpret_cast<intptr_t>(arg)); }

// Shared between a test and its worker thread: the worker blocks on go until the test signals it,
// then counts its run in ran.
struct Gate {
    DEvent go;
    std::atomic<int> ran{0};
};

// Keeps the thread alive and blocked on the gate, so the test can inspect, suspend and copy a
// running thread before letting it finish with exit code 7.
uint32_t WaitForGate(void* arg) {
    Gate* g = static_cast<Gate*>(arg);
    g->go.Wait(INFINITE);
    g->ran++;
    return 7;
}

// GetHandleInformation fails on a handle that has been closed, so this tells whether a wrapper's
// destructor or Release really closed it; a null handle is reported as closed without the call.
bool HandleIsOpen(HANDLE h) {
    DWORD flags;
    return h && GetHandleInformation(h, &flags);
}

TEST(SvcThreadTest, CreateWaitAndExitCode) {
    DThread t;
    EXPECT_EQ(t.GetHandle(), nullptr);
    // The integer 42 travels as the pointer argument and comes back as the exit code.
    ASSERT_TRUE(t.Create(&Answer, reinterpret_cast<void*>(intptr_t{42})));
    EXPECT_TRUE(t.IsOwner());
    EXPECT_NE(t.GetId(), 0u);
    EXPECT_FALSE(t.Create(&Answer, nullptr)) << "a wrapper that names a thread starts no other";
    // The thread must have ended before its exit code is compared; ten seconds is only a bound
    // against hanging.
    ASSERT_EQ(WaitForSingleObject(t.GetHandle(), 10000), WAIT_OBJECT_0);
    EXPECT_EQ(t.GetExitCode(), 42u) << "the handle outlives the thread";
    EXPECT_TRUE(t.Close());
    // The first Close emptied the wrapper, so a second one has nothing to close and reports
    // failure.
    EXPECT_FALSE(t.Close());
    EXPECT_EQ(t.GetId(), 0u);
    EXPECT_TRUE(t.Create(&Answer, nullptr)) << "after Close the wrapper may start a thread again";
    WaitForSingleObject(t.GetHandle(), 10000);
    EXPECT_EQ(t.GetExitCode(), 0u);
}

TEST(SvcThreadTest, CopiesNameButNeverOwn) {
    Gate gate;
    // As in the Events test, (false, true) gives an event that starts unsignalled and stays set
    // once signalled, so the worker blocks until Signal.
    ASSERT_TRUE(gate.go.Create(false, true));
    HANDLE h;
    {
        DThread t;
        ASSERT_TRUE(t.Create(&WaitForGate, &gate));
        h = t.GetHandle();
        // The worker is still blocked on the gate, so the exit code is the STILL_ACTIVE marker
        // rather than a result.
        EXPECT_EQ(t.GetExitCode(), static_cast<uint32_t>(STILL_ACTIVE));
        // Suspend and Resume return the previous suspend count: 0 before this suspend, 1 before
        // this resume, which leaves the thread running again.
        EXPECT_EQ(t.Suspend(), 0u);
        EXPECT_EQ(t.Resume(), 1u);
        EXPECT_TRUE(t.SetPriority(THREAD_PRIORITY_BELOW_NORMAL));
        EXPECT_EQ(t.GetPriority(), THREAD_PRIORITY_BELOW_NORMAL);
        {
            // Both the copy constructor and assignment share the creator's handle and id but do
            // not take ownership, so only t closes the handle.
            DThread copy(t);
            EXPECT_EQ(copy.GetHandle(), h);
            EXPECT_EQ(copy.GetId(), t.GetId());
            EXPECT_FALSE(copy.IsOwner());
            DThread assigned;
            assigned = t;
            EXPECT_FALSE(assigned.IsOwner());
        }
        EXPECT_TRUE(HandleIsOpen(h)) << "destroying copies leaves the handle open";
        gate.go.Signal();
        EXPECT_EQ(WaitForSingleObject(h, 10000), WAIT_OBJECT_0);
        EXPECT_EQ(t.GetExitCode(), 7u);
    }
    // The gate was signalled once and the worker ran to completion exactly once.
    EXPECT_EQ(gate.ran.load(), 1);
    EXPECT_FALSE(HandleIsOpen(h)) << "the creator closed it";

    // Close on a copy empties every copy.
    DThread t;
    // This thread only has to end, so the shared handle can be closed through the copy.
    ASSERT_TRUE(t.Create(&Answer, nullptr));
    WaitForSingleObject(t.GetHandle(), 10000);
    DThread copy(t);
    EXPECT_TRUE(copy.Close());
    EXPECT_EQ(t.GetHandle(), nullptr);
    EXPECT_TRUE(t.Close()) << "the creator still holds the emptied cell";
}

// Attaching gives the wrapper an owned handle to the calling thread, which Release closes; a
// second attach is refused while one is held.
TEST(SvcThreadTest, AttachCurrent) {
    DThread self;
    ASSERT_TRUE(self.AttachCurrent());
    EXPECT_EQ(self.GetId(), GetCurrentThreadId());
    HANDLE h = self.GetHandle();
    EXPECT_TRUE(HandleIsOpen(h));
    EXPECT_FALSE(self.AttachCurrent());
    EXPECT_EQ(self.GetExitCode(), static_cast<uint32_t>(STILL_ACTIVE));
    self.Release();
    EXPECT_FALSE(HandleIsOpen(h));
}

TEST(SvcThreadTest, BareIdsAndHandlesAreRefusedAndLogged) {
    // A 4096-byte memory file receives the debug log, so the refusal messages can be read back and
    // compared byte for byte.
    DFile mem;
    ASSERT_TRUE(mem.OpenMemory(4096, DFILE_READ | DFILE_WRITE));
    ASSERT_TRUE(g_debugLog.SetFile(mem));
    DThread t;
    ASSERT_TRUE(t.Create(&Answer, nullptr));
    HANDLE h = t.GetHandle();
    // Assigning a bare thread id or a bare HANDLE is refused and logged, and the wrapper keeps its
    // created, owned thread.
    t = static_cast<DWORD>(1234);
    t = GetCurrentThread();
    EXPECT_EQ(t.GetHandle(), h) << "left unchanged";
    EXPECT_TRUE(t.IsOwner());
    // Constructing from a bare id is refused the same way and writes the third log line.
    DThread fromId(static_cast<DWORD>(5));
    EXPECT_EQ(fromId.GetHandle(), nullptr);
    g_debugLog.Close();
    const std::string want =
        "[DThread::operator=] Can't duplicate from an only Thread ID\r\n"
        "[DThread::operator=] Can't duplicate from an only HANDLE\r\n"
        "[DThread::operator=] Can't duplicate from an only Thread ID\r\n";
    std::vector<char> got(want.size());
    ASSERT_TRUE(mem.Seek(DFILE_SEEK_SET, 0));
    // Reads exactly as many bytes as the three expected lines, so the test fails if fewer were
    // written.
    ASSERT_EQ(mem.Read(got.data(), static_cast<int32_t>(got.size())), static_cast<int32_t>(want.size()));
    EXPECT_EQ(std::string(got.begin(), got.end()), want);
    // Lets the created thread finish before the test returns.
    WaitForSingleObject(h, 10000);
}

TEST(SvcThreadTest, Events) {
    DKernelObject none;
    // A wrapper without a handle counts as busy because its wait returns WAIT_FAILED rather than
    // WAIT_OBJECT_0.
    EXPECT_TRUE(none.IsBusy()) << "the wait fails without a handle";
    EXPECT_EQ(none.Wait(0), WAIT_FAILED);

    DEvent e;
    ASSERT_TRUE(e.Create(false, true));
    // A second Create on a wrapper that already holds an event is refused.
    EXPECT_FALSE(e.Create(false, true));
    EXPECT_TRUE(e.IsBusy());
    e.Signal();
    EXPECT_FALSE(e.IsBusy());
    EXPECT_EQ(e.Wait(0), WAIT_OBJECT_0);
    EXPECT_FALSE(e.IsBusy()) << "manual reset stays set";
    EXPECT_TRUE(e.Reset());
    EXPECT_TRUE(e.IsBusy());
    // The reset event is not signalled, so a 10 ms wait times out.
    EXPECT_EQ(e.Wait(10), static_cast<uint32_t>(WAIT_TIMEOUT));
    // With no thread waiting, Pulse leaves the manual event unsignalled, so it stays busy.
    EXPECT_TRUE(e.Pulse());
    EXPECT_TRUE(e.IsBusy());

    DEvent autoReset;
    // (true, false) gives an event that starts signalled and resets automatically, so the first
    // zero wait succeeds and consumes the signal.
    ASSERT_TRUE(autoReset.Create(true, false, nullptr));
    EXPECT_EQ(autoReset.Wait(0), WAIT_OBJECT_0);
    EXPECT_TRUE(autoReset.IsBusy()) << "an automatic event resets after one wait";
    EXPECT_TRUE(autoReset.Close());
    EXPECT_EQ(autoReset.GetHandle(), nullptr);
    // After Close, the wrapper may create an event again.
    EXPECT_TRUE(autoReset.Create(false, false));
}

// Keeps the trailing separator so that a file name can be appended; with no separator in the path,
// npos + 1 wraps to 0 and the result is empty.
std::string ProgramFolder() {
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string s(path);
    return s.substr(0, s.find_last_of("\\/") + 1);
}

TEST(SvcThreadTest, Modules) {
    std::string dll = ProgramFolder() + "base_svc_testdll.dll";
    // The forward-slash form checks that Load accepts "/" and reaches the same library as the
    // backslash path.
    std::string slashed = dll;
    for (char& c : slashed)
        if (c == '\\') c = '/';

    DModule m;
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    // With no module loaded, GetFileName names the running program.
    EXPECT_STREQ(m.GetFileName().GetChars(), self) << "without a module: the program file";
    // Free on a wrapper that holds no module fails.
    EXPECT_FALSE(m.Free());
    ASSERT_TRUE(m.Load(slashed.c_str())) << slashed;
    EXPECT_TRUE(m.IsOwner());
    // A second Load on a wrapper that already holds a module is refused.
    EXPECT_FALSE(m.Load(slashed.c_str())) << "a module is held";
    EXPECT_EQ(GetModuleHandleA(dll.c_str()), m.GetHandle()) << "the same library as with \"\\\"";
    auto answer = reinterpret_cast<int (*)()>(reinterpret_cast<void*>(m.GetProcAddress("KsSvcAnswer")));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 4242);
    EXPECT_EQ(m.GetProcAddress("Missing"), nullptr);
    // The comparison ignores case because the name of the loaded module need not match the
    // requested spelling letter for letter.
    EXPECT_STRCASEEQ(m.GetFileName().GetChars(), dll.c_str());
    {
        DModule copy(m);
        EXPECT_FALSE(copy.IsOwner());
        // A wrapper built from a bare module handle does not own it either, so neither this one
        // nor the copy frees the library when it goes out of scope.
        DModule named(m.GetHandle());
        EXPECT_FALSE(named.IsOwner());
    }
    EXPECT_NE(GetModuleHandleA(dll.c_str()), nullptr) << "copies never free the module";
    // Free through the owner unloads the library and clears the handle shared with this copy.
    DModule copy(m);
    EXPECT_TRUE(m.Free());
    EXPECT_EQ(GetModuleHandleA(dll.c_str()), nullptr);
    EXPECT_EQ(copy.GetHandle(), nullptr) << "Free empties every copy";

    // The destructor of the loading wrapper frees it.
    {
        // Only the scope's end releases this wrapper, so the unload checked below comes from its
        // destructor.
        DModule scoped;
        ASSERT_TRUE(scoped.Load(dll.c_str()));
        EXPECT_NE(GetModuleHandleA(dll.c_str()), nullptr);
    }
    EXPECT_EQ(GetModuleHandleA(dll.c_str()), nullptr);
    DModule missing;
    // A path to no existing file fails to load and leaves the wrapper empty.
    EXPECT_FALSE(missing.Load("no/such/library.dll"));
}

// A library name longer than 260 bytes is refused, even when its first 260
// bytes name a library that exists.
TEST(SvcThreadTest, ModuleNamesLongerThanTheBufferAreRefused) {
    char temp[MAX_PATH];
    ASSERT_GT(GetTempPathA(MAX_PATH, temp), 0u);
    // The process id keeps parallel test runs from sharing the folder.
    std::string folder = std::string(temp) + "ks_mod_" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(folder.c_str(), nullptr);
    // A copy of the test library whose name makes the cut path exactly 260 bytes.
    std::string name = "lib.dll";
    // The cut path is built as folder, "\", then two-byte ".\" steps, then the name, so 260 minus
    // the folder, the separator and the name must be even. For example, a 31-byte folder leaves
    // 260 − 31 − 1 − 7 = 221, which is odd, so the 8-byte name is used instead, leaving 220.
    if ((DPATH_MAX - folder.size() - 1 - name.size()) % 2 != 0)
        name = "libx.dll";
    std::string copy = folder + "\\" + name;
    ASSERT_TRUE(CopyFileA((ProgramFolder() + "base_svc_testdll.dll").c_str(), copy.c_str(), FALSE));
    std::string cut = folder + "\\";
    // Each ".\" names the same folder, which pads the path to exactly DPATH_MAX bytes without
    // changing the file it reaches.
    while (cut.size() + name.size() < static_cast<size_t>(DPATH_MAX))
        cut += ".\\";
    cut += name;
    ASSERT_EQ(cut.size(), static_cast<size_t>(DPATH_MAX));
    {
        DModule fits;
        // The wrapper goes out of scope at once, so the copied library is unloaded again before
        // the longer name is tried.
        ASSERT_TRUE(fits.Load(cut.c_str())) << "260 bytes is still a name";
    }
    DModule m;
    // Ten more bytes make 270; their first 260 bytes are exactly the cut path, which loads, so
    // success here would mean the name had been cut short.
    EXPECT_FALSE(m.Load((cut + ".other.dll").c_str()));
    EXPECT_EQ(m.GetHandle(), nullptr);
    // The copy is not loaded after the failed call, so the truncated name was never passed on to
    // the loader.
    EXPECT_EQ(GetModuleHandleA(copy.c_str()), nullptr) << "the cut name was loaded";
    DeleteFileA(copy.c_str());
    RemoveDirectoryA(folder.c_str());
}

}  // namespace
