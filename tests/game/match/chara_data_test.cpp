// Character data: the eight generated characters read back as the generator
// wrote them, the hit-point table, the character table, hand-made files for
// the reader's edge cases, and every broken character variant of the data set
// ending in the game's fatal message or loading with its bad reference kept
// for the user to check.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "game/frame/factories.h"
#include "game/match/charadata.h"
#include "tests/game/match/match_support.h"
#include "tools/mkgamedata/lewriter.h"

namespace {

// The text of the game's fatal message for a failed read, compared against the host's last message
// in the tests below.
const char* const kCannotRead = "ファイルから読み込めません。";

class CharaDataTest : public MatchTest {};

// What characters.cpp writes, by set: frames on track 0, whether the set
// loops to frame 0 (else it holds its last frame), attack and throw sets.
uint32_t GeneratedFrames(int s)
{
    if (s <= 1)
        return 2;
    if ((s >= 2 && s <= 5) || s == 52 || s == 53 || (s >= 68 && s <= 70))
        return 4;
    return 3;
}
// Looping sets restart at frame 0; every other set holds its last frame, so its loop frame is n -
// 1.
bool GeneratedLoops(int s) { return s <= 5 || s == 48 || s == 51 || s == 52 || s == 53; }
bool GeneratedAttack(int s) { return (s >= 24 && s <= 40) || (s >= 68 && s <= 70); }
bool GeneratedRelease(int s) { return s >= 55 && s <= 60; }  // throw and put-down sets

void ExpectBox(const CHitBox& b, int32_t x, int32_t y, int32_t w, int32_t h)
{
    EXPECT_EQ(b.x, x);
    EXPECT_EQ(b.y, y);
    EXPECT_EQ(b.w, w);
    EXPECT_EQ(b.h, h);
}

TEST_F(CharaDataTest, TheEightGeneratedCharactersReadBackAsWritten)
{
    UseFiles("data/chara/");
    for (int32_t id = 1; id <= 8; ++id) {
        SCOPED_TRACE(id);
        CCharaProp p;
        char path[kSysPathSize];
        charaPropPath(id, path, sizeof path);
        // The path is built from the character's name in the generator's table, so id 1 uses the
        // first name.
        EXPECT_EQ(std::string(path), std::string("data/chara/") + mkgd::kCharaNames[id - 1] + "/prop.prp");
        CFileRef file = sysCreateFile(path, 1);
        charaReadProp(file, p);
        // The whole file is read, nothing more.
        EXPECT_EQ(g_host.ksTellFile(hostHandle(file)), g_host.ksGetFileSize(hostHandle(file)));

        // The hit points rise by 5 per id, so id 3 reads 105.
        EXPECT_EQ(p.maxHp, 90.0f + 5 * id);
        EXPECT_EQ(p.recoverAmount, 10.0f);
        EXPECT_EQ(p.recoverRatio, 0.2f);
        EXPECT_EQ(p.powerFront, 10.0f + id);
        EXPECT_EQ(p.powerBack, 12.0f);
        EXPECT_EQ(p.itemPowerFront, 1.0f);
        EXPECT_EQ(p.itemPowerBack, 1.25f);
        // 8.8 fixed point.
        EXPECT_EQ(p.walkSpeed, 384);
        // In 8.8 fixed point 768 is 3 pixels per frame, and -2048 below is -8.
        EXPECT_EQ(p.dashSpeed, 768);
        EXPECT_EQ(p.brakeDecel, 64);
        EXPECT_EQ(p.depthSpeed, 256);
        EXPECT_EQ(p.jumpHoldFrames, 8);
        EXPECT_EQ(p.airSpeed, 384);
        EXPECT_EQ(p.airDashSpeed, 768);
        EXPECT_EQ(p.jumpSpeed, 1024);
        EXPECT_EQ(p.gravity, 64);
        EXPECT_EQ(p.fallSpeedMin, -2048);
        EXPECT_EQ(p.apexBand, 128);
        EXPECT_EQ(p.knockSpeed, 512);
        EXPECT_EQ(p.downTime, 40);
        EXPECT_EQ(p.cutInLength, 30);
        EXPECT_EQ(p.cutInColour[3], 1.0f);

        for (int s = 0; s < kCharaAnimSets; ++s) {
            SCOPED_TRACE(s);
            const CCharaAnimSet& set = p.animSet[s];
            const uint32_t n = GeneratedFrames(s);
            const CCharaFrameList& body = set.lists[0];
            ASSERT_EQ(body.count, n);
            EXPECT_EQ(body.loopFrame, GeneratedLoops(s) ? 0 : static_cast<int32_t>(n - 1));
            for (uint32_t f = 0; f < n; ++f) {
                const CCharaFrame& fr = body.frames[f];
                EXPECT_EQ(fr.src.w, 32);
                EXPECT_EQ(fr.src.h, 64);
                EXPECT_EQ(fr.anchor.x, 16);
                EXPECT_EQ(fr.anchor.y, 63);
                EXPECT_EQ(fr.attach.x, 16);
                EXPECT_EQ(fr.attach.y, 20);
                // Durations cycle from 3 to 8 with frame plus set: in set 10, frame 2 gives 3 + 12
                // % 6 = 3.
                EXPECT_EQ(fr.duration, 3 + static_cast<int32_t>(f + s) % 6);
                ExpectBox(fr.bodyBox, -12, -60, 24, 60);
                ExpectBox(fr.grabBox, -12, -60, 24, 60);
                // With three or more frames, "middle" means every frame but the first and last
                // (frames 1 and 2 of four); with two frames it means frame 1.
                const bool middle = n >= 3 ? (f >= 1 && f < n - 1) : f == 1;
                if (GeneratedAttack(s) && middle)
                    ExpectBox(fr.attackBox, 4, -50, 28, 24);
                else
                    ExpectBox(fr.attackBox, 0, 0, 0, 0);
                EXPECT_EQ(fr.hand.x, 12);
                EXPECT_EQ(fr.hand.y, -30);
                // Only the last frame of a throw or put-down set has handFrame -1; every other
                // frame has 0.
                EXPECT_EQ(fr.handFrame, GeneratedRelease(s) && f == n - 1 ? -1 : 0);
            }
            // Character 1 fills both overlay tracks on sets 26 and 35. The blend sets fill track 1
            // only, for every character.
            const bool overlay = id == 1 && (s == 26 || s == 35);
            const bool blend = s == 24 || s == 25 || s == 27 || s == 29 || s == 36 || s == 38 || s == 56 || s == 59;
            for (int t = 1; t <= 2; ++t) {
                const bool has = overlay || (t == 1 && blend);
                // An empty track has count 0 and no frame array.
                EXPECT_EQ(set.lists[t].count, has ? n : 0u);
                EXPECT_EQ(bool(set.lists[t].frames), has);
            }
            if (blend)
                ExpectBox(set.lists[1].frames[1].attackBox, 0, -16, 20, 16);
            if (overlay) {
                EXPECT_EQ(set.lists[1].loopFrame, static_cast<int32_t>(n - 1));
                ExpectBox(set.lists[1].frames[1].attackBox, 0, -16, 20, 16);
                ExpectBox(set.lists[2].frames[1].attackBox, 0, 0, 0, 0);
                EXPECT_EQ(set.lists[2].frames[0].src.w, 16);
            }
            // Set 9 has one event; set 26 and sets 35–40 have two; the other attack sets up to 40
            // have one; the rest have none. So set 30 has 1 and set 68 has 0.
            const uint32_t events = s == 9 ? 1 : s == 26 || (s >= 35 && s <= 40) ? 2 : GeneratedAttack(s) && s <= 40 ? 1 : 0;
            EXPECT_EQ(set.eventCount, events);
            // The reader leaves the events in non-decreasing time order.
            for (uint32_t e = 1; e < set.eventCount; ++e)
                EXPECT_LE(set.events[e - 1].time, set.events[e].time);
            EXPECT_EQ(set.value0, 0.5f);
            EXPECT_EQ(set.value1, 1.0f);
            EXPECT_EQ(set.value2, 0);
            EXPECT_EQ(set.value3, 0);
        }
        // Set 9 plays sound 16 at time 0.
        const CCharaAnimEvent& sound = p.animSet[9].events[0];
        EXPECT_EQ(sound.time, 0);
        EXPECT_EQ(sound.type, 2);
        EXPECT_EQ(sound.sound, 16);
        EXPECT_EQ(sound.effect, 0);
        // Set 26 lists time 5 before time 1: sorted, the fields go along.
        const CCharaAnimEvent* e26 = p.animSet[26].events.Get();
        EXPECT_EQ(e26[0].time, 1);
        EXPECT_EQ(e26[0].effect, 2);
        EXPECT_EQ(e26[0].y, -30);
        EXPECT_EQ(e26[0].a, 0.5f);
        EXPECT_EQ(e26[1].time, 5);
        EXPECT_EQ(e26[1].effect, 0);
        EXPECT_EQ(e26[1].x, 20);
        // Set 35: an effect at time 2, one at the held item (type 1) at time 3.
        EXPECT_EQ(p.animSet[35].events[0].type, 0);
        EXPECT_EQ(p.animSet[35].events[1].type, 1);
        EXPECT_EQ(p.animSet[35].events[1].effect, 1);
    }
}

TEST_F(CharaDataTest, TheStartUpTableHoldsTheHitPointsOfEachCharacter)
{
    UseFiles("data/chara/");
    charaLoadTable();
    for (int32_t id = 1; id <= 8; ++id) {
        EXPECT_EQ(charaMaxHp(id), 90.0f + 5 * id);
        EXPECT_EQ(charaRecoverAmount(id), 10.0f);
        EXPECT_EQ(charaRecoverRatio(id), 0.2f);
    }
    // Entry 0 and ids outside the table stay empty.
    EXPECT_EQ(charaMaxHp(0), 0.0f);
    EXPECT_EQ(charaMaxHp(9), 0.0f);
    EXPECT_EQ(charaHp(-5).recoverRatio, 0.0f);
}

TEST(CharaTable, IdsNamesAndTheEndRow)
{
    for (int32_t id = 1; id <= 8; ++id) {
        // Ids 1..8 map to rows 0..7. Any other id maps to row 8, whose name is empty, so its path
        // ends up with an empty name between two slashes.
        EXPECT_EQ(charaIndexOf(id), id - 1);
        EXPECT_STREQ(charaName(id), mkgd::kCharaNames[id - 1]);
        EXPECT_EQ(charaTable[id - 1].ownSpecial, 1);
    }
    for (int32_t id : {0, 9, -1, 1000}) {
        EXPECT_EQ(charaIndexOf(id), 8);
        EXPECT_STREQ(charaName(id), "");
    }
    char path[kSysPathSize];
    charaPropPath(42, path, sizeof path);
    EXPECT_STREQ(path, "data/chara//prop.prp");
}

// A hand-made prop.prp: the header values, then 73 sets, each with one
// body frame (loop frame 0), empty overlays, no events, unless `set` writes
// set s itself (returning true).
mkgd::Bytes HandProp(const std::function<void(mkgd::LeWriter&)>& header,
                     const std::function<bool(mkgd::LeWriter&, int)>& set)
{
    // Per set, the default writes one body frame of 24 values with value 8 (the duration) set to
    // 4, then loop frame 0, two empty overlays each written as count and loop, event count 0, and
    // the four trailing values.
    mkgd::LeWriter w;
    header(w);
    for (int s = 0; s < kCharaAnimSets; ++s) {
        if (set(w, s))
            continue;
        w.Int(1);
        for (int i = 0; i < 24; ++i)
            w.Int(i == 8 ? 4 : 0);
        w.Int(0);
        w.Int(0), w.Int(0), w.Int(0), w.Int(0);
        w.Int(0);
        w.Float(0), w.Float(0), w.Int(0), w.Int(0);
    }
    return w.Take();
}

// The header with the eleven x 256 values all `speed`.
void Header(mkgd::LeWriter& w, float speed = 1.0f)
{
    // The layout is maxHp, recoverAmount, ratio and four powers, four speeds, jumpHoldFrames,
    // seven speeds, downTime, cutInLength and four colour floats. That puts jumpHoldFrames at byte
    // offset 44, downTime at 76 and cutInLength at 80.
    w.Int(100), w.Int(10), w.Float(0.2f);
    for (int i = 0; i < 4; ++i)
        w.Float(1.0f);
    for (int i = 0; i < 4; ++i)
        w.Float(speed);
    w.Int(8);
    for (int i = 0; i < 7; ++i)
        w.Float(speed);
    w.Int(40), w.Int(30);
    for (int i = 0; i < 4; ++i)
        w.Float(1.0f);
}

// Leaves every set to HandProp's default.
bool NoSet(mkgd::LeWriter&, int) { return false; }

// Reads the bytes as TOVRI's prop.prp on a fresh host: "" when it loads, else
// the fatal message.
std::string ReadHand(const mkgd::Bytes& bytes, CCharaProp* out = nullptr)
{
    // Each call uses a host of its own, and loads into a local property when no `out` is given. A
    // failure shows up as a CExceptGame plus a host message, with the error list left empty.
    FakeHost h;
    h.AddFile("data/chara/TOVRI/prop.prp", bytes);
    CCharaProp p;
    try {
        // Id 1 reads from the TOVRI directory the file was added under.
        charaLoadProp(1, out ? *out : p);
    } catch (const CExceptGame&) {
        EXPECT_TRUE(h.Errors().empty());
        return h.Messages().empty() ? "(no message)" : h.Messages().back().text;
    }
    EXPECT_TRUE(h.Errors().empty());
    return "";
}

TEST(CharaDataHand, FixedPointValuesRoundHalvesToEven)
{
    // Each row's value times 256 lands on a half or near a whole: 1.5 and 2.5 both round to 2,
    // -0.5 rounds to 0, -1.5 to -2, and 0.4 to 0.
    const struct {
        float value;  // pixels per frame
        int32_t fixed;
    } rows[] = {
        {1.5f / 256, 2}, {2.5f / 256, 2}, {-0.5f / 256, 0}, {-1.5f / 256, -2},
        {0.4f / 256, 0}, {-8.0f, -2048},  {3.0f, 768},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.value);
        CCharaProp p;
        ASSERT_EQ(ReadHand(HandProp([&](mkgd::LeWriter& w) { Header(w, r.value); }, NoSet), &p), "");
        for (int32_t v : {p.walkSpeed, p.dashSpeed, p.brakeDecel, p.depthSpeed, p.airSpeed, p.airDashSpeed,
                          p.jumpSpeed, p.gravity, p.fallSpeedMin, p.apexBand, p.knockSpeed})
            EXPECT_EQ(v, r.fixed);
        // The whole-number field between the speeds is not scaled and stays 8.
        EXPECT_EQ(p.jumpHoldFrames, 8);
    }
}

