// A scripted DirectInput 7 for tests: a keyboard and game controllers whose
// states, buffered records, axis ranges and failures the test sets, behind
// the wrapper's creation seam (DInputSetCreateFunction).
#ifndef KS_TESTS_ENGINE_FAKE_DINPUT_H
#define KS_TESTS_ENGINE_FAKE_DINPUT_H

#include "base/ddinput.h"

#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace fakedi {

// Scripted device: tests set the public fields, and the methods read them or count calls on them.
// Release never frees the object, because it lives inside an Input or a Pad. Release only sets
// released, and CreateDeviceEx clears it again on the next creation.
class Device : public IDirectInputDevice7A {
public:
    bool keyboard = false;
    // Controller state that GetDeviceState copies out whole when keyboard is false.
    DIJOYSTATE joy = {};
    // Keyboard state indexed by scan code, where 0x80 marks a key that is down.
    uint8_t keys[256] = {};
    // First in, first out: GetDeviceData hands out the oldest record first and removes what it
    // delivers.
    std::deque<DIDEVICEOBJECTDATA> records;
    DWORD capsFlags = 0;
    // Button count that GetCapabilities reports for a controller; a keyboard always reports 256
    // buttons and no axes.
    DWORD buttons = 12;
    // Bounds that GetProperty reports for DIPROP_RANGE unless rangeFails is set.
    LONG rangeMin = 0, rangeMax = 65535;
    bool rangeFails = false;
    bool overflow = false;  // GetDeviceData answers DI_BUFFEROVERFLOW
    // Each failing call spends one unit of its counter.
    int pollFailures = 0, stateFailures = 0, dataFailures = 0;  // the next calls that fail
    bool lost = false;                                           // every fetch fails
    // Incremented on every call, including calls that then fail.
    int acquires = 0, polls = 0, stateReads = 0;
    bool released = false;
    HWND window = nullptr;  // of the last SetCooperativeLevel
    // Called on the reading thread before each state read (a test's presses
    // from another thread go in here).
    std::function<void(Device&)> beforeState;

    // Queues a record with only the offset and data set; the timestamp and sequence stay zero.
    void Record(DWORD offset, DWORD data)
    {
        DIDEVICEOBJECTDATA r = {};
        r.dwOfs = offset;
        r.dwData = data;
        records.push_back(r);
    }
    // A controller button: the state byte and its buffered record.
    void Button(int n, bool down)
    {
        // Sets the state byte and queues a record, so both the polled and the buffered paths see
        // the change. For example, Button(3, true) sets rgbButtons[3] to 0x80 and queues
        // DIJOFS_BUTTON(3) with data 0x80.
        joy.rgbButtons[n] = down ? 0x80 : 0;
        Record(static_cast<DWORD>(DIJOFS_BUTTON(n)), down ? 0x80 : 0);
    }
    void Key(int code, bool down)
    {
        // The scan code is both the index into keys and the record's offset.
        keys[code] = down ? 0x80 : 0;
        Record(static_cast<DWORD>(code), down ? 0x80 : 0);
    }

