// The pad dialog's default source on Windows: the attached joysticks, read
// through the base library's DirectInput wrapper on the dialog's window and
// released when it closes. Nothing competes for them: the engine opens its
// own joysticks on their first use, after the launch menu (and acquires
// them for its window, which the launch menu hides).
#include <windows.h>

#include <cstring>
#include <vector>

#include "base/ddinput.h"
#include "game/frame/launch/padsource.h"

namespace {

// Wrapper codes 6 to 37 are buttons 0 to 31.
constexpr int32_t kFirstButtonCode = 6;
constexpr int32_t kMaxButtons = 32;

class CDInputPads : public CPadSource {
public:
    ~CDInputPads() override { CDInputPads::Release(); }

    int32_t Count() override
    {
        if (open_)
            return static_cast<int32_t>(devices_.size());
        // The pads attached now, through a manager of the moment.
        kevra::DInputManager manager;
        std::vector<kevra::DInputDeviceInfo> list;
        return manager.Create() && manager.EnumDevices(&list) ? static_cast<int32_t>(list.size()) : 0;
    }
    bool Open(void* window) override
    {
        Release();
        if (!manager_.Create() || !manager_.EnumDevices(&infos_) || infos_.empty()) {
            Release();
            return false;
        }
        for (const kevra::DInputDeviceInfo& info : infos_) {
            kevra::DRefPtr<kevra::DJoystickDevice> device =
                manager_.CreateJoystick(static_cast<HWND>(window), info.instance);
            if (!device) {
                Release();
                return false;
            }
            devices_.push_back(device);
        }
        open_ = true;
        return true;
    }
    void Name(int32_t pad, char* buffer, int32_t size) override
    {
        if (size <= 0)
            return;
        buffer[0] = 0;
        if (Valid(pad)) {
            std::strncpy(buffer, infos_[static_cast<size_t>(pad)].name, static_cast<size_t>(size) - 1);
            buffer[size - 1] = 0;
        }
    }
    int32_t ButtonCount(int32_t pad) override
    {
        if (!Valid(pad))
            return 0;
        int32_t buttons = devices_[static_cast<size_t>(pad)]->GetButtonCount();
        return buttons < 0 ? 0 : buttons > kMaxButtons ? kMaxButtons : buttons;
    }
    bool Poll(int32_t pad) override { return Valid(pad) && devices_[static_cast<size_t>(pad)]->Poll(); }
    bool IsDown(int32_t pad, int32_t button) override
    {
        return Valid(pad) && button >= 0 && button < kMaxButtons &&
               devices_[static_cast<size_t>(pad)]->IsDown(kFirstButtonCode + button);
    }
    void Release() override
    {
        for (kevra::DRefPtr<kevra::DJoystickDevice>& device : devices_)
            device->Release();
        devices_.clear();
        infos_.clear();
        manager_.Release();
        open_ = false;
    }

private:
    bool Valid(int32_t pad) const { return open_ && pad >= 0 && static_cast<size_t>(pad) < devices_.size(); }

    kevra::DInputManager manager_;
    std::vector<kevra::DInputDeviceInfo> infos_;
    std::vector<kevra::DRefPtr<kevra::DJoystickDevice>> devices_;
    bool open_ = false;
};

}  // namespace

CPadSource& padDefaultSource()
{
    static CDInputPads pads;
    return pads;
}
