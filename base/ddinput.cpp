// The DirectInput 7 wrapper: device creation, the update sequence and the
// keyboard and controller queries.
#include "base/ddinput.h"

#include <shellapi.h>

#include <algorithm>
#include <cstring>

#include "base/dcomrelease.h"

namespace kevra {

namespace {

// Null means DirectInputCreateEx; CreateInput reads this on each creation of the DirectInput
// object.
DInputCreateFunction g_create = nullptr;

HRESULT CreateInput(HINSTANCE instance, DWORD version, REFIID iid, void** out, IUnknown* outer)
{
    if (g_create)
        return g_create(instance, version, iid, out, outer);
    return DirectInputCreateEx(instance, version, iid, out, outer);
}

}  // namespace

void DInputSetCreateFunction(DInputCreateFunction create) { g_create = create; }

// --- devices ---

DInputDevice::~DInputDevice() { DInputDevice::Release(); }

void DInputDevice::Release()
{
    // Unacquire comes before the interface is released, and owner_ is cleared after leaving the
    // list, so a second Release, such as the destructor's, does nothing.
    if (device_) {
        device_->Unacquire();
        SafeRelease(device_);
    }
    if (owner_) {
        // RemoveDevice erases this pointer from the manager's list; DInputManager::ReleaseDevices
        // relies on that to move on.
        owner_->RemoveDevice(this);
        owner_ = nullptr;
    }
}

bool DInputDevice::Update()
{
    // Data fetched since the last Poll or setup is reused, so several queries share one fetch.
    if (!needsUpdate_)
        return true;
    if (!device_)
        return false;
    // Only devices whose capabilities ask for polling are polled; each failing step is retried
    // once after Acquire, because an unacquired or lost device fails until it is acquired again.
    if (caps_.dwFlags & DIDC_POLLEDDATAFORMAT) {
        if (FAILED(device_->Poll())) {
            device_->Acquire();
            if (FAILED(device_->Poll()))
                return false;
        }
    }
    // StateBlock gives the subclass's buffer and size: the 256 key bytes for a keyboard, the
    // DIJOYSTATE for a controller.
    DWORD size = 0;
    void* state = StateBlock(&size);
    if (FAILED(device_->GetDeviceState(size, state))) {
        device_->Acquire();
        if (FAILED(device_->GetDeviceState(size, state)))
            return false;
    }
    // A buffer overflow (S_FALSE) still delivers the newest records.
    DWORD count = kEventCapacity;
    if (FAILED(device_->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), events_, &count, 0))) {
        device_->Acquire();
        // count is in and out, so it is reset to the capacity before the retry.
        count = kEventCapacity;
        if (FAILED(device_->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), events_, &count, 0)))
            return false;
    }
    eventCount_ = std::min<DWORD>(count, kEventCapacity);
    eventIndex_ = 0;
    // Cleared only after all three steps succeed; any failure leaves it set, so the next query
    // retries the whole sequence.
    needsUpdate_ = false;
    return true;
}

bool DInputDevice::Poll()
{
    bool ok = Update();
    // The records this call fetched are replaced by the next query's fetch, so queries see events
    // that arrived after this Poll.
    needsUpdate_ = true;
    return ok;
}

bool DInputDevice::IsDown(int32_t code)
{
    // For a controller, codes 0-5 return true whenever the update succeeds; the axis value lands
    // in scratch and is dropped.
    int32_t scratch = 0;
    return GetValue(&scratch, code);
}

// --- keyboard ---

void* DKeyboardDevice::StateBlock(DWORD* size)
{
    *size = sizeof keys_;
    return keys_;
}

bool DKeyboardDevice::GetAxisRange(int32_t*, int32_t) { return false; }

bool DKeyboardDevice::GetValue(int32_t*, int32_t code)
{
    // The unsigned cast turns negative codes into large values, so one comparison rejects codes
    // below 0 and above 255. Bit 0x80 of a key byte is set while the key is down.
    if (!Update() || static_cast<uint32_t>(code) >= 256)
        return false;
    return (keys_[code] & 0x80) != 0;
}

bool DKeyboardDevice::GetEvent(int32_t* code, int32_t* data)
{
    if (!Update() || eventIndex_ >= eventCount_)
        return false;
    // Each call consumes one record; with c_dfDIKeyboard the offset is the key's DIK code.
    const DIDEVICEOBJECTDATA& record = events_[eventIndex_++];
    *code = static_cast<int32_t>(record.dwOfs);
    *data = static_cast<int32_t>(record.dwData);
    return true;
}

bool DKeyboardDevice::HasEvent() { return Update() && eventIndex_ < eventCount_; }

// --- controllers ---

