// The Input unit: the keyboard and the game controllers attached at start as
// logical input devices of 36 buttons, the raw keyboard with its key map, and
// the mouse queues that the main window fills.
//
// Logical buttons: 0 up, 1 down, 2 left, 3 right, 4-35 device buttons 0-31.
// Device 0 is the keyboard seen through the key map (scan code -> logical
// button, 36 = none); devices 1 and up are the controllers in enumeration
// order, opened on first use. Events are button changes between the last two
// polls: state 1 pressed, 2 released. Everything runs on the main thread.
#ifndef KS_ENGINE_INPUTMANAGER_H
#define KS_ENGINE_INPUTMANAGER_H

#include "base/ddinput.h"
#include "engine/eventmanager.h"

#include <cstdint>
#include <vector>

namespace kevra {

constexpr int32_t INPUT_BUTTON_COUNT = 36;
constexpr int32_t INPUT_NO_BUTTON = 36;

// The keyboard as a joystick-shaped device: the key map turns the keys that
// are down into the Y and X axes (-128 / +128) and button bytes.
class CKeyboardJoystick : public DInputDevice {
public:
    CKeyboardJoystick() { ResetKeyMap(); }
    void SetKeyboard(const DRefPtr<DKeyboardDevice>& keyboard);
    const DRefPtr<DKeyboardDevice>& GetKeyboard() const { return keyboard_; }

    void Release() override;
    bool GetAxisRange(int32_t*, int32_t) override { return false; }
    int32_t GetButtonCount() override { return 32; }
    void RunControlPanel(HWND) override {}
    bool Poll() override;
    bool GetValue(int32_t* value, int32_t code) override;
    bool GetEvent(int32_t*, int32_t*) override { return false; }
    bool HasEvent() override { return false; }

    // Stores only scan codes 0-255 and buttons 0-35.
    void MapKey(int32_t code, int32_t button);
    // Every key to none, then the default keys.
    void ResetKeyMap();
    int32_t GetMapping(int32_t code) const { return (code >= 0 && code < 256) ? keyMap_[code] : INPUT_NO_BUTTON; }

protected:
    void* StateBlock(DWORD* size) override;

private:
    void Rebuild();

    DRefPtr<DKeyboardDevice> keyboard_;
    int32_t keyMap_[256];
    bool dirty_ = true;
    DIJOYSTATE state_ = {};
};

// One logical input device: 36 buttons with held and changed flags.
class CInputDevice : public DObject, public CEventInputSource {
public:
    DRefPtr<DInputDevice> device;
    char name[261] = {};
    GUID instance = {};
    int32_t buttonCount = 0;
    int32_t xLow = 0, xHigh = 0, yLow = 0, yHigh = 0;
    bool held[INPUT_BUTTON_COUNT] = {};
    bool changed[INPUT_BUTTON_COUNT] = {};
    int32_t eventIndex = 0;

    // New states and change flags from the device; the event position restarts.
    void Poll();
    // The next changed button and its state (1 pressed, 2 released).
    bool GetEvent(int32_t* index, int32_t* state);
    bool HasEvent() override;
    bool GetState(int32_t index) const;
    // Direction thresholds a third of the way from the centre to either end.
    void SetThresholds(const int32_t xRange[2], const int32_t yRange[2]);

    void PollEvents() override { Poll(); }
};

struct CMouseEvent {
    int32_t type;
    int32_t x;
    int32_t y;
};

class CInputManager {
public:
    static constexpr int32_t kMouseCapacity = 64;

    ~CInputManager() { Finalize(); }
    // Opens DirectInput and the keyboard on the window and lists the
    // controllers; false at the first failing step.
    bool Initialize(HWND window);
    // False when DirectInput was never created.
    bool Finalize();

    // Device n (opening a controller on first use); empty when n is not
    // listed or the controller cannot be opened.
    DRefPtr<CInputDevice> GetDevice(int32_t n);
    // The device's name, "" when n is not listed; never opens a device.
    const char* GetDeviceName(int32_t n) const;
    int32_t GetDeviceCount() const { return static_cast<int32_t>(devices_.size()); }

    void PollKeyboard();
    bool GetKeyEvent(int32_t* code, int32_t* state);
    bool GetKeyState(int32_t code);
    bool HasKeyEvent();
    void MapKey(int32_t code, int32_t button) { adapter_.MapKey(code, button); }
    void ResetKeyMap() { adapter_.ResetKeyMap(); }
    CKeyboardJoystick& GetAdapter() { return adapter_; }

    // Mouse: the main window collects, ClearMouse hands the collection to
    // the read queue.
    bool PushMouseEvent(int32_t type, int32_t x, int32_t y);
    void ClearMouse();
    bool PopMouseEvent(int32_t* type, int32_t* x, int32_t* y);
    bool HasMouseEvent() const { return readIndex_ < readCount_; }
    void GetMousePos(int32_t* x, int32_t* y);
    void SetMousePos(int32_t x, int32_t y);

    void RunControlPanel() { input_.RunControlPanel(); }
    bool IsStarted() const { return input_.IsCreated(); }

private:
    DInputManager input_;
    CKeyboardJoystick adapter_;
    std::vector<DRefPtr<CInputDevice>> devices_;
    HWND window_ = nullptr;
    int32_t readCount_ = 0;
    int32_t readIndex_ = 0;
    CMouseEvent read_[kMouseCapacity] = {};
    int32_t collectCount_ = 0;
    CMouseEvent collect_[kMouseCapacity] = {};
};

CInputManager& TheInputManager();

// The unit's row: starts on the main window and connects the event wait and
// the main window's mouse messages to the unit.
bool InputUnitStart();
void InputUnitStop();

}  // namespace kevra

#endif
