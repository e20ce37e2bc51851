// The match object: set-up words, Setup, area changes, the end test and the
// small operations other parts call.
#include "game/match/match.h"

#include <algorithm>

#include "game/frame/assetnames.h"
#include "game/frame/factories.h"
#include "game/frame/ui/uikit.h"
#include "game/match/bgm.h"
#include "game/match/cpucontroller.h"
#include "game/match/netcontroller.h"
#include "game/match/netseam.h"
#include "game/match/padcontroller.h"

CMatch::CMatch() { drawList.SetUnowned(drawInline); }

CMatch::~CMatch() { ReleaseResources(); }

void CMatch::Reset()
{
    for (int i = 0; i < 4; ++i) {
        charaId[i] = 0;
        playerType[i] = 0;
    }
    stageType = 0;
    stageNumber = 0;
    drawCapacity = 8;
    drawCount = 0;
    drawList = nullptr;
    drawList.SetUnowned(drawInline);
    attackIdCounter = 0;
}

void CMatch::SetPlayer(int32_t i, int32_t chara, float hp, int32_t item)
{
    if (i < 0 || i > 3)
        return;
    charaId[i] = chara;
    startHp[i] = hp;
    startItem[i] = item;
}

void CMatch::SetPlayerType(int32_t i, int32_t type)
{
    if (i >= 0 && i <= 3)
        playerType[i] = type;
}

void CMatch::SetStage(int32_t type, int32_t number)
{
    stageType = type;
    stageNumber = number;
}

void CMatch::Setup()
{
    uiShowCursor(false);
    netMode = false;
    resyncPending = true;
    cameraReset = areaMayEnd = someoneFell = raceStarted = false;
    for (int i = 0; i < 4; ++i) {
        state[i] = PlayerPlaying;
        rank[i] = -1;
        score[i] = backGuard[i] = fallGuard[i] = 0;
        falseStarts[i] = 0;
    }
    freezeFrames = flashFrames = 0;
    flashImage = sysCreateImage(1, 1);
    g_host.kstsFillImage(hostHandle(flashImage), 0, 0, 0, 1);
    specialBackImage = sysLoadImage("data/sys/game_special_backitem");
    firstRuleStep = 1;
    areaChangeRequest = false;
    // The UI kit's blank image; a match run without the UI kit (a tool, a
    // test) makes its own.
    rootImage = uiGetBlankImage();
    if (!rootImage)
        rootImage = sysCreateImage(1, 1);
    worldRoot = sysCreateSprite(rootImage, 0, 2);

    items.Load(this);
    specials.Init(this);
    stage.Load(stageType, stageNumber, this);
    hud.Load(this);
    effects.Init(this);
    seGame.Load(0);

    for (int i = 0; i < 4; ++i)
        controllers[i] = CreateController(i);
    LoadCharas();

    // The fanfare's one entry plays once (repeat 0; repeat n plays n more
    // times): it is a fanfare, not a piece that repeats.
    fanfare = nullptr;
    if (sysIsStreamExist("data/bgm/fanfare")) {
        fanfare = sysCreateStream();
        sysAddStreamList(fanfare, "data/bgm/fanfare", 0, 0, 0);
    }
    bgmStop();
}

CControllerRef CMatch::CreateController(int32_t i)
{
    if (i < 0 || i > 3)
        return nullptr;
    if (controllerFactory)
        return controllerFactory(this, i, playerType[i], controllerFactoryContext);
    switch (playerType[i]) {
    case ControllerPad:
        return CPadController::Create(this, i);
    case ControllerNet:
        return CNetController::Create(this, i);
    default:
        return CCpuController::Create(this, i, true);
    }
}

CControllerRef CMatch::GetController(int32_t i) const
{
    return i >= 0 && i <= 3 ? controllers[i] : nullptr;
}

CChara* CMatch::GetChara(int32_t i) const { return i >= 0 && i <= 3 ? charas[i].Get() : nullptr; }

int32_t CMatch::NewAttackId()
{
    ++attackIdCounter;
    if (attackIdCounter == 0)
        attackIdCounter = 1;
    return static_cast<int32_t>(attackIdCounter);
}

void CMatch::SetFreeze(int32_t frames, int32_t owner)
{
    freezeFrames = frames;
    freezeOwner = owner;
}

void CMatch::StartFlash(int32_t frames)
{
    flashFrames = frames;
    g_host.kstsFillImage(hostHandle(flashImage), 1, 1, 1, 1);
}

