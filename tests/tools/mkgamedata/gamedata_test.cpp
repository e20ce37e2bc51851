// The generated game data set: the same bytes on every run and build (a
// golden content hash), every file the game loads present with the size its
// format fixes, the binary files read back whole by independent walkers,
// the stage geometry the CPU opponents need, the archive, writing the
// folder, and each broken variant differing from the set exactly as named.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/base/svc_support.h"
#include "tests/tools/mkgamedata/layout_walk.h"
#include "tests/tools/mkgamedata/whole_set.h"
#include "tools/mkgamedata/gamedata.h"
#include "tools/mkgamedata/labelfont.h"
#include "tools/mkgamedata/stagebuilder.h"
#include "base/darchivewriter.h"

namespace {

using gdtest::Bytes;
using mkgd::GameSet;

// The content hash of the whole set with its archive. It changes whenever
// the set's bytes change: update it together with the generator, on purpose.
constexpr const char* kGoldenHash = "242f089d04ed128f";

using gdtest::Whole;

// Looks a file up by name and returns its bytes. A missing file records a non-fatal failure that
// names it, and the call returns a function-local static empty buffer. The caller always gets a
// reference it can size or compare, and the reference never dangles even when the file is absent.
const Bytes& Get(const GameSet& set, const std::string& name) {
    static const Bytes none;
    const Bytes* b = set.Find(name);
    EXPECT_NE(b, nullptr) << name;
    return b ? *b : none;
}

// Copies the bytes into a string one for one, with no decoding. Shift-JIS text stays as raw bytes,
// so later searches compare bytes exactly.
std::string Text(const Bytes& b) { return std::string(b.begin(), b.end()); }

// A second build in the same process must equal the shared Whole() set file for file. The golden
// hash pins the bytes across builds. The empty variant name with true is the same call shape the
// archive variants use below.
TEST(GameData, SameBytesOnEveryRunAndBuild) {
    GameSet again;
    std::string error;
    ASSERT_TRUE(mkgd::MakeGameSet("", true, again, &error)) << error;
    EXPECT_TRUE(again.Files() == Whole().Files());
    EXPECT_EQ(mkgd::HashText(mkgd::HashSet(Whole())), kGoldenHash);
    // The hash covers names and sizes too: a renamed file changes it.
    GameSet renamed = again;
    // The bytes are copied out before Remove, so they outlive the entry they came from.
    Bytes cursor = *renamed.Find("data/sys/cursor.png");
    renamed.Remove("data/sys/cursor.png");
    renamed.Put("data/sys/cursor2.png", cursor);
    // Same contents under a different path must give a different hash, so a file moved by mistake
    // cannot pass as unchanged.
    EXPECT_NE(mkgd::HashSet(renamed), mkgd::HashSet(again));
}

TEST(GameData, EveryFileTheGameLoadsIsThere) {
    const GameSet& s = Whole();
    std::vector<std::string> names = {
        "config.ini", "data.pkv", "data/sys/prop.txt", "data/sys/cursor.png", "data/sys/frame.png",
        "data/sys/frame2.png", "data/sys/game_special_backitem.png", "data/se/prop.txt", "data/se/river.wav",
        "data/bgm/list.txt", "data/bgm/fanfare.wav", "data/item/prop.prp", "data/item/img0.png",
        "data/guide/prop.prp", "data/guide/img0.png", "data/effect/prop.prp", "data/effect/img0.png",
        "data/effect/img1.png", "data/chara/FENDAL/qxn.png", "data/chara/TELUMI/vossgard.png",
        "data/chara/TOVRI/img0_1.png", "data/stage/ta/img7_spr0.png", "data/stage/ta/img8_spr3.png",
        "data/stage/ta/img10_spr1.png", "data/stage/bt/img0_spr0.png"};
    // Generated names: btn0 to btn3, game0 to game29, menu0 to menu5. Music pairs are track number
    // then part, so n = 3 with part = 1 gives t31.wav.
    for (int i = 0; i < 4; ++i)
        names.push_back("data/sys/btn" + std::to_string(i) + ".png");
    for (int n = 0; n < 30; ++n)
        names.push_back("data/se/game" + std::to_string(n) + ".wav");
    for (int n = 0; n < 6; ++n)
        names.push_back("data/se/menu" + std::to_string(n) + ".wav");
    for (int n = 0; n < 10; ++n)
        for (int part = 0; part < 2; ++part)
            names.push_back("data/bgm/t" + std::to_string(n) + std::to_string(part) + ".wav");
    // Each character name from the generator's table gets the same four files, so a name added to
    // that table is checked here with no further edit.
    for (const char* chara : mkgd::kCharaNames)
        for (const char* file : {"prop.prp", "img0.png", "special.png", "guide_face.png"})
            names.push_back(std::string("data/chara/") + chara + "/" + file);
    for (const char* menu : {"credit_bg0", "credit_bg1", "credit_brimvale", "credit_ferrowin", "title_bg0",
                             "title_bg1", "title_red", "title_blue", "title_yellow", "title_plenar", "title_sub",
                             "title_white", "title_char", "menu_back", "menu_frame", "menu_tassoc", "menu_balloon",
                             "award_mes", "award_name", "award_player", "player_bar", "player_char", "chara_bar",
                             "chara_base", "chara_cursor", "chara_list8", "chara_tachi1", "playchara_count",
                             "playchara_stat8", "proglist_4_9", "stageedit_list4", "stagetype_char", "staff1",
                             "guidewinner_mes3", "elapse_mes2", "rank_guide", "menu_player", "playerchara_ok"})
        names.push_back(std::string("data/menu/") + menu + ".png");
    // This loop checks only that each file is present. Sizes and headers follow below.
    for (const std::string& n : names)
        EXPECT_NE(s.Find(n), nullptr) << n;

    // The guide size is checked against both the generator's constant and a literal. If either
    // drifts, the test fails instead of both moving together.
    EXPECT_EQ(Get(s, "data/guide/prop.prp").size(), mkgd::kGuidePropBytes);
    EXPECT_EQ(Get(s, "data/guide/prop.prp").size(), 616u);
    EXPECT_EQ(Get(s, "data/item/prop.prp").size(), 8640u);
    // The fixed 8-byte PNG signature. Every .png in the set must start with it.
    const uint8_t png[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    for (const auto& [name, bytes] : s.Files()) {
        // The length test guards the compare. A name of four characters or fewer cannot end in a
        // real ".png" and would make the offset underflow.
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".png") == 0) {
            ASSERT_GE(bytes.size(), 8u) << name;
            EXPECT_TRUE(std::equal(png, png + 8, bytes.begin())) << name;
        }
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".wav") == 0) {
            // 44 bytes is the smallest header the checks below read: RIFF tag and size, "WAVEfmt
            // ", the format block, then the data tag and data size ending at byte 44.
            ASSERT_GE(bytes.size(), 44u) << name;
            EXPECT_EQ(Text(Bytes(bytes.begin(), bytes.begin() + 4)), "RIFF") << name;
            EXPECT_EQ(Text(Bytes(bytes.begin() + 8, bytes.begin() + 16)), "WAVEfmt ") << name;
            // The reader takes little-endian 4-byte words. Skip counts words, not bytes: Skip(1)
            // passes "RIFF" to reach the RIFF size at byte 4.
            gdtest::Le r(bytes);
            r.Skip(1);
            // The RIFF size excludes its own 8-byte tag and size. Example: a 1044-byte file stores
            // 1036.
            EXPECT_EQ(static_cast<size_t>(r.Int()) + 8, bytes.size()) << name;
            // After the word at byte 4, skipping 8 words (32 bytes) lands on the data chunk size
            // at byte 40. A 1044-byte file with a plain 16-byte format block stores 1000 there.
            r.Skip(8);
            EXPECT_EQ(static_cast<size_t>(r.Int()) + 44, bytes.size()) << name;
        }
    }
}

