// The library's lock: a re-entrant critical section.
//
// On Windows it wraps a Win32 CRITICAL_SECTION; in the native build (used to
// run the portable code under sanitizers) a std::recursive_mutex. Both are
// re-entrant on one thread. The section is initialised by the constructor, so
// the object is safe to share between threads from the moment it exists.
#ifndef KS_BASE_DSYNC_H
#define KS_BASE_DSYNC_H

#include "base/dobject.h"

#ifndef _WIN32
#include <mutex>
#endif

namespace kevra {

class DCriticalSection : public DObject {
public:
    DCriticalSection();
    ~DCriticalSection() override;

    DCriticalSection(const DCriticalSection&) = delete;
    DCriticalSection& operator=(const DCriticalSection&) = delete;

    void Enter();
    void Leave();
    // Releases the system object early; a later Enter sets up a new one, and
    // Leave without one does nothing. Delete must not be called while the
    // section is held or another thread may use it. Returns true.
    bool Delete();

private:
    void Init();

    bool initialised_ = false;
#ifdef _WIN32
    // Storage for a CRITICAL_SECTION, so that users of this header need not
    // include <windows.h>; dsync.cpp checks the size.
    alignas(8) unsigned char section_[64];
#else
    std::recursive_mutex section_;
#endif
};

// Holds a DCriticalSection for the life of a scope.
class DLock {
public:
    explicit DLock(DCriticalSection& section) : section_(section) { section_.Enter(); }
    ~DLock() { section_.Leave(); }
    DLock(const DLock&) = delete;
    DLock& operator=(const DLock&) = delete;

private:
    DCriticalSection& section_;
};

}  // namespace kevra

#endif
