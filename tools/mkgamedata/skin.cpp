// The skin, its pictures, the match's special-item strip and config.ini.
//
// "data/sys/prop.txt": a prop text file in Shift-JIS (lines "@section
// key=value ..."; quoted values hold blanks; lines not starting with "@"
// are comments), CR LF line ends. It sets every skin key: @sysinfo title
// (the game's name "ドラヴィーネ", the window's caption) and ver, @mouse file
// and level, @font name, size and fh (the face "ＭＳ ゴシック", which the Wine prefix maps to IPAGothic: the set's fonts
// mapping), @ui level (separated from its key by a full-width space),
// @windowframe file, file2, the nine part rectangles and margin,
// @windowtitle color and pos, @edit (all eight keys), @btn the four images,
// the nine part rectangles and margin. The cursor level (250) lies above the
// UI level (90) plus five per window.
//
// Pictures ("data/sys/"): "cursor" 16 x 16, an arrow (white, 1-pixel black
// edge) on a clear background; "frame" and "frame2" 32 x 40, the nine frame
// parts lefttop (0, 0, 8, 20), top (8, 0, 16, 20), righttop (24, 0, 8, 20),
// left (0, 20, 8, 12), panel (8, 20, 16, 12), right (24, 20, 8, 12),
// leftbottom (0, 32, 8, 8), bottom (8, 32, 16, 8), rightbottom (24, 32, 8, 8),
// each a part of its own colour (PartColour 0-8; "frame2", the inactive look,
// the same parts in grey levels); "btn0"-"btn3" 12 x 12, nine 4 x 4 parts in
// one colour per button state (normal grey, pushed dark grey, hot light blue,
// inactive pale); "game_special_backitem" 320 x 5, one part.
//
// "config.ini" (beside the game library, CR LF): [Video] Flags=0 (windowed)
// and [Joypad0]-[Joypad3] with Device = player + 1, Front=4, Back=5, Jump=6,
// Special=7 (the defaults written out).
#include "tools/mkgamedata/gamedata.h"

#include "tools/mkgamedata/pictures.h"

namespace mkgd {
namespace {

const char* const kFrameParts[9] = {"lefttop", "top", "righttop", "left", "panel",
                                    "right", "leftbottom", "bottom", "rightbottom"};
const Rect kFrameRects[9] = {{0, 0, 8, 20},  {8, 0, 16, 20},  {24, 0, 8, 20},
                             {0, 20, 8, 12}, {8, 20, 16, 12}, {24, 20, 8, 12},
                             {0, 32, 8, 8},  {8, 32, 16, 8},  {24, 32, 8, 8}};

std::string RectText(const Rect& r) {
    return "\"" + std::to_string(r.x) + " " + std::to_string(r.y) + " " + std::to_string(r.w) +
           " " + std::to_string(r.h) + "\"";
}

std::string PartKeys(const Rect* rects) {
    std::string s;
    for (int i = 0; i < 9; ++i)
        s += std::string(" ") + kFrameParts[i] + "=" + RectText(rects[i]);
    return s;
}

Picture Cursor() {
    Picture p(16, 16, kClear);
    // An arrow pointing up and left: row y covers columns 0 to 2y/3, narrowing
    // again over the last five rows.
    for (int y = 0; y < 16; ++y) {
        int last = y < 11 ? y * 2 / 3 : 15 - y;
        for (int x = 0; x <= last; ++x) {
            bool edge = x == 0 || x == last || y == 0 || y == 15;
            p.Set(x, y, edge ? kBlack : kWhite);
        }
    }
    return p;
}

Picture Frame(bool active) {
    Picture p(32, 40, kClear);
    for (int i = 0; i < 9; ++i) {
        Rgba c = PartColour(i);
        if (!active) {
            uint8_t g = static_cast<uint8_t>((c.r + c.g + c.b) / 3);
            c = {g, g, g, 255};
        }
        p.Part(kFrameRects[i], c);
    }
    return p;
}

Picture Button(Rgba c) {
    Picture p(12, 12, kClear);
    for (int i = 0; i < 9; ++i)
        p.Part({i % 3 * 4, i / 3 * 4, 4, 4}, c);
    return p;
}

}  // namespace

std::string SkinText() {
    Rect btn[9];
    for (int i = 0; i < 9; ++i)
        btn[i] = {i % 3 * 4, i / 3 * 4, 4, 4};
    // The nine button parts are named in the same order as the frame parts:
    // lefttop, top, righttop, left, panel, right, leftbottom, bottom,
    // rightbottom, which is the row-major order of the 3 x 3 grid.
    std::string s;
    s += "; skin of the generated game data set\r\n";
    s += "@sysinfo title=\"ドラヴィーネ\" ver=100\r\n";
    s += "@mouse file=data/sys/cursor level=250\r\n";
    s += "  @font name=\"ＭＳ ゴシック\" size=12 fh=14\r\n";
    s += "@ui　level=90\r\n";
    s += "@windowframe file=data/sys/frame file2=data/sys/frame2" + PartKeys(kFrameRects) +
         " margin=\"2 2 2 2\"\r\n";
    s += "@windowtitle color=\"1 1 1 1\" pos=\"8 3\"\r\n";
    s += "@edit charcolor=\"0 0 0 1\" framecolor=\"0.2 0.2 0.2 1\" margin=\"2 2 2 2\" "
         "compcolor=\"0.6 0.8 1 1\" comptargetcolor=\"0 0 0.6 1\" caretcolor=\"0 0 0 1\" "
         "caretblink=30 caretwidth=1\r\n";
    s += "@btn normal=data/sys/btn0 pushed=data/sys/btn1 hot=data/sys/btn2 inactive=data/sys/btn3" +
         PartKeys(btn) + " margin=\"4 2 4 2\"\r\n";
    return s;
}

void WriteSkin(GameSet& set) {
    set.PutText("data/sys/prop.txt", SkinText());
    set.Put("data/sys/cursor.png", Cursor().Png());
    set.Put("data/sys/frame.png", Frame(true).Png());
    set.Put("data/sys/frame2.png", Frame(false).Png());
    const Rgba states[4] = {{160, 160, 160, 255}, {70, 70, 70, 255}, {150, 200, 250, 255},
                            {220, 220, 220, 255}};
    for (int i = 0; i < 4; ++i)
        set.Put("data/sys/btn" + std::to_string(i) + ".png", Button(states[i]).Png());
    set.Put("data/sys/game_special_backitem.png", Block(320, 5, PartColour(20)).Png());

    std::string ini = "[Video]\r\nFlags=0\r\n";
    for (int p = 0; p < 4; ++p)
        ini += "[Joypad" + std::to_string(p) + "]\r\nDevice=" + std::to_string(p + 1) +
               "\r\nFront=4\r\nBack=5\r\nJump=6\r\nSpecial=7\r\n";
    set.PutText("config.ini", ini);
}

}  // namespace mkgd
