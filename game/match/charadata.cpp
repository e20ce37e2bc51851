// The character table, the hit-point table and the prop.prp reader.
#include "game/match/charadata.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "game/frame/assetnames.h"
#include "game/frame/factories.h"
#include "game/frame/prp.h"
#include "game/match/timedlist.h"

// Rows must stay in id order with the kCharaEndId row last, because charaIndexOf scans forward
// until it finds the id or reaches that row. Any unknown id therefore resolves to the end row and
// its empty name.
const CharaTableRow charaTable[kCharaCount + 1] = {
    {1, "TOVRI", 0, 1}, {2, "KAELN", 0, 1}, {3, "MIRSEL", 0, 1}, {4, "ONVA", 0, 1},   {5, "VAE", 0, 1},
    {6, "BRASK", 0, 1}, {7, "FENDAL", 0, 1}, {8, "TELUMI", 0, 1}, {kCharaEndId, "", 0, 0},
};

namespace {

// Entry 0 is never filled and keeps its zero defaults; charaHp sends every id outside
// 1..kCharaCount there, while charaLoadTable fills entries 1..kCharaCount.
CharaHp g_hpTable[kCharaCount + 1];

// Bytes of the smallest records: a frame (24 int32) and an event (time, type).
constexpr int64_t kFrameBytes = 24 * 4;
// These sizes are the smallest bytes one record can take. The count readers use them to refuse a
// count the remaining bytes cannot hold before anything is allocated: with 960 bytes left, at most
// 10 frames pass.
constexpr int64_t kEventBytes = 2 * 4;

// A position, size or offset: refused outside what a stage can hold.
int32_t CheckedReach(int32_t v) {
    // Both bounds are inclusive, so exactly kCharaMaxReach and -kCharaMaxReach are accepted.
    if (v < -kCharaMaxReach || v > kCharaMaxReach)
        prpFail();
    return v;
}

float ReadFinite(const CFileRef& file) {
    const float f = prpReadFloat(file);
    // std::isfinite rejects NaN and both infinities, so no later arithmetic on these values starts
    // from a non-number.
    if (!std::isfinite(f))
        prpFail();
    return f;
}

// A "x 256" speed: finite and at most kCharaMaxStep pixels a frame.
int32_t ReadSpeed(const CFileRef& file) {
    const float f = ReadFinite(file);
    // The limit is checked on the pixel value before scaling, so the 8.8 result stays within
    // kCharaMaxSpeed (640 * 256 = 163840), far below the int32 limit.
    if (std::fabs(f) > static_cast<float>(kCharaMaxStep))
        prpFail();
    return toFixed8(f);
}

int32_t ReadReach(const CFileRef& file) { return CheckedReach(prpReadInt(file)); }

// A whole number of the header: refused outside low..high.
int32_t ReadIntIn(const CFileRef& file, int32_t low, int32_t high) {
    // Both bounds are inclusive: ReadMaxHp refuses 0 and 1000 but accepts 1 and 999, while
    // ReadRecoverAmount also accepts 0.
    const int32_t v = prpReadInt(file);
    if (v < low || v > high)
        prpFail();
    return v;
}

// The hit points and the recovery, the first two values of the file.
float ReadMaxHp(const CFileRef& file) { return static_cast<float>(ReadIntIn(file, 1, kCharaMaxHp)); }
float ReadRecoverAmount(const CFileRef& file) { return static_cast<float>(ReadIntIn(file, 0, kCharaMaxHp)); }

int32_t ReadFrames(const CFileRef& file) { return ReadIntIn(file, 0, kCharaMaxFrames); }

CHitBox BoxAt(const int32_t* v)
{
    return {CheckedReach(v[0]), CheckedReach(v[1]), CheckedReach(v[2]), CheckedReach(v[3])};
}

CCharaPoint PointAt(const int32_t* v) { return {CheckedReach(v[0]), CheckedReach(v[1])}; }

// A frame record's 24 numbers come in one read: a character holds thousands.
void ReadFrame(const CFileRef& file, CCharaFrame& f)
{
    int32_t v[kFrameBytes / 4];
    // Offsets into v: 0-3 src, 4-5 anchor, 6-7 attach, 8 duration, 9-12 body, 13-16 attack, 17-20
    // grab, 21-22 hand, 23 handFrame. Only the boxes and points are range-checked; duration and
    // handFrame pass as read.
    prpReadInts(file, v, kFrameBytes / 4);
    f.src = BoxAt(v);
    f.anchor = PointAt(v + 4);
    f.attach = PointAt(v + 6);
    f.duration = v[8];
    f.bodyBox = BoxAt(v + 9);
    f.attackBox = BoxAt(v + 13);
    f.grabBox = BoxAt(v + 17);
    f.hand = PointAt(v + 21);
    f.handFrame = v[23];
}

void ReadFrameList(const CFileRef& file, CCharaFrameList& list)
{
    // prpReadCount bounds the count by the remaining bytes before Create sizes the array, so a
    // corrupt count fails instead of allocating.
    list.count = prpReadCount(file, kFrameBytes);
    list.frames.Create(list.count);
    for (uint32_t i = 0; i < list.count; ++i)
        ReadFrame(file, list.frames[i]);
    list.loopFrame = prpReadInt(file);
    // For count 5, loopFrame 5 or -1 fails, while 0..4 passes. With count 0 any value is kept
    // unchecked.
    if (list.count > 0 && (list.loopFrame < 0 || static_cast<uint32_t>(list.loopFrame) >= list.count))
        prpFail();
}

void ReadEvent(const CFileRef& file, CCharaAnimEvent& e)
{
    e.time = prpReadInt(file);
    e.type = prpReadInt(file);
    // Types other than 0, 1 and 2 carry only time and type, so nothing more is read for them and
    // the record's other fields keep their defaults.
    if (e.type == 0 || e.type == 1) {
        e.effect = prpReadInt(file);
        e.x = ReadReach(file);
        e.y = ReadReach(file);
        e.a = ReadFinite(file);
        e.b = ReadFinite(file);
    } else if (e.type == 2) {
        e.sound = prpReadInt(file);
    }
}

void ReadSet(const CFileRef& file, CCharaAnimSet& set)
{
    // The three tracks are read in order 0, 1, 2, and all of them come before the event list in
    // the file.
    for (CCharaFrameList& list : set.lists)
        ReadFrameList(file, list);
    // Events of equal time keep their file order (any order is allowed).
    ReadTimedList(file, kEventBytes, set.eventCount, set.events, ReadEvent);
    set.value0 = ReadFinite(file);
    set.value1 = ReadFinite(file);
    set.value2 = prpReadInt(file);
    set.value3 = prpReadInt(file);
}

}  // namespace

