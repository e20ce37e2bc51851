// The Input unit: logical devices over DirectInput, the key map and the
// mouse queues.
#include "engine/inputmanager.h"

#include <cstring>

#include "base/dstr.h"
#include "engine/mainwindow.h"
#include "vm/vmbuiltinregs.h"
#include "vm/vmvalue.h"

namespace kevra {

// --- the keyboard adapter ---

void CKeyboardJoystick::SetKeyboard(const DRefPtr<DKeyboardDevice>& keyboard)
{
    // Any new keyboard marks the state stale, so the next GetValue rebuilds it from the new
    // keyboard's keys.
    keyboard_ = keyboard;
    dirty_ = true;
}

void CKeyboardJoystick::Release() { keyboard_.Release(); }

void* CKeyboardJoystick::StateBlock(DWORD* size)
{
    *size = sizeof state_;
    return &state_;
}

// Each poll marks the state stale. The rebuild waits until a value is read, so several polls
// between reads cost one rebuild.
bool CKeyboardJoystick::Poll()
{
    dirty_ = true;
    return keyboard_ && keyboard_->Poll();
}

void CKeyboardJoystick::Rebuild()
{
    dirty_ = false;
    // The state is cleared first, so a key that was let go since the last rebuild leaves its axis
    // or button at zero.
    std::memset(&state_, 0, sizeof state_);
    if (!keyboard_)
        return;
    // Ascending scan codes: a later key overrides an axis an earlier one set.
    for (int32_t code = 0; code < 256; ++code) {
        if (!keyboard_->IsDown(code))
            continue;
        // Example: two held keys mapped to 0 (up) and 1 (down) set lY to -128 and then +128, so
        // the higher scan code wins with lY = 128. Both held directions are never reported
        // together.
        int32_t m = keyMap_[code];
        if (m == 0)
            state_.lY = -128;
        else if (m == 1)
            state_.lY = 128;
        else if (m == 2)
            state_.lX = -128;
        else if (m == 3)
            state_.lX = 128;
        else if (m >= 4 && m < INPUT_BUTTON_COUNT)
            state_.rgbButtons[m - 4] = 128;
    }
}

bool CKeyboardJoystick::GetValue(int32_t* value, int32_t code)
{
    if (dirty_)
        Rebuild();
    switch (code) {
    case 0:
        *value = state_.lX;
        return true;
    case 1:
        *value = state_.lY;
        return true;
    case 2:
        *value = 0;
        return false;
    default:
        break;
    }
    // Codes 6-37 read button bytes 0-31. This matches CInputDevice::Poll, which asks for code 6 +
    // i when it fills logical button 4 + i.
    if (code < 6 || code > 37)
        return false;
    return (state_.rgbButtons[code - 6] & 0x80) != 0;
}

void CKeyboardJoystick::MapKey(int32_t code, int32_t button)
{
    if (code >= 0 && code < 256 && button >= 0 && button < INPUT_BUTTON_COUNT)
        keyMap_[code] = button;
}

void CKeyboardJoystick::ResetKeyMap()
{
    for (int32_t& m : keyMap_)
        m = INPUT_NO_BUTTON;
    // Arrows, then Return, Z and Space as button 4, Escape and X as button 5.
    static const int32_t kDefaults[][2] = {{0xC8, 0}, {0xD0, 1}, {0xCB, 2}, {0xCD, 3}, {0x1C, 4},
                                           {0x2C, 4}, {0x39, 4}, {0x01, 5}, {0x2D, 5}};
    // The defaults are written after the reset, so every key not in the table stays at none.
    for (const auto& d : kDefaults)
        keyMap_[d[0]] = d[1];
}

// --- logical devices ---

void CInputDevice::SetThresholds(const int32_t xRange[2], const int32_t yRange[2])
{
    // 64-bit sums: a range as wide as int32 must not overflow. Division
    // truncates toward zero as in 32-bit arithmetic.
    auto set = [](const int32_t range[2], int32_t* low, int32_t* high) {
        int64_t min = range[0], max = range[1];
        // Example: the range 0..65535 gives centre 32767, low 32767 - 10922 = 21845 and high 32767
        // + 10922 = 43689. A range of {0, 0} puts both thresholds at 0, so any nonzero reading
        // counts as a direction.
        int64_t centre = (min + max) / 2;
        *low = static_cast<int32_t>(centre - (centre - min) / 3);
        *high = static_cast<int32_t>(centre + (max - centre) / 3);
    };
    set(xRange, &xLow, &xHigh);
    set(yRange, &yLow, &yHigh);
}

void CInputDevice::Poll()
{
    if (!device)
        return;
    device->Poll();
    bool before[INPUT_BUTTON_COUNT];
    // The old states are kept so the change flags can compare them with the new ones. Buttons past
    // buttonCount are not read, so they keep their state and never show a change.
    std::memcpy(before, held, sizeof held);
    int32_t y = 0, x = 0;
    held[0] = device->GetValue(&y, 1) && y < yLow;
    y = 0;
    held[1] = device->GetValue(&y, 1) && y > yHigh;
    held[2] = device->GetValue(&x, 0) && x < xLow;
    x = 0;
    held[3] = device->GetValue(&x, 0) && x > xHigh;
    // The count is clamped to 0..32 because logical buttons 4 + 31 = 35 is the last slot of held.
    int32_t count = buttonCount < 0 ? 0 : (buttonCount > 32 ? 32 : buttonCount);
    for (int32_t i = 0; i < count; ++i)
        held[4 + i] = device->IsDown(6 + i);
    for (int32_t i = 0; i < INPUT_BUTTON_COUNT; ++i)
        changed[i] = held[i] != before[i];
    // A new poll restarts event reading, so changes from the previous poll that were never read
    // are lost.
    eventIndex = 0;
}

bool CInputDevice::GetEvent(int32_t* index, int32_t* state)
{
    // The scan resumes after the last button reported. Repeated calls walk through the changes in
    // button order, once each per poll.
    for (int32_t i = eventIndex < 0 ? 0 : eventIndex; i < INPUT_BUTTON_COUNT; ++i) {
        if (changed[i]) {
            *index = i;
            *state = held[i] ? 1 : 2;
            eventIndex = i + 1;
            return true;
        }
    }
    return false;
}

bool CInputDevice::HasEvent()
{
    // The same scan as GetEvent, but the position does not move, so asking does not use up an
    // event.
    for (int32_t i = eventIndex < 0 ? 0 : eventIndex; i < INPUT_BUTTON_COUNT; ++i)
        if (changed[i])
            return true;
    return false;
}

bool CInputDevice::GetState(int32_t index) const
{
    return index >= 0 && index < INPUT_BUTTON_COUNT && held[index];
}

// --- the unit ---

bool CInputManager::Initialize(HWND window)
{
    // Anything left from an earlier start is released first, so a second Initialize starts from
    // nothing.
    Finalize();
    window_ = window;
    if (!input_.Create())
        return false;
    DRefPtr<DKeyboardDevice> keyboard = input_.CreateKeyboard(window, false);
    if (!keyboard)
        return false;
    adapter_.SetKeyboard(keyboard);
    std::vector<DInputDeviceInfo> found;
    if (!input_.EnumDevices(&found))
        return false;
    DRefPtr<CInputDevice> zero;
    zero.Create(1);
    // Device 0 points at the manager's own adapter_ rather than at a newly opened device. This is
    // why it is never opened in GetDevice.
    zero->device.SetUnowned(&adapter_);
    zero->buttonCount = adapter_.GetButtonCount();
    DStrCopyN(zero->name, "キーボード", sizeof zero->name);
    devices_.push_back(zero);
    for (const DInputDeviceInfo& info : found) {
        DRefPtr<CInputDevice> pad;
        pad.Create(1);
        DStrCopyN(pad->name, info.name, sizeof pad->name);
        // Controllers keep only their name and instance here; their device stays empty until
        // GetDevice opens them.
        pad->instance = info.instance;
        devices_.push_back(pad);
    }
    readCount_ = readIndex_ = collectCount_ = 0;
    return true;
}

bool CInputManager::Finalize()
{
    // The logical devices go before the adapter and DirectInput, because device 0 refers to the
    // adapter.
    devices_.clear();
    adapter_.Release();
    if (!input_.IsCreated())
        return false;
    input_.Release();
    return true;
}

DRefPtr<CInputDevice> CInputManager::GetDevice(int32_t n)
{
    if (n < 0 || n >= GetDeviceCount())
        return DRefPtr<CInputDevice>();
    DRefPtr<CInputDevice> device = devices_[static_cast<size_t>(n)];
    if (device->device)
        return device;
    DRefPtr<DJoystickDevice> pad = input_.CreateJoystick(window_, device->instance);
    if (!pad)
        return DRefPtr<CInputDevice>();
    device->device = pad;
    device->buttonCount = pad->GetButtonCount();
    int32_t x[2] = {0, 0}, y[2] = {0, 0};
    // An axis with no range becomes {0, 0}, which makes its thresholds 0 (see SetThresholds).
    if (!pad->GetAxisRange(x, 0))
        x[0] = x[1] = 0;
    if (!pad->GetAxisRange(y, 1))
        y[0] = y[1] = 0;
    device->SetThresholds(x, y);
    std::memset(device->held, 0, sizeof device->held);
    // The held flags start cleared, so the first poll marks every button already down as changed.
    // After three polls the change flags compare only the last two polls.
    for (int i = 0; i < 3; ++i)
        device->Poll();
    return device;
}

const char* CInputManager::GetDeviceName(int32_t n) const
{
    if (n < 0 || n >= GetDeviceCount())
        return "";
    return devices_[static_cast<size_t>(n)]->name;
}

void CInputManager::PollKeyboard() { adapter_.Poll(); }

bool CInputManager::GetKeyEvent(int32_t* code, int32_t* state)
{
    const DRefPtr<DKeyboardDevice>& keyboard = adapter_.GetKeyboard();
    int32_t data = 0;
    if (!keyboard || !keyboard->GetEvent(code, &data))
        return false;
    *state = (data & 0x80) ? 1 : 2;
    return true;
}

bool CInputManager::GetKeyState(int32_t code)
{
    const DRefPtr<DKeyboardDevice>& keyboard = adapter_.GetKeyboard();
    return keyboard && keyboard->IsDown(code);
}

bool CInputManager::HasKeyEvent()
{
    const DRefPtr<DKeyboardDevice>& keyboard = adapter_.GetKeyboard();
    return keyboard && keyboard->HasEvent();
}

bool CInputManager::PushMouseEvent(int32_t type, int32_t x, int32_t y)
{
    // A full queue refuses every event, including a move that could have been merged.
    if (collectCount_ >= kMouseCapacity)
        return false;
    // Type 3 (a move) overwrites the move already collected, and that move keeps its place in the
    // queue. Example: move, left down, move collects as two events, with the move at the second
    // position.
    if (type == 3) {
        for (int32_t i = 0; i < collectCount_; ++i) {
            if (collect_[i].type == 3) {
                collect_[i].x = x;
                collect_[i].y = y;
                return true;
            }
        }
    }
    collect_[collectCount_++] = {type, x, y};
    return true;
}

void CInputManager::ClearMouse()
{
    // Events still unread in the read queue are dropped. The collection restarts empty for the
    // window to fill.
    std::memcpy(read_, collect_, sizeof read_);
    readCount_ = collectCount_;
    readIndex_ = 0;
    collectCount_ = 0;
}

bool CInputManager::PopMouseEvent(int32_t* type, int32_t* x, int32_t* y)
{
    if (readIndex_ >= readCount_)
        return false;
    const CMouseEvent& e = read_[readIndex_++];
    *type = e.type;
    *x = e.x;
    *y = e.y;
    return true;
}

void CInputManager::GetMousePos(int32_t* x, int32_t* y)
{
    POINT p = {};
    GetCursorPos(&p);
    // The cursor comes back in main-window client coordinates, so a point left of or above the
    // window is negative.
    ScreenToClient(TheMainWindow().GetHandle(), &p);
    *x = p.x;
    *y = p.y;
}

void CInputManager::SetMousePos(int32_t x, int32_t y)
{
    POINT p = {x, y};
    ClientToScreen(TheMainWindow().GetHandle(), &p);
    SetCursorPos(p.x, p.y);
}

CInputManager& TheInputManager()
{
    static CInputManager manager;
    return manager;
}

namespace {

// These wrappers turn the manager's members into the plain function pointers that the event and
// window seams hold.
void PollKeyboardSeam() { TheInputManager().PollKeyboard(); }
bool HasKeyEventSeam() { return TheInputManager().HasKeyEvent(); }
void TakeMouseSeam() { TheInputManager().ClearMouse(); }
bool HasMouseEventSeam() { return TheInputManager().HasMouseEvent(); }
bool PushMouseSeam(int32_t type, int32_t x, int32_t y) { return TheInputManager().PushMouseEvent(type, x, y); }

const CEventInput kEventInput = {&PollKeyboardSeam, &HasKeyEventSeam, &TakeMouseSeam, &HasMouseEventSeam};
const CMainWindowMouse kWindowMouse = {&PushMouseSeam};

}  // namespace

bool InputUnitStart()
{
    bool ok = false;
    try {
        ok = TheInputManager().Initialize(TheMainWindow().GetHandle());
    } catch (...) {
        ok = false;
    }
    // Any failure or exception undoes the partial start. The seams are set only after success, so
    // the wait and the window never reach a half-open unit.
    if (!ok) {
        TheInputManager().Finalize();
        return false;
    }
    g_eventInput.Set(&kEventInput);
    g_mainWindowMouse.Set(&kWindowMouse);
    return true;
}

void InputUnitStop()
{
    // The seams are cleared before the manager is finalised, so no mouse message or event wait
    // reaches it during or after Finalize.
    g_mainWindowMouse.Set(nullptr);
    g_eventInput.Set(nullptr);
    // The script's current device goes with the unit.
    VmSetCurrentObject(VALUE_INPUT, DRefPtr<DObject>());
    TheInputManager().Finalize();
}

}  // namespace kevra