void* DJoystickDevice::StateBlock(DWORD* size)
{
    *size = sizeof state_;
    return &state_;
}

int32_t DJoystickDevice::CodeOfOffset(DWORD offset)
{
    // DIJOYSTATE offsets: the six LONG axes lie at 0, 4, ..., 20, giving codes 0-5; rgbButtons
    // starts at byte 48, so offset 48 gives code 6 and 79 gives 37. Sliders (24-31) and POVs
    // (32-47) give -1.
    if (offset <= 20 && offset % 4 == 0)
        return static_cast<int32_t>(offset / 4);
    if (offset >= 48 && offset <= 79)
        return static_cast<int32_t>(offset) - 42;
    return -1;
}

bool DJoystickDevice::GetAxisRange(int32_t range[2], int32_t axis)
{
    if (!device_ || axis < 0 || axis > 5)
        return false;
    // The device is left unacquired; the next Update reacquires it when its GetDeviceState fails.
    device_->Unacquire();
    DIPROPRANGE property = {};
    property.diph.dwSize = sizeof property;
    property.diph.dwHeaderSize = sizeof property.diph;
    property.diph.dwObj = static_cast<DWORD>(4 * axis);
    property.diph.dwHow = DIPH_BYOFFSET;
    if (FAILED(device_->GetProperty(DIPROP_RANGE, &property.diph)))
        return false;
    range[0] = property.lMin;
    range[1] = property.lMax;
    return true;
}

int32_t DJoystickDevice::GetButtonCount()
{
    // Capped at 32, the number of button bytes in DIJOYSTATE and of codes 6-37.
    return static_cast<int32_t>(std::min<DWORD>(caps_.dwButtons, 32));
}

void DJoystickDevice::RunControlPanel(HWND owner)
{
    if (device_)
        device_->RunControlPanel(owner, 0);
}

bool DJoystickDevice::GetValue(int32_t* value, int32_t code)
{
    if (!Update())
        return false;
    const LONG axes[6] = {state_.lX, state_.lY, state_.lZ, state_.lRx, state_.lRy, state_.lRz};
    if (code >= 0 && code <= 5) {
        *value = axes[code];
        return true;
    }
    // Codes 6-37 map to rgbButtons[0-31]; the button state is the result and *value is left
    // untouched.
    if (code < 6 || code > 37)
        return false;
    return (state_.rgbButtons[code - 6] & 0x80) != 0;
}

bool DJoystickDevice::GetEvent(int32_t* code, int32_t* data)
{
    if (!Update())
        return false;
    // Slider and POV records are consumed and skipped until a mapped record is found.
    while (eventIndex_ < eventCount_) {
        const DIDEVICEOBJECTDATA& record = events_[eventIndex_++];
        int32_t c = CodeOfOffset(record.dwOfs);
        if (c >= 0) {
            *code = c;
            *data = static_cast<int32_t>(record.dwData);
            return true;
        }
    }
    return false;
}

bool DJoystickDevice::HasEvent()
{
    if (!Update())
        return false;
    // Peeks without moving eventIndex_, with the same filter as GetEvent, so both agree on whether
    // a record is waiting.
    for (DWORD i = eventIndex_; i < eventCount_; ++i)
        if (CodeOfOffset(events_[i].dwOfs) >= 0)
            return true;
    return false;
}

// --- the manager ---

DInputManager::~DInputManager() { Release(); }

bool DInputManager::Create()
{
    // Create fails while the object exists; 0x0700 asks for version 7, matching
    // IID_IDirectInput7A.
    if (input_)
        return false;
    void* out = nullptr;
    HRESULT hr = CreateInput(GetModuleHandleA(nullptr), 0x0700, IID_IDirectInput7A, &out, nullptr);
    if (FAILED(hr) || !out) {
        input_ = nullptr;
        return false;
    }
    input_ = static_cast<IDirectInput7A*>(out);
    return true;
}

bool DInputManager::Release()
{
    if (!input_)
        return false;
    // Devices go first, so none keeps an interface after the DirectInput object is released.
    ReleaseDevices();
    SafeRelease(input_);
    return true;
}

void DInputManager::ReleaseDevices()
{
    while (!devices_.empty()) {
        DInputDevice* first = devices_.front();
        first->Release();
        // A device always leaves on Release; guard against one that did not.
        if (!devices_.empty() && devices_.front() == first)
            devices_.erase(devices_.begin());
    }
}

void DInputManager::RemoveDevice(DInputDevice* device)
{
    auto it = std::find(devices_.begin(), devices_.end(), device);
    if (it != devices_.end())
        devices_.erase(it);
}