// The header's whole numbers just inside and just outside their ranges (hit
// points 1-999, recovery 0-999, counts of frames 0-3600): inside loads, outside
// is refused with the read error, by a match's load and, for the two values
// start-up reads, by the start-up table too.
TEST(CharaDataHand, WholeNumbersOfTheHeaderInsideAndOutsideTheirRanges)
{
    const struct {
        const char* field;
        size_t at;  // byte offset in the file
        int32_t value;
        bool loads;
    } rows[] = {
        {"maxHp", 0, 1, true},           {"maxHp", 0, 0, false},
        {"maxHp", 0, -100, false},       {"maxHp", 0, 999, true},
        {"maxHp", 0, 1000, false},       {"recoverAmount", 4, 0, true},
        {"recoverAmount", 4, -1, false}, {"recoverAmount", 4, 999, true},
        {"recoverAmount", 4, 1000, false},
        {"jumpHoldFrames", 44, 0, true}, {"jumpHoldFrames", 44, -1, false},
        {"jumpHoldFrames", 44, 3600, true}, {"jumpHoldFrames", 44, 3601, false},
        {"downTime", 76, 0, true},       {"downTime", 76, -1, false},
        {"downTime", 76, 3600, true},    {"downTime", 76, 3601, false},
        {"downTime", 76, 0x7FFFFFFF, false},
        {"cutInLength", 80, 0, true},    {"cutInLength", 80, -1, false},
        {"cutInLength", 80, 3600, true}, {"cutInLength", 80, 3601, false},
        {"cutInLength", 80, 0x7FFFFFFF, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.field) + " = " + std::to_string(r.value));
        mkgd::Bytes bytes = HandProp([](mkgd::LeWriter& w) { Header(w); }, NoSet);
        // The four bytes at the field's offset are overwritten little-endian, so -1 becomes four
        // 0xFF bytes.
        for (int i = 0; i < 4; ++i)
            bytes[r.at + i] = static_cast<uint8_t>(static_cast<uint32_t>(r.value) >> (8 * i));
        CCharaProp p;
        EXPECT_EQ(ReadHand(bytes, &p), r.loads ? "" : kCannotRead);
        if (r.at == 0 && r.loads) {
            EXPECT_EQ(p.maxHp, static_cast<float>(r.value));
        }
        if (r.at == 80 && r.loads) {
            EXPECT_EQ(p.cutInLength, r.value);
        }

        // Start-up reads the first two values of every character's file.
        FakeHost h;
        // Every character gets the same bytes. Start-up checks only the values at offsets 0 and 4,
        // so a bad field past offset 4 still loads there.
        for (int32_t id = 1; id <= kCharaCount; ++id)
            h.AddFile(std::string("data/chara/") + charaName(id) + "/prop.prp", bytes);
        std::string atStartUp;
        try {
            charaLoadTable();
        } catch (const CExceptGame&) {
            atStartUp = h.Messages().empty() ? "(no message)" : h.Messages().back().text;
        }
        EXPECT_EQ(atStartUp, r.loads || r.at > 4 ? "" : kCannotRead);
    }
}

