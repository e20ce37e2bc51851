// Fuzzes a whole short match from a damaged character file and fuzzed input
// (layout in fuzz_match.h): the game's own set-up and frame loop on the fake
// host (the race's start, middle and goal areas, the sandbox, the battle),
// items held from the start, effects, special moves, the CPU players and the
// net exchange, with player 0's character reading the fuzzed prop.prp. A run
// ends in the game's fatal error or after its frames; it never crashes,
// overflows or hangs, and every host object is gone with the match.
//
// Speed: the data set is generated once and stays in one fake host that
// records no calls and whose images hold no pixels (the match never reads
// them); each picture is decoded once (later loads make an image of its
// size); seven frames in eight run late, so only every eighth is drawn; a run
// plays at most 271 frames.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "game/frame/factories.h"
#include "game/frame/gamerand.h"
#include "game/frame/sysfatal.h"
#include "game/match/bgm.h"
#include "game/match/charadata.h"
#include "game/match/cpucontroller.h"
#include "game/match/inputword.h"
#include "game/match/match.h"
#include "game/match/matchclock.h"
#include "game/match/netcontroller.h"
#include "game/match/netseam.h"
#include "game/testhost/fakehost.h"
#include "tests/game/match/fuzz_match.h"
#include "tools/match_run/scriptedexchange.h"
#include "tools/mkgamedata/gamedata.h"

using namespace fuzzmatch;

namespace {

// What one run's controllers and scripted exchange read.
struct Run {
    const uint8_t* words = nullptr;
    size_t wordCount = 0;
    int32_t frame = -1;  // -1 while the controllers are made
    CScriptedExchange exchange;
};

FakeHost* g_fake = nullptr;
// Picture sizes by name and flags ({0, 0}: the load failed).
std::map<std::string, KsSize> g_pictures;
ksHandle(KSAPI* g_decode)(int32_t, int32_t, const char*, int32_t) = nullptr;
std::map<std::string, std::vector<uint8_t>> g_props;  // the generated prop.prp files by name
Run* g_run = nullptr;

uint32_t Word(int32_t player)
{
    const Run& r = *g_run;
    if (r.frame < 0 || r.wordCount == 0)
        return 0;
    uint32_t w;
    std::memcpy(&w, r.words + 4 * (static_cast<size_t>(r.frame) % r.wordCount), 4);
    const int32_t turn = 5 * player;
    return (turn == 0 ? w : (w << turn) | (w >> (32 - turn))) & kInputBitsUsed;
}

int32_t NetUpdate() { return g_run->exchange.Update(Word); }
uint32_t NetWord(int32_t player) { return g_run->exchange.Word(player); }
int32_t NetPhase() { return g_run->exchange.phase; }
bool NetDown() { return false; }
bool NetPresent(int32_t player) { return g_run->exchange.Present(player); }
uint32_t FixedClock() { return 1000000; }

// Takes its flags straight from the input word every frame.
class CWordController : public CController {
public:
    int32_t GetType() const override { return ControllerPad; }
    void Update() override { inputWordApply(Word(player), true, *this); }
};

CControllerRef MakeController(CMatch* match, int32_t i, int32_t type, void*)
{
    if (type == ControllerNet)
        return CNetController::Create(match, i);
    if (type == ControllerCpu)
        return CCpuController::Create(match, i, true);
    kevra::DRefPtr<CWordController> c;
    c.Create(1);
    c->match = match;
    c->player = i;
    return c;
}

ksHandle KSAPI LoadPictureOnce(int32_t format1, int32_t format2, const char* name, int32_t flags)
{
    const std::string key = std::string(name ? name : "") + "|" + std::to_string(flags);
    const auto found = g_pictures.find(key);
    if (found != g_pictures.end())
        return found->second.width > 0 ? g_host.kstsCreateImage(found->second.width, found->second.height) : nullptr;
    const ksHandle image = g_decode(format1, format2, name, flags);
    KsSize size = {0, 0};
    if (image)
        g_host.kstsGetImageSize(&size, image);
    g_pictures[key] = size;
    return image;
}

int32_t KSAPI LateButEveryEighth() { return g_fake->Frame() % 8 != 0 ? 1 : 0; }

void SetUp()
{
    g_fake = new FakeHost;
    g_fake->SetRecording(false);
    g_fake->SetPixels(false);
    g_fake->SetExitFrame(INT32_MAX);
    g_decode = g_host.kstsLoadImage;
    g_host.kstsLoadImage = LoadPictureOnce;
    g_host.ksIsDelayTime = LateButEveryEighth;
    mkgd::GameSet set;
    std::string error;
    if (!mkgd::MakeGameSet("", false, set, &error))
        std::abort();
    for (const auto& f : set.Files()) {
        if (f.first.compare(0, 5, "data/") != 0 || f.first.compare(0, 10, "data/menu/") == 0)
            continue;
        g_fake->AddFile(f.first, f.second);
        if (f.first.compare(0, 11, "data/chara/") == 0 && f.first.size() > 9 &&
            f.first.compare(f.first.size() - 9, 9, "/prop.prp") == 0)
            g_props.emplace(f.first, f.second);
    }
}

// Puts every seam back and the generated prop.prp that the run replaced in
// place, whatever way a run ends.
struct RunGuard {
    std::string replaced;
    ~RunGuard()
    {
        g_netSeam.Set(nullptr);
        g_matchClock.Set(nullptr);
        gameRandInstall(nullptr);
        g_run = nullptr;
        const auto generated = g_props.find(replaced);
        if (generated != g_props.end())
            g_fake->AddFile(generated->first, generated->second);
        g_fake->ClearMessages();
    }
};

void StageOf(uint8_t b, int32_t& type, int32_t& area)
{
    switch (b % 8 % 5) {
    case RaceStart:
        type = 1, area = 0;
        break;
    case RaceGoal:
        type = 1, area = 12;
        break;
    case RaceMiddle:
        type = 1, area = 1 + (b >> 3) % 11;
        break;
    case Sandbox:
        type = 2, area = (b >> 3) % 4;
        break;
    default:
        type = 4, area = 0;
        break;
    }
}

}  // namespace

