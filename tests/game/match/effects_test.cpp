// The effect system: the generated effect file read back, timelines of
// hand-made files (the end at time 0, jumps and loops, frame sequences,
// offset speeds, the run-time limits of bad data), the pools and their
// limits, particles dying with their instance, owners followed or not, the
// corner positions of a turned and mirrored quad, and every broken effect
// variant of the data set.
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "tests/game/match/match_parts.h"
#include "tools/mkgamedata/lewriter.h"

namespace {

const char* const kCannotRead = "ファイルから読み込めません。";

// One key list of a hand-made file.
class Keys {
public:
    Keys& K(int32_t time, int32_t command)
    {
        ++count_;
        body_.Int(time);
        body_.Int(command);
        return *this;
    }
    Keys& I(int32_t v)
    {
        body_.Int(v);
        return *this;
    }
    Keys& F(float v)
    {
        body_.Float(v);
        return *this;
    }
    void WriteTo(mkgd::LeWriter& w) const
    {
        w.Int(count_);
        mkgd::Bytes b = const_cast<mkgd::LeWriter&>(body_).Data();
        w.Data().insert(w.Data().end(), b.begin(), b.end());
    }

private:
    int32_t count_ = 0;
    mkgd::LeWriter body_;
};

struct Def {
    int32_t flags = 0;
    Keys keys;
    std::vector<Keys> subs;
};

// Frames 0-5: 32 x 32 cells of img0, pivot at the centre, colour (1, 0.5,
// 0.25, 1); frame 6: 64 x 32 of img1, pivot (32, 16). The shadow: img1.
mkgd::Bytes EffectFile(const std::vector<Def>& defs)
{
    mkgd::LeWriter w;
    w.Int(7);
    for (int f = 0; f < 7; ++f) {
        const bool wide = f == 6;
        w.Int(wide ? 1 : 0);
        w.RectV({wide ? 0 : 32 * (f % 4), wide ? 0 : 32 * (f / 4), wide ? 64 : 32, 32});
        w.Point(wide ? 32 : 16, 16);
        w.Int(wide ? 64 : 32), w.Int(32), w.Int(1);
        w.ColourV({1.0f, 0.5f, 0.25f, 1.0f});
    }
    w.Int(static_cast<int32_t>(defs.size()));
    for (const Def& d : defs) {
        w.Int(d.flags);
        d.keys.WriteTo(w);
        w.Int(static_cast<int32_t>(d.subs.size()));
        for (const Keys& s : d.subs)
            s.WriteTo(w);
    }
    w.Int(1);
    w.RectV({0, 0, 64, 32});
    w.Point(32, 16);
    w.Float(0.5f), w.Float(1.0f), w.Float(0.005f);
    return w.Take();
}

class EffectsTest : public MatchPartsTest {
protected:
    void Start() { MatchPartsTest::Start(); }
    void Start(const std::vector<Def>& defs)
    {
        const mkgd::Bytes file = EffectFile(defs);
        MatchPartsTest::Start(0, &file);
    }

    // Live sprites in four-corner mode: those of effect runs.
    int EffectSprites() const
    {
        int n = 0;
        for (ksHandle h : host.DrawOrder())
            n += host.FindSprite(h)->nc;
        return n;
    }

    // Special slot k as an owner at the point (the effect owner 68 + k).
    int32_t OwnerAt(int32_t k, int32_t x, int32_t y)
    {
        match.specials.slots[k].kind = 0;
        match.specials.slots[k].x = x;
        match.specials.slots[k].y = y;
        match.specials.slots[k].z = 0;
        return 68 + k;
    }

    void Spawn(int32_t def, int32_t owner = 0, int32_t facing = 1, CEffectPoint at = CEffectPoint(),
               float angle = 0.0f)
    {
        match.effects.Spawn(def, at, owner, facing, 1.0f, angle);
    }