// Set 0 written by the row: its three lists (count frames of plain zeros and
// the loop frame) and its events (time, type and the type's values).
struct HandSet {
    // By default set 0 has a one-frame body, empty overlays and no events.
    int32_t counts[3] = {1, 0, 0};
    int32_t loops[3] = {0, 0, 0};
    int32_t eventCount = 0;
    std::vector<int32_t> events;  // raw values after the count
    bool cut = false;             // the file ends after the events
};

mkgd::Bytes HandFile(const HandSet& hs)
{
    size_t end = 0;  // the end of set 0's events
    mkgd::Bytes bytes = HandProp([](mkgd::LeWriter& w) { Header(w); }, [&](mkgd::LeWriter& w, int s) {
        if (s != 0)
            return false;
        for (int t = 0; t < 3; ++t) {
            w.Int(hs.counts[t]);
            // At most four frames are written whatever the count says, so a larger count describes
            // more data than the file holds.
            for (int32_t f = 0; f < hs.counts[t] && f < 4; ++f)
                for (int i = 0; i < 24; ++i)
                    w.Int(0);
            w.Int(hs.loops[t]);
        }
        w.Int(hs.eventCount);
        for (int32_t v : hs.events)
            w.Int(v);
        // Marks the end of set 0's events, before its trailing values, so `cut` drops everything
        // after the events.
        end = w.Size();
        w.Float(0), w.Float(0), w.Int(0), w.Int(0);
        return true;
    });
    if (hs.cut)
        bytes.resize(end);
    return bytes;
}