TEST(GameData, TextFilesCarryTheirSections) {
    const GameSet& s = Whole();
    const std::string skin = Text(Get(s, "data/sys/prop.txt"));
    // Shift-JIS bytes (the sources compile their texts to code page 932).
    // The caption is the game's name, as the launch dialog gives it.
    EXPECT_NE(skin.find("@sysinfo title=\"ドラヴィーネ\" ver=100"), std::string::npos);
    EXPECT_NE(skin.find("name=\"ＭＳ ゴシック\""), std::string::npos);
    // The raw Shift-JIS bytes of the first three katakana. This checks that the encoding really is
    // Shift-JIS, whatever the compiler does with the literal above.
    EXPECT_NE(skin.find("\x83\x68\x83\x89\x83\x94"), std::string::npos);  // ドラヴ
    EXPECT_NE(skin.find("@ui\x81\x40level=90"), std::string::npos);        // a full-width space
    // The trailing space after "data/sys/frame" makes the match stop at that name. Without it, the
    // key would also match inside "data/sys/frame2".
    for (const char* key : {"@mouse file=data/sys/cursor level=250", "@windowframe file=data/sys/frame ",
                            "file2=data/sys/frame2", "rightbottom=\"24 32 8 8\"", "@windowtitle color=\"1 1 1 1\"",
                            "caretwidth=1", "@btn normal=data/sys/btn0", "inactive=data/sys/btn3",
                            "margin=\"4 2 4 2\""})
        EXPECT_NE(skin.find(key), std::string::npos) << key;
    const std::string bgm = Text(Get(s, "data/bgm/list.txt"));
    for (int n = 0; n < 10; ++n)
        EXPECT_NE(bgm.find("@bgm" + std::to_string(n) + " name=t" + std::to_string(n) + "\r\n"), std::string::npos);
    EXPECT_NE(Text(Get(s, "data/se/prop.txt")).find("@game4 count=3"), std::string::npos);
    const std::string ini = Text(Get(s, "config.ini"));
    // Exactly the first 18 characters: "[Video]" (7) + CRLF (2) + "Flags=0" (7) + CRLF (2). The
    // file must open with this section.
    EXPECT_EQ(ini.compare(0, 18, "[Video]\r\nFlags=0\r\n"), 0);
    EXPECT_NE(ini.find("[Joypad3]\r\nDevice=4\r\nFront=4\r\nBack=5\r\nJump=6\r\nSpecial=7\r\n"), std::string::npos);
}

TEST(GameData, CharacterFilesReadWhole) {
    // Character ids run from 1 to 8 and index the name table at id - 1, as the file paths do.
    for (int id = 1; id <= 8; ++id) {
        SCOPED_TRACE(mkgd::kCharaNames[id - 1]);
        const Bytes& prp = Get(Whole(), std::string("data/chara/") + mkgd::kCharaNames[id - 1] + "/prop.prp");
        // The file in the set must equal a fresh CharaProp for the same id. The set therefore
        // holds the generator's bytes unaltered.
        EXPECT_EQ(prp, mkgd::CharaProp(id));
        gdtest::CharaFacts f = gdtest::WalkChara(prp);
        EXPECT_TRUE(f.whole);
        EXPECT_EQ(f.sets, 73);
        // Maximum health grows by 5 per id: id 1 gives 95, id 8 gives 130.
        EXPECT_EQ(f.maxHp, 90 + 5 * id);
        EXPECT_EQ(f.recoverAmount, 10);
        EXPECT_FLOAT_EQ(f.recoverRatio, 0.2f);
        EXPECT_EQ(f.zeroDurations, 0);
        EXPECT_EQ(f.badLoopFrames, 0);
        EXPECT_EQ(f.releases, 6);  // the last frames of the three throw and three put-down sets
        EXPECT_GE(f.attackFrames, 20);
        EXPECT_EQ(f.unsortedEventSets, 1);  // set 26 lists time 5 before time 1
        EXPECT_GT(f.events, 0);
        ASSERT_EQ(f.track0Counts.size(), 73u);
        EXPECT_GE(f.track0Counts[68], 3);
        // Every set has at least two entries on track 0, and at least one set has exactly two.
        EXPECT_EQ(*std::min_element(f.track0Counts.begin(), f.track0Counts.end()), 2);
        EXPECT_EQ(f.overlayFrames, (id == 1 ? 12 : 0) + 24);  // TOVRI's two sets, the eight blended attacks
        // Set 0 starts right after the fixed header, with no padding between them.
        EXPECT_EQ(mkgd::CharaSetOffset(id, 0), mkgd::kCharaHeaderBytes);
    }
}

