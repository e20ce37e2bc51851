// The whole set and its named broken variants for bad-input tests. Each
// variant starts from the whole set and breaks one thing; the table below
// names the files it touches and what a reader should make of them.
#include "tools/mkgamedata/gamedata.h"

#include <cstdio>
#include <cstdlib>
#include <functional>

#include "tools/mkgamedata/lewriter.h"

namespace mkgd {
namespace {

// The skin variants rewrite this file by exact text, and ReplaceFirst exits if the text is absent,
// so these strings must match what WriteSkin writes.
const std::string kSkin = "data/sys/prop.txt";
const std::string kTa = "data/stage/ta/";

// The generator's own offsets must hold: a variant that patches past the end
// of a file is a fault of this tool, not a fixture.
Bytes& File(GameSet& set, const std::string& name) {
    // A missing file ends the tool with status 2 instead of producing a set that lacks the
    // intended break.
    Bytes* b = set.Find(name);
    if (!b) {
        std::fprintf(stderr, "mkgamedata: internal: no file %s\n", name.c_str());
        std::exit(2);
    }
    return *b;
}

void PatchInt(GameSet& set, const std::string& name, size_t offset, int32_t value) {
    Bytes& b = File(set, name);
    // The check needs four whole bytes: in an 8-byte file, offset 4 passes (4 + 4 = 8) and offset
    // 5 exits.
    if (offset + 4 > b.size()) {
        std::fprintf(stderr, "mkgamedata: internal: offset %zu past %s\n", offset, name.c_str());
        std::exit(2);
    }
    // The value is written little-endian, byte i taking bits 8i to 8i+7: -1 becomes FF FF FF FF
    // and 65536 becomes 00 00 01 00.
    for (int i = 0; i < 4; ++i)
        b[offset + i] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i));
}

// Truncate only shrinks; a size at or past the end leaves the file unchanged without any error.
void Truncate(GameSet& set, const std::string& name, size_t size) {
    Bytes& b = File(set, name);
    if (size < b.size())
        b.resize(size);
}

// Replaces the first occurrence of `from` in a text file.
void ReplaceFirst(GameSet& set, const std::string& name, const std::string& from, const std::string& to) {
    // The bytes are copied to a string, one match is replaced, and the result is copied back; an
    // empty `to` deletes the matched text.
    Bytes& b = File(set, name);
    std::string s(b.begin(), b.end());
    size_t at = s.find(from);
    if (at == std::string::npos) {
        std::fprintf(stderr, "mkgamedata: internal: no \"%s\" in %s\n", from.c_str(), name.c_str());
        std::exit(2);
    }
    s.replace(at, from.size(), to);
    b.assign(s.begin(), s.end());
}

// Character ids start at 1, so id 1 names kCharaNames[0].
std::string CharaFile(int id) { return std::string("data/chara/") + kCharaNames[id - 1] + "/prop.prp"; }

// Offsets inside set s (3 frames on track 0, no overlays: any character but
// TOVRI on sets 9 and 26): the loop frame, the event count, the first event.
constexpr size_t kFrameBytes = 24 * 4;
// This skips the set's 4-byte frame count and the frame records of 96 bytes each: with 3 frames,
// the loop frame is 292 bytes past CharaSetOffset.
size_t LoopFrameOffset(int id, int s, int frames) { return CharaSetOffset(id, s) + 4 + frames * kFrameBytes; }
// This skips the loop frame and 16 more bytes: with 3 frames, the event count is 312 bytes past
// the set offset, and the first event begins 4 bytes later.
size_t EventCountOffset(int id, int s, int frames) { return LoopFrameOffset(id, s, frames) + 4 + 16; }

// Stage map cell (x, y) of an area of the given height: value 2 + x h + y.
// Every area of the set is 480 rows high.
constexpr int32_t kAreaHeight = 480;
// An 8-byte width and height header comes first: cell (100, 300) of a 480-row area has index
// 48,300, so its offset is 8 + 193,200 = 193,208.
size_t CellOffset(int32_t x, int32_t y, int32_t height) { return 8 + 4 * (static_cast<size_t>(x) * height + y); }
// The height file has no header: (160, 276) has index 77,076 and offset 308,304.
size_t HeightOffset(int32_t x, int32_t y, int32_t height) { return 4 * (static_cast<size_t>(x) * height + y); }