TEST(CharaDataHand, ListsAndEventsAtTheirLimits)
{
    const struct {
        const char* what;
        HandSet set;
        const char* message;  // "" when the file loads
    } rows[] = {
        {"an empty body track", {{0, 0, 0}, {0, 0, 0}, 0, {}, false}, ""},
        {"an empty list's loop frame is never used", {{1, 0, 0}, {0, 99, -7}, 0, {}, false}, ""},
        {"the last frame as loop frame", {{4, 2, 0}, {3, 1, 0}, 0, {}, false}, ""},
        {"loop frame = count", {{4, 0, 0}, {4, 0, 0}, 0, {}, false}, kCannotRead},
        {"negative loop frame", {{2, 0, 0}, {-1, 0, 0}, 0, {}, false}, kCannotRead},
        {"overlay loop frame out of range", {{1, 2, 0}, {0, 2, 0}, 0, {}, false}, kCannotRead},
        {"negative frame count", {{-1, 0, 0}, {0, 0, 0}, 0, {}, false}, kCannotRead},
        {"frame count above the file", {{1, 0, 0x10000000}, {0, 0, 0}, 0, {}, false}, kCannotRead},
        {"frame count 2^31 - 1", {{0x7FFFFFFF, 0, 0}, {0, 0, 0}, 0, {}, false}, kCannotRead},
        {"negative event count", {{1, 0, 0}, {0, 0, 0}, -3, {}, false}, kCannotRead},
        {"event count 2^31 - 1", {{1, 0, 0}, {0, 0, 0}, 0x7FFFFFFF, {}, false}, kCannotRead},
        {"unknown event types carry nothing", {{1, 0, 0}, {0, 0, 0}, 2, {4, 7, 1, 99}, false}, ""},
        {"a type-0 event cut short", {{1, 0, 0}, {0, 0, 0}, 1, {0, 0, 1}, true}, kCannotRead},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(ReadHand(HandFile(r.set)), r.message);
    }
}

