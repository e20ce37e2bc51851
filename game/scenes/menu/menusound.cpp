// The menu sound-effect group and the menus' music.
#include <memory>

#include "game/match/bgm.h"
#include "game/match/segroup.h"
#include "game/scenes/menu/menuresources.h"

namespace {

std::unique_ptr<CSeGroup> g_se;

// The menus' music is looped; a piece already playing goes on.
void PlayBgm(int32_t n)
{
    if (bgmGetCurrent() != n)
        bgmPlay(n, true);
}

}  // namespace

void menuAcquireSe()
{
    if (g_se)
        return;
    auto group = std::make_unique<CSeGroup>();
    group->Load(1);
    g_se = std::move(group);
}

void menuReleaseSe()
{
    if (g_se)
        g_se->Release();
    g_se.reset();
}

CSeGroup* menuSe() { return g_se.get(); }

void menuPlayBgm2() { PlayBgm(2); }
void menuPlayBgm7() { PlayBgm(7); }
void menuStopBgm() { bgmStop(); }