TEST(GameData, EffectFileReadsWholeAndRunsEveryCommand) {
    gdtest::EffectFacts f = gdtest::WalkEffect(Get(Whole(), "data/effect/prop.prp"));
    ASSERT_TRUE(f.whole);
    EXPECT_EQ(f.frameCount, mkgd::kEffectFrames);
    ASSERT_EQ(f.defs.size(), static_cast<size_t>(mkgd::kEffectDefinitions));
    std::set<int32_t> commands;
    for (const gdtest::EffectDef& d : f.defs)
        for (const auto& list : d.lists) {
            EXPECT_FALSE(list.empty());
            // last starts at 0 and takes the largest time over the whole list, not the final
            // key's. Keys may be stored out of order, as def 7 is below.
            int32_t last = 0;
            for (const gdtest::EffectKey& k : list)
                last = std::max(last, k.time);
            for (const gdtest::EffectKey& k : list) {
                commands.insert(k.command);
                // The jump target is a time. It must differ from the key's own time and must not
                // lie past the largest key time in the list.
                if (k.command == 1) {  // a jump: elsewhere, not past the last key
                    EXPECT_NE(k.params[0], k.time);
                    EXPECT_LE(k.params[0], last);
                }
                if (k.command == 4) {
                    EXPECT_LT(k.params[0], f.frameCount);
                } else if (k.command == 5 || k.command == 6) {
                    EXPECT_LT(k.params[1], f.frameCount);
                } else if (k.command == 2) {
                    // Command 2 names another list of the same definition. Its index must be below
                    // the list count minus one.
                    EXPECT_LT(k.params[0], static_cast<int32_t>(d.lists.size()) - 1);
                } else if (k.command == 24) {
                    EXPECT_LT(k.params[0], 30);
                }
            }
        }
    // Commands 0 to 24 must each occur at least once across all definitions, so the effect
    // player's every branch gets data.
    for (int32_t c = 0; c <= 24; ++c)
        EXPECT_TRUE(commands.count(c)) << "command " << c;
    // Every image a frame uses exists, and the shadow's image is one of them.
    for (int32_t image : f.frameImages)
        EXPECT_NE(Whole().Find("data/effect/img" + std::to_string(image) + ".png"), nullptr);
    // The shadow must use an image some frame already uses. Together with the check above, that
    // image's file exists.
    EXPECT_NE(std::find(f.frameImages.begin(), f.frameImages.end(), f.shadowImage), f.frameImages.end());
    EXPECT_EQ(f.defs[5].flags, 1);
    EXPECT_GT(f.defs[7].lists[0][0].time, f.defs[7].lists[0][1].time);  // stored out of order
}

// Counts area files from map0 upward and stops at the first missing number. A set without map3
// counts 3 even when map4 exists, and one without map0 counts 0.
int CountAreas(const GameSet& s, const std::string& code) {
    int n = 0;
    while (s.Find("data/stage/" + code + "/map" + std::to_string(n) + ".dat"))
        ++n;
    return n;
}