// The data set is generated before the first input, outside the per-input
// time limit.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    SetUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < kHeaderBytes)
        return 0;
    Run run;
    run.wordCount = data[13];
    const size_t wordBytes = 4 * run.wordCount;
    if (size < kHeaderBytes + wordBytes)
        return 0;
    run.words = data + kHeaderBytes;
    int32_t stageType = 0, area = 0;
    StageOf(data[0], stageType, area);
    const int32_t frames = kMinFrames + data[1];
    int32_t charas[4], items[4], types[4];
    const bool netGame = (data[10] & kNetGame) != 0;
    for (int32_t i = 0; i < 4; ++i) {
        charas[i] = 1 + data[2 + i] % kCharaCount;
        items[i] = data[6 + i] % (kItemKinds + 1);
        const bool cpu = i > 0 && (data[10] >> (i - 1)) & 1;
        types[i] = cpu ? ControllerCpu : netGame ? ControllerNet : ControllerPad;
        run.exchange.net[i] = types[i] == ControllerNet;
    }

    RunGuard guard;
    g_run = &run;
    guard.replaced = std::string("data/chara/") + charaName(charas[0]) + "/prop.prp";
    g_fake->AddFile(guard.replaced, std::vector<uint8_t>(data + kHeaderBytes + wordBytes, data + size));
    CRandLcg random(data[11] | (data[12] << 8));
    gameRandInstall(&random);
    CMatchClock clock;
    clock.now = FixedClock;
    g_matchClock.Set(&clock);
    CNetSeam net;
    net.updateInput = NetUpdate;
    net.currentWord = NetWord;
    net.phase = NetPhase;
    net.sessionDown = NetDown;
    net.playerPresent = NetPresent;
    if (netGame)
        g_netSeam.Set(&net);

    try {
        bgmInit();
        charaLoadTable();
        CMatch match;
        match.Reset();
        match.SetStage(stageType, area);
        for (int32_t i = 0; i < 4; ++i) {
            match.SetPlayerType(i, types[i]);
            match.SetPlayer(i, charas[i], charaMaxHp(charas[i]), items[i]);
        }
        match.controllerFactory = MakeController;
        match.Setup();
        match.RunBegin(netGame);
        for (run.frame = 0; run.frame < frames && match.RunFrame(); ++run.frame) {
        }
        match.RunEnd();
        match.ReleaseResources();
    } catch (const CExceptGame&) {
    }
    bgmExit();
    for (int k = 0; k < static_cast<int>(FakeHost::Kind::Count); ++k)
        if (g_fake->Live(static_cast<FakeHost::Kind>(k)) != 0)
            std::abort();
    if (!g_fake->Errors().empty())
        std::abort();
    return 0;
}
