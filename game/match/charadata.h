// Character data: the character table (id to folder name), the hit-point
// table the course flow reads, and the reader of a character's property file
// "data/chara/<NAME>/prop.prp" into its tuning values and 73 animation sets.
//
// prop.prp, every value a little-endian 32-bit int32 or float read through
// the binary property readers (prp.h):
//   maxHp (int32), recoverAmount (int32), recoverRatio, powerFront,
//   powerBack, itemPowerFront, itemPowerBack (floats); walkSpeed, dashSpeed,
//   brakeDecel, depthSpeed (floats x 256), jumpHoldFrames (int32), airSpeed,
//   airDashSpeed, jumpSpeed, gravity, fallSpeedMin, apexBand, knockSpeed
//   (floats x 256); downTime, cutInLength (int32); the cut-in band colour
//   (r, g, b, a floats); then 73 animation sets, each:
//     3 frame lists (tracks 0-2): count, count frames of 24 int32 (src rect,
//       anchor, attach, duration, body, attack and grab boxes, hand point,
//       handFrame), loopFrame;
//     eventCount, events: time, type, then for types 0 and 1 effect, x, y
//       (int32) and a, b (floats), for type 2 sound (int32), nothing else;
//     value0, value1 (floats), value2, value3 (int32).
// A "x 256" float becomes 8.8 fixed point rounded to the nearest, halves to
// even (toFixed8).
//
// Checks at load: every failure is fatal with "ファイルから読み込めません。"
// (prp.h) and nothing is kept of the file. Besides short reads: a frame or
// event count that is negative or larger than the rest of the file can hold
// (checked before it sizes anything), a loop frame outside 0..count-1 of
// a non-empty list (the loop frame of an empty list is never used and not
// checked), a float that is not a finite number, a "x 256" speed above
// kCharaMaxStep pixels a frame either way (the view's width: a body that
// moves farther leaves the view between two pictures), a frame's
// rectangle or point value, or an event's x or y, outside
// -kCharaMaxReach..kCharaMaxReach (the side of the largest stage area),
// maxHp outside 1..kCharaMaxHp (999: the hit-point display shows three
// digits; at least 1, the gauge divides by it), recoverAmount outside
// 0..kCharaMaxHp (more than the maximum restores nothing more), and
// jumpHoldFrames, downTime or cutInLength outside 0..kCharaMaxFrames (3600,
// a minute at 60 frames a second: no jump is held, no player lies down and no
// cut-in freezes the match for longer). So every move a character makes in a
// frame walks at most a few hundred pixels, every sum the animation forms
// stays far from the int32 limits, and every wait the header sets ends.
// References into other files are left to their users, which check them when
// they use them (out of range does nothing and logs once): the event's effect
// definition and sound number, and handFrame as the held item's frame (-1
// means release).
#ifndef KS_GAME_MATCH_CHARADATA_H
#define KS_GAME_MATCH_CHARADATA_H

#include <cstdint>

#include "base/drefptr.h"
#include "game/frame/assetnames.h"
#include "game/frame/gamemath.h"
#include "game/frame/holders.h"
#include "game/match/stage.h"

// --- Character table ---
constexpr int32_t kCharaCount = 8;      // ids 1-8
constexpr int32_t kCharaEndId = 9;      // the id of the terminating row
constexpr int32_t kCharaNameSize = 256;

struct CharaTableRow {
    int32_t id;
    char name[kCharaNameSize];  // folder under "data/chara/"
    int32_t reserved;
    int32_t ownSpecial;         // 1: the own-item special move is allowed
};
// Rows for ids 1-8 in order, then the end row (id 9, empty name).
extern const CharaTableRow charaTable[kCharaCount + 1];

// The row index of the id; the index of the end row when it is absent.
int32_t charaIndexOf(int32_t id);
// The folder name of the id ("" for an id not in the table).
const char* charaName(int32_t id);
// "data/chara/<NAME>/prop.prp" of the id into out (kSysPathSize bytes).
void charaPropPath(int32_t id, char* out, int32_t size);

