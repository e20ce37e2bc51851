// The Event unit: waits until a registered net connection or input device
// signals, a key or mouse event arrives, the time runs out, or exit is
// requested, pumping window messages in slices of at most 25 ms.
#ifndef KS_ENGINE_EVENTMANAGER_H
#define KS_ENGINE_EVENTMANAGER_H

#include <windows.h>

#include <cstdint>
#include <vector>

#include "base/dobject.h"
#include "base/dseam.h"
#include "base/drefptr.h"

namespace kevra {

// What an input device gives the wait. The Input unit's devices are DObjects
// that also derive from this interface.
class CEventInputSource {
public:
    virtual ~CEventInputSource() = default;
    // Recomputes the device's states and change flags.
    virtual void PollEvents() = 0;
    // Whether a change is waiting to be read.
    virtual bool HasEvent() = 0;
};

// What a net connection gives the wait. The Net unit's connections are
// DObjects that also derive from this interface.
class CEventNetSource {
public:
    virtual ~CEventNetSource() = default;
    // The event object that the connection signals when something arrives.
    virtual HANDLE GetEventHandle() = 0;
};

// The keyboard and the mouse queue of the Input unit: a seam (base/dseam.h)
// that the unit sets when it starts and clears when it stops.
struct CEventInput {
    void (*pollKeyboard)() = nullptr;
    bool (*hasKeyEvent)() = nullptr;
    // The collected mouse events become the read queue.
    void (*takeMouse)() = nullptr;
    // Whether the read queue holds an unread event.
    bool (*hasMouseEvent)() = nullptr;
};
extern DSeam<CEventInput> g_eventInput;

enum : uint32_t {
    EVENT_REBUILD = 1,
    EVENT_KEY = 2,
    EVENT_MOUSE = 4,
};

class CEventManager {
public:
    // At most this many net sources: the wait takes 64 handles, one of them
    // kept for the message queue.
    static constexpr int kMaxNetSources = MAXIMUM_WAIT_OBJECTS - 1;

    bool Initialize();
    void Finalize();
    // False only when the timeout ran out with nothing happening; a timeout
    // of 0xFFFFFFFF waits without end.
    bool Wait(uint32_t timeout);
    // Registers an input device (an object that is a CEventInputSource) once;
    // false for an object that is none.
    bool AddInput(const DRefPtr<DObject>& object);
    // Registers a connection (an object that is a CEventNetSource) once;
    // false for an object that is none, and (logged) beyond the limit.
    bool AddNet(const DRefPtr<DObject>& object);
    void Clear();
    void SetKeyEvents(bool on);
    void SetMouseEvents(bool on);

    uint32_t GetFlags() const { return flags_; }
    size_t GetInputCount() const { return inputs_.size(); }
    size_t GetNetCount() const { return nets_.size(); }
    int32_t GetHandleCapacity() const { return capacity_; }

private:
    // The event handle of each net source, in list order.
    void RebuildHandles();

    uint32_t flags_ = 0;
    template <class S>
    struct Source {
        DRefPtr<DObject> object;  // keeps the source alive while registered
        S* source;
    };
    // Registers object in list once when it is an S; false for an object
    // that is none and, logging fullNote, when list holds limit sources.
    template <class S>
    bool AddSource(std::vector<Source<S>>& list, const DRefPtr<DObject>& object, size_t limit,
                   const char* fullNote);

    std::vector<Source<CEventInputSource>> inputs_;
    std::vector<Source<CEventNetSource>> nets_;
    std::vector<HANDLE> handles_;
    int32_t capacity_ = 0;
    int32_t count_ = 0;
};

CEventManager& TheEventManager();

bool EventUnitStart();
void EventUnitStop();

}  // namespace kevra

#endif
