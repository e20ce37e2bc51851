// Test helpers for MIDI: songs loaded from bytes put together in place, and a
// fixture that installs the recording output and the hand-driven clock.
#ifndef KS_TESTS_AUDIO_MIDI_MIDI_SUPPORT_H
#define KS_TESTS_AUDIO_MIDI_MIDI_SUPPORT_H

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "audio/midi/dmidilist.h"
#include "audio/midi/dmidirecorder.h"
#include "audio/midi/dmidisong.h"
#include "base/dfile.h"
#include "tests/audio/midi/midi_smf.h"

namespace miditest {

// A loaded song, or an empty reference when the bytes do not load.
inline kevra::DRefPtr<kevra::DMidiSong> LoadSong(const Bytes& bytes, int32_t repeat = 0, int32_t loopStartMs = 0,
                                                 int32_t flag = 0) {
    kevra::DFile file;
    kevra::DRefPtr<kevra::DMidiSong> song;
    if (!OpenBytes(file, bytes))
        return song;
    song.Create(1);
    if (!song->Load(file, repeat, loopStartMs, flag))
        song = nullptr;
    return song;
}

inline kevra::DRefPtr<kevra::DMidiPlayList> MakeList(std::initializer_list<kevra::DRefPtr<kevra::DMidiSong>> songs) {
    kevra::DRefPtr<kevra::DMidiPlayList> list;
    list.Create(1);
    for (const auto& s : songs)
        EXPECT_TRUE(list->Add(s));
    return list;
}

// Installs the recording output and the hand-driven clock for each test.
class MidiTest : public testing::Test {
protected:
    void SetUp() override {
        kevra::DMidiRecorder::Get().Install();
        kevra::DMidiManualClock::Get().Install();
    }
    void TearDown() override {
        kevra::DMidiRecorder::Get().Uninstall();
        kevra::DMidiManualClock::Get().Uninstall();
    }
    kevra::DMidiRecorder& Rec() { return kevra::DMidiRecorder::Get(); }
    kevra::DMidiManualClock& Clock() { return kevra::DMidiManualClock::Get(); }
    std::vector<std::string> Messages(bool stamps = false) { return Rec().Messages(stamps); }
};

}  // namespace miditest

#endif