int32_t charaIndexOf(int32_t id)
{
    int32_t i = 0;
    // An absent id stops at the end row. Id kCharaEndId itself also matches there and returns
    // index kCharaCount.
    while (charaTable[i].id != id && charaTable[i].id != kCharaEndId)
        ++i;
    return i;
}

const char* charaName(int32_t id) { return charaTable[charaIndexOf(id)].name; }

void charaPropPath(int32_t id, char* out, int32_t size)
{
    // snprintf cuts an over-long path to size - 1 characters. Only an encoding error, signalled by
    // a negative return, empties out; size 0 leaves out untouched.
    if (size > 0 && std::snprintf(out, static_cast<size_t>(size), "data/chara/%s/prop.prp", charaName(id)) < 0)
        out[0] = 0;
}

void charaLoadTable()
{
    for (int32_t id = 1; id <= kCharaCount; ++id) {
        char path[kSysPathSize];
        charaPropPath(id, path, sizeof path);
        CFileRef file = sysCreateFile(path, 1);
        // Only the first three values of each file are read here; the rest of prop.prp is not
        // touched.
        CharaHp& hp = g_hpTable[id];
        hp.maxHp = ReadMaxHp(file);
        hp.recoverAmount = ReadRecoverAmount(file);
        hp.recoverRatio = ReadFinite(file);
    }
}

const CharaHp& charaHp(int32_t id) { return g_hpTable[id >= 1 && id <= kCharaCount ? id : 0]; }
float charaMaxHp(int32_t id) { return charaHp(id).maxHp; }
float charaRecoverAmount(int32_t id) { return charaHp(id).recoverAmount; }
float charaRecoverRatio(int32_t id) { return charaHp(id).recoverRatio; }

void charaReadProp(const CFileRef& file, CCharaProp& out)
{
    // The reads must follow the file layout exactly, since each value is taken from the current
    // position; swapping any two reads shifts every later value.
    out.maxHp = ReadMaxHp(file);
    out.recoverAmount = ReadRecoverAmount(file);
    out.recoverRatio = ReadFinite(file);
    out.powerFront = ReadFinite(file);
    out.powerBack = ReadFinite(file);
    out.itemPowerFront = ReadFinite(file);
    out.itemPowerBack = ReadFinite(file);
    out.walkSpeed = ReadSpeed(file);
    out.dashSpeed = ReadSpeed(file);
    out.brakeDecel = ReadSpeed(file);
    out.depthSpeed = ReadSpeed(file);
    out.jumpHoldFrames = ReadFrames(file);
    out.airSpeed = ReadSpeed(file);
    out.airDashSpeed = ReadSpeed(file);
    out.jumpSpeed = ReadSpeed(file);
    out.gravity = ReadSpeed(file);
    out.fallSpeedMin = ReadSpeed(file);
    out.apexBand = ReadSpeed(file);
    out.knockSpeed = ReadSpeed(file);
    out.downTime = ReadFrames(file);
    out.cutInLength = ReadFrames(file);
    for (float& c : out.cutInColour)
        c = ReadFinite(file);
    for (CCharaAnimSet& set : out.animSet)
        ReadSet(file, set);
}

void charaLoadProp(int32_t id, CCharaProp& out)
{
    char path[kSysPathSize];
    charaPropPath(id, path, sizeof path);
    // The temporary file reference lives until charaReadProp returns, which keeps it open for the
    // whole read.
    charaReadProp(sysCreateFile(path, 1), out);
}
