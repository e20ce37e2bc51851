// The effect system's data: frames, definitions with particle lists, the
// drop shadow, and the effect pictures.
//
// "data/effect/prop.prp", little-endian:
//   int32 frame count; per frame: int32 image, x, y, w, h, pivot x, pivot y
//     (pixels), width, height, blend; float R, G, B, A.
//   int32 definition count; per definition: int32 flags (bit 0: follows its
//     owner); a key list; int32 sub count; sub count key lists.
//   shadow: int32 image, x, y, w, h, pivot x, pivot y; float alpha, scale,
//     falloff.
// A key list: int32 key count; per key int32 time, int32 command, then the
// command's parameters: 0 none (end); 1 int t (jump); 2 int n (particle of
// sub list n); 3 none (behind); 4 int frame; 5, 6 int first, last, period;
// 7 none; 8 float R, G, B, A; 9 float dR, dG, dB, dA; 10 4 x float (base,
// low, high) + int period; 11 none; 12 int x, y; 13 float vx, vy; 14 int
// (base, low, high) for x and y + int period; 15 none; 16 float sx, sy;
// 17 float dsx, dsy; 18 float (base, low, high) for x and y + int period;
// 19 none; 20 float yaw, pitch, roll (degrees); 21 the same as speeds;
// 22 3 x float (base, low, high) + int period; 23 none; 24 int sound.
//
// Contents: 9 frames: 0-7 the 32 x 32 cells of "img0" (128 x 64, cell f at
// (32 (f mod 4), 32 (f / 4)), pivot at its centre, shown 32 x 32, blend 1
// for even frames and 4 for odd ones, colour 1, 1, 1, 1); frame 8 is the
// 64 x 32 shadow picture "img1" (pivot (32, 16), blend 1). 14 definitions,
// each ending with command 0 and together running all 25 commands:
//   0 hit spark: frame sequence 0-3, scale 1.5; 1 dust: offset velocity and
//   fading colour; 2 burst: three particles of sub list 0 (random offset and
//   scale); 3 turning: fixed and velocity rotation, growing scale, both
//   stopped; 4 flicker: random frames, colour and rotation, all stopped;
//   5 follower (flags 1) behind its owner with a jump from time 8 back to 2
//   that loops until cleared, plays sound 24; 6 fixed colour and offset,
//   stopped movement, sound 5; 7 keys stored in reverse time order (the
//   reader sorts them); 8, 9 short plain effects of frames 4 and 5;
//   10 splash (frame 5, growing, fading, 30 frames); 11 projectile trail
//   (frame 6, fading, 15 frames); 12 knock-out hit (frame 7, three particles
//   of sub list 0); 13 the shadow picture for 20 frames.
// Shadow: image 1, rectangle (0, 0, 64, 32), pivot (32, 16), alpha 0.5,
// scale 1, falloff 0.005.
#include "tools/mkgamedata/gamedata.h"

#include "tools/mkgamedata/lewriter.h"
#include "tools/mkgamedata/pictures.h"

