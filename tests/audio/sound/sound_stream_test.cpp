// Stream players on a recording DirectSound, with the buffer notifications
// fired by the test: the exact bytes copied into the buffer in order, loop
// points and repeats, stop and restart, pause while suspended, and stop,
// release and replay many times under a watchdog.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "audio/sound/csound.h"
#include "audio/sound/cstream.h"
#include "audio/sound/dsnd.h"
#include "audio/sound/dsndstream.h"
#include "audio/wave/dwave.h"
#include "audio/wave/waveinput.h"
#include "tests/audio/sound/fake_dsound.h"
#include "tests/audio/sound/program_folder.h"
#include "tests/audio/wave/wave_fixtures.h"
#include "tests/audio/wave/wave_support.h"

using namespace kevra;
using namespace fakedsound;
using namespace wavetest;

namespace {

// The entries are Tagged waves: a second, and so half the stream buffer, is
// 2000 bytes.

// Runs a body on a thread; a body that makes no progress for the given seconds
// is a hang. A loop calls Beat() once per round, so a slow, busy machine is not
// taken for a hung one: only a round that never ends is.
class Watchdog {
public:
    void Beat() { ++beats_; }
    void Run(int seconds, const std::function<void()>& body)
    {
        std::atomic<bool> done{false};
        std::thread worker([&] {
            body();
            done = true;
        });
        long seen = beats_;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!done && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            if (beats_ != seen) {
                seen = beats_;
                deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
            }
        }
        if (!done) {
            ADD_FAILURE() << "no progress for " << seconds << " s after " << seen << " rounds";
            std::fflush(stdout);
            std::_Exit(3);
        }
        worker.join();
    }

private:
    std::atomic<long> beats_{0};
};

void UnderWatchdog(int seconds, const std::function<void()>& body)
{
    Watchdog().Run(seconds, body);
}

// A gate a reading thread waits at until the test opens it.
class Gate {
public:
    void Wait()
    {
        std::unique_lock<std::mutex> hold(mutex_);
        waiting_ = true;
        changed_.notify_all();
        changed_.wait(hold, [&] { return open_; });
    }
    bool WaitUntilSomeoneWaits(int milliseconds)
    {
        std::unique_lock<std::mutex> hold(mutex_);
        return changed_.wait_for(hold, std::chrono::milliseconds(milliseconds), [&] { return waiting_; });
    }
    void Open()
    {
        std::lock_guard<std::mutex> hold(mutex_);
        open_ = true;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool waiting_ = false, open_ = false;
};

// Wave bytes whose reads past limit wait at the gate: a decode that takes long.
class GatedInput final : public WaveInput {
public:
    GatedInput(Bytes bytes, uint64_t limit, Gate* gate) : bytes_(std::move(bytes)), limit_(limit), gate_(gate) {}
    uint64_t Size() const override { return bytes_.size(); }
    bool ReadAt(uint64_t offset, void* out, uint32_t count) override
    {
        if (offset + count > limit_)
            gate_->Wait();
        return WaveMemoryInput(bytes_.data(), bytes_.size()).ReadAt(offset, out, count);
    }

private:
    Bytes bytes_;
    uint64_t limit_;
    Gate* gate_;
};

class SoundStreamTest : public testing::Test {
protected:
    void SetUp() override
    {
        Install(&world_);
        ASSERT_TRUE(device_.Create(nullptr, 0));
    }
    void TearDown() override
    {
        device_.Release();
        Install(nullptr);
    }