    const EffectRun& Run(int32_t i = 0) const
    {
        return match.effects.instances[match.effects.instanceIndex[i]].run;
    }

};

TEST_F(EffectsTest, TheGeneratedFileReadsBackAsWritten)
{
    Start();
    const CEffectData& d = match.effects.data;
    ASSERT_EQ(d.frameCount, 9u);
    ASSERT_EQ(d.defCount, 14u);
    EXPECT_EQ(d.frames[8].image, 1);
    EXPECT_EQ(d.frames[8].pivotX, 0.5f);
    EXPECT_EQ(d.frames[1].blend, 4);
    // Two pictures, each loaded once; the shadow's picture is one of them.
    EXPECT_EQ(match.effects.imageCount, 2u);
    int loads = 0;
    for (const std::string& call : host.CallsOf("kstsLoadImage"))
        loads += call.find("data/effect/img") != std::string::npos;
    EXPECT_EQ(loads, 2);
    EXPECT_EQ(match.effects.shadowImage, 1);
    EXPECT_EQ(d.shadow.falloff, 0.005f);
    // Definition 7 was written in reverse time order.
    const CEffectKeyList& k7 = d.defs[7].keys;
    ASSERT_EQ(k7.count, 3u);
    EXPECT_EQ(k7.keys[0].time, 0);
    EXPECT_EQ(k7.keys[2].command, EffectEnd);
    // Stored forms: degrees to radians, pixel speeds to 1/256, base + low and
    // high - low.
    const CEffectKeyList& k3 = d.defs[3].keys;
    EXPECT_NEAR(k3.keys[1].f[2], 0.7853982f, 1e-6);
    const CEffectKeyList& k1 = d.defs[1].keys;
    EXPECT_EQ(k1.keys[1].command, EffectOffsetVelocity);
    EXPECT_EQ(k1.keys[1].n[0], 128);
    EXPECT_EQ(k1.keys[1].n[1], -64);
    const CEffectKeyList& k4 = d.defs[4].keys;
    EXPECT_EQ(k4.keys[1].command, EffectColourRandom);
    EXPECT_EQ(k4.keys[1].f[0], 0.5f);
    EXPECT_EQ(k4.keys[1].f[4], 0.5f);
    EXPECT_EQ(k4.keys[1].n[0], 3);
}

TEST_F(EffectsTest, AnEndAtTimeZeroEndsAtTheFirstUpdateAndNeverDraws)
{
    Def d;
    d.keys.K(0, 4).I(1);
    d.keys.K(0, 0);
    Start({d});
    Spawn(0);
    EXPECT_EQ(match.effects.ActiveInstances(), 1);
    match.effects.Update();
    EXPECT_EQ(match.effects.ActiveInstances(), 0);
    match.effects.Draw();
    EXPECT_EQ(host.Count("kstsSetSpriteNcMode"), 0);
}

TEST_F(EffectsTest, AJumpBackLoopsAndKeysAtItsTargetRunAgainInTheSameUpdate)
{
    // Sound 3 at time 2, a jump from 4 back to 2: the sound plays at counter
    // 2 and again in every update that runs the jump.
    Def d;
    d.keys.K(0, 4).I(0);
    d.keys.K(2, 24).I(3);
    d.keys.K(4, 1).I(2);
    d.keys.K(9, 0);
    Start({d});
    Spawn(0);
    std::vector<int32_t> counters;
    std::vector<int> plays;
    for (int u = 0; u < 8; ++u) {
        host.ClearCalls();
        match.effects.Update();
        counters.push_back(Run().counter);
        plays.push_back(host.Count("ksPlaySound"));
    }
    EXPECT_EQ(counters, (std::vector<int32_t>{0, 1, 2, 3, 2, 3, 2, 3}));
    EXPECT_EQ(plays, (std::vector<int>{0, 0, 1, 0, 1, 0, 1, 0}));
    EXPECT_EQ(match.effects.ActiveInstances(), 1);
}

TEST_F(EffectsTest, AFrameSequenceShowsEachFrameForItsPeriodAndHoldsTheLast)
{
    Def d;
    d.keys.K(0, 5).I(2).I(5).I(3);
    d.keys.K(40, 0);
    Start({d});
    Spawn(0);
    std::vector<int32_t> frames;
    for (int u = 0; u < 16; ++u) {
        match.effects.Update();
        frames.push_back(Run().frame);
    }
    EXPECT_EQ(frames, (std::vector<int32_t>{2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 5, 5, 5, 5, 5}));
    EXPECT_EQ(Run().frameMode, 1);
}

TEST_F(EffectsTest, OffsetSpeedsMoveWholePixelsTowardZeroAndKeepTheSignedRest)
{
    Def d;
    d.keys.K(0, 4).I(0);
    d.keys.K(0, 13).F(-1.5f).F(0.75f);
    d.keys.K(40, 0);
    Start({d});
    Spawn(0);
    std::vector<int32_t> xs, ys;
    for (int u = 0; u < 4; ++u) {
        match.effects.Update();
        xs.push_back(Run().offsetX);
        ys.push_back(Run().offsetY);
    }
    EXPECT_EQ(xs, (std::vector<int32_t>{-1, -3, -4, -6}));
    EXPECT_EQ(ys, (std::vector<int32_t>{0, 1, 2, 3}));
    EXPECT_EQ(Run().restX, 0);
}

// Data that breaks the limits of timelines: each run ends, none hangs.
TEST_F(EffectsTest, BadTimelinesEndInsteadOfHanging)
{
    struct Case {
        const char* name;
        std::function<void(Keys&)> keys;
        int updates;  // the update in which the run ends
    };
    const Case cases[] = {
        {"jump to its own time", [](Keys& k) { k.K(0, 4).I(0).K(3, 1).I(3); }, 4},
        {"jump to the time of a key before it that jumps back", [](Keys& k) { k.K(2, 1).I(3).K(3, 1).I(2); }, 3},
        {"jump past the last key", [](Keys& k) { k.K(0, 4).I(0).K(2, 1).I(50).K(4, 3); }, 3},
        {"empty list", [](Keys&) {}, 1},
        {"no end command", [](Keys& k) { k.K(0, 4).I(0).K(1, 3); }, 2},
    };
    std::vector<Def> defs(std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i)
        cases[i].keys(defs[i].keys);
    Start(defs);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        Spawn(static_cast<int32_t>(i));
        int u = 0;
        while (match.effects.ActiveInstances() > 0 && u < 100) {
            match.effects.Update();
            ++u;
        }
        EXPECT_EQ(u, cases[i].updates);
    }
}