TEST(GameData, StagesReadWholeWithTheirGeometry) {
    const GameSet& s = Whole();
    // Every stage type the course can name (1 ta, 2 sc, 3 hg, 4 bt).
    const std::map<std::string, int> areas = {{"ta", 13}, {"sc", 4}, {"hg", 2}, {"bt", 1}};
    std::set<int32_t> sandboxCodes;
    for (const auto& [code, count] : areas) {
        // ASSERT, not EXPECT: with the wrong count, the per-area loop would ask for files that are
        // not there.
        ASSERT_EQ(CountAreas(s, code), count) << code;
        for (int n = 0; n < count; ++n) {
            SCOPED_TRACE(code + " area " + std::to_string(n));
            const std::string base = "data/stage/" + code + "/";
            const std::string k = std::to_string(n);
            gdtest::StageMap map(Get(s, base + "map" + k + ".dat"), Get(s, base + "map" + k + ".hgt"));
            // The sizes must agree with both files' lengths before any cell is read, so Cell and
            // FloorHeight stay inside the data.
            ASSERT_TRUE(map.SizesFit());
            // Every area covers the screen: no frame shows an earlier screen.
            EXPECT_GE(map.Width(), 640);
            EXPECT_EQ(map.Height(), 480);
            gdtest::StagePropFacts prop = gdtest::WalkStageProp(Get(s, base + "prop" + k + ".dat"));
            EXPECT_TRUE(prop.whole);
            EXPECT_NE(s.Find(base + "img" + k + "_0.png"), nullptr);
            // Each object the prop file declares needs its own sprite image, numbered from 0.
            for (int32_t i = 0; i < prop.objects; ++i)
                EXPECT_NE(s.Find(base + "img" + k + "_spr" + std::to_string(i) + ".png"), nullptr);
            for (int j = 0; j < 4; ++j) {  // every start stands on open floor
                EXPECT_EQ(map.Cell(prop.startX[j], prop.startY[j]), 0) << j;
                EXPECT_EQ(map.FloorHeight(prop.startX[j], prop.startY[j]), 0) << j;
            }
            // Scans every cell: at least 640 × 480 = 307200 per area. ASSERT stops at the first
            // bad cell rather than report thousands.
            for (int32_t x = 0; x < map.Width(); ++x)
                for (int32_t y = 0; y < map.Height(); ++y) {
                    int32_t c = map.Cell(x, y), h = map.FloorHeight(x, y);
                    ASSERT_TRUE(c >= 0 && c <= 14);
                    // 65535 marks a cell with no floor. Every other height lies from 0 to 100.
                    ASSERT_TRUE(h == 65535 || (h >= 0 && h <= 100));
                    // The sandbox areas gather every cell code they use, and together they must
                    // use all 15 checked below.
                    if (code == "sc")
                        sandboxCodes.insert(c);
                }
            if (code == "ta") {
                // The 400 x 400 playfield is walled up to the screen's size
                // with solid cells, as the outside of the map reads.
                for (const auto& [x, y] : std::vector<std::pair<int32_t, int32_t>>{
                         {400, 0}, {400, 300}, {639, 479}, {0, 400}, {200, 479}}) {
                    EXPECT_EQ(map.Cell(x, y), 1) << x << "," << y;
                    EXPECT_EQ(map.FloorHeight(x, y), 65535) << x << "," << y;
                }
                // Area 3's goal stretch starts lower, at row 268. The others start at row 240. The
                // loop covers rows from there to the playfield's last row, 399.
                const int32_t top = n == 3 ? 268 : 240;
                for (int32_t y = top; y < 400; ++y) {
                    EXPECT_EQ(map.Cell(399, y), 9);  // the goal column ends the area
                    EXPECT_EQ(map.Cell(384, y), 9);
                    EXPECT_EQ(map.FloorHeight(200, y), 0);
                    EXPECT_NE(map.Cell(383, y), 3);
                }
                // The row just above the stretch is code 3 with no floor, closing it from above.
                EXPECT_EQ(map.Cell(200, top - 1), 3);
                EXPECT_EQ(map.FloorHeight(200, top - 1), 65535);
                EXPECT_EQ(map.FloorHeight(10, 371), 0);  // area 11's CPU needs rows past 370
                if (n == 3) {
                    // In area 3, row 270 is goal code from x 311 up to the goal column at 384.
                    for (int32_t x = 311; x < 384; ++x)
                        EXPECT_EQ(map.Cell(x, 270), 9) << x;
                }
                if (n == 4) {
                    EXPECT_EQ(prop.objects, 6);
                    EXPECT_EQ(map.Cell(153, 270), 11);
                }
                if (n == 0) {
                    EXPECT_EQ(prop.spawns, 2);
                    EXPECT_EQ(prop.lineTypes, std::vector<int32_t>{1});
                }
            }
            if (code == "hg") {
                for (int32_t y = 240; y < 440; ++y) {
                    EXPECT_EQ(map.Cell(608, y), 9);
                    EXPECT_EQ(map.Cell(624, y), 1);
                }
                // The first hill's top is 24 high in area 0 and 48 in area 1.
                EXPECT_EQ(map.FloorHeight(240, 300), n == 0 ? 24 : 48);  // the first hill's top
                EXPECT_EQ(map.Cell(196, 300), 6);
                EXPECT_EQ(map.Cell(280, 300), 7);
            }
            if (code == "bt") {
                // Columns 0, 15 and 624 are code 8 over rows 200 to 439, and column 16 is open.
                // The wall is therefore 16 cells thick on the left.
                for (int32_t y = 200; y < 440; ++y) {
                    EXPECT_EQ(map.Cell(0, y), 8);
                    EXPECT_EQ(map.Cell(15, y), 8);
                    EXPECT_EQ(map.Cell(624, y), 8);
                    EXPECT_EQ(map.Cell(16, y), 0);
                }
                EXPECT_EQ(prop.facing[1], 0);
            }
        }
    }
    EXPECT_EQ(sandboxCodes.size(), 15u);  // every cell code
    // No 14th time-attack area exists, so 13 is the exact count, not a lower bound.
    EXPECT_EQ(s.Find("data/stage/ta/map13.dat"), nullptr);
}

// Labels spell their text in the generator's font, centred on their part,
// in the ink that stands out from it; the pictures a person must tell apart
// carry them.
TEST(GameData, LabelsSpellTheirTextOnTheirParts) {
    mkgd::Picture p(40, 20, mkgd::kClear);
    const mkgd::Rgba light = {240, 210, 40, 255}, dark = {50, 90, 230, 255};
    // The ink is black on a light fill and white on a dark one, as the red channel shows.
    EXPECT_EQ(mkgd::InkOn(light).r, 0);
    EXPECT_EQ(mkgd::InkOn(dark).r, 255);
    mkgd::LabelledPart(p, {0, 0, 40, 20}, light, "A1");
    // Scale 2 (3 would leave no 2-pixel margin in 40 x 20): 11 x 2 by 7 x 2
    // pixels from (9, 3).
    for (int i = 0; i < 2; ++i) {
        const uint8_t* rows = mkgd::GlyphRows("A1"[i]);
        for (int32_t gy = 0; gy < mkgd::kGlyphH; ++gy)
            for (int32_t gx = 0; gx < mkgd::kGlyphW; ++gx) {
                // Bit 0x10 is the glyph's leftmost column, so gx = 0 tests bit 4.
                const bool ink = rows[gy] & (0x10 >> gx);
                // Glyphs advance 6 columns at scale 2 (12 pixels). The +1 samples the second pixel
                // of each 2 × 2 block. Example: i = 1, gx = 0, gy = 0 reads pixel (22, 4).
                const mkgd::Rgba c = p.At(9 + 2 * (6 * i + gx) + 1, 3 + 2 * gy + 1);
                EXPECT_EQ(c.r, ink ? 0 : light.r) << i << " " << gx << "," << gy;
            }
    }
    // Lower case shares the upper-case glyph, and a character with no glyph uses '?'. Both are
    // checked by pointer identity.
    EXPECT_EQ(mkgd::GlyphRows('a'), mkgd::GlyphRows('A'));
    EXPECT_EQ(mkgd::GlyphRows('%'), mkgd::GlyphRows('?'));
    // A label too long for its part is clipped to it, never drawn past it.
    mkgd::Picture narrow(12, 12, mkgd::kClear);
    mkgd::LabelledPart(narrow, {0, 0, 6, 12}, dark, "WWWW");
    // The part covers columns 0 to 5 only. Every pixel from column 6 on must keep alpha 0.
    for (int32_t y = 0; y < 12; ++y)
        for (int32_t x = 6; x < 12; ++x)
            EXPECT_EQ(narrow.At(x, y).a, 0) << x << "," << y;
}

