// What the menu screens' tests share: a fake host holding the generated data
// set with the default configuration and the music list read, keys pressed on
// one frame, and at the end the shared menu resources released, no message
// shown and every sprite, image, font, stream and sound given back.
#ifndef KS_TESTS_GAME_SCENES_MENUS_SCENE_SUPPORT_H
#define KS_TESTS_GAME_SCENES_MENUS_SCENE_SUPPORT_H

#include <gtest/gtest.h>

#include "game/frame/config.h"
#include "game/match/bgm.h"
#include "game/scenes/menu/menuresources.h"
#include "tests/game/frame/frame_support.h"
#include "tests/game/match/match_support.h"

// Keyboard states: 0-3 up, down, left, right; 4 Front, 5 Back.
constexpr uint64_t kKeyUp = 1 << 0, kKeyDown = 1 << 1, kKeyLeft = 1 << 2, kKeyRight = 1 << 3, kKeyFront = 1 << 4,
                   kKeyBack = 1 << 5;

class SceneTest : public FrameTest {
protected:
    SceneTest()
    {
        AddSet(host, WholeSet());
        g_config = CGameConfig();
        bgmInit();
    }
    ~SceneTest() override
    {
        host.SetFrameHook(nullptr);
        for (const FakeHost::Message& m : host.Messages())
            ADD_FAILURE() << "message: " << m.text;
        menuReleaseAll();
        bgmExit();
        for (FakeHost::Kind kind : {FakeHost::Kind::Image, FakeHost::Kind::Sprite, FakeHost::Kind::Char,
                                    FakeHost::Kind::Stream, FakeHost::Kind::Sound})
            EXPECT_EQ(host.Live(kind), 0) << static_cast<int>(kind);
    }
    // The keys are down on the one frame f, then up.
    void Press(int32_t f, uint64_t keys)
    {
        host.ScriptInput(0, f, keys);
        host.ScriptInput(0, f + 1, 0);
    }
};

#endif