TEST_F(EffectsTest, FreeingAnInstanceFreesItsParticlesAlsoThoseOfTheSameFrame)
{
    Def parent;
    parent.keys.K(0, 4).I(0).K(0, 2).I(0).K(1, 2).I(0).K(1, 0);
    Def other;
    other.keys.K(0, 4).I(1).K(0, 2).I(0).K(20, 0);
    Keys sub;
    sub.K(0, 4).I(2).K(30, 0);
    parent.subs.push_back(sub);
    other.subs.push_back(sub);
    Start({parent, other});
    Spawn(0);
    Spawn(1);
    match.effects.Update();
    EXPECT_EQ(match.effects.ActiveParticles(), 2);
    match.effects.Draw();
    // The second update spawns a particle of instance 0 and then ends it.
    match.effects.Update();
    EXPECT_EQ(match.effects.ActiveInstances(), 1);
    ASSERT_EQ(match.effects.ActiveParticles(), 1);
    EXPECT_EQ(match.effects.particles[match.effects.particleIndex[0]].parent, match.effects.instanceIndex[0]);
    // Only the live runs keep sprites: one instance, one particle.
    EXPECT_EQ(EffectSprites(), 2);
}

// A particle spawned by a particle takes its first step in the same update;
// a chain of particles that each spawn the next and end at once stops at the
// update's step budget (logged) and goes on in the next update.
TEST_F(EffectsTest, AParticleOfAParticleStartsInTheSameUpdateAndAnEndlessChainStops) {
    Def d;
    d.keys.K(0, 2).I(0).K(50, 0);
    Keys first, second, chain;
    first.K(0, 2).I(1).K(50, 0);   // spawns the second
    second.K(0, 4).I(3).K(50, 0);  // shows frame 3
    chain.K(0, 2).I(2).K(0, 0);    // spawns itself and ends
    d.subs = {first, second, chain};
    Def endless;
    endless.keys.K(0, 2).I(2).K(50, 0);
    endless.subs = d.subs;
    Start({d, endless});
    Spawn(0);
    match.effects.Update();
    ASSERT_EQ(match.effects.ActiveParticles(), 2);
    for (int32_t i = 0; i < 2; ++i) {
        const EffectRun& p = match.effects.particles[match.effects.particleIndex[i]];
        EXPECT_EQ(p.counter, 0) << i;  // both stepped once
    }
    EXPECT_EQ(match.effects.particles[match.effects.particleIndex[1]].frame, 3);
    EXPECT_EQ(match.effects.particles[match.effects.particleIndex[1]].frameMode, 1);
    EXPECT_EQ(Log().find("without a stop"), std::string::npos);

    Spawn(1);
    match.effects.Update();                         // ends
    EXPECT_EQ(match.effects.ActiveParticles(), 3);  // the two, and the chain's next link
    EXPECT_NE(Log().find("[CEffectManager] particles spawn and end without a stop"),
              std::string::npos);
    match.effects.Update();
    EXPECT_EQ(match.effects.ActiveParticles(), 3);
}

