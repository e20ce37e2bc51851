// The stress scene of the match's moving parts at their limits: on the
// sandbox's area 1 (the generated data set held by the fake host), four
// characters in the air over the ledge (code 4) cells, 64 items flying, 16
// special slots running, 256 effect instances and 256 particles. The effect
// file is replaced by one definition that runs forever, follows its owner,
// animates frame, colour, offset, scale and rotation at random and spawns a
// particle every frame; its particles move, fade, grow and turn for 60
// frames. Every frame tops the pools up again (and the characters' hit
// points), so each frame of the match's own loop meets them full.
#ifndef KS_TOOLS_MATCH_STRESS_STRESSSCENE_H
#define KS_TOOLS_MATCH_STRESS_STRESSSCENE_H

#include <cstdint>
#include <memory>

#include "game/frame/gamerand.h"
#include "game/match/match.h"
#include "game/testhost/fakehost.h"

class CStressScene {
public:
    // Sets the scene up (fatal errors of the game throw CExceptGame).
    CStressScene();
    ~CStressScene();

    // Fills every pool to its limit and puts the characters back in the air.
    void TopUp();
    // One frame of the match's loop (update, hits, draw order, drawing
    // preparation, the fake host's frame wait); false when the match ended.
    bool Frame();

    CMatch& Match() { return *match_; }
    FakeHost& Host() { return host_; }

private:
    FakeHost host_;
    CRandLcg random_;
    std::unique_ptr<CMatch> match_;
};

#endif