namespace {

BOOL CALLBACK AddDeviceInfo(LPCDIDEVICEINSTANCEA instance, LPVOID context)
{
    auto* list = static_cast<std::vector<DInputDeviceInfo>*>(context);
    DInputDeviceInfo info = {};
    info.instance = instance->guidInstance;
    info.product = instance->guidProduct;
    // The name field is MAX_PATH bytes; it need not end in a NUL.
    size_t length = strnlen(instance->tszInstanceName, sizeof instance->tszInstanceName);
    // Clamped to 260 bytes so name keeps room for its NUL.
    length = std::min<size_t>(length, sizeof info.name - 1);
    std::memcpy(info.name, instance->tszInstanceName, length);
    info.name[length] = 0;
    // An allocation failure ends the enumeration instead of letting an exception leave the
    // DirectInput callback.
    try {
        list->push_back(info);
    } catch (...) {
        return DIENUM_STOP;
    }
    return DIENUM_CONTINUE;
}

}  // namespace

bool DInputManager::EnumDevices(std::vector<DInputDeviceInfo>* list)
{
    list->clear();
    if (!input_)
        return false;
    // Only attached joysticks are listed; the vector was cleared first, so it is empty on failure.
    return SUCCEEDED(input_->EnumDevices(DIDEVTYPE_JOYSTICK, &AddDeviceInfo, list, DIEDFL_ATTACHEDONLY));
}

bool DInputManager::SetUp(DInputDevice* device, IDirectInputDevice7A* com, const DIDATAFORMAT* format,
                          HWND window, DWORD cooperation)
{
    DIDEVCAPS caps = {};
    caps.dwSize = sizeof caps;
    DIPROPDWORD buffer = {};
    buffer.diph.dwSize = sizeof buffer;
    buffer.diph.dwHeaderSize = sizeof buffer.diph;
    buffer.diph.dwHow = DIPH_DEVICE;
    // DirectInput buffers up to kEventCapacity records, the size of events_.
    buffer.dwData = DInputDevice::kEventCapacity;
    if (FAILED(com->SetDataFormat(format)) || FAILED(com->SetCooperativeLevel(window, cooperation)) ||
        FAILED(com->GetCapabilities(&caps)) || FAILED(com->SetProperty(DIPROP_BUFFERSIZE, &buffer.diph))) {
        // SetUp releases com on every failure, so its callers never release it themselves.
        com->Release();
        return false;
    }
    try {
        devices_.push_back(device);
    } catch (...) {
        com->Release();
        return false;
    }
    // The device joins the list and takes the interface only when every step succeeded;
    // needsUpdate_ makes its first query fetch.
    device->owner_ = this;
    device->device_ = com;
    device->caps_ = caps;
    device->needsUpdate_ = true;
    return true;
}

template <class T>
DRefPtr<T> DInputManager::CreateDevice(const GUID& instance, const DIDATAFORMAT* format,
                                       HWND window, DWORD cooperation) {
    DRefPtr<T> result;
    if (!input_)
        return result;
    void* out = nullptr;
    if (FAILED(input_->CreateDeviceEx(instance, IID_IDirectInputDevice7A, &out, nullptr)) || !out)
        return result;
    auto* com = static_cast<IDirectInputDevice7A*>(out);
    DRefPtr<T> device;
    try {
        device.Create(1);
    } catch (...) {
        com->Release();
        return result;
    }
    // On failure SetUp has already released com; the new device's device_ and owner_ are still
    // null, so its Release does nothing when it is dropped.
    if (!SetUp(device.Get(), com, format, window, cooperation))
        return result;
    return device;
}

DRefPtr<DKeyboardDevice> DInputManager::CreateKeyboard(HWND window, bool exclusive) {
    // An exclusive keyboard also disables the Windows key; both modes read only while the window
    // is in the foreground.
    const DWORD cooperation = exclusive ? (DISCL_EXCLUSIVE | DISCL_FOREGROUND | DISCL_NOWINKEY)
                                        : (DISCL_NONEXCLUSIVE | DISCL_FOREGROUND);
    return CreateDevice<DKeyboardDevice>(GUID_SysKeyboard, &c_dfDIKeyboard, window, cooperation);
}

DRefPtr<DJoystickDevice> DInputManager::CreateJoystick(HWND window, const GUID& instance)
{
    return CreateDevice<DJoystickDevice>(instance, &c_dfDIJoystick, window,
                                         DISCL_EXCLUSIVE | DISCL_FOREGROUND);
}

void DInputManager::RunControlPanel()
{
    // Opens the game controller control panel, only once Create has succeeded.
    if (input_)
        ShellExecuteA(nullptr, "open", "CONTROL.EXE", "JOY.CPL", nullptr, SW_SHOWNORMAL);
}

}  // namespace kevra
