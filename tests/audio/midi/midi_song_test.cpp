// Standard MIDI File loading, variable-length quantities, the song clock and
// play-list moves. The program replaces operator new to watch the largest
// single allocation, so that refused length claims are seen to allocate
// nothing large.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "tests/audio/midi/midi_support.h"

namespace {
// Largest single allocation size seen since the last reset; each load case resets it to 0 before
// loading.
std::atomic<size_t> g_largest{0};
}  // namespace

// The replacement pair allocates with malloc and frees with free.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

// Raises g_largest with a compare-exchange loop: on failure compare_exchange_weak reloads `seen`,
// so the loop ends once the stored value is at least `size` or this store wins. A zero-byte
// request is given one byte so that malloc returns a usable pointer, and a null result throws
// std::bad_alloc as operator new must.
void* operator new(size_t size) {
    size_t seen = g_largest.load();
    while (size > seen && !g_largest.compare_exchange_weak(seen, size)) {
    }
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
// The sized form is replaced too, so every delete of memory from this operator new goes to free.
void operator delete(void* p, size_t) noexcept { std::free(p); }

using namespace kevra;
using namespace miditest;

namespace {

// One note-on at delta 0, then end of track after delta 10.
Bytes Minimal() { return Events().Ev(0, {0x90, 60, 100}).End(10); }

struct LoadCase {
    const char* name;
    Bytes bytes;
    bool loads;
};

// Each case must load or be refused as listed, and no single allocation may reach 1 MiB, so a
// refused length claim of 2 or 4 GB is rejected before any buffer of that size is requested.
TEST(MidiSong, LoadTable) {
    const Bytes track = Minimal();
    // A 10-byte header body: the six standard bytes, then four extra bytes that the loader has to
    // step over to reach the track.
    Bytes longHeader = Chunk("MThd", {0, 1, 0, 1, 0, 96, 0xAA, 0xBB, 0xCC, 0xDD});
    Append(longHeader, Chunk("MTrk", track));
    Bytes otherChunks = Header(1, 2, 96);
    Append(otherChunks, Chunk("XFIH", {1, 2, 3}));
    Append(otherChunks, Chunk("MTrk", track));
    Append(otherChunks, Chunk("junk", {}));
    Append(otherChunks, Chunk("MTrk", track));
    Bytes twoOfThree = Header(1, 3, 96);
    Append(twoOfThree, Chunk("MTrk", track));
    Append(twoOfThree, Chunk("MTrk", track));
    Bytes truncated = Header(0, 1, 96);
    // The length field is one more than the body, so the chunk runs past the end of the data.
    Append(truncated, Chunk("MTrk", track, int64_t(track.size()) + 1));
    Bytes claim4g = Header(0, 1, 96);
    Append(claim4g, Chunk("MTrk", track, 0xFFFFFFFFu));
    Bytes claim2g = Header(0, 1, 96);
    Append(claim2g, Chunk("MTrk", track, 0x7FFFFFF0u));
    Bytes skip4g = Header(0, 1, 96);
    Append(skip4g, Chunk("XXXX", track, 0xFFFFFFFFu));
    Append(skip4g, Chunk("MTrk", track));
    // The header claims 0xFFFFFFF0 bytes while only 6 follow.
    Bytes header4g = Chunk("MThd", {0, 0, 0, 1, 0, 96}, 0xFFFFFFF0u);
    Append(header4g, Chunk("MTrk", track));
    Bytes shortHeaderLength = Chunk("MThd", {0, 0, 0, 1, 0, 96}, 4);
    Append(shortHeaderLength, Chunk("MTrk", track));
    Bytes wrongTag = Smf(0, 96, {track});
    wrongTag[0] = 'R';
    Bytes cutHeader = Smf(0, 96, {track});
    // 11 bytes keeps the tag, the length and 3 of the 6 header body bytes.
    cutHeader.resize(11);
    Bytes cutChunkHeader = Smf(0, 96, {track});
    // The 14-byte header chunk plus the MTrk tag and 1 byte of its length field.
    cutChunkHeader.resize(14 + 5);

    const LoadCase cases[] = {
        {"format 0", Smf(0, 96, {track}), true},
        {"format 1, three tracks", Smf(1, 480, {track, track, track}), true},
        {"empty track chunk", Smf(0, 96, {Bytes()}), true},
        {"SMPTE division", Smf(0, 0xE728, {track}), true},
        {"header longer than 6", longHeader, true},
        {"other chunks between tracks", otherChunks, true},
        {"3 declared, 2 present", twoOfThree, false},
        {"no tracks", Smf(0, 96, {}), false},
        {"division 0", Smf(0, 0, {track}), false},
        {"SMPTE with 0 ticks per frame", Smf(0, 0xE700, {track}), false},
        {"track one byte short", truncated, false},
        {"track claims 4 GB", claim4g, false},
        {"track claims 2 GB", claim2g, false},
        {"other chunk claims 4 GB", skip4g, false},
        {"header claims 4 GB", header4g, false},
        {"header length below 6", shortHeaderLength, false},
        {"not MThd", wrongTag, false},
        {"header cut", cutHeader, false},
        {"chunk header cut", cutChunkHeader, false},
    };
    for (const LoadCase& c : cases) {
        g_largest = 0;
        DRefPtr<DMidiSong> song = LoadSong(c.bytes);
        EXPECT_EQ(bool(song), c.loads) << c.name;
        // 1 << 20 is 1 MiB.
        EXPECT_LT(g_largest.load(), size_t(1) << 20) << c.name;
    }
}

TEST(MidiSong, LoadStateAndClear) {
    Bytes bytes = Smf(1, 480, {Minimal(), Minimal()});
    DFile file;
    ASSERT_TRUE(OpenBytes(file, bytes));
    DMidiSong song;
    // An unloaded song refuses both Rewind and Clear.
    EXPECT_FALSE(song.Rewind());
    EXPECT_FALSE(song.Clear());
    // The getters below show the arguments after the file as repeat 2, loop start -5 (kept as 0)
    // and flag 1.
    ASSERT_TRUE(song.Load(file, 2, -5, 1));
    EXPECT_FALSE(song.Load(file, 0, 0, 0)) << "already loaded";
    EXPECT_EQ(song.Tracks().size(), 2u);
    EXPECT_EQ(song.GetRepeat(), 2);
    EXPECT_EQ(song.GetLoopStartMs(), 0) << "a negative loop start counts as 0";
    EXPECT_EQ(song.GetFlag(), 1);
    EXPECT_TRUE(song.Clear());
    EXPECT_FALSE(song.IsLoaded());
    EXPECT_EQ(song.GetRepeat(), 0);

    // A failed load leaves the song empty and loadable again.
    DFile bad;
    Bytes cut = bytes;
    // Dropping the last byte cuts the second track chunk short, so the load fails.
    cut.resize(cut.size() - 1);
    ASSERT_TRUE(OpenBytes(bad, cut));
    EXPECT_FALSE(song.Load(bad, 3, 0, 0));
    EXPECT_FALSE(song.IsLoaded());
    EXPECT_EQ(song.GetRepeat(), 0);
    EXPECT_TRUE(song.Tracks().empty());
}

TEST(MidiSong, LoadsFromTheFilesPosition) {
    Bytes bytes = {'x', 'y', 'z'};
    Append(bytes, Smf(0, 96, {Minimal()}));
    DFile file;
    ASSERT_TRUE(OpenBytes(file, bytes));
    // The song data starts after 3 stray bytes, and Load reads from the file's current position.
    ASSERT_TRUE(file.Seek(DFILE_SEEK_SET, 3));
    DMidiSong song;
    EXPECT_TRUE(song.Load(file, 0, 0, 0));
}

TEST(MidiSong, VarLen) {
    struct Case {
        Bytes bytes;
        bool complete;
        uint32_t value;
        uint32_t cursor;
    };
    const Case cases[] = {
        {{0x00}, true, 0, 1},
        {{0x7F}, true, 127, 1},
        {{0x81, 0x00}, true, 128, 2},
        {{0xFF, 0xFF, 0xFF, 0x7F}, true, 0x0FFFFFFF, 4},
        {{0x81, 0x80, 0x80, 0x80, 0x80, 0x00}, true, 0, 6},  // no byte limit; low 32 bits
        {{0x81}, false, 1, 1},
        {{}, false, 0, 0},
    };
    for (const Case& c : cases) {
        // value starts at 99, so the cases show that ReadVarLen writes it even when it returns
        // false.
        uint32_t cursor = 0, value = 99;
        // Seven bits per byte, high bit meaning more follow: {0x81, 0x00} is 1 << 7 | 0 = 128, and
        // a cut sequence keeps the bits read so far with the cursor past them.
        EXPECT_EQ(DMidiSong::ReadVarLen(c.bytes.data(), uint32_t(c.bytes.size()), cursor, value), c.complete);
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(cursor, c.cursor);
    }
}

TEST(MidiSong, RewindClock) {
    // Tempo 600000 after Rewind even when the first event sets another.
    DRefPtr<DMidiSong> song = LoadSong(Smf(0, 480, {Events().Tempo(0, 500000).End()}));
    ASSERT_TRUE(song);
    // 600000 us per quarter at division 480 is 480 ticks per 600 ms, or 0.8 ticks per ms.
    EXPECT_EQ(song->GetTempo(), 600000u);
    EXPECT_FLOAT_EQ(song->GetTicksPerMs(), 0.8f);
    song->elapsedMs = 600;
    EXPECT_EQ(song->TickNow(), 480);
    // ApplyTempo keeps the tick reached (480) as the new base, and elapsedMs then counts from that
    // change.
    song->ApplyTempo(500000);
    EXPECT_EQ(song->TickNow(), 480);
    song->elapsedMs = 500;
    // 500000 us per quarter gives 0.96 ticks per ms: 480 + 500 × 0.96 = 960.
    EXPECT_EQ(song->TickNow(), 960);
    song->ApplyTempo(0);  // ignored
    EXPECT_EQ(song->GetTempo(), 500000u);
    EXPECT_TRUE(song->Rewind());
    EXPECT_EQ(song->TickNow(), 0);
    EXPECT_EQ(song->GetTempo(), 600000u);

    // SMPTE: 25 fps x 40 ticks = 1 tick per ms; 29 stands for 29.97 fps.
    DRefPtr<DMidiSong> smpte = LoadSong(Smf(0, 0xE728, {Events().End()}));
    ASSERT_TRUE(smpte);
    EXPECT_FLOAT_EQ(smpte->GetTicksPerMs(), 1.0f);
    smpte->ApplyTempo(100000);
    EXPECT_FLOAT_EQ(smpte->GetTicksPerMs(), 1.0f) << "tempo is ignored in SMPTE time";
    DRefPtr<DMidiSong> drop = LoadSong(Smf(0, 0xE350, {Events().End()}));
    ASSERT_TRUE(drop);
    // 80 ticks per frame at 29.97 fps is 2.3976 ticks per ms.
    EXPECT_FLOAT_EQ(drop->GetTicksPerMs(), float(29.97 * 80 / 1000));

    // The clock saturates instead of overflowing: 1 us per quarter at division
    // 0x7FFF is 32767000 ticks per ms.
    DRefPtr<DMidiSong> fast = LoadSong(Smf(0, 0x7FFF, {Events().End()}));
    ASSERT_TRUE(fast);
    fast->ApplyTempo(1);
    for (int i = 0; i < 4; ++i) {
        // Each pass folds almost 2^32 ms at 32767000 ticks per ms into the base, far beyond the
        // int range, yet TickNow stays positive.
        fast->elapsedMs = 0xFFFFFFFFu;
        fast->ApplyTempo(1);
    }
    EXPECT_GT(fast->TickNow(), 0);
}

TEST(MidiSong, EmptyTrackIsInactiveAfterRewind) {
    DRefPtr<DMidiSong> song = LoadSong(Smf(1, 96, {Bytes(), Minimal()}));
    ASSERT_TRUE(song);
    // An empty track has no event to read, so it is inactive from the start, while the track
    // beside it is active.
    EXPECT_FALSE(song->Tracks()[0].active);
    EXPECT_TRUE(song->Tracks()[1].active);
}

TEST(MidiPlayList, RepeatsAndMoves) {
    // A repeat of 0 plays once; b's -1 keeps Next landing on b without end.
    DRefPtr<DMidiSong> a = LoadSong(Smf(0, 96, {Minimal()}), 0);
    DRefPtr<DMidiSong> b = LoadSong(Smf(0, 96, {Minimal()}), -1);
    DRefPtr<DMidiPlayList> list = MakeList({a, b});
    EXPECT_EQ(list->GetCurrent().Get(), a.Get());
    EXPECT_TRUE(list->Next());
    EXPECT_EQ(list->GetCurrent().Get(), b.Get());
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(list->Next());
        EXPECT_EQ(list->GetCurrent().Get(), b.Get());
    }

    DRefPtr<DMidiSong> c = LoadSong(Smf(0, 96, {Minimal()}), 2);
    DRefPtr<DMidiPlayList> three = MakeList({c});
    // Repeat 2 is three plays; after that there is no current song and Next keeps failing.
    int plays = 1;
    while (three->Next())
        ++plays;
    EXPECT_EQ(plays, 3);
    EXPECT_FALSE(three->GetCurrent());
    EXPECT_FALSE(three->Next());
    // RewindAll restores the counters.
    three->RewindAll();
    EXPECT_EQ(c->GetRepeat(), 2);
    EXPECT_EQ(three->GetCurrent().Get(), c.Get());

    // Next rewinds the song it lands on but keeps its counter.
    c->Tracks()[0].cursor = 3;
    // Landing on c lowers its counter from 2 to 1 and rewinds its tracks, moving the cursor back
    // from 3 to 1.
    EXPECT_TRUE(three->Next());
    EXPECT_EQ(c->GetRepeat(), 1);
    EXPECT_EQ(c->Tracks()[0].cursor, 1u);

    // Add refuses null and unloaded songs, leaving this list with no current song.
    DMidiPlayList refuse;
    EXPECT_FALSE(refuse.Add(DRefPtr<DMidiSong>()));
    DRefPtr<DMidiSong> unloaded;
    unloaded.Create(1);
    EXPECT_FALSE(refuse.Add(unloaded));
    EXPECT_FALSE(refuse.GetCurrent());
    EXPECT_FALSE(refuse.Next());
    // Clear empties the list, so it has no current song either.
    three->Clear();
    EXPECT_TRUE(three->IsEmpty());
    EXPECT_FALSE(three->GetCurrent());
}

}  // namespace