// --- Hit-point table ---
struct CharaHp {
    float maxHp = 0, recoverAmount = 0, recoverRatio = 0;
};
// Reads the first three values of the eight characters' prop.prp into the
// table (fatal when a file is missing or shorter than 12 bytes, when its
// hit points or recovery are out of range, or when its ratio is not a finite
// number).
void charaLoadTable();
// The entry of the id (an empty entry for ids outside 1-8).
const CharaHp& charaHp(int32_t id);
float charaMaxHp(int32_t id);
float charaRecoverAmount(int32_t id);
float charaRecoverRatio(int32_t id);

// --- Limits of prop.prp ---
// The largest position, size or offset in pixels, and speed in pixels a
// frame, that a character's file may give; speeds in 8.8 up to kCharaMaxSpeed.
constexpr int32_t kCharaMaxReach = kStageMaxSide;
constexpr int32_t kCharaMaxStep = 640;
constexpr int32_t kCharaMaxSpeed = kCharaMaxStep * 256;
// The largest maxHp and recoverAmount, and the largest count of frames
// (jumpHoldFrames, downTime, cutInLength).
constexpr int32_t kCharaMaxHp = 999;
constexpr int32_t kCharaMaxFrames = 60 * 60;

// --- Animation records ---
struct CCharaPoint {
    int32_t x = 0, y = 0;
};

// One frame of one track (24 int32 in the file).
struct CCharaFrame {
    CHitBox src;           // source rectangle in the character image; w or h 0 hides the sprite
    CCharaPoint anchor;    // placed on the parent track's attach point (track 0: the position)
    CCharaPoint attach;    // where the next track's anchor goes
    int32_t duration = 0;  // ticks shown; 0 stops the track on this frame
    CHitBox bodyBox, attackBox, grabBox;
    CCharaPoint hand;      // where a held item or carried player sits
    int32_t handFrame = 0; // the held item's frame or the carried pose; -1 releases
};

struct CCharaFrameList {
    uint32_t count = 0;  // 0: an empty track
    kevra::DRefPtr<CCharaFrame> frames;
    int32_t loopFrame = 0;  // the frame after the last; 0..count-1 when count > 0
};

// A timed event; the fields a type does not carry stay 0.
struct CCharaAnimEvent {
    int32_t time = 0, type = 0;
    int32_t effect = 0, x = 0, y = 0;  // types 0, 1
    float a = 0, b = 0;                // types 0, 1
    int32_t sound = 0;                 // type 2
};

struct CCharaAnimSet {
    CCharaFrameList lists[3];  // track 0 body, tracks 1 and 2 overlays
    uint32_t eventCount = 0;
    kevra::DRefPtr<CCharaAnimEvent> events;  // time never decreases
    float value0 = 0, value1 = 0;
    int32_t value2 = 0, value3 = 0;
};

constexpr int kCharaAnimSets = 73;

// Everything prop.prp holds. Speeds marked 8.8 are 1/256 pixel per frame.
struct CCharaProp {
    float maxHp = 0, recoverAmount = 0, recoverRatio = 0;
    float powerFront = 0, powerBack = 0, itemPowerFront = 0, itemPowerBack = 0;
    int32_t walkSpeed = 0, dashSpeed = 0, brakeDecel = 0, depthSpeed = 0;  // 8.8
    int32_t jumpHoldFrames = 0;
    int32_t airSpeed = 0, airDashSpeed = 0, jumpSpeed = 0, gravity = 0;    // 8.8
    int32_t fallSpeedMin = 0, apexBand = 0, knockSpeed = 0;                // 8.8
    int32_t downTime = 0, cutInLength = 0;
    float cutInColour[4] = {};  // r, g, b, a
    CCharaAnimSet animSet[kCharaAnimSets];
};

// Reads a whole prop.prp from the file's position into out (fatal on any
// fault above; out is then partly filled and must be dropped).
void charaReadProp(const CFileRef& file, CCharaProp& out);
// Opens the id's prop.prp (fatal when missing) and reads it.
void charaLoadProp(int32_t id, CCharaProp& out);

#endif
