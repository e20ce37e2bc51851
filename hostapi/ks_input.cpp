// Input host functions and built-in slots: logical devices, the raw
// keyboard, the key map and the mouse.
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "engine/inputmanager.h"
#include "engine/mainwindow.h"
#include "hostapi/hostcell.h"
#include "hostapi/hostguard.h"
#include "hostapi/hostslot.h"
#include "hostapi/ks_builtins.h"
#include "hostapi/ks_hostapi.h"
#include "vm/vmbuiltin.h"
#include "vm/vmbuiltinregs.h"
#include "vm/vmvalue.h"

namespace kevra {

namespace {

// Every slot and export in this file reaches the one input manager through this call, so they all
// share one key map, one mouse queue and one device list.
CInputManager& Input() { return TheInputManager(); }

// Turns a plug-in's handle into an input device. An empty reference comes back when HostCellObject
// finds no object or when the object in the cell is not a CInputDevice; the dynamic_cast test runs
// before the static cast so that another kind of object is never used as a device.
DRefPtr<CInputDevice> DeviceOf(ksHandle handle, const char* function)
{
    DRefPtr<DObject> object = HostCellObject(handle, KS_CELL_INPUT, function);
    if (!object || !dynamic_cast<CInputDevice*>(object.Get()))
        return DRefPtr<CInputDevice>();
    return object.StaticCast<CInputDevice>();
}

ksHandle NewHandle(const DRefPtr<CInputDevice>& device)
{
    return HostNewCell(KS_CELL_INPUT, DRefPtr<DObject>(device));
}

// The VM's current input device, or empty.
DRefPtr<CInputDevice> Current() { return HostCurrent<CInputDevice>(VALUE_INPUT); }

// The device becomes the script's result under the VALUE_INPUT tag, together with the destroy
// function the VM gives for that tag.
void SetDeviceResult(CVmContext* c, const DRefPtr<CInputDevice>& device)
{
    VmResult(c)->SetObject(DRefPtr<DObject>(device), VALUE_INPUT, VmDestroyFunctionOf(VALUE_INPUT));
}

// An event read into the script's variables 1, 2, ... with the result 1; when
// nothing was read, every variable gets the integer 0 and the result is 0.
void SetEventResult(CVmContext* c, bool ok, std::initializer_list<int32_t> fields)
{
    // Script arguments count from 1. For example, GetMouse passes {type, x, y}, so arguments 1, 2
    // and 3 are written; when no event was read, all three get 0 whatever the locals held.
    int32_t arg = 1;
    for (int32_t field : fields)
        c->SetArgInt(arg++, ok ? field : 0);
    VmResult(c)->SetInt(ok ? 1 : 0);
}

void GetInputCount(CVmContext* c) { VmResult(c)->SetInt(Input().GetDeviceCount()); }
void GetInputName(CVmContext* c) { VmResult(c)->SetString(Input().GetDeviceName(VmArgInt(c, 1))); }
void GetInputDevice(CVmContext* c)
{
    // Unlike GetInputKeyboard, an index with no device stops the script with an error that names
    // the index.
    int32_t n = VmArgInt(c, 1);
    DRefPtr<CInputDevice> device = Input().GetDevice(n);
    if (!device) {
        // snprintf cuts the message to the 128 bytes of the buffer.
        char message[128];
        std::snprintf(message, sizeof message, "デバイスを取得できません。\n%d 番目のデバイスは存在しません。",
                      static_cast<int>(n));
        VmBuiltinError(c, message);
        return;
    }
    SetDeviceResult(c, device);
}
// Device 0 is taken as the keyboard, as HostResetInput also does; no error is raised when it is
// missing.
void GetInputKeyboard(CVmContext* c) { SetDeviceResult(c, Input().GetDevice(0)); }
void ClearInput(CVmContext*)
{
    // A local reference keeps the device alive for the poll.
    if (DRefPtr<CInputDevice> device = Current())
        device->Poll();
}
void GetInputState(CVmContext* c)
{
    DRefPtr<CInputDevice> device = Current();
    // The result is 0 when there is no current device, as well as when the button is not down.
    VmResult(c)->SetInt(device && device->GetState(VmArgInt(c, 1)) ? 1 : 0);
}
void GetInputEvent(CVmContext* c)
{
    DRefPtr<CInputDevice> device = Current();
    // The zeros only matter for the script when ok is false, and SetEventResult writes zeros in
    // that case anyway.
    int32_t button = 0, state = 0;
    const bool ok = device && device->GetEvent(&button, &state);
    SetEventResult(c, ok, {button, state});
}
void MapInputKey(CVmContext* c) { Input().MapKey(VmArgInt(c, 1), VmArgInt(c, 2)); }
void GetKeyState(CVmContext* c) { VmResult(c)->SetInt(Input().GetKeyState(VmArgInt(c, 1)) ? 1 : 0); }
void GetMouse(CVmContext* c)
{
    int32_t type = 0, x = 0, y = 0;
    // Takes one queued mouse event off the queue per call, so each event is reported once.
    const bool ok = Input().PopMouseEvent(&type, &x, &y);
    SetEventResult(c, ok, {type, x, y});
}
void ClearKey(CVmContext*) { Input().PollKeyboard(); }
void GetKeyEvent(CVmContext* c)
{
    int32_t code = 0, state = 0;
    const bool ok = Input().GetKeyEvent(&code, &state);
    SetEventResult(c, ok, {code, state});
}
void ClearMouse(CVmContext*) { Input().ClearMouse(); }
// Writes the position into arguments 1 and 2 and leaves the result slot untouched.
void GetMousePos(CVmContext* c)
{
    int32_t x = 0, y = 0;
    Input().GetMousePos(&x, &y);
    c->SetArgInt(1, x);
    c->SetArgInt(2, y);
}
void SetMousePos(CVmContext* c) { Input().SetMousePos(VmArgInt(c, 1), VmArgInt(c, 2)); }

// Each entry pairs the slot number the VM calls with its function and a name; the numbers are
// neither contiguous nor sorted.
const VmBuiltinSlot kSlots[] = {
    {122, &GetInputCount, "GetInputCount"},   {123, &GetInputName, "GetInputName"},
    {124, &GetInputDevice, "GetInputDevice"}, {125, &GetInputKeyboard, "GetInputKeyboard"},
    {126, &ClearInput, "ClearInput"},         {127, &GetInputState, "GetInputState"},
    {128, &GetInputEvent, "GetInputEvent"},   {129, &MapInputKey, "MapInputKey"},
    {132, &GetKeyState, "GetKeyState"},       {141, &GetMouse, "GetMouse"},
    {155, &ClearKey, "ClearKey"},             {157, &GetKeyEvent, "GetKeyEvent"},
    {158, &ClearMouse, "ClearMouse"},         {309, &GetMousePos, "GetMousePos"},
    {337, &SetMousePos, "SetMousePos"},
};

}  // namespace

void HostRegisterInputBuiltins()
{
    VmRegisterBuiltins(kSlots);
}

void HostResetInput()
{
    // The keyboard becomes the current input device and the key map its
    // defaults, whenever the VM starts a main script or shuts down.
    TheInputManager().ResetKeyMap();
    // The key map is reset in every case, but the current device is set only once the manager has
    // started.
    if (TheInputManager().IsStarted())
        VmSetCurrentObject(VALUE_INPUT, DRefPtr<DObject>(TheInputManager().GetDevice(0)));
}

}  // namespace kevra

