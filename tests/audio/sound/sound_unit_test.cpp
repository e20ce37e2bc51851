// The Sound unit on a recording DirectSound: device creation per caps and
// mode, the wave cache, voices and their choice, buffer locations, 3D
// setters, suspension, and release with sounds still held.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>

#include "audio/sound/csound.h"
#include "audio/sound/dsnd.h"
#include "audio/sound/dsnddata.h"
#include "audio/wave/dwave.h"
#include "base/ddebuglog.h"
#include "tests/audio/sound/fake_dsound.h"
#include "tests/audio/sound/program_folder.h"
#include "tests/audio/wave/wave_fixtures.h"
#include "tests/audio/wave/wave_support.h"

using namespace kevra;
using namespace fakedsound;
using namespace wavetest;

namespace {

class SoundUnitTest : public testing::Test {
protected:
    // Each test starts with this fake installed, so every DirectSound call made by device_ lands
    // in world_ and is recorded in its journal.
    void SetUp() override { Install(&world_); }
    void TearDown() override
    {
        // The device is released while the fake is still installed, and only then is the fake
        // removed.
        device_.Release();
        Install(nullptr);
    }

    // The fake DirectSound: its public fields set caps, failures and refused locations, and its
    // journal records each call as a text line.
    FakeDirectSound world_;
    Dsnd device_;
};

TEST_F(SoundUnitTest, CreateByCapsAndMode)
{
    // caps is what the fake reports from GetCaps, mode is passed to Create, listenerFails makes
    // the listener fail, flags is the expected GetFlags result, and line is the expected second
    // log line.
    struct Case {
        DWORD caps;
        uint32_t mode;
        bool listenerFails;
        uint32_t flags;
        const char* line;
    };
    const DWORD good = DSCAPS_PRIMARY16BIT | DSCAPS_SECONDARY16BIT;
    // Traced: mode 1 adds 0x1 and logs "3D", and mode 3 adds 0x3 and logs "3D Voice". Mode 2 alone
    // adds nothing. With mode 3, an emulated driver, a missing DSCAPS_SECONDARY16BIT or a failing
    // listener each drop back to the plain 0x10000.
    for (const Case& c : {Case{good, 0, false, 0x10000, "[Dsnd] Create mode\n"},
                          Case{good, 1, false, 0x10001, "[Dsnd] Create mode 3D\n"},
                          Case{good, 2, false, 0x10000, "[Dsnd] Create mode\n"},
                          Case{good, 3, false, 0x10003, "[Dsnd] Create mode 3D Voice\n"},
                          Case{good | DSCAPS_EMULDRIVER, 3, false, 0x10000, "[Dsnd] Create mode\n"},
                          Case{DSCAPS_PRIMARY16BIT, 3, false, 0x10000, "[Dsnd] Create mode\n"},
                          Case{good, 3, true, 0x10000, "[Dsnd] Create mode\n"}}) {
        // The same world_ serves every case, so each case must set both fields it depends on.
        world_.capsFlags = c.caps;
        world_.listenerFails = c.listenerFails;
        LogCapture log;
        Dsnd device;
        ASSERT_TRUE(device.Create(nullptr, c.mode));
        EXPECT_EQ(device.GetFlags(), c.flags) << c.mode;
        // The log writes every line end as CR LF.
        std::string line = c.line;
        // "[Dsnd] Create mode\n" becomes "[Dsnd] Create mode\r\n": the CR goes just before the
        // final LF.
        line.insert(line.size() - 1, "\r");
        EXPECT_EQ(log.Text(), "[Dsnd] device \"Primary Sound Driver\" driver \"fake.drv\"\r\n" + line);
        EXPECT_FALSE(device.Create(nullptr, c.mode));  // the first device stays
        EXPECT_TRUE(device.IsCreated());
        EXPECT_TRUE(device.Release());
        // A second Release finds nothing to release and reports false.
        EXPECT_FALSE(device.Release());
        // Each case must free all of its buffers, the primary included, before the next case
        // creates a device.
        EXPECT_EQ(world_.GetLiveBufferCount(), 0);
    }
    // The journal is never cleared in the loop, so these lines may come from any of the seven
    // cases. The SetFormat line is a 22050 Hz stereo 16-bit format, with 88200 = 22050 × 4 bytes
    // per frame.
    const std::vector<std::string> journal = world_.Journal();
    EXPECT_TRUE(Has(journal, "buffer0.SetFormat 1 2 22050 88200 4 16 0"));
    EXPECT_TRUE(Has(journal, "device.SetCooperativeLevel 2"));
    EXPECT_TRUE(Has(journal, "device.GetCaps size " + std::to_string(sizeof(DSCAPS))));
    EXPECT_TRUE(Has(journal, "device.CreateSoundBuffer size " + std::to_string(sizeof(DSBUFFERDESC)) +
                                 " flags 0x11 bytes 0"));
}

TEST_F(SoundUnitTest, FailuresLeaveTheUnitUncreated)
{
    // Each step of Create is made to fail in turn: device creation, then the cooperative level,
    // then the primary's format. Each failure is undone before the next one is set.
    world_.createResult = DSERR_NODRIVER;
    EXPECT_FALSE(device_.Create(nullptr, 3));
    world_.createResult = DS_OK;
    world_.cooperativeResult = DSERR_INVALIDPARAM;
    EXPECT_FALSE(device_.Create(nullptr, 3));
    world_.cooperativeResult = DS_OK;
    world_.setFormatResult = DSERR_BADFORMAT;
    EXPECT_FALSE(device_.Create(nullptr, 3));
    EXPECT_FALSE(device_.IsCreated());
    // No failed Create leaves a buffer behind.
    EXPECT_EQ(world_.GetLiveBufferCount(), 0);
    // Without a device: sounds are empty shells that do nothing.
    CSound sound(device_);
    // Load still returns true with no device, but no voice is made, so Play has nothing to start.
    EXPECT_TRUE(sound.Load("se.wav", OpenTempFile("se_nodevice.wav", PcmWave(1, 8000, 8, 100)), 1));
    sound.Play(true);
    EXPECT_FALSE(sound.IsPlaying());
    // A failing 3D primary gives 2D.
    world_.setFormatResult = DS_OK;
    // Only the 3D primary fails, so mode 3 still creates but the flags show neither 3D nor voices.
    world_.primary3DFails = true;
    ASSERT_TRUE(device_.Create(nullptr, 3));
    EXPECT_EQ(device_.GetFlags(), 0x10000u);
}

TEST_F(SoundUnitTest, VoiceZeroHoldsTheDecodedWave)
{
    // Mode 0 places the sound in software, as the location check below expects.
    ASSERT_TRUE(device_.Create(nullptr, 0));
    const Bytes file = PcmWave(2, 22050, 16, 777);
    DFile disk = OpenTempFile("voice0.wav", file);
    CSound sound(device_);
    ASSERT_TRUE(sound.Load("voice0.wav", disk, 3));
    DsndSound* s = sound.GetSound();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->GetVoiceCount(), 3u);
    EXPECT_EQ(s->GetLocation(), DsndData::kSoftware);
    auto* voice0 = static_cast<FakeBuffer*>(s->GetVoice(0));
    EXPECT_EQ(voice0->GetFlags(), DWORD(DSBCAPS_LOCSOFTWARE | DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_GLOBALFOCUS));
    // The PCM starts after the 44-byte header that PcmWave writes, so voice 0 holds the data chunk
    // unchanged.
    EXPECT_EQ(voice0->Memory(), Bytes(file.begin() + 44, file.end()));
    // Duplicates share the memory.
    EXPECT_EQ(static_cast<FakeBuffer*>(s->GetVoice(2))->Memory(), voice0->Memory());
}

