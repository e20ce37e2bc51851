// The CPU controller: creation and seeding; decisions to come.
#include "game/match/cpucontroller.h"

#include "game/match/match.h"
#include "game/match/matchclock.h"

CControllerRef CCpuController::Create(CMatch* match, int32_t player, bool seedFromClock)
{
    kevra::DRefPtr<CCpuController> cpu;
    cpu.Create(1);
    cpu->match = match;
    cpu->player = player;
    cpu->charaId = match && player >= 0 && player < 4 ? match->charaId[player] : 0;
    cpu->seedFromClock = seedFromClock;
    cpu->seed = seedFromClock ? matchClockNow() : static_cast<uint32_t>(player) * 4357u;
    cpu->random.Seed(cpu->seed);
    return cpu;
}

void CCpuController::Update()
{
    for (bool& f : dirHeld)
        f = false;
    for (bool& f : dirPressed)
        f = false;
    for (bool& f : buttonHeld)
        f = false;
    for (bool& f : buttonPressed)
        f = false;
}