// The set records each picture's labels; the pictures a screen mirrors (the
// cut-in portrait, the select's standing figures of the right-hand players)
// carry none, their name being shown unmirrored elsewhere (the overlay's face,
// the select's list cell).
TEST(GameData, PicturesTheGameMirrorsCarryNoLabels) {
    const auto& labels = Whole().Labels();
    for (int id = 1; id <= 8; ++id) {
        const std::string name = mkgd::kCharaNames[id - 1];
        SCOPED_TRACE(name);
        // The mirrored pictures must have no label entry at all, not merely an empty one.
        EXPECT_EQ(labels.count("data/chara/" + name + "/special.png"), 0u);
        EXPECT_EQ(labels.count("data/menu/chara_tachi" + std::to_string(id) + ".png"), 0u);
        for (const std::string& shown : {"data/chara/" + name + "/guide_face.png",
                                         "data/menu/chara_list" + std::to_string(id) + ".png"}) {
            // The unmirrored pictures carry exactly one label each, and it spells the character's
            // name.
            ASSERT_EQ(labels.count(shown), 1u) << shown;
            ASSERT_EQ(labels.at(shown).size(), 1u) << shown;
            EXPECT_EQ(labels.at(shown)[0].text, name) << shown;
        }
    }
}

TEST(GameData, StageBuilderWritesTheLoaderLayouts) {
    // Width 3, height 4, as the first two words of the map file show.
    mkgd::StageArea a(3, 4);
    a.Paint({1, 1, 2, 3}, 0, 0);  // columns 1-2, rows 1-3: open floor
    a.Platform(2, 3, 2, 4, 1, 4);   // column 2: top on row 1 at height 1, ledge face on row 3
    a.Start(0, 1, 2, 1);
    a.Add(mkgd::StageObject{5, 6, 3, 0, 9, 8, 7, 6, 1, 4, 4});
    a.Add(mkgd::StageSpawn{false, 0, 0, 8});
    // Cells are stored column by column. Column 0 was never painted and reads code 3 with no
    // floor. Column 1 is open on rows 1 to 3. Column 2 is open at height 1 on rows 1 and 2, with
    // code 4 on row 3.
    const std::vector<int32_t> cells = {3, 3, 3, 3, 3, 0, 0, 0, 3, 0, 0, 4};
    const std::vector<int32_t> heights = {65535, 65535, 65535, 65535, 65535, 0, 0, 0,
                                          65535, 1, 1, 65535};
    const mkgd::Bytes datBytes = a.MapDat(), hgtBytes = a.MapHgt();
    gdtest::Le dat(datBytes), hgt(hgtBytes);
    EXPECT_EQ(dat.Int(), 3);
    EXPECT_EQ(dat.Int(), 4);
    for (size_t i = 0; i < cells.size(); ++i) {
        EXPECT_EQ(dat.Int(), cells[i]) << i;
        EXPECT_EQ(hgt.Int(), heights[i]) << i;
    }
    // Both files end exactly after the 12 cells: no header or padding beyond the two size words.
    EXPECT_TRUE(dat.AtEnd());
    EXPECT_TRUE(hgt.AtEnd());
    const mkgd::Bytes prop = a.PropDat();
    gdtest::StagePropFacts f = gdtest::WalkStageProp(prop);
    EXPECT_TRUE(f.whole);
    EXPECT_EQ(f.startX[0], 1);
    EXPECT_EQ(f.lineTypes, std::vector<int32_t>{3});
    EXPECT_EQ(f.spawns, 1);
    // 24 four-byte words, 96 bytes in all, for this one-start, one-object, one-spawn area.
    EXPECT_EQ(prop.size(), 4u * (12 + 1 + 8 + 1 + 2));
    ASSERT_EQ(a.Layers().size(), 1u);
    EXPECT_EQ(a.Layers()[0].Width(), 3);
}

