// One frame of a menu scene, with its time split for the benchmarks.
#include "game/frame/gametimes.h"
#include "game/frame/hostapi.h"
#include "game/frame/sysfatal.h"
#include "game/frame/ui/uiwindow.h"
#include "game/match/courseinfo.h"
#include "game/match/netseam.h"
#include "game/scenes/menu/menuresources.h"

namespace {

double g_lastWaitEnd = 0;

}  // namespace

void menuFrame()
{
    const bool timed = gameTimesOn();
    double start = timed ? gameTimesNow() : 0;
    uiUpdate(1);
    if (courseNetMode)
        netSeamSendHello();
    double rendered = timed ? gameTimesNow() : 0;
    g_host.kstsRender();
    double presented = timed ? gameTimesNow() : 0;
    g_host.kstsPresent();
    double waited = timed ? gameTimesNow() : 0;
    g_host.ksWaitTime();
    if (timed) {
        double end = gameTimesNow();
        // The game's work: the scene's step since the last wait, and the pump.
        double game = (g_lastWaitEnd > 0 ? rendered - g_lastWaitEnd : rendered - start);
        gameTimesFrame(game, presented - rendered, waited - presented, end - waited);
        g_lastWaitEnd = end;
    }
    if (g_host.ksIsExit())
        sysAbort();
}

void menuStartClock()
{
    g_host.kstsRender();
    g_host.ksClearTime();
    g_lastWaitEnd = 0;
}
