/*
 * Backs DCriticalSection with a Win32 CRITICAL_SECTION held in raw storage, or with the member
 * recursive mutex elsewhere. A flag tracks whether the section is set up, so Enter after Delete
 * prepares it again.
 */
#include "base/dsync.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace kevra {

#ifdef _WIN32
// The raw member storage must hold the system structure.
static_assert(sizeof(CRITICAL_SECTION) <= 64, "CRITICAL_SECTION storage too small");

static CRITICAL_SECTION* Section(unsigned char* storage) {
    return reinterpret_cast<CRITICAL_SECTION*>(storage);
}
#endif

DCriticalSection::DCriticalSection() { Init(); }

DCriticalSection::~DCriticalSection() { Delete(); }

void DCriticalSection::Init() {
#ifdef _WIN32
    InitializeCriticalSection(Section(section_));
#endif
    // Outside Windows only the flag changes; the mutex lives as long as the object.
    initialised_ = true;
}

void DCriticalSection::Enter() {
    if (!initialised_)
        Init();
#ifdef _WIN32
    EnterCriticalSection(Section(section_));
#else
    section_.lock();
#endif
}

void DCriticalSection::Leave() {
    // Leave after Delete does nothing, matching the missing system object.
    if (!initialised_)
        return;
#ifdef _WIN32
    LeaveCriticalSection(Section(section_));
#else
    section_.unlock();
#endif
}

bool DCriticalSection::Delete() {
    if (initialised_) {
#ifdef _WIN32
        DeleteCriticalSection(Section(section_));
#endif
        initialised_ = false;
    }
    return true;
}

}  // namespace kevra