TEST(GameData, ArchiveHoldsEveryDataFile) {
    const GameSet& s = Whole();
    const Bytes& pkv = Get(s, "data.pkv");
    // Reads a little-endian 32-bit word. The top byte is widened to unsigned before the shift by
    // 24, so a byte of 0x80 or more does not shift into the sign bit of an int.
    auto word = [&pkv](size_t p) {
        return static_cast<int32_t>(pkv[p] | pkv[p + 1] << 8 | pkv[p + 2] << 16 | uint32_t(pkv[p + 3]) << 24);
    };
    ASSERT_GE(pkv.size(), 8u);
    EXPECT_EQ(static_cast<uint32_t>(word(0)), kspkv::kMagic);
    const int32_t count = word(4);
    std::vector<std::string> names;
    std::vector<std::pair<int32_t, int32_t>> spans;  // offset, size
    size_t at = 8;
    // Each entry is a name length, the name bytes, then the data offset and size. Entries are read
    // in order, and each starts where the previous one ended.
    for (int32_t i = 0; i < count; ++i) {
        ASSERT_LE(at + 4, pkv.size());
        const int32_t len = word(at);
        // The bound covers the length word, the name and both trailing words, so the two reads at
        // at + 4 + len stay inside the archive.
        ASSERT_TRUE(len > 0 && len <= 260 && at + 12 + len <= pkv.size());
        names.emplace_back(pkv.begin() + at + 4, pkv.begin() + at + 4 + len);
        at += 4 + len;
        spans.emplace_back(word(at), word(at + 4));
        at += 8;
    }
    size_t dataFiles = 0;
    for (const auto& [name, bytes] : s.Files()) {
        // Only files under "data/" belong in the archive. Others are skipped here and checked at
        // the end.
        if (name.compare(0, 5, "data/") != 0)
            continue;
        auto it = std::find(names.begin(), names.end(), name);
        ASSERT_NE(it, names.end()) << name;
        auto span = spans[it - names.begin()];
        ASSERT_LE(static_cast<size_t>(span.first) + span.second, pkv.size());
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), pkv.begin() + span.first)) << name;
        EXPECT_EQ(static_cast<size_t>(span.second), bytes.size()) << name;
        ++dataFiles;
    }
    // The entry count must equal the data files found, so the archive holds no extra or duplicate
    // names.
    EXPECT_EQ(static_cast<size_t>(count), dataFiles);
    // config.ini stays a loose file next to the archive.
    EXPECT_EQ(std::find(names.begin(), names.end(), "config.ini"), names.end());
}

TEST(GameData, WritesAnEmptyFolderOnly) {
    svc::TempDir dir;
    GameSet small;
    // Three files across three folders check that writing creates nested directories, including
    // the missing parents a/b of the target.
    small.PutText("config.ini", "[Video]\r\nFlags=0\r\n");
    small.Put("data/sys/prop.txt", mkgd::Bytes{'@', 'u', 'i'});
    small.Put("data/stage/ta/map0.dat", mkgd::Bytes(8, 1));
    std::string error;
    ASSERT_TRUE(mkgd::WriteSetToFolder(small, dir / "a/b/out", &error)) << error;
    std::vector<kspkv::Entry> back;
    // Reading the folder back must give exactly the three files, each byte for byte.
    ASSERT_TRUE(kspkv::CollectFolder(dir / "a/b/out", back, &error)) << error;
    ASSERT_EQ(back.size(), 3u);
    for (const kspkv::Entry& e : back)
        EXPECT_EQ(e.data, *small.Find(e.name)) << e.name;
    // A second set into the same folder would mix with the first: refused.
    EXPECT_FALSE(mkgd::WriteSetToFolder(small, dir / "a/b/out", &error));
    EXPECT_NE(error.find("not empty"), std::string::npos) << error;
}

// What each variant changes against the whole set: files removed, changed
// or added ("-" removed, "~" changed, "+" added), and nothing else.
struct Expected {
    // The variant's name, as FinishGameSet accepts it.
    const char* variant;
    // Expected difference lines, in the order Differences produces them.
    std::vector<std::string> changes;
};

const std::vector<Expected>& ExpectedChanges() {
    const std::string ta = "data/stage/ta/";
    // Built once on first call. ta only shortens the paths while the table is built.
    static const std::vector<Expected> table = {
        {"no-skin", {"-data/sys/prop.txt"}},
        {"skin-no-mouse", {"~data/sys/prop.txt"}},
        {"skin-no-frame-images", {"~data/sys/prop.txt"}},
        {"skin-unquoted-rect", {"~data/sys/prop.txt"}},
        {"skin-lead-byte-end", {"~data/sys/prop.txt"}},
        {"skin-missing-image", {"~data/sys/prop.txt"}},
        {"no-config", {"-config.ini"}},
        {"no-bgm-list", {"-data/bgm/list.txt"}},
        {"bgm-list-empty", {"~data/bgm/list.txt"}},
        {"bgm-no-name", {"~data/bgm/list.txt"}},
        {"bgm-gap", {"~data/bgm/list.txt"}},
        {"no-se-list", {"-data/se/prop.txt"}},
        {"se-bad-counts", {"~data/se/prop.txt"}},
        {"no-chara-prop", {"-data/chara/MIRSEL/prop.prp"}},
        {"chara-prp-11", {"~data/chara/TOVRI/prop.prp"}},
        {"chara-prp-short", {"~data/chara/TOVRI/prop.prp"}},
        {"chara-frame-count-huge", {"~data/chara/KAELN/prop.prp"}},
        {"chara-frame-count-negative", {"~data/chara/KAELN/prop.prp"}},
        {"chara-loopframe-out-of-range", {"~data/chara/KAELN/prop.prp"}},
        {"chara-event-count-huge", {"~data/chara/KAELN/prop.prp"}},
        {"chara-bad-event-refs", {"~data/chara/KAELN/prop.prp"}},
        {"chara-handframe-out-of-range", {"~data/chara/KAELN/prop.prp"}},
        {"item-prp-short", {"~data/item/prop.prp"}},
        {"guide-prp-615", {"~data/guide/prop.prp"}},
        {"effect-prp-short", {"~data/effect/prop.prp"}},
        {"effect-frame-count-huge", {"~data/effect/prop.prp"}},
        {"effect-def-count-negative", {"~data/effect/prop.prp"}},
        {"effect-jump-self", {"~data/effect/prop.prp"}},
        {"effect-frame-out-of-range", {"~data/effect/prop.prp"}},
        {"effect-sub-out-of-range", {"~data/effect/prop.prp"}},
        {"effect-image-negative", {"~data/effect/prop.prp"}},
        {"effect-empty-list", {"~data/effect/prop.prp"}},
        {"stage-no-map0", {"-" + ta + "map0.dat"}},
        {"stage-map-gap", {"-" + ta + "map3.dat"}},
        {"stage-size-negative", {"~" + ta + "map0.dat"}},
        {"stage-size-huge", {"~" + ta + "map0.dat"}},
        {"stage-size-overflow", {"~" + ta + "map0.dat"}},
        {"stage-map-short", {"~" + ta + "map0.dat"}},
        {"stage-hgt-short", {"~" + ta + "map0.hgt"}},
        {"stage-prop-short", {"~" + ta + "prop0.dat"}},
        {"stage-object-count-huge", {"~" + ta + "prop0.dat"}},
        {"stage-line-degenerate", {"~" + ta + "prop0.dat"}},
        {"stage-spawns-20", {"~" + ta + "prop0.dat"}},
        {"stage-cell-code-high", {"~" + ta + "map0.dat"}},
        {"stage-no-floor-under-ledge", {"~data/stage/sc/map1.hgt"}},
        {"race-false-start", {"~" + ta + "prop0.dat"}},
        {"battle-no-open-cell", {"~data/stage/bt/map0.dat"}},
        {"no-menu-title-char", {"-data/menu/title_char.png"}},
    };
    return table;
}

