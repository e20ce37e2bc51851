// Seeds of fuzz_midi_song: small Standard MIDI Files of both formats with
// running status, sysex, meta and tempo events, SMPTE division, and cut and
// damaged copies of them.
//   fuzz_midi_song_seeds CORPUS_FOLDER
#include <cstdio>
#include <string>

#include "tests/audio/midi/midi_smf.h"
#include "tests/fuzz/seed_writer.h"

using namespace miditest;

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: fuzz_midi_song_seeds CORPUS_FOLDER\n");
        return 2;
    }
    const std::string dir = argv[1];
    Events a;
    // The bare {62, 90} has no status byte, so it relies on running status from the note-on before
    // it.
    a.Tempo(0, 500000).Ev(0, {0xC0, 4}).Ev(0, {0xB0, 7, 100}).Ev(0, {0x90, 60, 100}).Ev(48, {62, 90});
    a.Ev(48, {0xFF, 0x01, 0x03, 'a', 'b', 'c'}).Ev(0, {64, 80}).Ev(96, {0x80, 60, 0});
    // A sysex event with five data bytes, then an F7 escape event with a two-byte payload.
    a.Ev(0, {0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7}).Ev(10, {0xF7, 0x02, 0x43, 0x10});
    a.Ev(5, {0xE0, 0, 0x40}).Tempo(100, 250000);
    const Bytes track = a.End(10);
    Events b;
    b.Ev(0, {0x91, 40, 1}).Ev(1, {0xA1, 40, 3}).Ev(1, {0xD1, 9}).Ev(200, {0x81, 40, 0});
    const Bytes other = b.End(0);

    // Format 0 and format 1 headers; the two divisions with the top bit set are SMPTE divisions,
    // and Bytes() adds an empty track.
    const Bytes seeds[] = {
        Smf(0, 96, {track}),
        Smf(1, 480, {track, other, Bytes()}),
        Smf(0, 0xE728, {track}),
        Smf(1, 0xE350, {other, track}),
    };
    int n = 0;
    for (const Bytes& s : seeds) {
        const std::string name = dir + "/seed" + std::to_string(n);
        // Each seed is written both whole and cut to its first half, as seedN.mid and
        // seedN_cut.mid, and any failed write ends the program with 1.
        if (!fuzzseed::WriteSeedOrSay("fuzz_midi_song_seeds", name + ".mid", s) ||
            !fuzzseed::WriteSeedOrSay("fuzz_midi_song_seeds", name + "_cut.mid",
                                      Bytes(s.begin(), s.begin() + long(s.size() / 2))))
            return 1;
        ++n;
    }
    return 0;
}
