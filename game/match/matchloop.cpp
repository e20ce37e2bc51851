// The match's frame loop: per frame the UI pump, the net check, a pending
// area restart, the end test, one of the flash, freeze or normal branches,
// the rules, the camera (every frame of drawing parity, drawn or late), the
// draw when the frame is not late, the frame wait.
#include <cstdint>

#include "game/frame/factories.h"
#include "game/frame/sysfatal.h"
#include "game/frame/ui/uiwindow.h"
#include "game/match/bgm.h"
#include "game/match/match.h"
#include "game/match/netseam.h"

void CMatch::Run(bool net)
{
    RunBegin(net);
    while (RunFrame()) {
    }
    RunEnd();
}

void CMatch::RunBegin(bool net)
{
    netMode = net;
    for (const CControllerRef& c : controllers)
        if (c)
            c->Begin();
    bgmPlay(stage.bgmId, true);
    if (netMode) {
        netSeamSyncStart();
        netSeamUpdateInput();
        netSeamSyncStart();
    }
    g_host.ksClearTime();
    frameParity = 0;
}

void CMatch::RunEnd()
{
    for (const CControllerRef& c : controllers)
        if (c)
            c->End();
}

bool CMatch::RunFrame()
{
    uiUpdate(1);
    if (netMode) {
        netSeamSendHello();
        if (netSeamSessionDown())
            return false;
    }
    if (areaChangeRequest) {
        ChangeArea(false);
        areaChangeRequest = false;
    }
    if (IsOver())
        return false;

    drewLastFrame = false;
    if (flashFrames > 0) {
        FlashFrame();
    } else {
        if (freezeFrames > 0)
            FreezeFrame();
        else
            NormalFrame();
        UpdateRules();
        hud.Update();
        seGame.Update();
        if (frameParity == 0) {
            // The camera feeds the simulation (the fall-out and return
            // tests read the scroll), so it runs whether or not this
            // machine is late; so does the resynchronisation after a load.
            StepCamera();
            if (!g_host.ksIsDelayTime()) {
                DrawFrame();
                drewLastFrame = true;
            }
            if (resyncPending) {
                Resync();
                resyncPending = false;
            }
        }
        if (netMode)
            frameParity = (frameParity + 1) % 2;
    }
    ++framesRun;
    g_host.ksWaitTime();
    if (g_host.ksIsExit())
        sysAbort();
    return true;
}

void CMatch::FlashFrame()
{
    lastBranch = BranchFlash;
    --flashFrames;
    if (!overlaySprite) {
        overlaySprite = sysCreateSprite(flashImage, 127, 0);
        g_host.kstsSetSpriteSize(hostHandle(overlaySprite), 640, 480);
        g_host.kstsRender();
        g_host.kstsPresent();
    }
    if (flashFrames == 0) {
        g_host.kstsFillImage(hostHandle(flashImage), 0, 0, 0, 1);
        overlaySprite = nullptr;
    }
}

void CMatch::FreezeFrame()
{
    lastBranch = BranchFreeze;
    --freezeFrames;
    if (!overlaySprite) {
        overlaySprite = sysCreateSprite(flashImage, 0, 0);
        const ksHandle s = hostHandle(overlaySprite);
        g_host.kstsSetSpriteSize(s, 640, 480);
        g_host.kstsSetSpriteBlend(s, 1);
        for (int32_t corner = 0; corner < 4; ++corner)
            g_host.kstsSetSpriteColorA(s, corner, 0.75f);
    }
    for (const CControllerRef& c : controllers)
        if (c)
            c->Update();
    const int32_t owner = freezeOwner & 3;
    UpdateChara(owner);
    specials.UpdateOwner(owner);
    effects.UpdateOwner(owner);
}

void CMatch::NormalFrame()
{
    lastBranch = BranchNormal;
    overlaySprite = nullptr;
    for (int32_t i = 0; i < 4; ++i) {
        if (backGuard[i] > 0)
            --backGuard[i];
        if (fallGuard[i] > 0)
            --fallGuard[i];
        if (controllers[i])
            controllers[i]->Update();
        UpdateChara(i);
    }
    items.Update();
    for (int32_t i = 0; i < 4; ++i)
        specials.UpdateOwner(i);
    CheckHits();
    UpdateReleases();
    stage.Update();
    stage.StepDecor();
    effects.Update();
}

void CMatch::StepCamera()
{
    stage.UpdateCamera();
    if (cameraReset) {
        int32_t x = 0, y = -480;
        SetScroll(x, y);
        cameraReset = false;
    }
}

void CMatch::DrawFrame()
{
    SortDrawOrder(lastBranch == BranchFreeze);
    stage.Draw();
    PlaceCharaSprites();
    items.Draw();
    effects.Draw();
    g_host.kstsRender();
    g_host.kstsPresent();
}
