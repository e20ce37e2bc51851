// The menu screens' controller slots.
#include "game/scenes/menu/menucontrollers.h"

#include "game/frame/config.h"
#include "game/frame/hostapi.h"
#include "game/match/courseinfo.h"
#include "game/match/netcontroller.h"
#include "game/match/netseam.h"
#include "game/match/padcontroller.h"

void menuCreateController(int32_t type, int32_t player, CControllerRef& out)
{
    // Only these two types assign a controller; any other type leaves out holding whatever it held
    // before.
    if (type == ControllerPad)
        out = CPadController::Create(nullptr, player);
    else if (type == ControllerNet)
        out = CNetController::Create(nullptr, player);
}

void menuCreatePlayerControllers(CMenuControllers& slots)
{
    // Net play needs both the net course and a live session; with the session down the local pads
    // are used even in a net course.
    if (courseNetMode && !netSeamSessionDown()) {
        for (int32_t p = 0; p < 4; ++p)
            slots[p] = CNetController::Create(nullptr, p);
        return;
    }
    const int32_t devices = g_host.ksGetInputCount();
    for (int32_t p = 0; p < 4; ++p) {
        const int32_t device = g_config.padDevice[p];
        // Player 1 gets a pad whatever its device; with 3 input devices only devices 1 and 2
        // qualify for the others, so device 0 or 3 leaves that slot unchanged.
        if (p == 0 || (device >= 1 && device <= devices - 1))
            slots[p] = CPadController::Create(nullptr, p);
    }
}

void menuCreateControllers(CMenuControllers& slots, const int32_t types[4])
{
    for (int32_t p = 0; p < 4; ++p)
        menuCreateController(types[p], p, slots[p]);
}

void menuUpdateControllers(CMenuControllers& slots)
{
    for (CControllerRef& c : slots)
        if (c)
            c->Update();
}

bool menuAnyDirPressed(const CMenuControllers& slots, int32_t k)
{
    // Empty slots are skipped and the scan stops at the first filled slot that reports k.
    for (const CControllerRef& c : slots)
        if (c && c->IsDirPressed(k))
            return true;
    return false;
}

bool menuAnyButtonPressed(const CMenuControllers& slots, int32_t k)
{
    for (const CControllerRef& c : slots)
        if (c && c->IsButtonPressed(k))
            return true;
    return false;
}

void menuReleaseControllers(CMenuControllers& slots)
{
    for (CControllerRef& c : slots) {
        if (c)
            c->Release();
        // Every slot is reset, filled or not, so after the call all four slots are empty.
        c = CControllerRef();
    }
}
