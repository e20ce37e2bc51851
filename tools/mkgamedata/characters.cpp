// The eight characters: property files and pictures.
//
// "data/chara/<NAME>/prop.prp", little-endian, no padding:
//   int32 maxHp, int32 recoverAmount, float recoverRatio,
//   float powerFront, powerBack, itemPowerFront, itemPowerBack,
//   float walkSpeed, dashSpeed, brakeDecel, depthSpeed (pixels per frame),
//   int32 jumpHoldFrames,
//   float airSpeed, airDashSpeed, jumpSpeed, gravity, fallSpeedMin, apexBand,
//         knockSpeed,
//   int32 downTime, int32 cutInLength, float r, g, b, a (cut-in band)
//   -> 100 bytes, then 73 animation sets, each:
//     3 frame lists (tracks 0, 1, 2), each: int32 count, count frames of
//       24 int32 (src x, y, w, h; anchor x, y; attach x, y; duration;
//       body box x, y, w, h; attack box x, y, w, h; grab box x, y, w, h;
//       hand x, y; handFrame), int32 loopFrame;
//     int32 eventCount, events: int32 time, int32 type, then for types 0
//       and 1 int32 effect, x, y, float a, b; for type 2 int32 sound;
//     float value0, value1, int32 value2, value3.
// The first 12 bytes are all the start-up table reads.
//
// Contents: tuning differs a little per character (maxHp 90 + 5 id, power
// front 10 + id). Track 0 of every set has frames with durations 3-8 (never
// 0): 2 for stand (sets 0, 1), 4 for the walk and dash cycles (2-5, 52, 53),
// 4 for the item and own specials (68-70), 3 for every other set; looping
// sets continue at frame 0, the others hold their last frame. Every frame:
// anchor (16, 63) of a 32 x 64 cell, attach (16, 20), body and grab box
// {-12, -60, 24, 60}, hand (12, -30), hand frame 0. Attack sets (24-40,
// 68-70) have the attack box {4, -50, 28, 24} on their middle frames; the
// throw and put-down sets (55-60) release (hand frame -1) on their last
// frame. TOVRI has a track-1 and a track-2 overlay on sets 26 and 35
// (16 x 16 cells, attack box on track 1's middle frame). Events: sets 24-40
// spawn effect 0 at time 2 (type 0), sets 35-40 also effect 1 at the held
// item (type 1), set 9 plays sound 16 (type 2), and set 26 lists an event at
// time 5 before one at time 1 (the reader sorts them).
//
// Pictures: "img0" 512 x 528, a grid of 16 x 8 cells of 32 x 64; frame n of
// the file (counted over all sets and tracks) shows cell n mod 128, whose
// colour is PartColour(cell + 5 id); overlay frames show the 16 x 16 cells
// of the strip below (cell k at (16 k, 512), PartColour(k + 7 id + 3)). "img0_1" for TOVRI only (the same grid shifted by 64
// colours; the others fall back to "img0"). "special" 128 x 96, the cut-in
// portrait: a face in the character's colour, symmetric about its middle
// column and without text, since the cut-in mirrors it for a character
// facing left. "guide_face" 96 x 64, a block in the character's colour with
// the character's name on its top 24 rows (the race's overlay lays the place
// or the HP gauge over its right part below them, and never mirrors it).
// "FENDAL/qxn" and "TELUMI/vossgard" 64 x 64 blocks (the game asks for them
// in lower case: look-ups ignore case).
#include "tools/mkgamedata/gamedata.h"

#include "tools/mkgamedata/labelfont.h"
#include "tools/mkgamedata/lewriter.h"
#include "tools/mkgamedata/pictures.h"