TEST_F(SoundUnitTest, CacheSharesAWaveByNameFoldingAsciiCase)
{
    ASSERT_TRUE(device_.Create(nullptr, 0));
    DFile disk = OpenTempFile("cache.wav", PcmWave(1, 8000, 8, 50));
    {
        // The three sounds live only in this block, so their release at its end empties the cache.
        CSound a(device_), b(device_), c(device_);
        ASSERT_TRUE(a.Load("SE\\Hit.wav", disk, 1));
        world_.ClearJournal();
        // An empty DFile is passed: the load can only succeed if the cache lookup hits, folding
        // "se\\hIT.WAV" onto "SE\\Hit.wav". The hit then duplicates the cached buffer and creates
        // none.
        ASSERT_TRUE(b.Load("se\\hIT.WAV", DFile(), 1));  // cached: the file is not read
        EXPECT_EQ(device_.GetDataCount(), 1u);
        EXPECT_EQ(Count(world_.Journal(), "device.DuplicateSoundBuffer"), 1);
        EXPECT_EQ(Count(world_.Journal(), "device.CreateSoundBuffer"), 0);
        // "Hit.wav2" differs by more than case, so it gets a second cache entry even though it
        // reads the same file.
        ASSERT_TRUE(c.Load("SE\\Hit.wav2", disk, 1));  // another length: another wave
        EXPECT_EQ(device_.GetDataCount(), 2u);
    }
    EXPECT_EQ(device_.GetDataCount(), 0u);
    // Only the primary buffer remains once every sound holding a wave is gone.
    EXPECT_EQ(world_.GetLiveBufferCount(), 1);  // the primary
    CSound again(device_);
    world_.ClearJournal();
    ASSERT_TRUE(again.Load("se\\hit.wav", disk, 1));
    // The entry was dropped, so loading the same name again creates a new buffer.
    EXPECT_EQ(Count(world_.Journal(), "device.CreateSoundBuffer"), 1);
    // A name not cached makes no cached sound; a cached one does.
    EXPECT_TRUE(device_.CreateCachedSound("other.wav", 1, 0, 0).IsEmpty());
    EXPECT_FALSE(device_.CreateCachedSound("SE\\HIT.WAV", 1, 0, 0).IsEmpty());
}

