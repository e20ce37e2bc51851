// Sound-effect and music lists with short generated sounds.
//
// "data/se/prop.txt" (prop text, CR LF): a comment line, then
//   @game count=2      default voices of the group "game"
//   @game4 count=3     effect 4 of "game" has three voices
//   @menu count=1      default voices of the group "menu"
// "data/bgm/list.txt": @bgm0 name=t0 ... @bgm9 name=t9 (ten pieces cover
// every piece number the game plays: 0 race, 2 and 7 menus, 4-6 the other
// stage types, 8 the staff roll).
//
// Sounds, RIFF WAVE (a 44-byte header: "RIFF", size, "WAVE", a 16-byte "fmt "
// chunk of PCM, 1 channel, 22,050 Hz, 16 bits, then "data"), each a triangle
// tone computed in integers (so every build writes the same samples):
//   "data/se/game0"-"game29" and "menu0"-"menu5": 50 ms (1,102 samples),
//     period 20 + 2 n samples (game) or 60 + 4 n (menu);
//   "data/se/river": 250 ms, period 200 (looped by area 8 of the race);
//   "data/bgm/t<n>0" (intro) and "t<n>1" (loop part): 250 ms, periods 50 + 5 n
//     and 52 + 5 n; "data/bgm/fanfare" (the match's fanfare stream, one
//     file): 250 ms, period 30.
#include "tools/mkgamedata/gamedata.h"

#include "tools/mkgamedata/lewriter.h"

namespace mkgd {
namespace {

void Tag(LeWriter& w, const char* four) {
    int32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = static_cast<int32_t>((static_cast<uint32_t>(v) << 8) | static_cast<uint8_t>(four[i]));
    w.Int(v);
}

}  // namespace

Bytes ToneWave(int32_t samples, int32_t period) {
    const int32_t rate = 22050, dataBytes = samples * 2;
    LeWriter w;
    Tag(w, "RIFF");
    w.Int(36 + dataBytes);
    Tag(w, "WAVE");
    Tag(w, "fmt ");
    w.Int(16);
    w.Int(1 | (1 << 16));            // PCM, one channel
    w.Int(rate);
    w.Int(rate * 2);                 // bytes per second
    w.Int(2 | (16 << 16));           // block align 2, 16 bits
    Tag(w, "data");
    w.Int(dataBytes);
    Bytes out = w.Take();
    const int32_t amplitude = 8192;  // a quarter of full scale
    for (int32_t i = 0; i < samples; ++i) {
        int32_t phase = i % period;  // triangle: up over the first half, down over the second
        int32_t half = period / 2;
        int32_t v = phase < half ? -amplitude + 2 * amplitude * phase / half
                                 : amplitude - 2 * amplitude * (phase - half) / (period - half);
        uint16_t u = static_cast<uint16_t>(static_cast<int16_t>(v));
        out.push_back(static_cast<uint8_t>(u));
        out.push_back(static_cast<uint8_t>(u >> 8));
    }
    return out;
}

void WriteSounds(GameSet& set) {
    set.PutText("data/se/prop.txt",
                "; voices per sound effect\r\n@game count=2\r\n@game4 count=3\r\n@menu count=1\r\n");
    const int32_t se = 1102, part = 5512;
    for (int n = 0; n < 30; ++n)
        set.Put("data/se/game" + std::to_string(n) + ".wav", ToneWave(se, 20 + 2 * n));
    for (int n = 0; n < 6; ++n)
        set.Put("data/se/menu" + std::to_string(n) + ".wav", ToneWave(se, 60 + 4 * n));
    set.Put("data/se/river.wav", ToneWave(part, 200));

    std::string list = "; music pieces: intro data/bgm/<name>0, loop part data/bgm/<name>1\r\n";
    for (int n = 0; n < 10; ++n) {
        const std::string name = "t" + std::to_string(n);
        list += "@bgm" + std::to_string(n) + " name=" + name + "\r\n";
        set.Put("data/bgm/" + name + "0.wav", ToneWave(part, 50 + 5 * n));
        set.Put("data/bgm/" + name + "1.wav", ToneWave(part, 52 + 5 * n));
    }
    set.PutText("data/bgm/list.txt", list);
    set.Put("data/bgm/fanfare.wav", ToneWave(part, 30));
}

}  // namespace mkgd