    STDMETHOD(QueryInterface)(REFIID, void** out) override
    {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHOD_(ULONG, AddRef)() override { return 2; }
    STDMETHOD_(ULONG, Release)() override
    {
        released = true;
        return 1;
    }
    STDMETHOD(GetCapabilities)(LPDIDEVCAPS caps) override
    {
        // Callers must fill dwSize as DirectInput requires, otherwise E_INVALIDARG.
        if (caps->dwSize != sizeof(DIDEVCAPS))
            return E_INVALIDARG;
        caps->dwFlags = capsFlags;
        caps->dwButtons = keyboard ? 256 : buttons;
        caps->dwAxes = keyboard ? 0 : 2;
        return S_OK;
    }
    STDMETHOD(EnumObjects)(LPDIENUMDEVICEOBJECTSCALLBACKA, LPVOID, DWORD) override { return E_NOTIMPL; }
    STDMETHOD(GetProperty)(REFGUID property, LPDIPROPHEADER header) override
    {
        // DirectInput property ids are small constants cast to GUID references, so the reference's
        // address is compared rather than GUID bytes.
        if (&property != &DIPROP_RANGE || rangeFails || header->dwSize != sizeof(DIPROPRANGE))
            return E_FAIL;
        auto* range = reinterpret_cast<DIPROPRANGE*>(header);
        range->lMin = rangeMin;
        range->lMax = rangeMax;
        return S_OK;
    }
    STDMETHOD(SetProperty)(REFGUID, LPCDIPROPHEADER) override { return S_OK; }
    STDMETHOD(Acquire)() override
    {
        ++acquires;
        return S_OK;
    }
    STDMETHOD(Unacquire)() override { return S_OK; }
    STDMETHOD(GetDeviceState)(DWORD size, LPVOID data) override
    {
        // The count and beforeState both run before the failure check, so a test's injected
        // presses land even on reads that fail.
        ++stateReads;
        if (beforeState)
            beforeState(*this);
        // With lost set, every read fails; otherwise only the next stateFailures reads fail.
        if (lost || stateFailures > 0) {
            --stateFailures;
            return DIERR_INPUTLOST;
        }
        if (keyboard) {
            // The buffer size must match the device's format: 256 bytes for a keyboard,
            // sizeof(DIJOYSTATE) for a controller.
            if (size != 256)
                return E_INVALIDARG;
            std::memcpy(data, keys, 256);
        } else {
            if (size != sizeof(DIJOYSTATE))
                return E_INVALIDARG;
            std::memcpy(data, &joy, sizeof joy);
        }
        return S_OK;
    }
    STDMETHOD(GetDeviceData)(DWORD recordSize, LPDIDEVICEOBJECTDATA out, LPDWORD count, DWORD) override
    {
        // This path fails with DIERR_NOTACQUIRED, while state reads and polls fail with
        // DIERR_INPUTLOST.
        if (lost || dataFailures > 0) {
            --dataFailures;
            return DIERR_NOTACQUIRED;
        }
        if (recordSize != sizeof(DIDEVICEOBJECTDATA))
            return E_INVALIDARG;
        DWORD n = 0;
        // *count gives the capacity on entry and the number delivered on return. With 5 records
        // queued and *count 3, three are copied, two stay queued, and *count stays 3; an empty
        // queue gives 0 with S_OK.
        while (n < *count && !records.empty()) {
            out[n++] = records.front();
            records.pop_front();
        }
        *count = n;
        // An overflow still delivers the queued records; only the return code differs.
        return overflow ? DI_BUFFEROVERFLOW : S_OK;
    }
    STDMETHOD(SetDataFormat)(LPCDIDATAFORMAT) override { return S_OK; }
    STDMETHOD(SetEventNotification)(HANDLE) override { return S_OK; }
    STDMETHOD(SetCooperativeLevel)(HWND owner, DWORD) override
    {
        // Kept so tests can check which window the code bound to.
        window = owner;
        return S_OK;
    }
    STDMETHOD(GetObjectInfo)(LPDIDEVICEOBJECTINSTANCEA, DWORD, DWORD) override { return E_NOTIMPL; }
    STDMETHOD(GetDeviceInfo)(LPDIDEVICEINSTANCEA) override { return E_NOTIMPL; }
    STDMETHOD(RunControlPanel)(HWND, DWORD) override { return S_OK; }
    STDMETHOD(Initialize)(HINSTANCE, DWORD, REFGUID) override { return S_OK; }
    STDMETHOD(CreateEffect)(REFGUID, LPCDIEFFECT, LPDIRECTINPUTEFFECT*, LPUNKNOWN) override { return E_NOTIMPL; }
    STDMETHOD(EnumEffects)(LPDIENUMEFFECTSCALLBACKA, LPVOID, DWORD) override { return E_NOTIMPL; }
    STDMETHOD(GetEffectInfo)(LPDIEFFECTINFOA, REFGUID) override { return E_NOTIMPL; }
    STDMETHOD(GetForceFeedbackState)(LPDWORD) override { return E_NOTIMPL; }
    STDMETHOD(SendForceFeedbackCommand)(DWORD) override { return E_NOTIMPL; }
    STDMETHOD(EnumCreatedEffectObjects)(LPDIENUMCREATEDEFFECTOBJECTSCALLBACK, LPVOID, DWORD) override
    {
        return E_NOTIMPL;
    }
    STDMETHOD(Escape)(LPDIEFFESCAPE) override { return E_NOTIMPL; }
    STDMETHOD(Poll)() override
    {
        ++polls;
        if (lost || pollFailures > 0) {
            --pollFailures;
            return DIERR_INPUTLOST;
        }
        return S_OK;
    }
    STDMETHOD(SendDeviceData)(DWORD, LPCDIDEVICEOBJECTDATA, LPDWORD, DWORD) override { return E_NOTIMPL; }
    STDMETHOD(EnumEffectsInFile)(LPCSTR, LPDIENUMEFFECTSINFILECALLBACK, LPVOID, DWORD) override { return E_NOTIMPL; }
    STDMETHOD(WriteEffectToFile)(LPCSTR, DWORD, LPDIFILEEFFECT, DWORD) override { return E_NOTIMPL; }
};

// One controller: EnumDevices reports its GUID and name, and CreateDeviceEx hands out its device.
struct Pad {
    GUID instance;
    std::string name;
    Device device;
};

// Fake root object. EnumDevices lists pads, CreateDeviceEx returns the keyboard or a pad by GUID,
// and the flags make each stage fail on demand.
class Input : public IDirectInput7A {
public:
    Device keyboard;
    // emplace_back on a deque never moves existing elements, so Pad references and device pointers
    // survive later AddPad calls.
    std::deque<Pad> pads;  // stable addresses
    bool createFails = false;
    bool enumFails = false;
    bool keyboardFails = false;
    // The next this many pad creations fail; keyboard creation is unaffected.
    int padCreateFailures = 0;