TEST_F(EffectsTest, PoolsHoldTwoHundredFiftySixAndIgnoreFurtherSpawns)
{
    Def d;
    d.keys.K(0, 4).I(0).K(0, 2).I(0).K(0, 2).I(0).K(50, 0);
    Keys sub;
    sub.K(0, 4).I(1).K(50, 0);
    d.subs.push_back(sub);
    Start({d});
    for (int i = 0; i < 257; ++i)
        Spawn(0);
    EXPECT_EQ(match.effects.ActiveInstances(), 256);
    match.effects.Update();
    EXPECT_EQ(match.effects.ActiveParticles(), 256);
    // An unknown definition spawns nothing and says so once.
    match.effects.Clear();
    Spawn(5);
    EXPECT_EQ(match.effects.ActiveInstances(), 0);
    EXPECT_NE(Log().find("[CEffectManager] effect definition 5 does not exist"), std::string::npos);
    EXPECT_EQ(match.effects.ActiveParticles(), 0);
}

TEST_F(EffectsTest, AFollowerMovesWithItsOwnerAndAnyOtherStaysWhereItWasSpawned)
{
    Def follower;
    follower.flags = 1;
    follower.keys.K(0, 4).I(0).K(20, 0);
    Def placed;
    placed.keys.K(0, 4).I(0).K(20, 0);
    Start({follower, placed});
    const int32_t owner = OwnerAt(2, 100, 50);
    Spawn(0, owner, 1, {10, 5});
    Spawn(1, owner, 1, {10, 5});
    match.effects.Update();
    match.specials.slots[2].x = 300;
    match.specials.slots[2].y = 90;
    match.effects.Draw();
    const FakeHost::Sprite* follows = host.FindSprite(hostHandle(Run(0).sprite));
    const FakeHost::Sprite* stays = host.FindSprite(hostHandle(Run(1).sprite));
    ASSERT_TRUE(follows && stays);
    // Corner 0 of a 32 x 32 quad centred on the anchor.
    EXPECT_EQ(follows->ncPos[0][0], 310 - 16.0f);
    EXPECT_EQ(follows->ncPos[0][1], 95 - 16.0f);
    EXPECT_EQ(stays->ncPos[0][0], 110 - 16.0f);
    EXPECT_EQ(stays->ncPos[0][1], 55 - 16.0f);
    EXPECT_TRUE(follows->nc);
    EXPECT_EQ(follows->ncMap[3][0], 32);
    EXPECT_EQ(follows->ncMap[3][1], 32);
    EXPECT_EQ(follows->color[2][1], 0.5f);
}

TEST_F(EffectsTest, AQuadFacingLeftWithAQuarterTurnHasHandComputedCorners)
{
    // Frame 6 is 64 x 32 with its pivot at the centre. Facing left at a
    // quarter turn, M = Ry(pi) Rz(pi/2) maps (x, y) to (y, x).
    Def d;
    d.keys.K(0, 4).I(6).K(20, 0);
    Start({d});
    const int32_t owner = OwnerAt(0, 100, 50);
    Spawn(0, owner, 0, {10, 0}, 1.5707964f);
    match.effects.Update();
    match.effects.Draw();
    const FakeHost::Sprite* s = host.FindSprite(hostHandle(Run().sprite));
    ASSERT_TRUE(s);
    // The anchor: the owner's x less the spawn x for facing left.
    const float expected[4][2] = {{90 - 16, 50 - 32}, {90 - 16, 50 + 32}, {90 + 16, 50 - 32}, {90 + 16, 50 + 32}};
    for (int c = 0; c < 4; ++c) {
        EXPECT_NEAR(s->ncPos[c][0], expected[c][0], 1e-3) << c;
        EXPECT_NEAR(s->ncPos[c][1], expected[c][1], 1e-3) << c;
    }
}

TEST_F(EffectsTest, AFreezeStepsOnlyTheOwnersInstancesAndParticles)
{
    Def d;
    d.keys.K(0, 4).I(0).K(0, 2).I(0).K(50, 0);
    Keys sub;
    sub.K(0, 4).I(1).K(50, 0);
    d.subs.push_back(sub);
    Start({d});
    Spawn(0, 1);
    Spawn(0, 2);
    match.effects.Update();
    match.effects.UpdateOwner(2);
    match.effects.UpdateOwner(2);
    for (int32_t i = 0; i < 2; ++i) {
        const EffectInstance& inst = match.effects.instances[match.effects.instanceIndex[i]];
        EXPECT_EQ(inst.run.counter, inst.owner == 2 ? 2 : 0);
    }
    for (int32_t i = 0; i < 2; ++i) {
        const EffectRun& p = match.effects.particles[match.effects.particleIndex[i]];
        EXPECT_EQ(p.counter, match.effects.instances[p.parent].owner == 2 ? 2 : 0);
    }
}