TEST_F(SoundUnitTest, UnreadableWaveLogsAndFails)
{
    ASSERT_TRUE(device_.Create(nullptr, 0));
    // 64 bytes of 'x' do not parse as a wave. The log line shows the full temporary path of the
    // file.
    DFile disk = OpenTempFile("broken.wav", Bytes(64, 'x'));
    LogCapture log;
    CSound sound(device_);
    EXPECT_FALSE(sound.Load("broken.wav", disk, 1));
    EXPECT_NE(log.Text().find("[DsndData] Can't read wave data \"" + testing::TempDir() + "broken.wav\"\r\n"),
              std::string::npos);
    EXPECT_EQ(device_.GetDataCount(), 0u);
    // A file that cannot be opened.
    soundtest::ProgramFolderScope program;
    EXPECT_TRUE(device_.LoadSound("missing.wav", 1, 0, 0).IsEmpty());
    EXPECT_NE(log.Text().find("[Dsnd] Can't open 'missing.wav'\r\n"), std::string::npos);
}

TEST_F(SoundUnitTest, LoadSoundOpensTheNameInTheProgramFolder)
{
    ASSERT_TRUE(device_.Create(nullptr, 0));
    WriteTempFile("unit_load_by_name.wav", PcmWave(1, 8000, 16, 400));
    soundtest::ProgramFolderScope program;
    // The name as given is the cache key; the file is found beside the program.
    DRefPtr<DsndSound> sound = device_.LoadSound("unit_load_by_name.wav", 2, 0, 0);
    ASSERT_FALSE(sound.IsEmpty());
    EXPECT_EQ(sound->GetVoiceCount(), 2u);
    ASSERT_NE(device_.FindData("UNIT_LOAD_BY_NAME.WAV"), nullptr);
    // 400 frames of mono 16-bit decode to 400 × 2 = 800 bytes. FindData finds the entry under
    // either case of the name.
    EXPECT_EQ(device_.FindData("unit_load_by_name.wav")->GetWave().GetDecodedLength(), 800u);
}

