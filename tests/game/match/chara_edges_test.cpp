// Characters at the edges of what their data may give (chara_edges.h): the
// reader takes the largest values and refuses those just beyond; a whole
// match of four such characters, two of them holding items, mashing every
// input, runs with every speed inside the data's range (the sanitizers
// watch the arithmetic).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "game/frame/factories.h"
#include "game/match/chara.h"
#include "game/match/charadata.h"
#include "game/match/match.h"
#include "tests/game/match/chara_edges.h"
#include "tests/game/match/match_support.h"

namespace {

// A pad driven only by its own frame counter and player index, so every run of the match replays
// the same presses. Update clears every flag before setting new ones, so nothing held or pressed
// lingers from the frame before.
class CEdgePad : public CController {
public:
    int32_t GetType() const override { return ControllerPad; }
    // Presses and holds a little of everything, differently per player.
    void Update() override {
        // The offset of 7 per player puts each player at a different phase. For example, player
        // 2's first update uses f = 14: Right and Down are held, and Front and Jump are pressed,
        // with no dash.
        const int32_t f = frame++ + 7 * player;
        for (int k = 0; k < kDirCount; ++k)
            dirHeld[k] = dirPressed[k] = false;
        for (int k = 0; k < kButtonCount; ++k)
            buttonHeld[k] = buttonPressed[k] = false;
        dirHeld[f % 40 < 20 ? DirRight : DirLeft] = true;
        // Up or Down is held on two frames of every three, and which one is chosen follows a
        // 30-frame cycle.
        dirHeld[f % 30 < 10 ? DirUp : DirDown] = f % 3 != 0;
        dirPressed[DirDashRight] = f % 13 == 0;
        dirPressed[DirDashLeft] = f % 17 == 0;
        buttonPressed[ButtonFront] = f % 7 == 0;
        buttonPressed[ButtonBack] = f % 19 == 0;
        // Jump is pressed and held together for four frames out of every eleven.
        buttonPressed[ButtonJump] = buttonHeld[ButtonJump] = f % 11 < 4;
        buttonPressed[ButtonSpecial] = f % 23 == 0;
    }
    int32_t frame = 0;
};

// The last two arguments of the factory signature are not used.
CControllerRef MakeEdgePad(CMatch* match, int32_t i, int32_t, void*) {
    kevra::DRefPtr<CEdgePad> c;
    c.Create(1);
    c->match = match;
    c->player = i;
    return c;
}

class CharaEdgesTest : public MatchTest, public ::testing::WithParamInterface<int> {};

// Loads characters 1 and 2 with the edge file. Accepted edges must load, and every other edge must
// end fatally with the reader's message.
TEST_P(CharaEdgesTest, TheReaderTakesTheEdgesAndRefusesWhatLiesBeyond) {
    const charaedges::Edge& edge = charaedges::kEdges[GetParam()];
    for (int32_t id = 1; id <= 2; ++id) {
        host.AddFile(std::string("data/chara/") + charaName(id) + "/prop.prp",
                     charaedges::EdgeProp(id, GetParam()));
        CCharaProp p;
        if (edge.accepted)
            charaLoadProp(id, p);
        else
            EXPECT_FATAL(charaLoadProp(id, p), "ファイルから読み込めません。");
    }
}

TEST_P(CharaEdgesTest, AWholeMatchOfEdgeCharactersKeepsItsSpeeds) {
    const int e = GetParam();
    // A refused file cannot load, so refused edges have no match to run.
    if (!charaedges::kEdges[e].accepted)
        return;
    UseSet();
    for (int32_t id = 1; id <= 4; ++id)
        host.AddFile(std::string("data/chara/") + charaName(id) + "/prop.prp",
                     charaedges::EdgeProp(id, e));
    charaLoadTable();
    CMatch match;
    match.Reset();
    match.SetStage(2, 3);
    for (int32_t i = 0; i < 4; ++i) {
        // Players 0 and 1 hold item kinds 0 and 1, and the other two hold a random kind.
        match.SetPlayer(i, i + 1, charaMaxHp(i + 1), i < 2 ? i : kItemRandomKind);
        match.SetPlayerType(i, ControllerPad);
    }
    match.controllerFactory = MakeEdgePad;
    match.Setup();
    match.RunBegin(false);
    int thrown = 0;
    for (int32_t f = 0; f < 150 && match.RunFrame(); ++f) {
        for (int32_t i = 0; i < 4; ++i) {
            const CChara& c = *match.charas[i];
            // The speed is widened to int64 before abs, so the most negative int32 cannot
            // overflow.
            ASSERT_LE(std::abs(int64_t(c.vx)), kCharaMaxSpeed) << "player " << i << " frame " << f;
            ASSERT_LE(std::abs(int64_t(c.vz)), kCharaMaxSpeed) << "player " << i << " frame " << f;
            ASSERT_LE(std::abs(int64_t(c.vDepth)), kCharaMaxSpeed)
                << "player " << i << " frame " << f;
        }
        // The count is summed over frames, so one thrown item adds once for each frame it stays
        // thrown, bouncing or dropped.
        for (int32_t k = 0; k < match.items.activeCount; ++k) {
            const int32_t state = match.items.slots[match.items.order[k]].state;
            thrown += state == ItemThrown || state == ItemBouncing || state == ItemDropped;
        }
    }
    // Only "fast" sets every hand frame to -1, which releases a held item at once, so only that
    // edge must throw.
    if (std::string(charaedges::kEdges[e].name) == "fast") {
        EXPECT_GT(thrown, 0);  // the far hands threw the items
    }
    match.RunEnd();
    match.ReleaseResources();
}

INSTANTIATE_TEST_SUITE_P(Edges, CharaEdgesTest, ::testing::Range(0, charaedges::kEdgeCount),
                         [](const ::testing::TestParamInfo<int>& info) {
                             // The edge name becomes the test name, with '-' turned into '_' for
                             // gtest.
                             std::string name = charaedges::kEdges[info.param].name;
                             for (char& c : name)
                                 if (c == '-')
                                     c = '_';
                             return name;
                         });

}  // namespace
