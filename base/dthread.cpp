/*
 * Wraps Win32 threads, events and loaded libraries. DThread and DModule keep their handle in a
 * DHandleRecord, which is bound with a true flag when the wrapper starts a thread, attaches to one
 * or loads a library. Release frees the handle only when IsCreated holds, then drops this
 * wrapper's reference. Close and Free clear the shared record through a closing callback.
 * DKernelObject owns a raw handle outright and closes it on Close or destruction; DEvent fills it
 * with CreateEventA.
 */
#include "base/dthread.h"

#include <process.h>

#include "base/ddebuglog.h"
#include "base/dpath.h"
#include "base/dstr.h"

namespace kevra {

namespace {

struct StartBlock {
    DThreadStart start;
    void* argument;
};

unsigned __stdcall ThreadEntry(void* raw) {
    // Copies the block and deletes it before running start, so the heap block is freed even when
    // the thread runs indefinitely.
    StartBlock block = *static_cast<StartBlock*>(raw);
    delete static_cast<StartBlock*>(raw);
    return block.start(block.argument);
}

const char kNoId[] = "[DThread::operator=] Can't duplicate from an only Thread ID\r\n";
const char kNoHandle[] = "[DThread::operator=] Can't duplicate from an only HANDLE\r\n";

}  // namespace

DThread::DThread(const DThread& other) : DObject(other), handle_(other.handle_), id_(other.id_) {}

DThread& DThread::operator=(const DThread& other) {
    if (this != &other) {
        // The empty callback means the replaced reference is dropped without closing any handle.
        handle_.Assign(other.handle_, [] {});  // the old reference is dropped, never closed
        id_ = other.id_;
    }
    return *this;
}

DThread::DThread(DWORD) { g_debugLog.Write(kNoId); }
DThread::DThread(HANDLE) { g_debugLog.Write(kNoHandle); }

DThread& DThread::operator=(DWORD) {
    g_debugLog.Write(kNoId);
    return *this;
}

DThread& DThread::operator=(HANDLE) {
    g_debugLog.Write(kNoHandle);
    return *this;
}

DThread::~DThread() { Release(); }

bool DThread::Create(DThreadStart start, void* argument) {
    // Refuses when this wrapper already has a record or no start function is given.
    if (handle_.HasRecord() || !start)
        return false;
    StartBlock* block = new StartBlock{start, argument};
    unsigned id = 0;
    uintptr_t h = _beginthreadex(nullptr, 0, &ThreadEntry, block, 0, &id);
    if (h == 0) {
        // The thread never started, so ThreadEntry will not free the block.
        delete block;
        return false;
    }
    handle_.Bind(reinterpret_cast<HANDLE>(h), true);
    id_ = id;
    return true;
}

bool DThread::AttachCurrent() {
    if (handle_.HasRecord())
        return false;
    HANDLE h = nullptr;
    // GetCurrentThread yields a pseudo-handle valid only on its own thread; duplicating it gives a
    // real handle usable from other threads.
    if (!DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &h, 0, FALSE,
                         DUPLICATE_SAME_ACCESS))
        return false;
    handle_.Bind(h, true);
    id_ = GetCurrentThreadId();
    return true;
}

bool DThread::Close() {
    // Every copy now names no thread.
    if (!handle_.Free([](HANDLE h) { CloseHandle(h); }))
        return false;
    id_ = 0;
    return true;
}

void DThread::Release() {
    if (handle_.IsCreated())
        Close();
    // The handle is closed first only when this wrapper created it; the reference is dropped
    // either way.
    handle_.Drop();
}

bool DThread::Terminate(uint32_t exitCode) { return TerminateThread(GetHandle(), exitCode) != 0; }
uint32_t DThread::Suspend() { return SuspendThread(GetHandle()); }
uint32_t DThread::Resume() { return ResumeThread(GetHandle()); }
bool DThread::SetPriority(int32_t priority) { return SetThreadPriority(GetHandle(), priority) != 0; }
int32_t DThread::GetPriority() { return GetThreadPriority(GetHandle()); }

