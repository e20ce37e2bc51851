// The stress scene: set-up on the fake host and the per-frame top-up.
#include "tools/match_stress/stressscene.h"

#include "base/dmath.h"
#include "game/frame/factories.h"
#include "game/match/chara.h"
#include "game/match/charadata.h"
#include "game/match/entries.h"
#include "tools/mkgamedata/gamedata.h"
#include "tools/mkgamedata/lewriter.h"

namespace {

// A controller that presses nothing.
class CIdlePad : public CController {
public:
    int32_t GetType() const override { return ControllerPad; }
    void Update() override {}
};

CControllerRef MakeIdlePad(CMatch* match, int32_t i, int32_t, void*)
{
    kevra::DRefPtr<CIdlePad> c;
    c.Create(1);
    c->match = match;
    c->player = i;
    return c;
}

// One key list: a key count, then the keys written by `keys`.
template <typename Keys>
void KeyList(mkgd::LeWriter& w, int32_t count, Keys keys)
{
    w.Int(count);
    keys(w);
}

// The generated frames (the pictures "img0" and "img1"), one definition
// with one particle list, the generated shadow.
mkgd::Bytes StressEffects()
{
    mkgd::LeWriter w;
    w.Int(9);
    for (int f = 0; f < 9; ++f) {
        const bool shadow = f == 8;
        w.Int(shadow ? 1 : 0);
        w.RectV({shadow ? 0 : 32 * (f % 4), shadow ? 0 : 32 * (f / 4), shadow ? 64 : 32, 32});
        w.Point(shadow ? 32 : 16, 16);
        w.Int(shadow ? 64 : 32), w.Int(32), w.Int(f % 2 == 0 ? 1 : 4);
        w.ColourV({1.0f, 1.0f, 1.0f, 1.0f});
    }
    w.Int(1);
    w.Int(1);  // follows its owner
    KeyList(w, 7, [](mkgd::LeWriter& k) {
        k.Int(0), k.Int(5), k.Int(0), k.Int(7), k.Int(2);  // frames 0-7, two updates each
        k.Int(0), k.Int(10);                               // random colour every 3
        for (int c = 0; c < 4; ++c)
            k.Float(1.0f), k.Float(-0.5f), k.Float(0.0f);
        k.Int(3);
        k.Int(0), k.Int(14), k.Int(0), k.Int(-8), k.Int(8), k.Int(0), k.Int(-8), k.Int(8), k.Int(4);
        k.Int(0), k.Int(18), k.Float(1.0f), k.Float(-0.2f), k.Float(0.2f), k.Float(1.0f), k.Float(-0.2f),
            k.Float(0.2f), k.Int(5);
        k.Int(0), k.Int(21), k.Float(0.0f), k.Float(2.0f), k.Float(5.0f);  // turning
        k.Int(0), k.Int(2), k.Int(0);                                      // a particle
        k.Int(1), k.Int(1), k.Int(0);                                      // and again
    });
    w.Int(1);
    KeyList(w, 7, [](mkgd::LeWriter& k) {
        k.Int(0), k.Int(6), k.Int(0), k.Int(7), k.Int(3);
        k.Int(0), k.Int(13), k.Float(1.5f), k.Float(-2.25f);
        k.Int(0), k.Int(9), k.Float(0.0f), k.Float(-0.01f), k.Float(0.0f), k.Float(-0.015f);
        k.Int(0), k.Int(17), k.Float(0.01f), k.Float(0.01f);
        k.Int(0), k.Int(22);
        for (int a = 0; a < 3; ++a)
            k.Float(0.0f), k.Float(-45.0f), k.Float(45.0f);
        k.Int(6);
        k.Int(0), k.Int(3);
        k.Int(60), k.Int(0);
    });
    w.Int(1);
    w.RectV({0, 0, 64, 32});
    w.Point(32, 16);
    w.Float(0.5f), w.Float(1.0f), w.Float(0.005f);
    return w.Take();
}

// Over the front of the ledge platform (x 160-239, rows 276-299 code 4).
constexpr int32_t kLedgeX = 200, kLedgeRow = 290;

}  // namespace

CStressScene::CStressScene() : random_(1)
{
    kevra::DmathInit();
    gameRandInstall(&random_);
    mkgd::GameSet set;
    std::string error;
    mkgd::MakeGameSet("", false, set, &error);
    for (const auto& f : set.Files())
        if (f.first != "data.pkv")
            host_.AddFile(f.first, f.second);
    host_.AddFile("data/effect/prop.prp", StressEffects());

    match_.reset(new CMatch);
    CMatch& m = *match_;
    m.Reset();
    m.SetStage(2, 1);
    charaLoadTable();
    for (int32_t i = 0; i < 4; ++i) {
        m.SetPlayer(i, i + 1, charaMaxHp(i + 1), kItemRandomKind);
        m.SetPlayerType(i, ControllerPad);
    }
    m.controllerFactory = MakeIdlePad;
    m.Setup();
    m.RunBegin(false);
    TopUp();
}

CStressScene::~CStressScene()
{
    match_->RunEnd();
    match_.reset();
    gameRandInstall(nullptr);
}

void CStressScene::TopUp()
{
    CMatch& m = *match_;
    for (int32_t i = 0; i < 4; ++i) {
        CChara& c = *m.charas[i];
        m.state[i] = PlayerPlaying;
        c.hp = c.maxHp;
        if (c.onGround || c.state != CharaJump) {
            c.x = kLedgeX + 8 * i;
            c.y = kLedgeRow;
            c.z = 0;
            m.stage.PlaceOnGround(c.x, c.y, c.z);
            c.onGround = 1;
            c.held = -1;
            c.SetState(CharaJump);
            c.enterPending = 0;
            c.stateFrame = 0;
            c.Enter();
            c.StartAirborne(128 * (i % 2 ? 1 : -1), 0);
            c.z += 100;
            c.vz = 512;
        }
    }
    // Items fly to and fro across the area at several heights.
    while (m.items.activeCount < kItemSlots && m.items.Create(40 + 5 * m.items.activeCount, 380, kItemRandomKind, false) >= 0) {
    }
    for (int32_t k = 0; k < m.items.activeCount; ++k) {
        const int32_t s = m.items.order[k];
        ItemSlot& item = m.items.slots[s];
        if (item.state == ItemLying)
            m.items.Throw(s, k % 2, item.x, 0, item.y, item.z + 10 + (k % 5) * 8, 0, item.z);
    }
    // The slot kinds that run on their own, owned by all four players.
    static const int32_t kKinds[5] = {0, 4, 5, 6, 7};
    for (int32_t k = 0; k < kSpecialSlots; ++k)
        if (!m.specials.IsUsed(k))
            m.specials.Spawn(kKinds[k % 5], k % 4, 100 + 16 * k, 300, 0, k % 2, 1.0f);
    // Owners: players, items and special slots in turn.
    for (int32_t n = m.effects.ActiveInstances(); n < kEffectPool; ++n) {
        const int32_t owner = n % 3 == 0 ? n % 4 : n % 3 == 1 ? kEntryItemFirst + m.items.order[n % 64] : kEntryExtraFirst + n % 16;
        m.effects.Spawn(0, {n % 32 - 16, n % 24 - 12}, owner, n % 2, 1.0f + (n % 3) * 0.25f, 0.01f * n);
    }
}

bool CStressScene::Frame() { return match_->RunFrame(); }
