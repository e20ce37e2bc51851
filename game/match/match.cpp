// The match's data and the small operations other parts call.
#include "game/match/match.h"

#include <algorithm>

#include "game/match/cpucontroller.h"
#include "game/match/netcontroller.h"
#include "game/match/padcontroller.h"

CMatch::~CMatch() { ReleaseResources(); }

void CMatch::Reset()
{
    for (int i = 0; i < 4; ++i) {
        charaId[i] = 0;
        playerType[i] = 0;
    }
    stageType = 0;
    stageNumber = 0;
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

int32_t CMatch::NewAttackId()
{
    ++attackIdCounter;
    if (attackIdCounter == 0)
        attackIdCounter = 1;
    return static_cast<int32_t>(attackIdCounter);
}

void CMatch::ForgetAttackId(int32_t id)
{
    if (id == 0)
        return;
    for (const CCharaRef& c : charas)
        if (c)
            for (int32_t& h : c->hitIds)
                if (h == id)
                    h = 0;
}

CChara* CMatch::GetChara(int32_t i) const { return i >= 0 && i <= 3 ? charas[i].Get() : nullptr; }

void CMatch::SetFreeze(int32_t frames, int32_t owner)
{
    freezeFrames = frames;
    freezeOwner = owner;
}

void CMatch::StartFlash(int32_t frames)
{
    flashFrames = frames;
    if (flashImage)
        g_host.kstsFillImage(hostHandle(flashImage), 1, 1, 1, 1);
}

// --- Player state operations ---

namespace {

bool PlaceTaken(const CMatch& m, int32_t place)
{
    for (int32_t r : m.rank)
        if (r == place)
            return true;
    return false;
}

}  // namespace

void CMatch::AddScore(int32_t i, int32_t d)
{
    if (i < 0 || i > 3)
        return;
    score[i] += d;
    if (d != 0)
        hud.ShowScore(i, d);
    if (d > 0)
        seGame.Play(8);
    else if (d < 0)
        seGame.Play(9);
}

void CMatch::AssignRank(int32_t i, bool best)
{
    if (i < 0 || i > 3 || rank[i] >= 0)
        return;
    if (best) {
        for (int32_t place = 0; place < 4; ++place)
            if (!PlaceTaken(*this, place)) {
                rank[i] = place;
                seGame.Play(25);
                return;
            }
    } else {
        for (int32_t place = 3; place >= 0; --place)
            if (!PlaceTaken(*this, place)) {
                rank[i] = place;
                return;
            }
    }
}

void CMatch::Finish(int32_t i, bool best)
{
    if (i < 0 || i > 3)
        return;
    state[i] = PlayerFinished;
    AssignRank(i, best);
}

void CMatch::KnockOut(int32_t i)
{
    if (i < 0 || i > 3)
        return;
    if (stageType == 4) {
        state[i] = PlayerFinished;
        AssignRank(i, false);
        return;
    }
    state[i] = PlayerOut;
    AddScore(i, -10);
}

void CMatch::Disqualify(int32_t i)
{
    if (i < 0 || i > 3)
        return;
    if (stageType == 4) {
        KnockOut(i);
        return;
    }
    state[i] = PlayerRetired;
    AddScore(i, -50);
}

void CMatch::Halt(int32_t i)
{
    if (i >= 0 && i <= 3)
        state[i] = PlayerHalted;
}

void CMatch::PlayerFell(int32_t i)
{
    if (i < 0 || i > 3)
        return;
    someoneFell = true;
    state[i] = PlayerReturning;
    if (fallGuard[i] == 0) {
        AddScore(i, -10);
        seGame.Play(20);
    }
    fallGuard[i] = 60;
}

void CMatch::ReturnToPlay(int32_t i)
{
    if (i < 0 || i > 3)
        return;
    state[i] = PlayerPlaying;
    if (backGuard[i] == 0)
        seGame.Play(21);
    backGuard[i] = 60;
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

void CMatch::ReleaseResources()
{
    for (CCharaRef& c : charas)
        c = nullptr;
    for (CControllerRef& c : controllers) {
        if (c)
            c->Release();
        c = nullptr;
    }
    stage.ReleaseAreas();
    seGame.Release();
    worldRoot = nullptr;
    flashImage = nullptr;
    specialBackImage = nullptr;
}