TEST_F(SoundUnitTest, VoiceChoiceNeverCutsALoopAndTakesTheLongestPlayed)
{
    ASSERT_TRUE(device_.Create(nullptr, 0));
    CSound sound(device_);
    ASSERT_TRUE(sound.Load("voices.wav", OpenTempFile("voices.wav", PcmWave(1, 8000, 16, 4000)), 3));
    DsndSound* s = sound.GetSound();
    auto voice = [&](int i) { return static_cast<FakeBuffer*>(s->GetVoice(uint32_t(i))); };
    // The two plain plays take voices 0 and 1, and the looping play takes voice 2.
    s->Play(0);
    s->Play(0);
    s->Play(1);
    EXPECT_TRUE(voice(0)->IsPlaying() && voice(1)->IsPlaying() && voice(2)->IsLooping());
    EXPECT_TRUE(s->IsPlaying(false));
    // The cursors make voice 1 the furthest along among the voices that are not looping.
    voice(0)->SetPlayCursor(100);
    voice(1)->SetPlayCursor(300);
    voice(2)->SetPlayCursor(900);
    world_.ClearJournal();
    // A play with every voice busy restarts the chosen voice from position 0. The journal lines
    // for voice 1 confirm that choice.
    s->Play(0);  // all busy: voice 1 has played longest; the looping voice 2 is not cut
    std::vector<std::string> journal = world_.Journal();
    EXPECT_TRUE(Has(journal, "buffer" + std::to_string(voice(1)->GetNumber()) + ".SetCurrentPosition 0"));
    EXPECT_EQ(Count(journal, "buffer" + std::to_string(voice(1)->GetNumber()) + ".Play"), 1);
    // A voice whose status cannot be read is passed over.
    voice(1)->SetStatusFails(true);
    world_.ClearJournal();
    s->Play(0);
    EXPECT_EQ(Count(world_.Journal(), "buffer" + std::to_string(voice(0)->GetNumber()) + ".Play"), 1);
    // Only looping voices: nothing plays.
    voice(1)->SetStatusFails(false);
    // These loops are set on the fake buffers directly, so all three voices are now looping.
    voice(0)->Play(0, 0, DSBPLAY_LOOPING);
    voice(1)->Play(0, 0, DSBPLAY_LOOPING);
    world_.ClearJournal();
    s->Play(0);
    // No journal line mentions a buffer, so no voice is touched at all.
    EXPECT_EQ(Count(world_.Journal(), "buffer"), 0);
    sound.Stop();
    EXPECT_FALSE(sound.IsPlaying());
}

TEST_F(SoundUnitTest, VoiceCountsAreCapped)
{
    ASSERT_TRUE(device_.Create(nullptr, 0));
    CSound sound(device_);
    // An unbounded count is cut to Dsnd::kMaxVoices.
    ASSERT_TRUE(sound.Load("many.wav", OpenTempFile("many.wav", PcmWave(1, 8000, 8, 10)), 0xFFFFFFFFu));
    EXPECT_EQ(sound.GetSound()->GetVoiceCount(), Dsnd::kMaxVoices);
    // A duplicate that fails fails the load, and nothing stays behind.
    world_.duplicatesLeft = 1;
    CSound other(device_);
    EXPECT_FALSE(other.Load("few.wav", OpenTempFile("few.wav", PcmWave(1, 8000, 8, 10)), 3));
    // The failed few.wav leaves no cache entry, and only many.wav remains.
    EXPECT_EQ(device_.GetDataCount(), 1u);
}

TEST_F(SoundUnitTest, LocationsAreTriedInOrderPerMode)
{
    world_.capsFlags = DSCAPS_PRIMARY16BIT | DSCAPS_SECONDARY16BIT;
    ASSERT_TRUE(device_.Create(nullptr, 3));
    // Wine refuses hardware buffers: 3D with voices goes to deferred, 3D alone to software.
    world_.refusedLocations = {DSBCAPS_LOCHARDWARE};
    DFile disk = OpenTempFile("where.wav", PcmWave(1, 22050, 16, 100));
    DRefPtr<DsndSound> withVoices = device_.CreateSound("where3dv.wav", disk, 1, 3, 0);
    ASSERT_FALSE(withVoices.IsEmpty());
    EXPECT_EQ(withVoices->GetLocation(), DsndData::kDeferred);
    world_.ClearJournal();
    DRefPtr<DsndSound> threeD = device_.CreateSound("where3d.wav", disk, 1, 1, 0);
    ASSERT_FALSE(threeD.IsEmpty());
    EXPECT_EQ(threeD->GetLocation(), DsndData::kSoftware);
    const std::vector<std::string> journal = world_.Journal();
    // 100 frames of mono 16-bit make a 200-byte buffer.
    const std::string bytes = " bytes 200";
    // The first attempt for the 3D sound asks for hardware with 3D control, and the refusal then
    // sends it on to software.
    EXPECT_EQ(journal[0], "device.CreateSoundBuffer size " + std::to_string(sizeof(DSBUFFERDESC)) + " flags 0x" +
                              [] {
                                  char t[16];
                                  std::snprintf(t, sizeof(t), "%x",
                                                static_cast<unsigned>(DSBCAPS_CTRL3D | DSBCAPS_LOCHARDWARE |
                                                                      DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_GLOBALFOCUS));
                                  return std::string(t);
                              }() + bytes);
    // 2D always in software.
    DRefPtr<DsndSound> flat = device_.CreateSound("where2d.wav", disk, 1, 0, 0);
    ASSERT_FALSE(flat.IsEmpty());
    EXPECT_EQ(flat->GetLocation(), DsndData::kSoftware);
    // Every location refused: no sound, and the wave leaves the cache.
    world_.refusedLocations = {DSBCAPS_LOCHARDWARE, DSBCAPS_LOCSOFTWARE, DSBCAPS_LOCDEFER};
    // When all three locations are refused, creation fails and the wave it decoded is removed from
    // the cache again.
    EXPECT_TRUE(device_.CreateSound("nowhere.wav", disk, 1, 3, 0).IsEmpty());
    EXPECT_EQ(device_.FindData("nowhere.wav"), nullptr);
}