uint32_t DThread::GetExitCode() {
    DWORD code = 0;
    // A failed query gives 0xFFFFFFFF in place of a code.
    if (!GetExitCodeThread(GetHandle(), &code))
        return 0xFFFFFFFFu;
    return code;
}

// Works by thread id, so both wrappers need a nonzero id_.
bool DThread::AttachInput(const DThread& other) { return AttachThreadInput(id_, other.id_, TRUE) != 0; }
bool DThread::DetachInput(const DThread& other) { return AttachThreadInput(id_, other.id_, FALSE) != 0; }

DKernelObject::~DKernelObject() {
    if (handle_)
        CloseHandle(handle_);
    handle_ = nullptr;
}

bool DKernelObject::Close() {
    if (handle_)
        CloseHandle(handle_);
    // Nulling the handle keeps the destructor from closing it a second time.
    handle_ = nullptr;
    return true;
}

// WAIT_TIMEOUT and WAIT_FAILED both count as busy.
bool DKernelObject::IsBusy() { return WaitForSingleObject(handle_, 0) != WAIT_OBJECT_0; }

uint32_t DKernelObject::Wait(uint32_t milliseconds) { return WaitForSingleObject(handle_, milliseconds); }

DEvent::~DEvent() = default;  // the handle is closed by ~DKernelObject

bool DEvent::Create(bool initialState, bool manualReset, const char* name,
                    SECURITY_ATTRIBUTES* security) {
    // An existing handle is kept, and creation is refused.
    if (handle_)
        return false;
    handle_ = CreateEventA(security, manualReset, initialState, name);
    return handle_ != nullptr;
}

bool DEvent::Set() { return SetEvent(handle_) != 0; }
bool DEvent::Reset() { return ResetEvent(handle_) != 0; }
bool DEvent::Pulse() { return PulseEvent(handle_) != 0; }

DModule::DModule(HMODULE module) : handle_(module) {}

// Assignments drop the old reference without freeing it.
DModule& DModule::operator=(HMODULE module) {
    handle_.Assign(module, [] {});
    return *this;
}

DModule::DModule(const DModule& other) : DObject(other), handle_(other.handle_) {}

DModule& DModule::operator=(const DModule& other) {
    handle_.Assign(other.handle_, [] {});
    return *this;
}

DModule::~DModule() { DModule::Release(); }

bool DModule::Load(const char* name, DWORD flags) {
    // A longer name is refused: cut to the buffer it could name another library.
    if (GetHandle() || !name || DStrLength(name) > static_cast<uint32_t>(DPATH_MAX))
        return false;
    char path[DPATH_BUFFER];
    DpathCopyConvYen(path, name);
    HMODULE module = LoadLibraryExA(path, nullptr, flags);
    if (!module)
        return false;
    handle_.Bind(module, true);
    return true;
}

void DModule::Release() {
    if (handle_.IsCreated())
        Free();
    handle_.Drop();
}

bool DModule::Free() {
    return handle_.Free([](HMODULE module) { FreeLibrary(module); });
}

bool DModule::FreeAndExitThread(uint32_t exitCode) {
    if (!handle_.HasRecord())
        return false;
    // FreeLibraryAndExitThread does not return, so the Drop below runs only when the record holds
    // a null module.
    if (HMODULE module = handle_.Get())
        FreeLibraryAndExitThread(module, exitCode);
    handle_.Drop();
    return true;
}

FARPROC DModule::GetProcAddress(const char* name) { return ::GetProcAddress(GetHandle(), name); }

DString DModule::GetFileName() {
    char path[DPATH_BUFFER] = {};
    GetModuleFileNameA(GetHandle(), path, DPATH_BUFFER);
    // Keeps the text terminated when the path filled the buffer.
    path[DPATH_MAX] = 0;
    return DString(path);
}

bool DModule::DisableThreadLibraryCalls() { return ::DisableThreadLibraryCalls(GetHandle()) != 0; }

}  // namespace kevra
