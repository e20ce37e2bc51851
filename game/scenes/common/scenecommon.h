// What the course screens share: their net steps (through the net seam, so a
// screen runs the same code with or without a session), the frame tail, the
// menu sound effects, and the frame of the guide screens.
//
// Net steps, all doing nothing outside a net course (courseNetMode):
//   sceneNetDown     the session is broken or gone: the screen leaves
//   sceneNetResync   the start barrier, one exchange step, the barrier again,
//                    so every machine starts the screen's frames together
//   sceneNetAbsent   the player's current input word carries the absent bit
#ifndef KS_GAME_SCENES_COMMON_SCENECOMMON_H
#define KS_GAME_SCENES_COMMON_SCENECOMMON_H

#include <cstdint>

#include "game/scenes/menu/menucontrollers.h"
#include "game/scenes/menu/menuwidgets.h"

struct CourseInfo;

bool sceneNetDown();
void sceneNetResync();
bool sceneNetAbsent(int32_t player);

// Plays menu sound effect n (group 1: 0 move or line shown, 1 confirm,
// 2 cancel) when the group is loaded.
void scenePlaySe(int32_t n);

// The frame tail of a screen with bars: the shared background and the bars
// move, then the menu frame (pump, hello, render, present, wait, exit test).
void sceneFrameTail(CMenuBars& bars);

// A guide screen: the guide set with the bar image, a controller for every
// human player of the course, the menu sound effects and BGM n (kept when it
// already plays). Run(step) resyncs the net, then each frame: leaves with
// false when the net session is down, updates the controllers, runs the step
// (true ends the screen with true), moves the background and bars and steps
// the frame. Run() is the plain guide: it ends on Front.
class CGuideScreen {
public:
    CGuideScreen(const CourseInfo& course, const char* barName, int32_t bgm);
    ~CGuideScreen();
    template <typename Step>
    bool Run(Step step)
    {
        Begin();
        for (;;) {
            if (sceneNetDown())
                return false;
            menuUpdateControllers(pads);
            if (step())
                return true;
            sceneFrameTail(guide.bars);
        }
    }
    bool Run()
    {
        return Run([this] { return FrontPressed(); });
    }
    // Some controller pressed Front: sound 1 and true.
    bool FrontPressed();

    CMenuGuide guide;
    CMenuControllers pads;

private:
    void Begin();
};

#endif
