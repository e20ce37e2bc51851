// The player's timeline against a reference: smf_timeline.py writes Standard
// MIDI Files (tempo changes, SMPTE division, running status, sysex, formats 0
// and 1) and, reading them back with mido, the messages each timer tick must
// send. Here the player plays each file on the recording output while the
// hand-driven clock fires its timer tick by tick, with the tick lengths (speed
// changes) the reference names.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "audio/midi/dmidiplayer.h"
#include "tests/audio/midi/midi_support.h"

using namespace kevra;
using namespace miditest;

namespace {

struct Reference {
    std::vector<std::pair<uint32_t, uint32_t>> speeds;  // from tick, ms per tick
    uint32_t end = 0;
    std::vector<std::string> messages;
};

std::string FixturePath(const std::string& name) { return std::string(KS_MIDI_FIXTURES "/") + name; }

std::vector<std::string> Names() {
    std::vector<std::string> names;
    std::ifstream index(FixturePath("index.txt"));
    for (std::string line; std::getline(index, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty())
            names.push_back(line);
    }
    return names;
}

Reference ReadReference(const std::string& name) {
    Reference ref;
    std::ifstream in(FixturePath(name + ".txt"));
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::istringstream words(line);
        std::string first;
        words >> first;
        if (first == "speed") {
            uint32_t from = 0, ms = 0;
            words >> from >> ms;
            ref.speeds.emplace_back(from, ms);
        } else if (first == "end") {
            words >> ref.end;
        } else if (!line.empty()) {
            ref.messages.push_back(line);
        }
    }
    return ref;
}

class MidiTimeline : public MidiTest {};

TEST_F(MidiTimeline, PlayerMatchesTheReference) {
    const std::vector<std::string> names = Names();
    ASSERT_GE(names.size(), 5u) << "fixtures missing in " KS_MIDI_FIXTURES;
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const Reference ref = ReadReference(name);
        ASSERT_FALSE(ref.speeds.empty());
        DFile file;
        ASSERT_TRUE(file.Open(FixturePath(name + ".mid").c_str(), DFILE_READ));
        DRefPtr<DMidiSong> song;
        song.Create(1);
        ASSERT_TRUE(song->Load(file, 0, 0, 0));

        Rec().ClearRecords();
        DMidiPlayer player;
        ASSERT_TRUE(player.Open(kMidiMapper, 10));
        ASSERT_TRUE(player.PlayList(MakeList({song})));
        uint32_t tick = 0;
        size_t speed = 0;
        while (Clock().IsRunning() && tick < 3000000) {
            ++tick;
            while (speed < ref.speeds.size() && ref.speeds[speed].first <= tick)
                player.SetTickTime(ref.speeds[speed++].second);
            Rec().SetStamp(tick);
            Clock().Fire();
        }
        EXPECT_EQ(tick, ref.end);
        EXPECT_EQ(player.GetState(), DMidiPlayer::kStateListEnded);
        EXPECT_EQ(Messages(true), ref.messages);
        player.Close();
    }
}

}  // namespace
