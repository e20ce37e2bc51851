// Event host functions.
#include "engine/eventmanager.h"
#include "hostapi/hostcell.h"
#include "hostapi/hostguard.h"
#include "hostapi/ks_hostapi.h"

using namespace kevra;

extern "C" {

void KSAPI ksClearEvent() { HostGuardVoid("ksClearEvent", [] { TheEventManager().Clear(); }); }

int32_t KSAPI ksWaitEvent(int32_t timeout)
{
    return HostGuard("ksWaitEvent", 1, [&] {
        return TheEventManager().Wait(static_cast<uint32_t>(timeout)) ? 1 : 0;
    });
}

void KSAPI ksWaitInputEvent(ksHandle input)
{
    HostGuardVoid("ksWaitInputEvent", [&] {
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