    // Waits until the journal holds more than count writes (true) or 5 s pass.
    bool WaitForWrites(size_t count)
    {
        for (int i = 0; i < 1000; ++i) {
            if (world_.Writes().size() > count)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    // Fires notifications until the player stops (at most limit); the
    // samples of every write in order.
    std::vector<int> RunToTheEnd(CStream& stream, int limit = 50)
    {
        FakeBuffer* buffer = world_.GetStreamBuffer();
        EXPECT_NE(buffer, nullptr);
        for (int i = 0; i < limit && stream.GetPlayer()->IsRunning(); ++i) {
            const size_t before = world_.Writes().size();
            buffer->Fire(i & 1);
            // Either a write or the end follows each notification.
            for (int k = 0; k < 1000 && world_.Writes().size() == before && stream.GetPlayer()->IsRunning(); ++k)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return Written(buffer);
    }

    std::vector<int> Written(FakeBuffer* buffer) { return world_.StreamedSamples(buffer); }

    FakeDirectSound world_;
    Dsnd device_;
};

TEST_F(SoundStreamTest, IntroThenLoopThenNextEntryThenSilence)
{
    CStream stream(device_);
    ASSERT_TRUE(stream.AddList(OpenTempFile("intro.wav", Tagged(1, 2500)), 2, 1.0f, 0));
    ASSERT_TRUE(stream.AddList(OpenTempFile("next.wav", Tagged(2, 700)), 0, 0.0f, 0));
    EXPECT_FALSE(stream.AddList(OpenTempFile("eight.wav", PcmWave(1, 1000, 8, 100)), 0, 0.0f, 0));
    stream.Play();
    ASSERT_NE(stream.GetPlayer(), nullptr);
    FakeBuffer* buffer = world_.GetStreamBuffer();
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->GetFlags(), DWORD(DSBCAPS_CTRLPOSITIONNOTIFY | DSBCAPS_GLOBALFOCUS | DSBCAPS_LOCSOFTWARE));
    const std::vector<Notification> notes = buffer->Notifications();
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0].offset, 0u);
    EXPECT_EQ(notes[1].offset, 2000u);
    EXPECT_TRUE(buffer->IsLooping());
    const std::vector<int> got = RunToTheEnd(stream);
    std::vector<int> want = Samples(1, 0, 2500);
    Append(want, Samples(1, 1000, 2500));
    Append(want, Samples(1, 1000, 2500));
    Append(want, Samples(2, 0, 700));
    // The first write fills the whole buffer; then one second per
    // notification, silence after the list, and the player stops at the
    // notification that finds three end reports.
    want.resize(8000, 0);
    EXPECT_EQ(got, want);
    EXPECT_FALSE(stream.GetPlayer()->IsRunning());
    EXPECT_FALSE(buffer->IsPlaying());
    // Played again: from the first entry, the spent repeats stay spent.
    world_.ClearWrites();
    stream.Play();
    std::vector<int> again = Samples(1, 0, 2500);
    Append(again, Samples(2, 0, 700));
    again.resize(5000, 0);
    EXPECT_EQ(RunToTheEnd(stream), again);
    // The list is frozen once started.
    EXPECT_FALSE(stream.AddList(OpenTempFile("late.wav", Tagged(3, 100)), 0, 0.0f, 0));
    stream.ClearList();
    EXPECT_NE(stream.GetList(), nullptr);
}

TEST_F(SoundStreamTest, EndlessRepeatStopsOnStop)
{
    CStream stream(device_);
    ASSERT_TRUE(stream.AddList(OpenTempFile("loop.wav", Tagged(1, 700)), -1, 0.2f, 0));
    stream.Play();
    FakeBuffer* buffer = world_.GetStreamBuffer();
    for (int i = 0; i < 6; ++i) {
        const size_t before = world_.Writes().size();
        buffer->Fire(i & 1);
        ASSERT_TRUE(WaitForWrites(before));
    }
    EXPECT_TRUE(stream.GetPlayer()->IsRunning());
    stream.Play();  // playing: nothing happens
    stream.Stop();
    EXPECT_FALSE(stream.GetPlayer()->IsRunning());
    EXPECT_FALSE(buffer->IsPlaying());
    const std::vector<int> got = Written(buffer);
    std::vector<int> want = Samples(1, 0, 700);
    while (want.size() < got.size())
        Append(want, Samples(1, 200, 700));
    want.resize(got.size());
    EXPECT_EQ(got, want);
}

TEST_F(SoundStreamTest, LoopStartPastTheEndDoesNotHang)
{
    CStream stream(device_);
    ASSERT_TRUE(stream.AddList(OpenTempFile("past.wav", Tagged(1, 700)), -1, 5.0f, 0));
    UnderWatchdog(20, [&] {
        stream.Play();
        std::vector<int> want = Samples(1, 0, 700);
        want.resize(2000, 0);
        EXPECT_EQ(RunToTheEnd(stream), want);
        stream.Stop();
    });
}

TEST_F(SoundStreamTest, PauseWhileSuspendedStopsAndResumesTheBuffer)
{
    CStream stream(device_);
    ASSERT_TRUE(stream.AddList(OpenTempFile("pause.wav", Tagged(1, 5000)), -1, 0.0f, 0));
    stream.Play();
    FakeBuffer* buffer = world_.GetStreamBuffer();
    device_.Suspend();
    EXPECT_FALSE(buffer->IsPlaying());
    EXPECT_TRUE(stream.GetPlayer()->IsRunning());
    device_.Resume();
    EXPECT_TRUE(buffer->IsLooping());
    // With the setting off, suspension leaves the stream playing.
    device_.SetSuspendPause(false);
    device_.Suspend();
    EXPECT_TRUE(buffer->IsLooping());
    device_.Resume();
    stream.Stop();
}

TEST_F(SoundStreamTest, ResumeRestartsWhatTheSuspensionPausedWhateverTheSettingBecame)
{
    CStream stream(device_);
    ASSERT_TRUE(stream.AddList(OpenTempFile("pause_toggle.wav", Tagged(1, 5000)), -1, 0.0f, 0));
    stream.Play();
    FakeBuffer* buffer = world_.GetStreamBuffer();
    // Paused by the suspension; the setting turned off before it ends.
    device_.Suspend();
    EXPECT_FALSE(buffer->IsPlaying());
    device_.SetSuspendPause(false);
    device_.Resume();
    EXPECT_TRUE(buffer->IsLooping());
    // Left playing by the suspension; the setting turned on before it ends.
    device_.Suspend();
    device_.SetSuspendPause(true);
    EXPECT_TRUE(buffer->IsLooping());
    device_.Resume();
    EXPECT_TRUE(buffer->IsLooping());
    // Started while suspended with the setting on: held, then played at the end.
    stream.Stop();
    device_.Suspend();
    stream.Play();
    EXPECT_FALSE(buffer->IsPlaying());
    device_.SetSuspendPause(false);
    device_.Resume();
    EXPECT_TRUE(buffer->IsLooping());
    stream.Stop();
}

TEST_F(SoundStreamTest, PauseTurnedOnWhileSuspendedHoldsVoicesButNotStreams)
{
    // The setting changes voices at once and streams only at the next
    // suspension or resumption: suspend, pause on, resume, pause off.
    CSound sound(device_);
    ASSERT_TRUE(sound.Load("se.wav", OpenTempFile("seq_se.wav", PcmWave(1, 8000, 16, 1000)), 1));
    auto* voice = static_cast<FakeBuffer*>(sound.GetSound()->GetVoice(0));
    CStream stream(device_);
    ASSERT_TRUE(stream.AddList(OpenTempFile("seq_bgm.wav", Tagged(1, 5000)), -1, 0.0f, 0));
    device_.SetSuspendPause(false);
    sound.Play(true);
    stream.Play();
    FakeBuffer* buffer = world_.GetStreamBuffer();
    device_.Suspend();
    EXPECT_TRUE(voice->IsLooping());
    EXPECT_TRUE(buffer->IsLooping());
    device_.SetSuspendPause(true);
    EXPECT_FALSE(voice->IsPlaying());
    EXPECT_TRUE(buffer->IsLooping());
    device_.Resume();
    EXPECT_TRUE(voice->IsLooping());
    EXPECT_TRUE(buffer->IsLooping());
    device_.SetSuspendPause(false);
    EXPECT_TRUE(voice->IsLooping());
    EXPECT_TRUE(buffer->IsLooping());
    // The same with pause on from the start: both held by the suspension;
    // pause off replays the voice at once, the stream at the resumption.
    device_.SetSuspendPause(true);
    device_.Suspend();
    EXPECT_FALSE(voice->IsPlaying());
    EXPECT_FALSE(buffer->IsPlaying());
    device_.SetSuspendPause(false);
    EXPECT_TRUE(voice->IsLooping());
    EXPECT_FALSE(buffer->IsPlaying());
    device_.Resume();
    EXPECT_TRUE(voice->IsLooping());
    EXPECT_TRUE(buffer->IsLooping());
    stream.Stop();
    sound.Stop();
}

// The samples first, then nothing but silence.
void ExpectPlayed(const std::vector<int>& got, const std::vector<int>& want)
{
    ASSERT_GE(got.size(), want.size());
    EXPECT_EQ(std::vector<int>(got.begin(), got.begin() + long(want.size())), want);
    EXPECT_EQ(std::vector<int>(got.begin() + long(want.size()), got.end()), std::vector<int>(got.size() - want.size(), 0));
}

TEST_F(SoundStreamTest, PauseAndResumeOfACompressedStreamLosesNothing)
{
    // Four seconds of IMA ADPCM through the compression manager, converted in
    // one block. The suspension pauses the stream after its first two
    // seconds: decoding ends in the middle of the block, and begins again at
    // the resumption; the stream goes on with the rest of the block.
    DFile file;
    ASSERT_TRUE(file.Open(KS_WAVE_FIXTURES "/ima_long.wav", DFILE_READ));
    std::vector<int> want;
    {
        DWave wave;
        ASSERT_TRUE(wave.Open(file));
        ASSERT_TRUE(wave.BeginDecode());
        ASSERT_EQ(wave.GetKind(), DWave::kKindAcm);
        Bytes buffer(4096);
        for (int32_t got; (got = wave.Read(buffer.data(), 4096)) > 0;)
            for (int32_t i = 0; i + 1 < got; i += 2)
                want.push_back(buffer[size_t(i)] | buffer[size_t(i) + 1] << 8);
    }
    ASSERT_GT(want.size(), 3u * 44100);
    CStream stream(device_);
    ASSERT_TRUE(stream.AddList(file, 0, 0.0f, 0));
    stream.Play();
    FakeBuffer* buffer = world_.GetStreamBuffer();
    ASSERT_NE(buffer, nullptr);
    device_.Suspend();
    EXPECT_FALSE(buffer->IsPlaying());
    device_.Resume();
    ExpectPlayed(RunToTheEnd(stream), want);
}

TEST_F(SoundStreamTest, LoadStreamOpensTheNameInTheProgramFolder)
{
    WriteTempFile("stream_by_name.wav", Tagged(1, 1500));
    soundtest::ProgramFolderScope program;
    DRefPtr<DsndStream> stream = device_.LoadStream("stream_by_name.wav", 1, 0.5f, 0);
    ASSERT_FALSE(stream.IsEmpty());
    EXPECT_EQ(device_.GetStreamCount(), 1u);
    stream->Start();
    std::vector<int> want = Samples(1, 0, 1500);
    Append(want, Samples(1, 500, 1500));
    ExpectPlayed(world_.PlayStreamToItsEnd(world_.GetStreamBuffer()), want);
    // A name that is not there: the log line and no stream.
    LogCapture log;
    EXPECT_TRUE(device_.LoadStream("stream_missing.wav", 0, 0.0f, 0).IsEmpty());
    EXPECT_EQ(log.Text(), "[Dsnd] Can't open 'stream_missing.wav'\r\n");
    stream->Close();
}

TEST_F(SoundStreamTest, DecodingDoesNotHoldTheStreamLock)
{
    // The third second's read waits at the gate: the thread is decoding.
    Gate gate;
    DRefPtr<DsndWaveList> list;
    list.Create(1);
    ASSERT_TRUE(list->AddInput(std::make_unique<GatedInput>(Tagged(1, 5000), 44 + 4000, &gate), "gated.wav", 0,
                               0.0f, 0));
    DRefPtr<DsndStream> stream = device_.NewStream(list);
    ASSERT_FALSE(stream.IsEmpty());
    UnderWatchdog(20, [&] {
        stream->Start();
        world_.GetStreamBuffer()->Fire(0);
        ASSERT_TRUE(gate.WaitUntilSomeoneWaits(5000));
        // The question does not wait for the decode.
        EXPECT_TRUE(stream->IsRunning());
        gate.Open();
        stream->Stop();
    });
    stream->Close();
}

TEST_F(SoundStreamTest, StopWaitsForAThreadThatEndedOnItsOwn)
{
    DFile file = OpenTempFile("ended.wav", Tagged(1, 300));
    Watchdog dog;
    dog.Run(20, [&] {
        for (int i = 0; i < 200; ++i) {
            dog.Beat();
            CStream stream(device_);
            ASSERT_TRUE(stream.AddList(file, 0, 0.0f, 0));
            stream.Play();
            RunToTheEnd(stream);
            DsndStream* player = stream.GetPlayer();
            ASSERT_FALSE(player->IsRunning());
            const HANDLE thread = player->GetThread();
            ASSERT_NE(thread, nullptr);
            // After Stop the thread is gone, and with it every use of the lock.
            player->Stop();
            ASSERT_EQ(WaitForSingleObject(thread, 0), DWORD(WAIT_OBJECT_0)) << "pass " << i;
            stream.Release();
            world_.ClearWrites();
        }
    });
}

TEST_F(SoundStreamTest, NoDeviceOrNoEntriesPlaysNothing)
{
    CStream empty(device_);
    EXPECT_FALSE(empty.AddList(OpenTempFile("junk.wav", Bytes(50, 'j')), 0, 0.0f, 0));
    empty.Play();
    EXPECT_EQ(empty.GetPlayer(), nullptr);
    EXPECT_TRUE(empty.IsStarted());
    Dsnd none;
    CStream silent(none);
    EXPECT_TRUE(silent.AddList(OpenTempFile("ok.wav", Tagged(1, 100)), 0, 0.0f, 0));
    silent.Play();
    EXPECT_EQ(silent.GetPlayer(), nullptr);
    // Failing notification set-up: no player.
    world_.notifyFails = true;
    CStream refused(device_);
    ASSERT_TRUE(refused.AddList(OpenTempFile("ok2.wav", Tagged(1, 100)), 0, 0.0f, 0));
    refused.Play();
    EXPECT_EQ(refused.GetPlayer(), nullptr);
}

TEST_F(SoundStreamTest, StopReleaseAndReplayOfALoopingStreamThousandTimes)
{
    DFile file = OpenTempFile("stream_many.wav", Tagged(1, 1500));
    Watchdog dog;
    dog.Run(20, [&] {
        for (int i = 0; i < 1000; ++i) {
            dog.Beat();
            CStream stream(device_);
            ASSERT_TRUE(stream.AddList(file, -1, 0.5f, 0));
            stream.Play();
            stream.Stop();
            stream.Play();
            if (i % 3 == 0)
                stream.Stop();
            stream.Release();
        }
    });
    EXPECT_EQ(device_.GetStreamCount(), 0u);
    EXPECT_EQ(world_.GetLiveBufferCount(), 1);  // the primary
}

TEST_F(SoundStreamTest, ReplayAfterANaturalEndThenDestroyAtOnce)
{
    DFile file = OpenTempFile("short.wav", Tagged(1, 300));
    Watchdog dog;
    dog.Run(20, [&] {
        for (int i = 0; i < 500; ++i) {
            dog.Beat();
            CStream stream(device_);
            ASSERT_TRUE(stream.AddList(file, 0, 0.0f, 0));
            stream.Play();
            RunToTheEnd(stream);
            ASSERT_FALSE(stream.GetPlayer()->IsRunning());
            // The end left its acknowledgement set; this start must still wait for the new thread.
            stream.Play();
            EXPECT_TRUE(stream.GetPlayer()->IsRunning() || world_.GetStreamBuffer() != nullptr);
            stream.Release();
            world_.ClearWrites();
        }
    });
    EXPECT_EQ(world_.GetLiveBufferCount(), 1);
}

TEST_F(SoundStreamTest, DeviceReleaseClosesRunningStreams)
{
    CStream stream(device_);
    ASSERT_TRUE(stream.AddList(OpenTempFile("held.wav", Tagged(1, 3000)), -1, 0.0f, 0));
    stream.Play();
    EXPECT_EQ(device_.GetStreamCount(), 1u);
    EXPECT_TRUE(device_.Release());
    EXPECT_EQ(device_.GetStreamCount(), 0u);
    EXPECT_EQ(world_.GetLiveBufferCount(), 0);
    stream.Play();
    stream.Stop();
}

}  // namespace