// Lists removed and changed files in whole's order, then added files in the variant's order. The
// caller compares vectors, so order and count must match exactly.
std::vector<std::string> Differences(const GameSet& whole, const GameSet& variant) {
    std::vector<std::string> out;
    for (const auto& [name, bytes] : whole.Files()) {
        const Bytes* other = variant.Find(name);
        if (!other)
            out.push_back("-" + name);
        else if (*other != bytes)
            out.push_back("~" + name);
    }
    for (const auto& [name, bytes] : variant.Files())
        if (!whole.Find(name))
            out.push_back("+" + name);
    return out;
}

TEST(GameData, EachVariantDiffersAsNamed) {
    const GameSet whole = mkgd::BuildGameSet();
    std::set<std::string> covered;
    for (const Expected& e : ExpectedChanges()) {
        // Each variant starts from its own copy of the same base set, so no variant sees another's
        // changes.
        GameSet v = whole;
        std::string error;
        ASSERT_TRUE(mkgd::FinishGameSet(e.variant, false, v, &error)) << e.variant << ": " << error;
        EXPECT_EQ(Differences(whole, v), e.changes) << e.variant;
        covered.insert(e.variant);
    }
    // The archive variants: data.pkv and config.ini only.
    for (const char* name : {"pkv-only", "pkv-truncated"}) {
        GameSet v = whole;
        std::string error;
        ASSERT_TRUE(mkgd::FinishGameSet(name, true, v, &error)) << error;
        ASSERT_EQ(v.Files().size(), 2u) << name;
        EXPECT_NE(v.Find("config.ini"), nullptr);
        ASSERT_NE(v.Find("data.pkv"), nullptr);
        const size_t full = Get(Whole(), "data.pkv").size();
        // The truncated archive keeps half the full size, rounded down: 1001 bytes would become
        // 500.
        EXPECT_EQ(v.Find("data.pkv")->size(), std::string(name) == "pkv-only" ? full : full / 2);
        // The reduced set lacks the loose data files, so applying the variant again without the
        // archive must fail.
        EXPECT_FALSE(mkgd::FinishGameSet(name, false, v, &error));  // needs the archive
        covered.insert(name);
    }
    // Every registered variant must appear in the table or the archive list. The size check then
    // rules out names that are not registered.
    for (const mkgd::Variant& v : mkgd::Variants())
        EXPECT_TRUE(covered.count(v.name)) << v.name << " has no expected changes";
    EXPECT_EQ(covered.size(), mkgd::Variants().size());
    std::string error;
    GameSet v;
    // An unknown variant name must fail, and the error must name it.
    EXPECT_FALSE(mkgd::MakeGameSet("no-such-variant", true, v, &error));
    EXPECT_NE(error.find("no-such-variant"), std::string::npos);
}