    Input() { keyboard.keyboard = true; }
    Pad& AddPad(const std::string& name)
    {
        pads.emplace_back();
        Pad& pad = pads.back();
        // Data1 is 0x1000 plus the new count, so the first pad gets 0x1001 and the second 0x1002,
        // giving distinct GUIDs per pad.
        pad.instance = GUID{0x1000u + static_cast<unsigned long>(pads.size()), 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
        pad.name = name;
        return pad;
    }

    STDMETHOD(QueryInterface)(REFIID, void** out) override
    {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHOD_(ULONG, AddRef)() override { return 2; }
    STDMETHOD_(ULONG, Release)() override { return 1; }
    STDMETHOD(CreateDevice)(REFGUID, LPDIRECTINPUTDEVICEA*, LPUNKNOWN) override { return E_NOTIMPL; }
    STDMETHOD(EnumDevices)(DWORD type, LPDIENUMDEVICESCALLBACKA callback, LPVOID context, DWORD) override
    {
        if (enumFails)
            return E_FAIL;
        // Only the joystick class is served; a failing enumeration is reported before the type is
        // checked.
        if (type != DIDEVTYPE_JOYSTICK)
            return E_INVALIDARG;
        for (Pad& pad : pads) {
            DIDEVICEINSTANCEA instance = {};
            instance.dwSize = sizeof instance;
            instance.guidInstance = pad.instance;
            instance.guidProduct = pad.instance;
            // The name field need not end in a NUL: fill it to the brim.
            std::memset(instance.tszInstanceName, 0, sizeof instance.tszInstanceName);
            // A name as long as the field fills it with no NUL, and a longer name is cut at the
            // field's size.
            std::memcpy(instance.tszInstanceName, pad.name.data(),
                        std::min(pad.name.size(), sizeof instance.tszInstanceName));
            // Any return other than DIENUM_CONTINUE stops the walk, and the call still returns
            // S_OK.
            if (callback(&instance, context) != DIENUM_CONTINUE)
                break;
        }
        return S_OK;
    }
    STDMETHOD(GetDeviceStatus)(REFGUID) override { return S_OK; }
    STDMETHOD(RunControlPanel)(HWND, DWORD) override { return S_OK; }
    STDMETHOD(Initialize)(HINSTANCE, DWORD) override { return S_OK; }
    STDMETHOD(FindDevice)(REFGUID, LPCSTR, LPGUID) override { return E_NOTIMPL; }
    STDMETHOD(CreateDeviceEx)(REFGUID guid, REFIID, LPVOID* out, LPUNKNOWN) override
    {
        *out = nullptr;
        if (IsEqualGUID(guid, GUID_SysKeyboard)) {
            if (keyboardFails)
                return E_FAIL;
            // Clearing released lets a test see whether this creation is later released.
            keyboard.released = false;
            *out = static_cast<IDirectInputDevice7A*>(&keyboard);
            return S_OK;
        }
        for (Pad& pad : pads) {
            if (IsEqualGUID(guid, pad.instance)) {
                if (padCreateFailures > 0) {
                    --padCreateFailures;
                    return E_FAIL;
                }
                pad.device.released = false;
                *out = static_cast<IDirectInputDevice7A*>(&pad.device);
                return S_OK;
            }
        }
        // An unknown GUID spends none of padCreateFailures.
        return DIERR_DEVICENOTREG;
    }
};

// The fake the creation seam hands out.
inline Input*& Current()
{
    // Returned by reference so Installed can set and clear it.
    static Input* current = nullptr;
    return current;
}

inline HRESULT Create(HINSTANCE, DWORD version, REFIID iid, void** out, IUnknown*)
{
    *out = nullptr;
    // Creation succeeds only with a fake installed, createFails unset, version 0x0700 and the
    // IDirectInput7A interface.
    if (!Current() || Current()->createFails || version != 0x0700 || !IsEqualGUID(iid, IID_IDirectInput7A))
        return E_FAIL;
    *out = static_cast<IDirectInput7A*>(Current());
    return S_OK;
}

// Installs a fake for the scope.
class Installed {
public:
    // Sets the fake before installing the seam. The destructor clears both to null rather than
    // restoring earlier values, so an outer Installed loses its fake when an inner one ends.
    explicit Installed(Input* input)
    {
        Current() = input;
        kevra::DInputSetCreateFunction(&Create);
    }
    ~Installed()
    {
        kevra::DInputSetCreateFunction(nullptr);
        Current() = nullptr;
    }
};

}  // namespace fakedi

#endif
