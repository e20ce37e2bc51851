// Fuzzes the characters' state machine, animation and movement with damaged
// data: the input is a frame count (2 bytes, little-endian, at most 200),
// that many controller words (4 bytes each) and a prop.prp given to every
// character. The four characters of a sandbox match (area 3 of "sc", the
// generated data on the fake host, set up once) load it and run that many
// frames, player i pressing the word rotated by 5 i bits; players 0 and 1
// start holding an item (kinds 0 and 1), and items move every frame, so a
// damaged hand point throws and drops them. A load either
// succeeds or ends in the game's fatal error; a run never crashes, hangs or
// reads outside its data, and every host object of the characters is gone
// with them.
#include <cstdlib>
#include <cstring>
#include <string>

#include "game/frame/factories.h"
#include "game/frame/sysfatal.h"
#include "game/match/chara.h"
#include "game/match/inputword.h"
#include "game/match/match.h"
#include "game/testhost/fakehost.h"
#include "tools/mkgamedata/gamedata.h"

namespace {

constexpr int32_t kMaxFrames = 200;

class CWordPad : public CController {
public:
    int32_t GetType() const override { return ControllerPad; }
    void Update() override { inputWordApply(word, true, *this); }
    uint32_t word = 0;
};

CControllerRef MakeWordPad(CMatch* match, int32_t i, int32_t, void*)
{
    kevra::DRefPtr<CWordPad> c;
    c.Create(1);
    c->match = match;
    c->player = i;
    return c;
}

struct Bed {
    FakeHost host;
    CMatch match;
    int32_t liveSprites = 0, liveImages = 0;
};

// Built before the first input and kept (reachable) for the whole run.
Bed* g_bed = nullptr;

void SetUp()
{
    g_bed = new Bed;
    mkgd::GameSet set;
    std::string error;
    if (!mkgd::MakeGameSet("", false, set, &error))
        std::abort();
    for (const auto& f : set.Files())
        for (const char* prefix : {"data/stage/sc/", "data/se/", "data/chara/", "data/sys/", "data/item/", "data/effect/"})
            if (f.first.compare(0, std::strlen(prefix), prefix) == 0)
                g_bed->host.AddFile(f.first, f.second);
    CMatch& m = g_bed->match;
    m.Reset();
    m.SetStage(2, 3);
    for (int32_t i = 0; i < 4; ++i) {
        m.SetPlayer(i, i + 1, 100, i < 2 ? i : kItemRandomKind);
        m.SetPlayerType(i, ControllerPad);
    }
    m.controllerFactory = MakeWordPad;
    m.worldRoot = sysCreateSprite(sysCreateImage(1, 1), 0, 2);
    m.flashImage = sysCreateImage(1, 1);
    m.specialBackImage = sysLoadImage("data/sys/game_special_backitem");
    m.items.Load(&m);
    m.specials.Init(&m);
    m.stage.Load(2, 3, &m);
    m.effects.Init(&m);
    m.seGame.Load(0);
    for (int32_t i = 0; i < 4; ++i)
        m.controllers[i] = m.CreateController(i);
    // Every run starts and ends with no item, slot or effect in play.
    m.items.Reset();
    g_bed->liveSprites = g_bed->host.Live(FakeHost::Kind::Sprite);
    g_bed->liveImages = g_bed->host.Live(FakeHost::Kind::Image);
}

uint32_t Rotated(uint32_t w, int32_t i) { return i == 0 ? w : (w << (5 * i)) | (w >> (32 - 5 * i)); }

}  // namespace

// The data set is generated before the first input, outside the per-input
// time limit (building it takes seconds under the sanitizers).
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    SetUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    int32_t frames = data[0] | (data[1] << 8);
    frames = frames > kMaxFrames ? kMaxFrames : frames;
    size_t at = 2;
    const size_t wordsEnd = at + 4 * static_cast<size_t>(frames) < size ? at + 4 * static_cast<size_t>(frames) : size;
    const std::vector<uint8_t> prop(data + wordsEnd, data + size);
    for (int32_t id = 1; id <= kCharaCount; ++id)
        g_bed->host.AddFile(std::string("data/chara/") + charaName(id) + "/prop.prp", prop);

    CMatch& m = g_bed->match;
    for (int32_t i = 0; i < 4; ++i) {
        m.state[i] = 0;
        m.rank[i] = -1;
        m.score[i] = 0;
    }
    m.raceStarted = true;
    try {
        for (int32_t i = 0; i < 4; ++i) {
            m.charas[i].Create(1);
            m.charas[i]->Load(&m, i, m.charaId[i], m.startHp[i], m.startItem[i]);
        }
        for (int32_t f = 0; f < frames; ++f, at += 4) {
            uint32_t word = 0;
            if (at + 4 <= wordsEnd)
                std::memcpy(&word, data + at, 4);
            for (int32_t i = 0; i < 4; ++i) {
                static_cast<CWordPad&>(*m.controllers[i]).word = Rotated(word, i) & kInputBitsUsed;
                m.controllers[i]->Update();
            }
            for (const CCharaRef& c : m.charas)
                c->Update();
            for (const CCharaRef& c : m.charas)
                if (c->carryUpdate && c->CarriesPlayer())
                    m.charas[c->held]->UpdateCarried(*c);
            m.items.Update();
            // Overlapping attack and body boxes hit, as the match's hit step does.
            for (int32_t a = 0; a < 4; ++a)
                for (int32_t t = 0; t < 4; ++t) {
                    const CChara& ca = *m.charas[a];
                    CChara& ct = *m.charas[t];
                    if (a != t && ca.attackId != 0 && ca.noHitPlayer != t &&
                        boxIntersect(ca.attackBox, ct.GetBodyBox(), ca.x, ca.y - ca.z, ct.x, ct.y - ct.z))
                        ct.ApplyHit(ca.attackId, a);
                }
            for (const CCharaRef& c : m.charas)
                c->UpdateSpritePosition();
        }
    } catch (const CExceptGame&) {
    }
    for (CCharaRef& c : m.charas)
        c = nullptr;
    m.effects.Clear();
    m.specials.KillAll();
    m.items.Reset();
    if (g_bed->host.Live(FakeHost::Kind::Sprite) != g_bed->liveSprites ||
        g_bed->host.Live(FakeHost::Kind::Image) != g_bed->liveImages || !g_bed->host.Errors().empty())
        std::abort();
    return 0;
}