TEST_F(EffectsTest, EveryCommandOfTheGeneratedSetRunsWithItsParticles)
{
    Start();
    for (int32_t def = 0; def < 14; ++def)
        Spawn(def, OwnerAt(def % 16, 200, 200), def % 2);
    int32_t mostParticles = 0;
    for (int u = 0; u < 40; ++u) {
        match.effects.Update();
        match.effects.Draw();
        mostParticles = std::max(mostParticles, match.effects.ActiveParticles());
    }
    EXPECT_GE(mostParticles, 6);
    // Only the looping follower is left.
    ASSERT_EQ(match.effects.ActiveInstances(), 1);
    EXPECT_EQ(match.effects.instances[match.effects.instanceIndex[0]].def, &match.effects.data.defs[5]);
    match.effects.Clear();
    EXPECT_EQ(EffectSprites(), 0);
}

TEST_F(EffectsTest, ShadowsLieUnderTheCharactersAndShrinkAsTheyRise)
{
    StartWithCharacters();
    CChara& c = *match.charas[0];
    c.SetAnimation(0, false);
    match.effects.Draw();
    // The generated poses keep (0.5, 1) as the shadow's factors, no offset;
    // the shadow picture is 64 x 32 with its pivot at the centre.
    const FakeHost::Sprite* s = host.FindSprite(hostHandle(match.effects.shadows[0]));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->width, 32);
    EXPECT_EQ(s->height, 32);
    EXPECT_EQ(s->x, c.x - 16);
    EXPECT_EQ(s->y, c.y - c.z - 16);
    EXPECT_EQ(s->level, c.drawLevel);
    EXPECT_TRUE(s->shown);
    EXPECT_EQ(s->color[2][3], 0.5f);
    // 40 pixels above the floor: (1 - 40 x 0.005) of the size.
    c.onGround = 0;
    c.baseZ = c.z;
    c.z += 40;
    match.effects.Draw();
    EXPECT_EQ(s->width, 26);
    EXPECT_EQ(s->height, 26);
    EXPECT_EQ(s->y, c.y - c.baseZ - 13);
    // An effect owned by the player follows it when its definition says so
    // (definition 5 of the generated set).
    match.effects.Spawn(5, CEffectPoint(), 0, 1, 1.0f, 0.0f);
    match.effects.Update();
    c.x += 30;
    match.effects.Draw();
    const FakeHost::Sprite* follower = host.FindSprite(hostHandle(Run().sprite));
    ASSERT_TRUE(follower);
    EXPECT_EQ(follower->ncPos[0][0], c.x - 16.0f);
    // Behind the owner: at its draw level.
    EXPECT_EQ(follower->level, c.drawLevel);
}

// The broken effect variants: faults in the file are fatal at load, the
// run-time limits end their runs.
TEST(EffectVariants, EveryBrokenEffectVariantIsRefusedOrEnds)
{
    for (const char* v : {"effect-prp-short", "effect-frame-count-huge", "effect-def-count-negative",
                          "effect-frame-out-of-range", "effect-sub-out-of-range", "effect-image-negative"}) {
        SCOPED_TRACE(v);
        FakeHost local;
        AddSet(local, VariantSet(v), "data/effect/");
        CMatch m;
        EXPECT_THROW(m.effects.Init(&m), CExceptGame);
        ASSERT_FALSE(local.Messages().empty());
        EXPECT_EQ(local.Messages().back().text, kCannotRead);
    }
    for (const char* v : {"effect-jump-self", "effect-empty-list"}) {
        SCOPED_TRACE(v);
        FakeHost local;
        AddSet(local, VariantSet(v), "data/");
        CMatch m;
        m.worldRoot = sysCreateSprite(sysCreateImage(1, 1), 0, 2);
        m.seGame.Load(0);
        m.effects.Init(&m);
        m.effects.Spawn(5, CEffectPoint(), 0, 1, 1.0f, 0.0f);
        m.effects.Spawn(9, CEffectPoint(), 0, 1, 1.0f, 0.0f);
        int u = 0;
        for (; u < 20 && m.effects.ActiveInstances() > (std::string(v) == "effect-jump-self" ? 0 : 1); ++u)
            m.effects.Update();
        EXPECT_LT(u, 20);
        m.effects.Release();
    }
}

}  // namespace