// The race's area 0 prop file: 4 starts (48 bytes), the object count at 48,
// object 0 (a type-1 line: x, y, type, x1, y1, x2, y2, blend) at 52, the
// spawn count at 84.
constexpr size_t kObjectCountOffset = 48, kObject0Y2Offset = 52 + 6 * 4, kSpawnCountOffset = 84;

// A variant is its name and description, the edit made to the built set, and two flags that
// FinishGameSet applies around the archive.
struct Entry {
    Variant v;
    std::function<void(GameSet&)> apply;
    bool dropLooseData;  // keep only config.ini and data.pkv
    bool breakArchive;   // cut data.pkv in half
};

// The table is built once; Variants lists it in this order, and FinishGameSet matches names
// against it.
const std::vector<Entry>& Table() {
    static const std::vector<Entry> table = {
        {{"no-skin", "data/sys/prop.txt is missing (fatal: the file cannot be opened)"},
         [](GameSet& s) { s.Remove(kSkin); }, false, false},
        {{"skin-no-mouse", "the skin has no @mouse line: no cursor image, the system cursor stays"},
         [](GameSet& s) { ReplaceFirst(s, kSkin, "@mouse file=data/sys/cursor level=250\r\n", ""); }, false, false},
        {{"skin-no-frame-images", "the skin names no frame or button images: invisible parts of the right sizes"},
         [](GameSet& s) {
             // The two replacements run in order on the same file, and either one exits the tool
             // if its text is not found.
             ReplaceFirst(s, kSkin, "file=data/sys/frame file2=data/sys/frame2", "");
             ReplaceFirst(s, kSkin, "normal=data/sys/btn0 pushed=data/sys/btn1 hot=data/sys/btn2 inactive=data/sys/btn3", "");
         }, false, false},
        {{"skin-unquoted-rect", "@windowframe lefttop is written unquoted: only its first number (0) counts"},
         [](GameSet& s) { ReplaceFirst(s, kSkin, "lefttop=\"0 0 8 20\"", "lefttop=0 0 8 20"); }, false, false},
        {{"skin-lead-byte-end", "the skin's last line (a @sysinfo title) ends in a lone Shift-JIS lead byte, no line end"},
         [](GameSet& s) {
             // The line and the byte are appended straight to the end with no CR LF, so 0x83 is
             // the file's final byte.
             Bytes& b = File(s, kSkin);
             std::string line = "@sysinfo title=テスト";
             b.insert(b.end(), line.begin(), line.end());
             b.push_back(0x83);
         }, false, false},
        {{"skin-missing-image", "the skin's cursor names data/sys/nocursor, which does not exist (fatal with that name)"},
         [](GameSet& s) { ReplaceFirst(s, kSkin, "file=data/sys/cursor", "file=data/sys/nocursor"); }, false, false},
        {{"no-config", "config.ini is missing: every setting reads its default (full screen)"},
         [](GameSet& s) { s.Remove("config.ini"); }, false, false},
        {{"no-bgm-list", "data/bgm/list.txt is missing (fatal: the file cannot be opened)"},
         [](GameSet& s) { s.Remove("data/bgm/list.txt"); }, false, false},
        {{"bgm-list-empty", "data/bgm/list.txt is empty (fatal: no BGM definition)"},
         [](GameSet& s) { s.Put("data/bgm/list.txt", {}); }, false, false},
        {{"bgm-no-name", "@bgm0 has no name key (fatal: BGM 0 has no name)"},
         [](GameSet& s) { ReplaceFirst(s, "data/bgm/list.txt", "@bgm0 name=t0", "@bgm0 title=t0"); }, false, false},
        {{"bgm-gap", "data/bgm/list.txt lacks @bgm2: the list ends after two pieces"},
         [](GameSet& s) { ReplaceFirst(s, "data/bgm/list.txt", "@bgm2 name=t2\r\n", ""); }, false, false},
        {{"no-se-list", "data/se/prop.txt is missing (fatal when a sound group loads)"},
         [](GameSet& s) { s.Remove("data/se/prop.txt"); }, false, false},
        {{"se-bad-counts", "voice counts -5 (@game), 100000 (@game4) and a non-number (@menu)"},
         [](GameSet& s) {
             // PutText replaces the whole file, so the comment line goes too and only these three
             // lines remain.
             s.PutText("data/se/prop.txt", "@game count=-5\r\n@game4 count=100000\r\n@menu count=abc\r\n");
         }, false, false},
        {{"no-chara-prop", "data/chara/MIRSEL/prop.prp is missing (fatal at start-up)"},
         [](GameSet& s) { s.Remove(CharaFile(3)); }, false, false},
        {{"chara-prp-11", "TOVRI's prop.prp is 11 bytes (fatal short read at start-up)"},
         [](GameSet& s) { Truncate(s, CharaFile(1), 11); }, false, false},
        {{"chara-prp-short", "TOVRI's prop.prp ends inside animation set 40 (start-up reads it; a match load fails)"},
         [](GameSet& s) { Truncate(s, CharaFile(1), CharaSetOffset(1, 40) + 10); }, false, false},
        {{"chara-frame-count-huge", "KAELN's set 0 track 0 frame count is 2147483647"},
         [](GameSet& s) { PatchInt(s, CharaFile(2), CharaSetOffset(2, 0), 0x7FFFFFFF); }, false, false},
        {{"chara-frame-count-negative", "KAELN's set 0 track 0 frame count is -1"},
         [](GameSet& s) { PatchInt(s, CharaFile(2), CharaSetOffset(2, 0), -1); }, false, false},
        {{"chara-loopframe-out-of-range", "KAELN's set 9 (3 frames) continues at loop frame 99"},
         [](GameSet& s) { PatchInt(s, CharaFile(2), LoopFrameOffset(2, 9, 3), 99); }, false, false},
        {{"chara-event-count-huge", "KAELN's set 9 event count is 268435456"},
         [](GameSet& s) { PatchInt(s, CharaFile(2), EventCountOffset(2, 9, 3), 0x10000000); }, false, false},
        {{"chara-bad-event-refs", "KAELN's set 26 first event spawns effect 999; set 9 plays sound 999"},
         [](GameSet& s) {
             // Offset +12 from the event count is byte 8 of the first event, because the events
             // start 4 bytes after the count.
             PatchInt(s, CharaFile(2), EventCountOffset(2, 26, 3) + 12, 999);
             PatchInt(s, CharaFile(2), EventCountOffset(2, 9, 3) + 12, 999);
         }, false, false},
        {{"chara-handframe-out-of-range", "KAELN's set 1 (stand holding an item) frame 0 shows item frame 99"},
         [](GameSet& s) { PatchInt(s, CharaFile(2), CharaSetOffset(2, 1) + 4 + 23 * 4, 99); }, false, false},
        {{"item-prp-short", "data/item/prop.prp is 8,639 bytes (fatal short read)"},
         [](GameSet& s) { Truncate(s, "data/item/prop.prp", kItemPropBytes - 1); }, false, false},
        {{"guide-prp-615", "data/guide/prop.prp is 615 bytes (fatal short read)"},
         [](GameSet& s) { Truncate(s, "data/guide/prop.prp", kGuidePropBytes - 1); }, false, false},
        {{"effect-prp-short", "data/effect/prop.prp ends inside the definitions (fatal short read)"},
         [](GameSet& s) { Truncate(s, "data/effect/prop.prp", kEffectDefinitionCountOffset + 40); }, false, false},
        {{"effect-frame-count-huge", "the effect frame count is 2147483647"},
         [](GameSet& s) { PatchInt(s, "data/effect/prop.prp", 0, 0x7FFFFFFF); }, false, false},
        {{"effect-def-count-negative", "the effect definition count is -1"},
         [](GameSet& s) { PatchInt(s, "data/effect/prop.prp", kEffectDefinitionCountOffset, -1); }, false, false},
        {{"effect-jump-self", "effect 5's jump at time 8 targets time 8 (would loop within one update)"},
         [](GameSet& s) { EffectFaults f; f.jumpToSelf = true; s.Put("data/effect/prop.prp", EffectProp(f)); }, false, false},
        {{"effect-frame-out-of-range", "effect 0 runs frames 0-50 and effect 8 shows frame 99 (9 frames exist)"},
         [](GameSet& s) { EffectFaults f; f.frameOutOfRange = true; s.Put("data/effect/prop.prp", EffectProp(f)); }, false, false},
        {{"effect-sub-out-of-range", "effect 2 spawns particles of sub list 5 (it has one)"},
         [](GameSet& s) { EffectFaults f; f.subOutOfRange = true; s.Put("data/effect/prop.prp", EffectProp(f)); }, false, false},
        {{"effect-image-negative", "effect frame 0 names image -1"},
         [](GameSet& s) { EffectFaults f; f.negativeImage = true; s.Put("data/effect/prop.prp", EffectProp(f)); }, false, false},
        {{"effect-empty-list", "effect 9 has an empty key list"},
         [](GameSet& s) { EffectFaults f; f.emptyList = true; s.Put("data/effect/prop.prp", EffectProp(f)); }, false, false},
        {{"stage-no-map0", "the race has no map0.dat: zero areas"},
         [](GameSet& s) { s.Remove(kTa + "map0.dat"); }, false, false},
        {{"stage-map-gap", "the race lacks map3.dat: three areas where the rules expect 13"},
         [](GameSet& s) { s.Remove(kTa + "map3.dat"); }, false, false},
        {{"stage-size-negative", "the race's map0.dat width is -400"},
         [](GameSet& s) { PatchInt(s, kTa + "map0.dat", 0, -400); }, false, false},
        {{"stage-size-huge", "the race's map0.dat width is 2147483647"},
         [](GameSet& s) { PatchInt(s, kTa + "map0.dat", 0, 0x7FFFFFFF); }, false, false},
        {{"stage-size-overflow", "the race's map0.dat is 65536 x 65536 (the product is 0 in 32 bits)"},
         [](GameSet& s) {
             // Only the header changes: the cell data keeps its 640 x 480 values, and 65536 x
             // 65536 wraps to 0 in 32 bits.
             PatchInt(s, kTa + "map0.dat", 0, 65536);
             PatchInt(s, kTa + "map0.dat", 4, 65536);
         }, false, false},
        {{"stage-map-short", "the race's map0.dat lacks its last cell (fatal short read)"},
         [](GameSet& s) { Bytes& b = File(s, kTa + "map0.dat"); b.resize(b.size() - 4); }, false, false},
        {{"stage-hgt-short", "the race's map0.hgt lacks its last height (fatal short read)"},
         [](GameSet& s) { Bytes& b = File(s, kTa + "map0.hgt"); b.resize(b.size() - 4); }, false, false},
        {{"stage-prop-short", "the race's prop0.dat ends inside its first object (fatal short read)"},
         [](GameSet& s) { Truncate(s, kTa + "prop0.dat", 60); }, false, false},
        {{"stage-object-count-huge", "the race's prop0.dat object count is 2147483647"},
         [](GameSet& s) { PatchInt(s, kTa + "prop0.dat", kObjectCountOffset, 0x7FFFFFFF); }, false, false},
        {{"stage-line-degenerate", "the race's area 0 type-1 occlusion line has y1 = y2 (slope divides by zero)"},
         [](GameSet& s) { PatchInt(s, kTa + "prop0.dat", kObject0Y2Offset, 300); }, false, false},
        {{"stage-spawns-20", "the race's area 0 has 20 spawn records (16 are kept, all are read)"},
         [](GameSet& s) {
             // Cutting at 84 drops the spawn count and every spawn record, so the new count and
             // records below become the file's tail.
             Truncate(s, kTa + "prop0.dat", kSpawnCountOffset);
             LeWriter w;
             w.Int(20);
             for (int i = 0; i < 20; ++i)
                 w.Int(1), w.Int(60 + 10 * i), w.Int(300), w.Int(i % 8);
             // The writer's bytes are read through Data() and appended after the truncated prefix.
             Bytes& b = File(s, kTa + "prop0.dat");
             b.insert(b.end(), w.Data().begin(), w.Data().end());
         }, false, false},
        {{"stage-cell-code-high", "the race's area 0 cells (100, 300) and (101, 300) hold codes 200 and 0x1FF"},
         [](GameSet& s) {
             // PatchInt writes a whole int32, so a cell can hold 0x1FF, which does not fit in a
             // byte.
             PatchInt(s, kTa + "map0.dat", CellOffset(100, 300, kAreaHeight), 200);
             PatchInt(s, kTa + "map0.dat", CellOffset(101, 300, kAreaHeight), 0x1FF);
         }, false, false},
        {{"stage-no-floor-under-ledge", "the sandbox's area 1 has no floor below its ledge (x 160-239, rows 276-399)"},
         [](GameSet& s) {
             // Only the heights change: 80 columns x 124 rows = 9,920 pixels become 65535, while
             // their cell codes stay as painted.
             for (int32_t x = 160; x < 240; ++x)
                 for (int32_t y = 276; y < 400; ++y)
                     PatchInt(s, "data/stage/sc/map1.hgt", HeightOffset(x, y, kAreaHeight), 65535);
         }, false, false},
        {{"race-false-start", "the race's area 0 starts stand 20 px left of the start line (a step right starts too early)"},
         [](GameSet& s) {
             // The start line runs through (256, 242) and (147, 479): x = 256 - 109 (y - 242) / 237.
             const int32_t rows[4] = {280, 310, 340, 370};
             // Each start record is 12 bytes with x first, so only x changes; row 280 gives 256 -
             // 4142 / 237 - 20 = 256 - 17 - 20 = 219, with integer division.
             for (int j = 0; j < 4; ++j)
                 PatchInt(s, kTa + "prop0.dat", 12 * j, 256 - 109 * (rows[j] - 242) / 237 - 20);
         }, false, false},
        {{"battle-no-open-cell", "the battle arena has no code-0 cell (random item drops find no place)"},
         [](GameSet& s) {
             // The scan starts past the width and height header; every all-zero cell gets low byte
             // 2, so it becomes code 2, and its floor height is kept.
             Bytes& b = File(s, "data/stage/bt/map0.dat");
             for (size_t at = 8; at + 4 <= b.size(); at += 4)
                 if (b[at] == 0 && b[at + 1] == 0 && b[at + 2] == 0 && b[at + 3] == 0)
                     b[at] = 2;
         }, false, false},
        {{"no-menu-title-char", "data/menu/title_char is missing (fatal when the title loads it)"},
         [](GameSet& s) { s.Remove("data/menu/title_char.png"); }, false, false},
        {{"pkv-only", "no loose data/ files: everything is read from data.pkv"},
         [](GameSet&) {}, true, false},
        {{"pkv-truncated", "data.pkv is cut in half and there are no loose data/ files (the archive is refused)"},
         [](GameSet&) {}, true, true},
    };
    // The table is a function-local static, so it is built on first use.
    return table;
}

}  // namespace