TEST_F(SoundUnitTest, VoiceManagedPlayOnlyForDeferredBuffers)
{
    world_.capsFlags = DSCAPS_PRIMARY16BIT | DSCAPS_SECONDARY16BIT;
    ASSERT_TRUE(device_.Create(nullptr, 3));
    DFile disk = OpenTempFile("managed.wav", PcmWave(1, 22050, 16, 100));
    // The last argument is the priority that a deferred buffer's Play receives.
    DRefPtr<DsndSound> deferred = device_.CreateSound("managed.wav", disk, 1, 3, 0xFFFFFFFFu);
    ASSERT_FALSE(deferred.IsEmpty());
    ASSERT_EQ(deferred->GetLocation(), DsndData::kDeferred);
    world_.ClearJournal();
    deferred->Play(1);
    const std::string n = "buffer" + std::to_string(static_cast<FakeBuffer*>(deferred->GetVoice(0))->GetNumber());
    char flags[32];
    std::snprintf(flags, sizeof flags, " 0x%lx",
                  DWORD(DSBPLAY_LOOPING | DSBPLAY_TERMINATEBY_TIME | DSBPLAY_TERMINATEBY_PRIORITY));
    // Play(1) on a deferred voice passes the priority 4294967295 along with the looping flag and
    // both terminate-by flags.
    EXPECT_TRUE(Has(world_.Journal(), n + ".Play 4294967295" + flags));
    // Deferred refused: the sound lands in hardware or software and plays plainly.
    world_.refusedLocations = {DSBCAPS_LOCDEFER};
    DRefPtr<DsndSound> plain = device_.CreateSound("managed2.wav", disk, 1, 3, 0xFFFFFFFFu);
    ASSERT_FALSE(plain.IsEmpty());
    EXPECT_NE(plain->GetLocation(), DsndData::kDeferred);
    world_.ClearJournal();
    plain->Play(1);
    const std::string m = "buffer" + std::to_string(static_cast<FakeBuffer*>(plain->GetVoice(0))->GetNumber());
    // The same Play(1) outside deferred passes priority 0 and the looping flag only.
    EXPECT_TRUE(Has(world_.Journal(), m + ".Play 0 0x1"));
}

TEST_F(SoundUnitTest, RefillAfterALostBufferEndsInSilence)
{
    ASSERT_TRUE(device_.Create(nullptr, 0));
    // Six silent frames, then bytes that do not decode: the length estimate
    // (by the smallest frame) is two frames longer than what decodes.
    Bytes file = Mp3Frames(6);
    // The 834 zero bytes trail six frames. The smallest-frame estimate gives eight frames of 4608
    // bytes, as the next check shows.
    file.resize(file.size() + 834, 0);
    CSound sound(device_);
    ASSERT_TRUE(sound.Load("short.mp3", OpenTempFile("short.mp3", file), 1));
    auto* voice = static_cast<FakeBuffer*>(sound.GetSound()->GetVoice(0));
    ASSERT_EQ(voice->Memory().size(), 8u * 4608u);
    // Dirty the buffer as a lost one would be, then let Resume refill it.
    {
        void* p = nullptr;
        DWORD n = 0;
        ASSERT_EQ(voice->Lock(0, 0, &p, &n, nullptr, nullptr, DSBLOCK_ENTIREBUFFER), DS_OK);
        // Filling with 0x55 ensures that only a full rewrite by the refill can make every byte
        // zero.
        std::memset(p, 0x55, n);
        voice->Unlock(p, n, nullptr, 0);
    }
    voice->SetLost(true);
    device_.Suspend();
    device_.Resume();
    // The six frames decode to silence and the two estimated frames that do not decode are
    // zero-filled, so the whole buffer reads as zeros.
    EXPECT_EQ(voice->Memory(), Bytes(8u * 4608u, 0));
}

