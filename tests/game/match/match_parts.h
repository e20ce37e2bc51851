// A match with the parts that items, special slots and effects use, on the
// generated set: the world root, the sandbox stage "sc" at area 0, the game
// sound group, the effects, the items and the special slots, with the math
// tables made and a random generator of its own.
#ifndef KS_TESTS_GAME_MATCH_MATCH_PARTS_H
#define KS_TESTS_GAME_MATCH_MATCH_PARTS_H

#include "base/dmath.h"
#include "game/frame/factories.h"
#include "game/frame/gamerand.h"
#include "game/match/chara.h"
#include "game/match/charadata.h"
#include "game/match/match.h"
#include "tests/game/match/match_support.h"

// A controller whose flags only the test sets.
class CPartsPad : public CController {
public:
    int32_t GetType() const override { return ControllerPad; }
    void Update() override {}
};

class MatchPartsTest : public MatchTest {
protected:
    MatchPartsTest() : random_(11)
    {
        kevra::DmathInit();
        gameRandInstall(&random_);
    }
    ~MatchPartsTest() override { gameRandInstall(nullptr); }

    // Loads the parts; the players' characters are ids 1-4 unless given. An
    // effect file, when given, replaces the generated one.
    void Start(int32_t area = 0, const mkgd::Bytes* effectFile = nullptr)
    {
        UseSet();
        if (effectFile)
            host.AddFile("data/effect/prop.prp", *effectFile);
        for (int32_t i = 0; i < 4; ++i)
            if (match.charaId[i] == 0)
                match.charaId[i] = i + 1;
        match.worldRoot = sysCreateSprite(sysCreateImage(1, 1), 0, 2);
        match.seGame.Load(0);
        match.items.Load(&match);
        match.specials.Init(&match);
        match.stage.Load(2, area, &match);
        match.effects.Init(&match);
    }

    // The whole match set up on the area (Setup: the parts above, the
    // overlay, the four characters at their start points), each character
    // with a pad that only the test presses; with ownItems each character
    // starts holding its own item.
    void StartWithCharacters(int32_t area = 0, bool ownItems = false)
    {
        UseSet();
        charaLoadTable();
        match.SetStage(2, area);
        for (int32_t i = 0; i < 4; ++i) {
            const int32_t id = match.charaId[i] ? match.charaId[i] : i + 1;
            match.SetPlayer(i, id, charaMaxHp(id), ownItems ? id - 1 : kItemRandomKind);
            match.SetPlayerType(i, ControllerPad);
        }
        match.controllerFactory = [](CMatch* m, int32_t i, int32_t, void*) -> CControllerRef {
            kevra::DRefPtr<CPartsPad> c;
            c.Create(1);
            c->match = m;
            c->player = i;
            return c;
        };
        match.Setup();
    }

    CRandLcg random_;
    CMatch match;
};

#endif