// Each writer adds its files in turn to one set; every variant starts from this set.
GameSet BuildGameSet() {
    GameSet set;
    WriteSkin(set);
    WriteSounds(set);
    WriteCharacters(set);
    WriteItems(set);
    WriteGuide(set);
    WriteEffects(set);
    WriteMenus(set);
    WriteStages(set);
    return set;
}

// Only the names and descriptions are copied, in table order, and only once.
const std::vector<Variant>& Variants() {
    static const std::vector<Variant> list = [] {
        std::vector<Variant> v;
        for (const Entry& e : Table())
            v.push_back(e.v);
        return v;
    }();
    return list;
}

// The set is rebuilt from scratch on each call, so no earlier variant's edits carry over.
bool MakeGameSet(const std::string& variant, bool archive, GameSet& out, std::string* error) {
    out = BuildGameSet();
    return FinishGameSet(variant, archive, out, error);
}

// The loop does not stop at a match, so a later entry with the same name would win; an empty
// variant name gives the whole set unchanged.
bool FinishGameSet(const std::string& variant, bool archive, GameSet& out, std::string* error) {
    const Entry* entry = nullptr;
    for (const Entry& e : Table())
        if (variant == e.v.name)
            entry = &e;
    // error is written only on the two failure returns and must point to a string whenever they
    // can happen.
    if (!variant.empty() && !entry) {
        *error = "unknown variant \"" + variant + "\" (--list-variants names them)";
        return false;
    }
    // A variant that drops the loose files without an archive would leave no data files at all, so
    // it is refused.
    if (entry && entry->dropLooseData && !archive) {
        *error = "the variant " + variant + " needs the archive";
        return false;
    }
    // The edit runs before the archive is built, so the archive packs the broken files as well.
    if (entry)
        entry->apply(out);
    if (archive) {
        Bytes pkv = BuildArchive(out);
        // Halving is done after building, rounding down for an odd size.
        if (entry && entry->breakArchive)
            pkv.resize(pkv.size() / 2);
        out.Put("data.pkv", std::move(pkv));
    }
    // The archive was built from the loose files, so they can be removed now; "data.pkv" and
    // "config.ini" do not begin with "data/" and stay.
    if (entry && entry->dropLooseData)
        out.RemovePrefix("data/");
    return true;
}

}  // namespace mkgd