namespace mkgd {
namespace {

// One key list under construction.
class Keys {
public:
    Keys& K(int32_t time, int32_t command) {
        ++count_;
        body_.Int(time);
        body_.Int(command);
        return *this;
    }
    Keys& I(int32_t v) {
        body_.Int(v);
        return *this;
    }
    Keys& F(float v) {
        body_.Float(v);
        return *this;
    }
    void WriteTo(LeWriter& w) {
        w.Int(count_);
        Bytes& b = body_.Data();
        w.Data().insert(w.Data().end(), b.begin(), b.end());
    }

private:
    int32_t count_ = 0;
    LeWriter body_;
};

void Definition(LeWriter& w, int32_t flags, Keys keys, std::vector<Keys> subs = {}) {
    w.Int(flags);
    keys.WriteTo(w);
    w.Int(static_cast<int32_t>(subs.size()));
    for (Keys& s : subs)
        s.WriteTo(w);
}

// Particle list 0: a random offset and scale, a frame, gone after 10 frames.
Keys Sparkle() {
    Keys s;
    s.K(0, 4).I(3);
    s.K(0, 14).I(0).I(-8).I(8).I(0).I(-8).I(8).I(4);
    s.K(0, 18).F(1.0f).F(-0.25f).F(0.25f).F(1.0f).F(-0.25f).F(0.25f).I(4);
    s.K(10, 0);
    return s;
}

}  // namespace

Bytes EffectProp(const EffectFaults& faults) {
    LeWriter w;
    w.Int(kEffectFrames);
    for (int f = 0; f < 8; ++f) {
        w.Int(f == 0 && faults.negativeImage ? -1 : 0);
        w.RectV({32 * (f % 4), 32 * (f / 4), 32, 32});
        w.Point(16, 16);
        w.Int(32), w.Int(32), w.Int(f % 2 == 0 ? 1 : 4);
        w.ColourV({1.0f, 1.0f, 1.0f, 1.0f});
    }
    w.Int(1);
    w.RectV({0, 0, 64, 32});
    w.Point(32, 16);
    w.Int(64), w.Int(32), w.Int(1);
    w.ColourV({1.0f, 1.0f, 1.0f, 0.5f});

    w.Int(kEffectDefinitions);
    {  // 0 hit spark
        Keys k;
        k.K(0, 5).I(0).I(faults.frameOutOfRange ? 50 : 3).I(2);
        k.K(0, 16).F(1.5f).F(1.5f);
        k.K(12, 0);
        Definition(w, 0, k);
    }
    {  // 1 dust
        Keys k;
        k.K(0, 4).I(1);
        k.K(0, 13).F(0.5f).F(-0.25f);
        k.K(0, 9).F(0.0f).F(0.0f).F(0.0f).F(-0.05f);
        k.K(20, 0);
        Definition(w, 0, k);
    }
    {  // 2 burst
        Keys k;
        k.K(0, 4).I(2);
        k.K(0, 2).I(0);
        k.K(2, 2).I(faults.subOutOfRange ? 5 : 0);
        k.K(4, 2).I(0);
        k.K(16, 0);
        Definition(w, 0, k, {Sparkle()});
    }
    {  // 3 turning
        Keys k;
        k.K(0, 4).I(3);
        k.K(0, 20).F(0.0f).F(0.0f).F(45.0f);
        k.K(1, 21).F(0.0f).F(0.0f).F(10.0f);
        k.K(1, 17).F(0.05f).F(0.05f);
        k.K(10, 23);
        k.K(10, 19);
        k.K(20, 0);
        Definition(w, 0, k);
    }
    {  // 4 flicker
        Keys k;
        k.K(0, 6).I(0).I(7).I(2);
        k.K(0, 10).F(1.0f).F(-0.5f).F(0.0f).F(1.0f).F(-0.5f).F(0.0f)
            .F(1.0f).F(-0.5f).F(0.0f).F(1.0f).F(0.0f).F(0.0f).I(3);
        k.K(0, 22).F(0.0f).F(0.0f).F(0.0f).F(0.0f).F(0.0f).F(0.0f)
            .F(0.0f).F(-30.0f).F(30.0f).I(3);
        k.K(12, 7);
        k.K(12, 11);
        k.K(12, 23);
        k.K(18, 0);
        Definition(w, 0, k);
    }
    {  // 5 follower, looping
        Keys k;
        k.K(0, 3);
        k.K(0, 4).I(4);
        k.K(2, 24).I(24);
        k.K(8, 1).I(faults.jumpToSelf ? 8 : 2);
        Definition(w, 1, k);
    }
    {  // 6 fixed colour and offset
        Keys k;
        k.K(0, 4).I(5);
        k.K(0, 8).F(1.0f).F(0.5f).F(0.5f).F(1.0f);
        k.K(0, 12).I(4).I(-12);
        k.K(0, 13).F(-1.0f).F(0.0f);
        k.K(5, 15);
        k.K(5, 24).I(5);
        k.K(10, 0);
        Definition(w, 0, k);
    }
    {  // 7 keys in reverse time order
        Keys k;
        k.K(14, 0);
        k.K(6, 4).I(7);
        k.K(0, 4).I(6);
        Definition(w, 0, k);
    }
    for (int f : {4, 5}) {  // 8, 9 plain
        Keys k;
        if (!(f == 5 && faults.emptyList)) {
            k.K(0, 4).I(f == 4 && faults.frameOutOfRange ? 99 : f);
            k.K(8, 0);
        }
        Definition(w, 0, k);
    }
    {  // 10 splash / ripple
        Keys k;
        k.K(0, 4).I(5);
        k.K(0, 17).F(0.03f).F(0.01f);
        k.K(0, 9).F(0.0f).F(0.0f).F(0.0f).F(-0.03f);
        k.K(30, 0);
        Definition(w, 0, k);
    }
    {  // 11 projectile trail
        Keys k;
        k.K(0, 4).I(6);
        k.K(0, 9).F(0.0f).F(0.0f).F(0.0f).F(-0.06f);
        k.K(15, 0);
        Definition(w, 0, k);
    }
    {  // 12 knock-out hit
        Keys k;
        k.K(0, 4).I(7);
        k.K(0, 2).I(0);
        k.K(1, 2).I(0);
        k.K(2, 2).I(0);
        k.K(24, 0);
        Definition(w, 0, k, {Sparkle()});
    }
    {  // 13 shadow picture
        Keys k;
        k.K(0, 4).I(8);
        k.K(20, 0);
        Definition(w, 0, k);
    }

    w.Int(1);
    w.RectV({0, 0, 64, 32});
    w.Point(32, 16);
    w.Float(0.5f), w.Float(1.0f), w.Float(0.005f);
    return w.Take();
}

void WriteEffects(GameSet& set) {
    set.Put("data/effect/prop.prp", EffectProp());
    set.Put("data/effect/img0.png", Grid(4, 2, 32, 32, 30).Png());
    Picture shadow(64, 32, kClear);
    shadow.Part({0, 0, 64, 32}, {40, 40, 40, 160});
    set.Put("data/effect/img1.png", shadow.Png());
}

}  // namespace mkgd
