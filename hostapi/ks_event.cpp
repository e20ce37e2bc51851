// The event family: waits for input devices, net connections, keys, the
// mouse or the time; its host functions and its built-in slots.
#include "engine/eventmanager.h"
#include "hostapi/hostcell.h"
#include "hostapi/hostguard.h"
#include "hostapi/ks_builtins.h"
#include "hostapi/ks_hostapi.h"
#include "vm/vmbuiltin.h"

using namespace kevra;

namespace kevra {

namespace {

void WaitEventSlot(CVmContext* c)
{
    // The timeout is cast to unsigned, so -1 becomes 4294967295; the result is 1 when Wait reports
    // an event and 0 otherwise.
    bool happened = TheEventManager().Wait(static_cast<uint32_t>(VmArgInt(c, 1)));
    VmResult(c)->SetInt(happened ? 1 : 0);
}
// Any non-zero argument switches key events on and 0 switches them off; the mouse slot below works
// the same way.
void WaitKeyEventSlot(CVmContext* c) { TheEventManager().SetKeyEvents(VmArgInt(c, 1) != 0); }
void WaitMouseEventSlot(CVmContext* c) { TheEventManager().SetMouseEvents(VmArgInt(c, 1) != 0); }
// Argument 1 must hold a value of the given kind with a live object and handle; anything else
// raises the type-mismatch error for that kind and registers nothing.
void WaitObjectEvent(CVmContext* c, int32_t kind)
{
    CValue* value = c->GetArg(1);
    if (value->kind != kind || !value->data.obj || !value->data.obj->handle) {
        c->RaiseError(VmTypeMismatchCode(kind));
        return;
    }
    DRefPtr<DObject> reference = value->data.obj->handle;
    // Only two kinds are passed in: VALUE_INPUT goes to AddInput and the other, VALUE_NET, to
    // AddNet.
    if (kind == VALUE_INPUT)
        TheEventManager().AddInput(reference);
    else
        TheEventManager().AddNet(reference);
}
void WaitInputEventSlot(CVmContext* c) { WaitObjectEvent(c, VALUE_INPUT); }
void WaitNetEventSlot(CVmContext* c) { WaitObjectEvent(c, VALUE_NET); }
void ClearEventSlot(CVmContext*) { TheEventManager().Clear(); }

const VmBuiltinSlot kSlots[] = {
    {137, &WaitEventSlot, "WaitEvent"},
    {175, &WaitKeyEventSlot, "WaitKeyEvent"},
    {176, &WaitMouseEventSlot, "WaitMouseEvent"},
    {214, &WaitInputEventSlot, "WaitInputEvent"},
    {217, &ClearEventSlot, "ClearEvent"},
    {230, &WaitNetEventSlot, "WaitNetEvent"},
};

}  // namespace

void HostRegisterEventBuiltins() { VmRegisterBuiltins(kSlots); }

}  // namespace kevra

extern "C" {

void KSAPI ksClearEvent() { HostGuardVoid("ksClearEvent", [] { TheEventManager().Clear(); }); }

int32_t KSAPI ksWaitEvent(int32_t timeout)
{
    return HostGuard("ksWaitEvent", 1, [&] {
        // The same wait as WaitEventSlot, with the same unsigned cast of timeout.
        return TheEventManager().Wait(static_cast<uint32_t>(timeout)) ? 1 : 0;
    });
}

void KSAPI ksWaitInputEvent(ksHandle input)
{
    HostGuardVoid("ksWaitInputEvent", [&] {
        // When HostCellObject yields nothing, no input is registered; ksWaitNetEvent does the same
        // for net cells.
        DRefPtr<DObject> object = HostCellObject(input, KS_CELL_INPUT, "ksWaitInputEvent");
        if (object)
            TheEventManager().AddInput(object);
    });
}

void KSAPI ksWaitKeyEvent(int32_t on)
{
    HostGuardVoid("ksWaitKeyEvent", [&] { TheEventManager().SetKeyEvents(on != 0); });
}

void KSAPI ksWaitMouseEvent(int32_t on)
{
    HostGuardVoid("ksWaitMouseEvent", [&] { TheEventManager().SetMouseEvents(on != 0); });
}

void KSAPI ksWaitNetEvent(ksHandle net)
{
    HostGuardVoid("ksWaitNetEvent", [&] {
        DRefPtr<DObject> object = HostCellObject(net, KS_CELL_NET, "ksWaitNetEvent");
        if (object)
            TheEventManager().AddNet(object);
    });
}

}  // extern "C"
