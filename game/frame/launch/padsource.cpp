// The pad source over the engine's input devices.
#include "game/frame/launch/padsource.h"

#include <cstddef>
#include <vector>

#include "game/frame/hostapi.h"

namespace {

// The engine's logical buttons 4 to 35 are a pad's 32 buttons.
constexpr int32_t kHostFirstButton = 4;
constexpr int32_t kHostButtons = 32;

class CEnginePads : public CPadSource {
public:
    int32_t Count() override
    {
        int32_t n = g_host.ksGetInputCount();
        return n > 1 ? n - 1 : 0;
    }
    void Name(int32_t pad, char* buffer, int32_t size) override
    {
        if (size <= 0)
            return;
        buffer[0] = 0;
        g_host.ksGetInputName(buffer, static_cast<uint32_t>(size), pad + 1);
        buffer[size - 1] = 0;
    }
    int32_t ButtonCount(int32_t) override { return kHostButtons; }
    bool Poll(int32_t pad) override
    {
        ksHandle device = Device(pad);
        if (!device)
            return false;
        g_host.ksClearInput(device);
        return true;
    }
    bool IsDown(int32_t pad, int32_t button) override
    {
        ksHandle device = Device(pad);
        return device && g_host.ksGetInputState(device, kHostFirstButton + button) != 0;
    }
    void Release() override
    {
        for (ksHandle device : devices_)
            if (device)
                g_host.ksDestroyInput(device);
        devices_.clear();
    }

private:
    // The host's handle of the pad, asked for once and kept until Release.
    ksHandle Device(int32_t pad)
    {
        if (pad < 0 || pad >= Count())
            return nullptr;
        if (static_cast<size_t>(pad) >= devices_.size())
            devices_.resize(static_cast<size_t>(pad) + 1, nullptr);
        if (!devices_[static_cast<size_t>(pad)])
            devices_[static_cast<size_t>(pad)] = g_host.ksGetInputDevice(pad + 1);
        return devices_[static_cast<size_t>(pad)];
    }

    std::vector<ksHandle> devices_;
};

CEnginePads g_enginePads;
CPadSource* g_source = nullptr;

}  // namespace

void padSetSource(CPadSource* source) { g_source = source; }

CPadSource& padSource() { return g_source ? *g_source : g_enginePads; }