TEST_F(SoundUnitTest, ThreeDSettersNegateZAndDefer)
{
    world_.capsFlags = DSCAPS_PRIMARY16BIT | DSCAPS_SECONDARY16BIT;
    ASSERT_TRUE(device_.Create(nullptr, 3));
    CSound sound(device_);
    ASSERT_TRUE(sound.Load3D("pos.wav", OpenTempFile("pos.wav", PcmWave(1, 22050, 16, 100))));
    const std::string n = "3d" + std::to_string(static_cast<FakeBuffer*>(sound.GetSound()->GetVoice(0))->GetNumber()) + ".";
    world_.ClearJournal();
    // Every setter below passes a trailing 1, so nothing applies until CommitListener.
    sound.SetPosition(1, 2, 3);
    sound.SetVelocity(-1, 0.5f, -4);
    sound.SetDistance(2, 50);
    // Cone angles come from CSoundConeDegrees: 0.5 gives 29 and -0.1 is clamped to 0. The outside
    // volume -1234.5 becomes -1234.
    sound.SetCone(-0.1f, 0.5f, -1234.5f, 0, 1, 2);
    sound.Set3DMode(false);
    device_.SetListenerPosition(4, 5, 6);
    // Both orientation vectors get their z negated: front (0,0,1) becomes (0,0,-1), and top
    // (0,1,0) becomes (0,1,-0).
    device_.SetListenerOrientation(0, 0, 1, 0, 1, 0);
    device_.CommitListener();
    const std::vector<std::string> want = {
        n + "SetPosition 1 2 -3 1",        n + "SetVelocity -1 0.5 4 1",
        n + "SetMinDistance 2 1",          n + "SetMaxDistance 50 1",
        n + "SetConeAngles 0 29 1",        n + "SetConeOutsideVolume -1234 1",
        n + "SetConeOrientation 0 1 -2 1", n + "SetMode 2 1",
        "listener.SetPosition 4 5 -6 1",   "listener.SetOrientation 0 0 -1 0 1 -0 1",
        "listener.CommitDeferredSettings"};
    EXPECT_EQ(world_.Journal(), want);
    EXPECT_EQ(CSoundConeDegrees(0.5f), 29u);
    EXPECT_EQ(CSoundConeDegrees(-0.1f), 0u);
}

TEST_F(SoundUnitTest, SuspendStopsAndResumeReplaysWithLoopFlags)
{
    ASSERT_TRUE(device_.Create(nullptr, 0));
    CSound sound(device_);
    ASSERT_TRUE(sound.Load("bgm.wav", OpenTempFile("bgm.wav", PcmWave(1, 8000, 16, 1000)), 3));
    DsndSound* s = sound.GetSound();
    auto voice = [&](int i) { return static_cast<FakeBuffer*>(s->GetVoice(uint32_t(i))); };
    // Voice 0 loops. Voice 1 gets the plain play, because voice 0 is busy.
    s->Play(1);
    s->Play(0);
    device_.Suspend();
    EXPECT_TRUE(device_.IsSuspended());
    EXPECT_FALSE(voice(0)->IsPlaying() || voice(1)->IsPlaying());
    EXPECT_TRUE(s->IsHeld(0));
    EXPECT_FALSE(s->IsHeld(2));  // not playing: not held, not replayed
    // Suspend does not count, so the single Resume below is enough to undo both calls.
    device_.Suspend();  // no counting: the second changes nothing
    // Pause off while suspended: replayed at once with their loop flags.
    device_.SetSuspendPause(false);
    EXPECT_TRUE(voice(0)->IsLooping());
    EXPECT_TRUE(voice(1)->IsPlaying() && !voice(1)->IsLooping());
    // On again: stopped again.
    device_.SetSuspendPause(true);
    EXPECT_FALSE(voice(0)->IsPlaying());
    // A lost voice 0 is restored and refilled on Resume.
    voice(0)->SetLost(true);
    world_.ClearJournal();
    device_.Resume();
    EXPECT_FALSE(device_.IsSuspended());
    const std::vector<std::string> journal = world_.Journal();
    EXPECT_TRUE(Has(journal, "buffer0.Restore"));
    EXPECT_TRUE(Has(journal, "buffer" + std::to_string(voice(0)->GetNumber()) + ".Restore"));
    EXPECT_EQ(Count(journal, "buffer" + std::to_string(voice(0)->GetNumber()) + ".Lock"), 1);
    EXPECT_TRUE(voice(0)->IsLooping());
    EXPECT_TRUE(voice(1)->IsPlaying());
    // Voice 2 was never held, so Resume does not start it.
    EXPECT_FALSE(voice(2)->IsPlaying());
}