using namespace kevra;

extern "C" {

int32_t KSAPI ksGetInputCount()
{
    return HostGuard("ksGetInputCount", 0, [] { return Input().GetDeviceCount(); });
}

ksHandle KSAPI ksGetInputKeyboard()
{
    return HostGuard("ksGetInputKeyboard", static_cast<ksHandle>(nullptr),
                     [] { return NewHandle(Input().GetDevice(0)); });
}

ksHandle KSAPI ksGetInputDevice(int32_t index)
{
    return HostGuard("ksGetInputDevice", static_cast<ksHandle>(nullptr),
                     [&] { return NewHandle(Input().GetDevice(index)); });
}

void KSAPI ksGetInputName(char* buffer, uint32_t size, int32_t index)
{
    HostGuardVoid("ksGetInputName", [&] {
        // A null buffer or a size of 0 leaves the caller's memory untouched.
        if (!buffer || size == 0)
            return;
        const char* name = Input().GetDeviceName(index);
        uint32_t n = 0;
        // Copies at most size bytes of the name.
        while (n < size && name[n]) {
            buffer[n] = name[n];
            ++n;
        }
        // The terminator goes after the name when there is room, or over the last byte otherwise.
        // With size 4 and the name "Keyboard", the loop copies "Keyb", n is 4 and byte 3 becomes
        // 0, giving "Key". With size 8 and "Pad", byte 3 becomes 0.
        buffer[n < size ? n : size - 1] = 0;
    });
}

void KSAPI ksDestroyInput(ksHandle input)
{
    // The cell is destroyed only if it holds an input object; the name is passed for
    // HostDestroyCell's error report.
    HostGuardVoid("ksDestroyInput", [&] { HostDestroyCell(input, KS_CELL_INPUT, "ksDestroyInput"); });
}

void KSAPI ksClearInput(ksHandle input)
{
    HostGuardVoid("ksClearInput", [&] {
        if (DRefPtr<CInputDevice> device = DeviceOf(input, "ksClearInput"))
            device->Poll();
    });
}

int32_t KSAPI ksGetInputState(ksHandle input, int32_t button)
{
    return HostGuard("ksGetInputState", 0, [&] {
        DRefPtr<CInputDevice> device = DeviceOf(input, "ksGetInputState");
        return device && device->GetState(button) ? 1 : 0;
    });
}

int32_t KSAPI ksGetInputEvent(int32_t* button, int32_t* state, ksHandle input)
{
    return HostGuard("ksGetInputEvent", 0, [&] {
        DRefPtr<CInputDevice> device = DeviceOf(input, "ksGetInputEvent");
        int32_t b = 0, s = 0;
        // With no device or no pending event, 0 is returned and neither output is written.
        if (!device || !device->GetEvent(&b, &s))
            return 0;
        // Either output pointer may be null to skip that value.
        if (button)
            *button = b;
        if (state)
            *state = s;
        return 1;
    });
}

void KSAPI ksMapInputKey(int32_t scanCode, int32_t button)
{
    HostGuardVoid("ksMapInputKey", [&] { Input().MapKey(scanCode, button); });
}

int32_t KSAPI ksGetKeyState(int32_t scanCode)
{
    return HostGuard("ksGetKeyState", 0, [&] { return Input().GetKeyState(scanCode) ? 1 : 0; });
}

int32_t KSAPI ksGetKeyEvent(int32_t* scanCode, int32_t* state)
{
    return HostGuard("ksGetKeyEvent", 0, [&] {
        int32_t code = 0, s = 0;
        // The outputs are written only when an event was read, and a null pointer skips its value.
        if (!Input().GetKeyEvent(&code, &s))
            return 0;
        if (scanCode)
            *scanCode = code;
        if (state)
            *state = s;
        return 1;
    });
}

void KSAPI ksClearKey() { HostGuardVoid("ksClearKey", [] { Input().PollKeyboard(); }); }

int32_t KSAPI ksGetMouse(int32_t* type, int32_t* x, int32_t* y)
{
    return HostGuard("ksGetMouse", 0, [&] {
        int32_t t = 0, px = 0, py = 0;
        // One event is popped per call; outputs are written only on success, and null pointers are
        // skipped.
        if (!Input().PopMouseEvent(&t, &px, &py))
            return 0;
        if (type)
            *type = t;
        if (x)
            *x = px;
        if (y)
            *y = py;
        return 1;
    });
}

void KSAPI ksClearMouse() { HostGuardVoid("ksClearMouse", [] { Input().ClearMouse(); }); }

void KSAPI ksGetMousePos(int32_t* x, int32_t* y)
{
    HostGuardVoid("ksGetMousePos", [&] {
        int32_t px = 0, py = 0;
        // The position is always read, and each non-null pointer receives its coordinate.
        Input().GetMousePos(&px, &py);
        if (x)
            *x = px;
        if (y)
            *y = py;
    });
}

void KSAPI ksSetMousePos(int32_t x, int32_t y)
{
    HostGuardVoid("ksSetMousePos", [&] { Input().SetMousePos(x, y); });
}

void KSAPI ksShowMouse(int32_t show)
{
    // Any nonzero value shows the cursor; 0 hides it.
    HostGuardVoid("ksShowMouse", [&] { TheMainWindow().ShowMouse(show != 0); });
}

}  // extern "C"