TEST(GameData, VariantsBreakWhatTheyName) {
    const GameSet whole = mkgd::BuildGameSet();
    auto variant = [&whole](const char* name) {
        GameSet v = whole;
        std::string error;
        // A variant that fails to apply records a failure here but still returns the copied set,
        // so the checks that follow run on it.
        EXPECT_TRUE(mkgd::FinishGameSet(name, false, v, &error)) << error;
        return v;
    };
    // One file of a variant, by value (the variant's set is gone after the call).
    auto file = [&variant](const char* name, const std::string& path) { return Get(variant(name), path); };
    const std::string tovri = "data/chara/TOVRI/prop.prp", kaeln = "data/chara/KAELN/prop.prp";
    EXPECT_EQ(file("chara-prp-11", tovri).size(), 11u);
    EXPECT_FALSE(gdtest::WalkChara(file("chara-prp-short", tovri)).whole);
    // At least 12 bytes, so this variant is a different case from the 11-byte file: long enough to
    // start, too short to finish.
    EXPECT_GE(file("chara-prp-short", tovri).size(), 12u);
    EXPECT_FALSE(gdtest::WalkChara(file("chara-frame-count-huge", kaeln)).whole);
    EXPECT_FALSE(gdtest::WalkChara(file("chara-frame-count-negative", kaeln)).whole);
    EXPECT_FALSE(gdtest::WalkChara(file("chara-event-count-huge", kaeln)).whole);
    gdtest::CharaFacts loop = gdtest::WalkChara(file("chara-loopframe-out-of-range", kaeln));
    EXPECT_TRUE(loop.whole);
    EXPECT_EQ(loop.badLoopFrames, 1);
    // The references are bad, but the layout still reads to its end.
    EXPECT_TRUE(gdtest::WalkChara(file("chara-bad-event-refs", kaeln)).whole);
    EXPECT_EQ(file("guide-prp-615", "data/guide/prop.prp").size(), 615u);
    EXPECT_EQ(file("item-prp-short", "data/item/prop.prp").size(), 8639u);

    const Bytes lead = file("skin-lead-byte-end", "data/sys/prop.txt");
    // The file ends on a Shift-JIS lead byte with no trail byte after it.
    EXPECT_EQ(lead.back(), 0x83);
    EXPECT_EQ(Text(file("skin-no-mouse", "data/sys/prop.txt")).find("@mouse"), std::string::npos);
    EXPECT_NE(Text(file("skin-unquoted-rect", "data/sys/prop.txt")).find("lefttop=0 0 8 20 "),
              std::string::npos);
    const std::string noImages = Text(file("skin-no-frame-images", "data/sys/prop.txt"));
    EXPECT_EQ(noImages.find("data/sys/frame"), std::string::npos);
    EXPECT_EQ(noImages.find("data/sys/btn"), std::string::npos);
    // Only the image names go. The frame rectangles stay, still quoted.
    EXPECT_NE(noImages.find("lefttop=\"0 0 8 20\""), std::string::npos);  // the sizes stay
    EXPECT_TRUE(file("bgm-list-empty", "data/bgm/list.txt").empty());
    EXPECT_EQ(Text(file("bgm-gap", "data/bgm/list.txt")).find("@bgm2"), std::string::npos);

    auto effect = [&file](const char* name) { return gdtest::WalkEffect(file(name, "data/effect/prop.prp")); };
    EXPECT_FALSE(effect("effect-prp-short").whole);
    EXPECT_FALSE(effect("effect-frame-count-huge").whole);
    EXPECT_FALSE(effect("effect-def-count-negative").whole);
    gdtest::EffectFacts self = effect("effect-jump-self");
    ASSERT_TRUE(self.whole);
    // The last key of def 5's first list jumps to its own time, the case the whole set's check
    // forbids.
    EXPECT_EQ(self.defs[5].lists[0].back().command, 1);
    EXPECT_EQ(self.defs[5].lists[0].back().params[0], self.defs[5].lists[0].back().time);
    gdtest::EffectFacts empty = effect("effect-empty-list");
    ASSERT_TRUE(empty.whole);
    EXPECT_TRUE(empty.defs[9].lists[0].empty());
    EXPECT_EQ(effect("effect-image-negative").frameImages[0], -1);
    gdtest::EffectFacts frames = effect("effect-frame-out-of-range");
    ASSERT_TRUE(frames.whole);
    EXPECT_EQ(frames.defs[8].lists[0][0].params[0], 99);
    gdtest::EffectFacts sub = effect("effect-sub-out-of-range");
    ASSERT_TRUE(sub.whole);
    EXPECT_EQ(sub.defs[2].lists[0][2].params[0], 5);

    const std::string ta = "data/stage/ta/";
    {
        GameSet v = variant("stage-size-overflow");
        gdtest::StageMap map(Get(v, ta + "map0.dat"), Get(v, ta + "map0.hgt"));
        // Each side is 65536, and the product wraps to 0 in 32-bit unsigned arithmetic (2^32 mod
        // 2^32). Any size computed that way comes out empty.
        EXPECT_EQ(map.Width(), 65536);
        EXPECT_EQ(map.Height(), 65536);
        EXPECT_EQ(static_cast<uint32_t>(map.Width()) * static_cast<uint32_t>(map.Height()), 0u);
    }
    EXPECT_FALSE(gdtest::WalkStageProp(file("stage-prop-short", ta + "prop0.dat")).whole);
    EXPECT_FALSE(gdtest::WalkStageProp(file("stage-object-count-huge", ta + "prop0.dat")).whole);
    gdtest::StagePropFacts spawns = gdtest::WalkStageProp(file("stage-spawns-20", ta + "prop0.dat"));
    EXPECT_TRUE(spawns.whole);
    EXPECT_EQ(spawns.spawns, 20);
    gdtest::StagePropFacts early = gdtest::WalkStageProp(file("race-false-start", ta + "prop0.dat"));
    EXPECT_TRUE(early.whole);
    EXPECT_EQ(early.startX[0], 219);  // the line crosses row 280 at x 238.5
    EXPECT_EQ(early.startY[0], 280);
    // map3 is missing, so the count stops at 3 even though later areas remain.
    EXPECT_EQ(CountAreas(variant("stage-map-gap"), "ta"), 3);
    EXPECT_EQ(CountAreas(variant("stage-no-map0"), "ta"), 0);
    {
        GameSet v = variant("battle-no-open-cell");
        gdtest::StageMap map(Get(v, "data/stage/bt/map0.dat"), Get(v, "data/stage/bt/map0.hgt"));
        // Samples every seventh cell in both directions. None of them may be open floor (code 0).
        for (int32_t x = 0; x < map.Width(); x += 7)
            for (int32_t y = 0; y < map.Height(); y += 7)
                ASSERT_NE(map.Cell(x, y), 0) << x << "," << y;
    }
    {
        GameSet v = variant("stage-cell-code-high");
        gdtest::StageMap map(Get(v, ta + "map0.dat"), Get(v, ta + "map0.hgt"));
        // Both codes lie above the highest valid code, 14, which the whole set's scan enforces:
        // 200 and 511.
        EXPECT_EQ(map.Cell(100, 300), 200);
        EXPECT_EQ(map.Cell(101, 300), 0x1FF);
    }
    {
        GameSet v = variant("stage-no-floor-under-ledge");
        gdtest::StageMap map(Get(v, "data/stage/sc/map1.dat"), Get(v, "data/stage/sc/map1.hgt"));
        // A ledge face at (200, 280), with no floor at any row from 276 to 399 below it in that
        // column.
        EXPECT_EQ(map.Cell(200, 280), 4);
        for (int32_t y = 276; y < 400; ++y)
            EXPECT_EQ(map.FloorHeight(200, y), 65535);
    }
}

}  // namespace