TEST_F(SoundUnitTest, ResumeReplaysOnlyWhatTheSuspensionStopped)
{
    // One voice, played once; what happens to it while the unit is
    // suspended; whether Resume must find it playing.
    struct Case {
        const char* name;
        bool pause;
        // This runs between Suspend and Resume, and playingAfter is whether Resume must leave the
        // voice playing.
        std::function<void(Dsnd&, DsndSound*, FakeBuffer*)> whileSuspended;
        bool playingAfter;
    };
    const auto nothing = [](Dsnd&, DsndSound*, FakeBuffer*) {};
    // Traced: with pause off the voice keeps playing through Suspend. If it then ends on its own,
    // Resume must not start it again, because the suspension never stopped it.
    const Case cases[] = {
        {"stopped by the suspension", true, nothing, true},
        {"kept playing, ended on its own", false, [](Dsnd&, DsndSound*, FakeBuffer* v) { v->Stop(); }, false},
        {"kept playing", false, nothing, true},
        {"stopped, then stopped by the program", true, [](Dsnd&, DsndSound* s, FakeBuffer*) { s->Stop(); }, false},
        {"stopped, pause turned on again", true, [](Dsnd& d, DsndSound*, FakeBuffer*) { d.SetSuspendPause(true); },
         true},
        {"kept playing, pause on then off", false,
         [](Dsnd& d, DsndSound*, FakeBuffer*) {
             d.SetSuspendPause(true);
             d.SetSuspendPause(false);
         },
         true},
    };
    for (const Case& c : cases) {
        // Each case creates a fresh device, because it releases the device at its end.
        ASSERT_TRUE(device_.Create(nullptr, 0));
        device_.SetSuspendPause(c.pause);
        CSound sound(device_);
        ASSERT_TRUE(sound.Load("se.wav", OpenTempFile("se_resume.wav", PcmWave(1, 8000, 16, 1000)), 1));
        DsndSound* s = sound.GetSound();
        auto* voice = static_cast<FakeBuffer*>(s->GetVoice(0));
        s->Play(0);
        device_.Suspend();
        EXPECT_EQ(voice->IsPlaying(), !c.pause) << c.name;
        c.whileSuspended(device_, s, voice);
        device_.Resume();
        EXPECT_EQ(voice->IsPlaying(), c.playingAfter) << c.name;
        device_.Release();
    }
}

// Releasing the device while a sound still holds it frees every buffer and the cache. Every later
// call on the sound or the device must then simply do nothing.
TEST_F(SoundUnitTest, ReleaseLeavesEmptyShells)
{
    ASSERT_TRUE(device_.Create(nullptr, 0));
    CSound sound(device_);
    ASSERT_TRUE(sound.Load("shell.wav", OpenTempFile("shell.wav", PcmWave(1, 8000, 16, 100)), 2));
    sound.Play(true);
    EXPECT_TRUE(device_.Release());
    EXPECT_EQ(world_.GetLiveBufferCount(), 0);
    EXPECT_EQ(device_.GetDataCount(), 0u);
    sound.Play(false);
    sound.Stop();
    sound.SetPosition(1, 2, 3);
    EXPECT_FALSE(sound.IsPlaying());
    device_.Suspend();
    device_.Resume();
    device_.SetSuspendPause(false);
}

}  // namespace