TEST(CharaDataHand, EventsAreSortedByTimeKeepingEqualTimesInFileOrder)
{
    // time, type: type 2 carries a sound, type 5 nothing, type 1 five values.
    HandSet hs;
    hs.eventCount = 5;
    // The events, in file order, are: (9, type 2, sound 1); (3, type 5); (3, type 2, sound 2); (0,
    // type 1, then effect 7, x 1, y 2, and a float given as raw bits that read back as 1.0, then
    // 0); and (3, type 2, sound 3). Sorted by time they run 0, 3, 3, 3, 9, with the three events
    // at time 3 kept in their file order.
    hs.events = {9, 2, 1, 3, 5, 3, 2, 2, 0, 1, 7, 1, 2, 0x3F800000, 0, 3, 2, 3};
    CCharaProp p;
    ASSERT_EQ(ReadHand(HandFile(hs), &p), "");
    const CCharaAnimSet& set = p.animSet[0];
    ASSERT_EQ(set.eventCount, 5u);
    const int32_t times[5] = {0, 3, 3, 3, 9};
    const int32_t types[5] = {1, 5, 2, 2, 2};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(set.events[i].time, times[i]) << i;
        EXPECT_EQ(set.events[i].type, types[i]) << i;
    }
    EXPECT_EQ(set.events[0].effect, 7);
    EXPECT_EQ(set.events[0].a, 1.0f);
    EXPECT_EQ(set.events[2].sound, 2);
    EXPECT_EQ(set.events[3].sound, 3);
    EXPECT_EQ(set.events[4].sound, 1);
}