namespace mkgd {

const char* const kCharaNames[8] = {"TOVRI", "KAELN", "MIRSEL", "ONVA",
                                    "VAE",   "BRASK", "FENDAL", "TELUMI"};

namespace {

constexpr int kSets = 73;
constexpr int kCellCols = 16, kCellRows = 8, kCellW = 32, kCellH = 64;

bool IsAttackSet(int s) { return (s >= 24 && s <= 40) || (s >= 68 && s <= 70); }
bool IsReleaseSet(int s) { return s >= 55 && s <= 60; }
// The attack sets a walking or dashing attack lays over the legs.
bool IsBlendSet(int s) { return s == 24 || s == 25 || s == 27 || s == 29 || s == 36 || s == 38 || s == 56 || s == 59; }
bool IsLoopSet(int s) { return s <= 5 || s == 48 || s == 51 || s == 52 || s == 53; }

int FrameCount(int s) {
    if (s <= 1)
        return 2;
    if ((s >= 2 && s <= 5) || s == 52 || s == 53 || (s >= 68 && s <= 70))
        return 4;
    return 3;
}

const Rect kBody = {-12, -60, 24, 60};
const Rect kAttack = {4, -50, 28, 24};
const Rect kNone = {0, 0, 0, 0};

void Frame(LeWriter& w, const Rect& src, int32_t ax, int32_t ay, int32_t duration,
           const Rect& body, const Rect& attack, int32_t handFrame) {
    w.RectV(src);
    w.Point(ax, ay);      // anchor
    w.Point(16, 20);      // attach
    w.Int(duration);
    w.RectV(body);
    w.RectV(attack);
    w.RectV(body);        // grab box = body box
    w.Point(12, -30);     // hand
    w.Int(handFrame);
}

Rect BodyCell(int serial) {
    int cell = serial % (kCellCols * kCellRows);
    return {cell % kCellCols * kCellW, cell / kCellCols * kCellH, kCellW, kCellH};
}

// Overlay cells: 16 x 16 squares in the strip below the body cells.
Rect OverlayCell(int k) { return {(k % 32) * 16, kCellRows * kCellH, 16, 16}; }

void Event0(LeWriter& w, int32_t time, int32_t type, int32_t effect, int32_t x, int32_t y, float a,
            float b) {
    w.Int(time), w.Int(type), w.Int(effect), w.Int(x), w.Int(y), w.Float(a), w.Float(b);
}

void WriteSet(LeWriter& w, int id, int s, int& serial) {
    const int n = FrameCount(s);
    w.Int(n);
    for (int f = 0; f < n; ++f) {
        bool middle = n >= 3 ? (f >= 1 && f < n - 1) : f == 1;
        Frame(w, BodyCell(serial++), 16, 63, 3 + (f + s) % 6, kBody,
              IsAttackSet(s) && middle ? kAttack : kNone, IsReleaseSet(s) && f == n - 1 ? -1 : 0);
    }
    w.Int(IsLoopSet(s) ? 0 : n - 1);
    const bool overlay = id == 1 && (s == 26 || s == 35);
    for (int track = 1; track <= 2; ++track) {
        if (!overlay && !(track == 1 && IsBlendSet(s))) {
            w.Int(0), w.Int(0);
            continue;
        }
        w.Int(n);
        for (int f = 0; f < n; ++f) {
            bool middle = f >= 1 && f < n - 1;
            Rect box = {-8, -16, 16, 16};
            Frame(w, OverlayCell(serial++), 8, 8, 3 + (f + s) % 6, box,
                  track == 1 && middle ? Rect{0, -16, 20, 16} : kNone, 0);
        }
        w.Int(n - 1);
    }
    // Events.
    if (s == 9) {
        w.Int(1);
        w.Int(0), w.Int(2), w.Int(16);
    } else if (s == 26) {
        w.Int(2);
        Event0(w, 5, 0, 0, 20, -40, 1.0f, 0.0f);
        Event0(w, 1, 0, 2, 0, -30, 0.5f, 0.0f);
    } else if (s >= 35 && s <= 40) {
        w.Int(2);
        Event0(w, 2, 0, 0, 20, -40, 1.0f, 0.0f);
        Event0(w, 3, 1, 1, 0, 0, 1.0f, 0.0f);
    } else if (IsAttackSet(s) && s <= 40) {
        w.Int(1);
        Event0(w, 2, 0, 0, 20, -40, 1.0f, 0.0f);
    } else {
        w.Int(0);
    }
    w.Float(0.5f), w.Float(1.0f), w.Int(0), w.Int(0);
}

Colour CharaColour(int id) {
    Rgba c = PartColour(id * 3);
    return {c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, 1.0f};
}

Picture CharaImage(int id, int shift) {
    Picture p(kCellCols * kCellW, kCellRows * kCellH + 16, kClear);
    for (int cell = 0; cell < kCellCols * kCellRows; ++cell)
        p.Part(BodyCell(cell), PartColour(cell + 5 * id + shift));
    for (int k = 0; k < 32; ++k)
        p.Part(OverlayCell(k), PartColour(k + 7 * id + shift + 3));
    return p;
}

// The cut-in portrait: a face block with eyes and a mouth, mirror-symmetric.
void SymmetricFace(Picture& p, Rgba c) {
    const int32_t w = p.Width(), h = p.Height();
    p.Part({0, 0, w, h}, c);
    const Rgba dark = BorderOf(BorderOf(c));
    p.Part({w / 2 - 36, h / 3 - 8, 20, 16}, dark);
    p.Part({w / 2 + 16, h / 3 - 8, 20, 16}, dark);
    p.Part({w / 2 - 24, 2 * h / 3, 48, 10}, dark);
}

}  // namespace

Bytes CharaProp(int id) {
    LeWriter w;
    w.Int(90 + 5 * id);       // maxHp
    w.Int(10);                // recoverAmount
    w.Float(0.2f);            // recoverRatio
    w.Float(10.0f + id);      // powerFront
    w.Float(12.0f);           // powerBack
    w.Float(1.0f);            // itemPowerFront
    w.Float(1.25f);           // itemPowerBack
    w.Float(1.5f);            // walkSpeed
    w.Float(3.0f);            // dashSpeed
    w.Float(0.25f);           // brakeDecel
    w.Float(1.0f);            // depthSpeed
    w.Int(8);                 // jumpHoldFrames
    w.Float(1.5f);            // airSpeed
    w.Float(3.0f);            // airDashSpeed
    w.Float(4.0f);            // jumpSpeed
    w.Float(0.25f);           // gravity
    w.Float(-8.0f);           // fallSpeedMin
    w.Float(0.5f);            // apexBand
    w.Float(2.0f);            // knockSpeed
    w.Int(40);                // downTime
    w.Int(30);                // cutInLength
    w.ColourV(CharaColour(id));
    int serial = 0;
    for (int s = 0; s < kSets; ++s)
        WriteSet(w, id, s, serial);
    return w.Take();
}

size_t CharaSetOffset(int id, int set) {
    LeWriter w;
    int serial = 0;
    for (int s = 0; s < set; ++s)
        WriteSet(w, id, s, serial);
    return kCharaHeaderBytes + w.Size();
}

void WriteCharacters(GameSet& set) {
    for (int id = 1; id <= 8; ++id) {
        const std::string folder = std::string("data/chara/") + kCharaNames[id - 1] + "/";
        set.Put(folder + "prop.prp", CharaProp(id));
        PutPicture(set, folder + "img0.png", CharaImage(id, 0));
        Rgba colour = PartColour(id * 3);
        Picture special(128, 96, kClear), face(96, 64, kClear);
        SymmetricFace(special, colour);
        face.Part({0, 0, 96, 64}, colour);
        DrawLabel(face, {0, 0, 96, 24}, kCharaNames[id - 1], InkOn(colour));
        PutPicture(set, folder + "special.png", special);
        PutPicture(set, folder + "guide_face.png", face);
    }
    PutPicture(set, "data/chara/TOVRI/img0_1.png", CharaImage(1, 64));
    set.Put("data/chara/FENDAL/qxn.png", Block(64, 64, PartColour(40)).Png());
    set.Put("data/chara/TELUMI/vossgard.png", Block(64, 64, PartColour(41)).Png());
}

}  // namespace mkgd
