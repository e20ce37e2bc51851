// Wrappers over threads, events and loaded libraries (Windows only).
//
// The system handle sits in a shared counted cell, so copies of a wrapper
// name the same object; only the wrapper that created (or attached, or
// loaded) it owns it and closes it. Clearing the cell (DThread::Close,
// DModule::Free) empties every copy at once.
#ifndef KS_BASE_DTHREAD_H
#define KS_BASE_DTHREAD_H

#include <windows.h>

#include <cstdint>

#include "base/dhandlerecord.h"
#include "base/dobject.h"
#include "base/drefptr.h"
#include "base/dstring.h"

namespace kevra {

// A thread's start function; its result is the thread's exit code.
using DThreadStart = uint32_t (*)(void* argument);

class DThread : public DObject {
public:
    DThread() = default;
    // Copies name the same thread and never own it.
    DThread(const DThread& other);
    DThread& operator=(const DThread& other);
    // Unsupported: a bare id or handle cannot be shared. The object is left
    // as it was and the log records it.
    explicit DThread(DWORD id);
    explicit DThread(HANDLE handle);
    DThread& operator=(DWORD id);
    DThread& operator=(HANDLE handle);
    ~DThread() override;

    bool Create(DThreadStart start, void* argument);
    bool AttachCurrent();
    // Closes the handle whether or not this wrapper owns it.
    bool Close();
    // Closes the handle when owner; drops this wrapper's reference.
    void Release();

    bool Terminate(uint32_t exitCode);
    uint32_t Suspend();
    uint32_t Resume();
    bool SetPriority(int32_t priority);
    int32_t GetPriority();
    // The exit code (STILL_ACTIVE while the thread runs); 0xFFFFFFFF when
    // the system cannot tell.
    uint32_t GetExitCode();
    uint32_t GetId() const { return id_; }
    HANDLE GetHandle() const { return handle_.Get(); }
    bool IsOwner() const { return handle_.IsCreated(); }
    bool AttachInput(const DThread& other);
    bool DetachInput(const DThread& other);

private:
    DHandleRecord<HANDLE> handle_;
    uint32_t id_ = 0;
};

// A waitable object with an owned handle.
class DKernelObject : public DObject {
public:
    DKernelObject() = default;
    DKernelObject(const DKernelObject&) = delete;
    DKernelObject& operator=(const DKernelObject&) = delete;
    ~DKernelObject() override;

    virtual bool Close();
    // True when a 0 ms wait does not find the object signalled (or fails).
    virtual bool IsBusy();
    virtual uint32_t Wait(uint32_t milliseconds);
    virtual void Signal() {}
    HANDLE GetHandle() const { return handle_; }

protected:
    HANDLE handle_ = nullptr;
};

class DEvent : public DKernelObject {
public:
    DEvent() = default;
    ~DEvent() override;

    void Signal() override { Set(); }
    virtual bool Create(bool initialState, bool manualReset, const char* name = nullptr,
                        SECURITY_ATTRIBUTES* security = nullptr);
    virtual bool Set();
    virtual bool Reset();
    virtual bool Pulse();
};

class DModule : public DObject {
public:
    DModule() = default;
    // Names a module without owning it (it is never freed through this).
    DModule(HMODULE module);
    DModule& operator=(HMODULE module);
    DModule(const DModule& other);
    DModule& operator=(const DModule& other);
    ~DModule() override;

    // Loads a library; "/" in the name are turned into "\". A name longer
    // than 260 bytes is refused.
    virtual bool Load(const char* name, DWORD flags = 0);
    virtual void Release();
    virtual bool Free();
    virtual bool FreeAndExitThread(uint32_t exitCode);
    virtual FARPROC GetProcAddress(const char* name);
    // The module's file path; without a module, the program file's path.
    virtual DString GetFileName();
    virtual bool DisableThreadLibraryCalls();
    HMODULE GetHandle() const { return handle_.Get(); }
    bool IsOwner() const { return handle_.IsCreated(); }

private:
    DHandleRecord<HMODULE> handle_;
};

}  // namespace kevra

#endif