// Every broken character of the data set, each on a fake host of its own:
// what start-up's table and a match's load of the character make of it.
TEST(CharaVariants, BrokenCharactersAtStartUpAndAtLoad)
{
    const struct {
        const char* variant;
        int32_t id;
        const char* atStartUp;  // "" when the table loads
        const char* atLoad;     // "" when the character loads
    } rows[] = {
        {"no-chara-prop", 3, "ファイル \"data/chara/MIRSEL/prop.prp\" が開けません。",
         "ファイル \"data/chara/MIRSEL/prop.prp\" が開けません。"},
        {"chara-prp-11", 1, kCannotRead, kCannotRead},
        {"chara-prp-short", 1, "", kCannotRead},
        {"chara-frame-count-huge", 2, "", kCannotRead},
        {"chara-frame-count-negative", 2, "", kCannotRead},
        {"chara-loopframe-out-of-range", 2, "", kCannotRead},
        {"chara-event-count-huge", 2, "", kCannotRead},
        {"chara-bad-event-refs", 2, "", ""},
        {"chara-handframe-out-of-range", 2, "", ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.variant);
        FakeHost h;
        AddSet(h, VariantSet(r.variant), "data/chara/");
        // Clears the host's messages first, so the text returned is the message this call raised.
        auto outcome = [&h](const std::function<void()>& call) -> std::string {
            h.ClearMessages();
            try {
                call();
            } catch (const CExceptGame&) {
                return h.Messages().empty() ? "(no message)" : h.Messages().back().text;
            }
            return "";
        };
        EXPECT_EQ(outcome([] { charaLoadTable(); }), r.atStartUp);
        CCharaProp p;
        EXPECT_EQ(outcome([&] { charaLoadProp(r.id, p); }), r.atLoad);
        EXPECT_TRUE(h.Errors().empty());
        // Every kind of host resource is released again, including after a failed load.
        for (int k = 0; k < static_cast<int>(FakeHost::Kind::Count); ++k)
            EXPECT_EQ(h.Live(static_cast<FakeHost::Kind>(k)), 0) << "kind " << k;
    }
}

