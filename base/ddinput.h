// The DirectInput 7 wrapper: a manager that owns the DirectInput object and
// knows every device it created, and devices that answer in joystick-shaped
// codes (Windows only).
//
// Device codes: 0-5 are the axes X, Y, Z, Rx, Ry, Rz; 6-37 are buttons 0-31.
// Every query of a device first brings its data up to date (Poll, the state
// and the buffered events, each retried once after Acquire) and fails when
// that fails, so a lost device reads as all released with no events. Poll
// fetches and then marks the data stale again: the buffered events that
// queries see are those that arrived after the last Poll.
//
// The DirectInput object comes from one replaceable creation function
// (DirectInputCreateEx by default), so tests can put scripted keyboards and
// pads behind the real wrapper code.
#ifndef KS_BASE_DDINPUT_H
#define KS_BASE_DDINPUT_H

#ifndef DIRECTINPUT_VERSION
#define DIRECTINPUT_VERSION 0x0700
#endif
#include <windows.h>
#include <dinput.h>

#include <cstdint>
#include <vector>

#include "base/dobject.h"
#include "base/drefptr.h"

namespace kevra {

// Makes the DirectInput object: DirectInputCreateEx's signature.
using DInputCreateFunction = HRESULT (*)(HINSTANCE instance, DWORD version, REFIID iid, void** out,
                                         IUnknown* outer);
// Replaces the creation function; null restores DirectInputCreateEx.
void DInputSetCreateFunction(DInputCreateFunction create);

// One enumerated game controller.
struct DInputDeviceInfo {
    GUID instance;
    GUID product;
    char name[261];  // the instance name, at most 260 bytes
};

class DInputManager;

class DInputDevice : public DObject {
public:
    static constexpr int32_t kEventCapacity = 32;

    ~DInputDevice() override;
    // Unacquires and releases the interface and leaves the manager's list.
    virtual void Release();
    // The minimum and maximum of an axis 0-5.
    virtual bool GetAxisRange(int32_t range[2], int32_t axis) = 0;
    virtual int32_t GetButtonCount() = 0;
    virtual void RunControlPanel(HWND owner) = 0;
    // Fetches now and marks the data stale, so the next query fetches again.
    virtual bool Poll();
    virtual bool IsDown(int32_t code);
    virtual bool GetValue(int32_t* value, int32_t code) = 0;
    virtual bool GetEvent(int32_t* code, int32_t* data) = 0;
    virtual bool HasEvent() = 0;

protected:
    friend class DInputManager;
    // The update sequence into the device's state block; false when a step
    // fails twice.
    bool Update();
    virtual void* StateBlock(DWORD* size) = 0;

    DInputManager* owner_ = nullptr;
    IDirectInputDevice7A* device_ = nullptr;
    DIDEVCAPS caps_ = {};
    bool needsUpdate_ = true;
    DIDEVICEOBJECTDATA events_[kEventCapacity] = {};
    DWORD eventCount_ = 0;
    DWORD eventIndex_ = 0;
};

class DKeyboardDevice : public DInputDevice {
public:
    bool GetAxisRange(int32_t range[2], int32_t axis) override;
    int32_t GetButtonCount() override { return 256; }
    void RunControlPanel(HWND) override {}
    bool GetValue(int32_t* value, int32_t code) override;
    bool GetEvent(int32_t* code, int32_t* data) override;
    bool HasEvent() override;

protected:
    void* StateBlock(DWORD* size) override;

private:
    uint8_t keys_[256] = {};
};

class DJoystickDevice : public DInputDevice {
public:
    bool GetAxisRange(int32_t range[2], int32_t axis) override;
    int32_t GetButtonCount() override;
    void RunControlPanel(HWND owner) override;
    bool GetValue(int32_t* value, int32_t code) override;
    bool GetEvent(int32_t* code, int32_t* data) override;
    bool HasEvent() override;

protected:
    void* StateBlock(DWORD* size) override;

private:
    // The code of a buffered record's offset, or -1 for sliders and POVs.
    static int32_t CodeOfOffset(DWORD offset);
    DIJOYSTATE state_ = {};
};

class DInputManager : public DObject {
public:
    ~DInputManager() override;
    bool Create();
    bool Release();
    void ReleaseDevices();
    bool IsCreated() const { return input_ != nullptr; }
    // The attached controllers in enumeration order.
    bool EnumDevices(std::vector<DInputDeviceInfo>* list);
    DRefPtr<DKeyboardDevice> CreateKeyboard(HWND window, bool exclusive);
    DRefPtr<DJoystickDevice> CreateJoystick(HWND window, const GUID& instance);
    void RunControlPanel();
    size_t GetDeviceCount() const { return devices_.size(); }

private:
    friend class DInputDevice;
    // A device of class T over the system's device `instance`, set up by
    // SetUp; empty when a step fails.
    template <class T>
    DRefPtr<T> CreateDevice(const GUID& instance, const DIDATAFORMAT* format, HWND window,
                            DWORD cooperation);
    bool SetUp(DInputDevice* device, IDirectInputDevice7A* com, const DIDATAFORMAT* format,
               HWND window, DWORD cooperation);
    void RemoveDevice(DInputDevice* device);

    IDirectInput7A* input_ = nullptr;
    std::vector<DInputDevice*> devices_;  // alive while listed: a device leaves on Release
};

}  // namespace kevra

#endif