void CMatch::AttachToWorld(const CSpriteRef& sprite)
{
    g_host.kstsConnectSprite(hostHandle(sprite), hostHandle(worldRoot));
}

void CMatch::SetScroll(int32_t& x, int32_t& y)
{
    const CStageArea* area = stage.Current();
    const int64_t width = area ? area->width : 640, height = area ? area->height : 480;
    int64_t sx = std::min<int64_t>(x, 0), sy = std::min<int64_t>(y, 0);
    sx = std::max<int64_t>(sx, 640 - width);
    sy = std::max<int64_t>(sy, 480 - height);
    x = static_cast<int32_t>(sx);
    y = static_cast<int32_t>(sy);
    g_host.kstsSetSpritePos(hostHandle(worldRoot), x, y);
}

void CMatch::Resync()
{
    if (netMode) {
        netSeamSyncStart();
        netSeamUpdateInput();
        netSeamSyncStart();
    }
    g_host.ksClearTime();
}

void CMatch::ChangeArea(bool advance)
{
    const int32_t next = stage.currentArea + (advance ? 1 : 0);
    const bool firstArea = next == 0;
    const bool fell = someoneFell;

    effects.Clear();
    hud.ClearPopups();
    specials.KillAll();
    stage.LoadArea(next);
    seGame.StopAll();

    // Start slots: the placed players by place, 15 frames apart (no wait
    // after the first when someone fell), then the others in player order.
    int32_t order[4] = {-1, -1, -1, -1}, wait[4] = {};
    int32_t slot = 0, w = 0;
    for (int32_t r = 0; r < 4; ++r)
        for (int32_t i = 0; i < 4; ++i)
            if (rank[i] == r) {
                order[slot] = i;
                wait[slot] = w;
                if (!(slot == 0 && fell))
                    w += 15;
                ++slot;
            }
    for (int32_t i = 0; i < 4; ++i)
        if (rank[i] < 0 || rank[i] > 3) {
            order[slot] = i;
            wait[slot] = w;
            ++slot;
        }
    PlaceCharas(firstArea, order, wait);

    for (int32_t i = 0; i < 4; ++i)
        if (state[i] != PlayerRetired) {
            state[i] = PlayerPlaying;
            rank[i] = -1;
        }
    // A player whose machine is gone stays out of play: placement retired its
    // character again, and back in play it would hold the area open for ever.
    // It was scored when it went, so nothing is scored now.
    for (int32_t i = 0; i < 4; ++i)
        if (state[i] == PlayerPlaying && HasChara(i) && charas[i]->NetRetired())
            PutOut(i);
    areaMayEnd = someoneFell = false;
    for (int32_t i = 0; i < 4; ++i)
        backGuard[i] = fallGuard[i] = 0;
    firstRuleStep = 1;
    freezeFrames = flashFrames = 0;
    g_host.kstsFillImage(hostHandle(flashImage), 0, 0, 0, 1);
    ++areaChanges;
    Resync();
    resyncPending = true;
}

bool CMatch::IsOver()
{
    if (!areaMayEnd)
        return false;
    bool allRetired = true;
    for (int32_t i = 0; i < 4; ++i) {
        if (InPlay(i))
            return false;
        allRetired = allRetired && state[i] == PlayerRetired;
    }
    if (allRetired)
        return true;
    if ((stageType == 1 && stage.currentArea == 12) || stageType == 4)
        return true;
    // The last area of a stage ends the match too, so a stage with fewer
    // areas than the rules name never runs past its end.
    if (static_cast<uint32_t>(stage.currentArea) + 1 >= stage.areaCount)
        return true;
    ChangeArea(true);
    return false;
}

bool CMatch::InPlay(int32_t i) const
{
    const int32_t s = state[i & 3];
    return s == PlayerPlaying || s == PlayerHalted || s == PlayerReturning;
}

void CMatch::ReleaseResources()
{
    for (kevra::DRefPtr<CChara>& c : charas)
        c = nullptr;
    for (CControllerRef& c : controllers) {
        if (c)
            c->Release();
        c = nullptr;
    }
    stage.ReleaseAreas();
    seGame.Release();
    hud.Release();
    worldRoot = nullptr;
    rootImage = nullptr;
    overlaySprite = nullptr;
    drawList = nullptr;
    drawList.SetUnowned(drawInline);
    drawCapacity = 8;
    drawCount = 0;
}
