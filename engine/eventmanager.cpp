// The Event unit.
#include "engine/eventmanager.h"

#include <mmsystem.h>

#include "base/ddebuglog.h"
#include "engine/enginevm.h"
#include "framework/dwindow.h"

namespace kevra {

DSeam<CEventInput> g_eventInput;

CEventManager& TheEventManager()
{
    static CEventManager manager;
    return manager;
}

bool CEventManager::Initialize()
{
    flags_ = EVENT_REBUILD;
    capacity_ = 8;
    count_ = 0;
    handles_.assign(8, nullptr);
    return true;
}

void CEventManager::Finalize()
{
    flags_ = EVENT_REBUILD;
    inputs_.clear();
    nets_.clear();
    handles_.clear();
    handles_.shrink_to_fit();
    capacity_ = 0;
    count_ = 0;
}

void CEventManager::Clear()
{
    flags_ = EVENT_REBUILD;
    inputs_.clear();
    nets_.clear();
}

void CEventManager::SetKeyEvents(bool on)
{
    flags_ |= EVENT_REBUILD;
    if (on)
        flags_ |= EVENT_KEY;
    else
        flags_ &= ~EVENT_KEY;
}

void CEventManager::SetMouseEvents(bool on)
{
    flags_ |= EVENT_REBUILD;
    if (on)
        flags_ |= EVENT_MOUSE;
    else
        flags_ &= ~EVENT_MOUSE;
}

template <class S>
bool CEventManager::AddSource(std::vector<Source<S>>& list, const DRefPtr<DObject>& object, size_t limit,
                              const char* fullNote)
{
    auto* source = dynamic_cast<S*>(object.Get());
    if (!source)
        return false;
    for (const auto& s : list)
        if (s.source == source)
            return true;
    if (list.size() >= limit) {
        g_debugLog << fullNote;
        return false;
    }
    flags_ |= EVENT_REBUILD;
    list.push_back({object, source});
    return true;
}

bool CEventManager::AddInput(const DRefPtr<DObject>& object)
{
    return AddSource(inputs_, object, SIZE_MAX, "");
}

bool CEventManager::AddNet(const DRefPtr<DObject>& object)
{
    // One more handle would make every wait fail at once and spin.
    return AddSource(nets_, object, kMaxNetSources,
                     "[CEvent] too many net event sources; the connection is not waited on.\n");
}

void CEventManager::RebuildHandles()
{
    flags_ &= ~EVENT_REBUILD;
    count_ = 0;
    for (const auto& net : nets_) {
        if (count_ >= capacity_) {
            capacity_ += 8;
            handles_.resize(static_cast<size_t>(capacity_), nullptr);
        }
        handles_[static_cast<size_t>(count_++)] = net.source->GetEventHandle();
    }
}

bool CEventManager::Wait(uint32_t timeout)
{
    uint32_t t0 = timeGetTime();
    // Read afresh at every use: the pump below may stop the Input unit.
    const CEventInput& seam = g_eventInput.Get();
    for (;;) {
        // Every pass, not only the first: the pump below may change the
        // sources (a close handler that clears them closes a connection's
        // event handle), and a closed handle makes the next wait fail at
        // once on every pass, or watches whatever takes its value next.
        if (flags_ & EVENT_REBUILD)
            RebuildHandles();
        if ((flags_ & EVENT_KEY) && seam.pollKeyboard)
            seam.pollKeyboard();
        if ((flags_ & EVENT_MOUSE) && seam.takeMouse)
            seam.takeMouse();
        for (const auto& input : inputs_)
            input.source->PollEvents();
        uint32_t slice;
        if (timeout == 0xFFFFFFFFu) {
            slice = 25;
        } else {
            uint32_t elapsed = timeGetTime() - t0;
            slice = elapsed < timeout ? (timeout - elapsed < 25 ? timeout - elapsed : 25) : 0;
        }
        // The count of this pass: a wait nested in the pump rebuilds the array.
        const DWORD count = static_cast<DWORD>(count_);
        DWORD result = MsgWaitForMultipleObjects(count, count ? handles_.data() : nullptr, FALSE, slice,
                                                 QS_ALLEVENTS);
        DwndPumpMessages();
        if (EngineVmIsExitRequested())
            return true;
        if (result < WAIT_OBJECT_0 + count)
            return true;
        if ((flags_ & EVENT_KEY) && seam.hasKeyEvent && seam.hasKeyEvent())
            return true;
        if ((flags_ & EVENT_MOUSE) && seam.hasMouseEvent && seam.hasMouseEvent())
            return true;
        for (const auto& input : inputs_)
            if (input.source->HasEvent())
                return true;
        if (slice == 0)
            return false;
    }
}

bool EventUnitStart() { return TheEventManager().Initialize(); }

void EventUnitStop() { TheEventManager().Finalize(); }

}  // namespace kevra
