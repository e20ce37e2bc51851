// The synthetic game data set: one writer per kind of data, the whole set,
// its named broken variants, its content hash and its archive.
//
// Every writer adds its files to a GameSet (names relative to the set's root,
// "/" between folders). The root is the folder the engine runs the game from:
// "config.ini" sits there (beside the game library), everything else under
// "data/", and "data.pkv" holds every "data/" file. Images are PNG files named
// with their extension ("data/sys/cursor.png"; the game asks for
// "data/sys/cursor" and its resolver adds the extension); sounds are RIFF
// WAVE files (".wav"). Each writer's source file documents the layout of the
// files it writes.
#ifndef KS_TOOLS_MKGAMEDATA_GAMEDATA_H
#define KS_TOOLS_MKGAMEDATA_GAMEDATA_H

#include <cstdint>
#include <string>
#include <vector>

#include "tools/mkgamedata/gameset.h"

namespace mkgd {

// The eight character folders, by character id 1-8 (index id - 1).
extern const char* const kCharaNames[8];

// skin.cpp: the skin "data/sys/prop.txt" and its images, the match's special
// item strip, and "config.ini".
void WriteSkin(GameSet& set);
// The skin text; the variants rewrite single lines of it.
std::string SkinText();

// sounds.cpp: "data/se/prop.txt", the sound effects of the groups "game"
// (30) and "menu" (6), the river loop, "data/bgm/list.txt" and each piece's
// intro and loop part, and the fanfare.
void WriteSounds(GameSet& set);
// A RIFF WAVE file of 16-bit mono PCM at 22,050 Hz: a triangle tone of the
// given period in samples, `samples` long, at a quarter of full scale.
Bytes ToneWave(int32_t samples, int32_t period);

// characters.cpp: "data/chara/<NAME>/prop.prp", "img0", "special",
// "guide_face" for the eight characters, a colour variant "img0_1" for the
// first, and the special-move pictures "qxn" and "vossgard".
void WriteCharacters(GameSet& set);
// The prop.prp of character id 1-8.
Bytes CharaProp(int id);
// Byte offset of set s (0-72) in the prop.prp of character id.
size_t CharaSetOffset(int id, int set);
constexpr size_t kCharaHeaderBytes = 100;  // values 1-21 and the cut-in colour

// items.cpp: "data/item/prop.prp" (8,640 bytes) and "data/item/img0".
void WriteItems(GameSet& set);
constexpr size_t kItemPropBytes = 8 * 18 * 15 * 4;

// guide.cpp: "data/guide/prop.prp" (616 bytes) and the panel "data/guide/img0".
void WriteGuide(GameSet& set);
constexpr size_t kGuidePropBytes = 616;

// effects.cpp: "data/effect/prop.prp" and "data/effect/img0", "img1".
void WriteEffects(GameSet& set);
// The effect file, optionally with faults for the broken variants.
struct EffectFaults {
    bool negativeImage = false;    // frame 0 names image -1
    bool frameOutOfRange = false;  // definition 0 runs frames up to 50, 8 shows frame 99
    bool subOutOfRange = false;    // definition 2 spawns particles of sub list 5 (it has 1)
    bool jumpToSelf = false;       // definition 5's jump at time 8 targets time 8
    bool emptyList = false;        // definition 9 has no keys
};
Bytes EffectProp(const EffectFaults& faults = EffectFaults());
constexpr int kEffectFrames = 9;
constexpr int kEffectDefinitions = 14;
// Byte offset of the definition count (after the frame count and the frame
// records of 14 values each).
constexpr size_t kEffectDefinitionCountOffset = 4 + kEffectFrames * 14 * 4;

// menus.cpp: every picture under "data/menu/" the opening, title and menu
// scenes load, and the net screens' background "data/net/back0", "back1".
void WriteMenus(GameSet& set);

// stages.cpp: the race "ta" (13 areas), the sandbox "sc" (4 areas), the
// hills "hg" (2 areas) and the battle arena "bt" (1 area) under
// "data/stage/", every area 640 x 480.
void WriteStages(GameSet& set);

// The whole set, every writer in turn, without the archive.
GameSet BuildGameSet();

// Broken variants for bad-input tests (variants.cpp).
struct Variant {
    const char* name;
    const char* breaks;  // what the variant breaks, one line
};
const std::vector<Variant>& Variants();

// The set the tool writes: the whole set, the named variant applied ("" for
// none), then "data.pkv" unless archive is false (a variant may also drop the
// loose "data/" files or break the archive). False, with a message, for an
// unknown variant name.
bool MakeGameSet(const std::string& variant, bool archive, GameSet& out, std::string* error);
// The same steps on a whole set already built (BuildGameSet).
bool FinishGameSet(const std::string& variant, bool archive, GameSet& set, std::string* error);

// archive.cpp: the content hash and the archive.
// FNV-1a (64 bits) over every file in name order: its name, a 0 byte, its
// size as 8 little-endian bytes, then its bytes.
uint64_t HashSet(const GameSet& set);
std::string HashText(uint64_t hash);  // 16 lower-case hex digits
// "data.pkv": every file under "data/" in name order (tools/pkv's writer).
Bytes BuildArchive(const GameSet& set);
// Writes every file of the set below root (folders made as needed); false with
// a message on the first failure.
bool WriteSetToFolder(const GameSet& set, const std::string& root, std::string* error);

}  // namespace mkgd

#endif