// References into other files load as written; their users check them.
TEST_F(CharaDataTest, ReferencesIntoOtherFilesAreKeptForTheirUsers)
{
    // Id 2 reads from the KAELN directory, and the reader keeps the out-of-range sound and effect
    // numbers as written.
    AddSet(host, VariantSet("chara-bad-event-refs"), "data/chara/KAELN/");
    CCharaProp p;
    charaLoadProp(2, p);
    EXPECT_EQ(p.animSet[9].events[0].sound, 999);
    // Set 26's first event in the file (time 5) sorts second.
    EXPECT_EQ(p.animSet[26].events[1].effect, 999);
    AddSet(host, VariantSet("chara-handframe-out-of-range"), "data/chara/KAELN/");
    charaLoadProp(2, p);
    // A handFrame of 99 also loads unchanged.
    EXPECT_EQ(p.animSet[1].lists[0].frames[0].handFrame, 99);
}

}  // namespace

// The round trip: a property file written field by field from values that
// differ everywhere (every set with its own counts, overlays, loop frames and
// events of every type in falling time order) reads back as those values.
TEST(CharaDataHand, EveryFieldRoundTrips)
{
    uint32_t seed = 12345;
    // A fixed-seed linear congruential generator, so every run writes the same file. It maps to
    // low..high through (seed >> 8) modulo the range size.
    auto next = [&seed](int32_t low, int32_t high) {
        seed = seed * 1103515245u + 12345u;
        return low + static_cast<int32_t>((seed >> 8) % static_cast<uint32_t>(high - low + 1));
    };
    mkgd::LeWriter w;
    // Every speed is exact in binary, so speed * 256 is a whole number that the reader's rounding
    // cannot move: 3.25 gives 832.
    const float speeds[11] = {1.5f, 3.25f, 0.125f, 1.0f, 1.75f, 3.5f, 4.0f, 0.25f, -8.0f, 0.5f, 2.0f};
    w.Int(123), w.Int(17), w.Float(0.3f);
    w.Float(11.5f), w.Float(12.5f), w.Float(1.25f), w.Float(1.5f);
    for (int i = 0; i < 4; ++i)
        w.Float(speeds[i]);
    w.Int(9);
    for (int i = 4; i < 11; ++i)
        w.Float(speeds[i]);
    w.Int(44), w.Int(33);
    w.Float(0.1f), w.Float(0.2f), w.Float(0.3f), w.Float(0.4f);

    struct Written {
        std::vector<std::vector<int32_t>> frames[3];
        int32_t loop[3] = {};
        std::vector<std::vector<int32_t>> events;  // time, type, then its fields as written
    };
    std::vector<Written> sets(kCharaAnimSets);
    for (int s = 0; s < kCharaAnimSets; ++s) {
        Written& ws = sets[s];
        for (int t = 0; t < 3; ++t) {
            // The body gets 1–4 frames and each overlay 0–2. The loop frame lies inside the list
            // when the list has frames; otherwise it is any value from -5 to 5.
            const int32_t n = t == 0 ? next(1, 4) : next(0, 2);
            w.Int(n);
            for (int32_t f = 0; f < n; ++f) {
                std::vector<int32_t> v;
                for (int k = 0; k < 24; ++k)
                    v.push_back(k == 23 ? next(-1, 17) : next(-100, 100));
                for (int32_t x : v)
                    w.Int(x);
                ws.frames[t].push_back(v);
            }
            ws.loop[t] = n > 0 ? next(0, n - 1) : next(-5, 5);
            w.Int(ws.loop[t]);
        }
        const int32_t events = next(0, 3);
        w.Int(events);
        for (int32_t e = 0; e < events; ++e) {
            // Types cycle through 0–3, and the times fall by 10 per event. For set 8, the times
            // are 99, 89 and 79.
            const int32_t type = (s + e) % 4;
            std::vector<int32_t> v = {100 - 10 * e - s % 7, type};
            if (type <= 1)
                v.insert(v.end(), {next(0, 20), next(-50, 50), next(-50, 50)});
            else if (type == 2)
                v.push_back(next(0, 40));
            for (int32_t x : v)
                w.Int(x);
            // Types 0 and 1 add two floats after their three whole numbers, a = 0.5 * e and b =
            // -1. Type 2 carries one sound; type 3 carries nothing.
            if (type <= 1)
                w.Float(0.5f * e), w.Float(-1.0f);
            ws.events.push_back(v);
        }
        // The set's four trailing values, distinct per set so that a shifted read would show.
        w.Float(0.25f * s), w.Float(-0.5f), w.Int(s), w.Int(-s);
    }

    CCharaProp p;
    ASSERT_EQ(ReadHand(w.Take(), &p), "");
    EXPECT_EQ(p.maxHp, 123.0f);
    EXPECT_EQ(p.recoverAmount, 17.0f);
    EXPECT_EQ(p.recoverRatio, 0.3f);
    EXPECT_EQ(p.powerFront, 11.5f);
    EXPECT_EQ(p.powerBack, 12.5f);
    EXPECT_EQ(p.itemPowerFront, 1.25f);
    EXPECT_EQ(p.itemPowerBack, 1.5f);
    const int32_t fixed[11] = {p.walkSpeed, p.dashSpeed, p.brakeDecel, p.depthSpeed, p.airSpeed, p.airDashSpeed,
                               p.jumpSpeed, p.gravity, p.fallSpeedMin, p.apexBand, p.knockSpeed};
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(fixed[i], static_cast<int32_t>(speeds[i] * 256)) << i;
    EXPECT_EQ(p.jumpHoldFrames, 9);
    EXPECT_EQ(p.downTime, 44);
    EXPECT_EQ(p.cutInLength, 33);
    EXPECT_EQ(p.cutInColour[3], 0.4f);
    for (int s = 0; s < kCharaAnimSets; ++s) {
        SCOPED_TRACE(s);
        const CCharaAnimSet& set = p.animSet[s];
        for (int t = 0; t < 3; ++t) {
            const CCharaFrameList& list = set.lists[t];
            ASSERT_EQ(list.count, sets[s].frames[t].size());
            EXPECT_EQ(list.loopFrame, sets[s].loop[t]);
            for (uint32_t f = 0; f < list.count; ++f) {
                const CCharaFrame& fr = list.frames[f];
                const int32_t got[24] = {fr.src.x,        fr.src.y,        fr.src.w,         fr.src.h,
                                         fr.anchor.x,     fr.anchor.y,     fr.attach.x,      fr.attach.y,
                                         fr.duration,     fr.bodyBox.x,    fr.bodyBox.y,     fr.bodyBox.w,
                                         fr.bodyBox.h,    fr.attackBox.x,  fr.attackBox.y,   fr.attackBox.w,
                                         fr.attackBox.h,  fr.grabBox.x,    fr.grabBox.y,     fr.grabBox.w,
                                         fr.grabBox.h,    fr.hand.x,       fr.hand.y,        fr.handFrame};
                EXPECT_EQ(std::vector<int32_t>(got, got + 24), sets[s].frames[t][f]);
            }
        }
        // Written in falling time order, read back rising.
        ASSERT_EQ(set.eventCount, sets[s].events.size());
        for (uint32_t e = 0; e < set.eventCount; ++e) {
            // The events were written with falling times, so read-back event e matches written
            // event count - 1 - e.
            const std::vector<int32_t>& v = sets[s].events[set.eventCount - 1 - e];
            const CCharaAnimEvent& ev = set.events[e];
            EXPECT_EQ(ev.time, v[0]);
            EXPECT_EQ(ev.type, v[1]);
            if (ev.type <= 1) {
                EXPECT_EQ(ev.effect, v[2]);
                EXPECT_EQ(ev.x, v[3]);
                EXPECT_EQ(ev.y, v[4]);
                EXPECT_EQ(ev.b, -1.0f);
            } else if (ev.type == 2) {
                EXPECT_EQ(ev.sound, v[2]);
            }
        }
        EXPECT_EQ(set.value0, 0.25f * s);
        EXPECT_EQ(set.value1, -0.5f);
        EXPECT_EQ(set.value2, s);
        EXPECT_EQ(set.value3, -s);
    }
}
