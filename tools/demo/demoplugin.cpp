// The demo plug-in: binds the engine's host functions by name, as every
// plug-in does, and offers the script function "greet", which sets the
// window title and the frame rate through them. In TSS mode (the image
// demo_tss.kasm) "tssscene" builds a scene of TSS sprites (a tinted
// background, alpha-blended squares on several levels, a rotating bar, a
// character drawn into an image's alpha and the looping movie
// "demo-movie.avi" on a sprite at the top right) and "tssframe" turns and
// moves them and renders and presents a frame. In Draw mode the demo's frame loop calls
// "markframe", "markscript", "markrender" and "markpresent" at the start of
// a frame, after the script's own work, after the sprite screen's Update and
// Render, and after Present; "frametable" writes the split of the frame time
// (the frame wait left out) to "demo-frames.txt" beside the plug-in.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "base/dclock.h"
#include "hostapi/ks_hostapi_bind.h"

namespace {
HMODULE g_engine = nullptr;
KsHostApi g_api;
}  // namespace

extern "C" {

__declspec(dllexport) int32_t KSAPI ksGetVersion() { return 256; }

__declspec(dllexport) int32_t KSAPI ksLoadSystem(const char* enginePath)
{
    return KsPluginBindEngine(&g_engine, &g_api, enginePath);
}

__declspec(dllexport) int32_t KSAPI ksGetFunction(char* buffer, int32_t size, int32_t index)
{
    static const char* const kNames[] = {"greet",      "tssscene",   "tssframe",
                                         "markframe",  "markscript", "markrender",
                                         "markpresent", "frametable"};
    const int32_t count = static_cast<int32_t>(sizeof kNames / sizeof kNames[0]);
    return KsPluginNameAt(kNames, count, buffer, size, index);
}

__declspec(dllexport) void KSAPI ksUnloadSystem()
{
    KsPluginReleaseEngine(&g_engine);
}

__declspec(dllexport) int32_t KSAPI greet(int32_t)
{
    g_api.ksSetTitle("ケストルーン demo: hello from the plug-in");
    g_api.ksSetFPS(60);
    int32_t low = g_api.ksRandom(1, 7);
    char text[96];
    std::snprintf(text, sizeof text, "ケストルーン demo: the plug-in rolled a %d", low);
    g_api.ksSetTitle(text);
    return 1;  // 0 would end the program
}

namespace {
ksHandle g_tssImages[6];
ksHandle g_tssSprites[16];
int g_tssFrame = 0;

ksHandle TssSolid(int32_t w, int32_t h, float r, float g, float b, float a)
{
    ksHandle image = g_api.kstsCreateImage(w, h);
    if (image)
        g_api.kstsFillImage(image, r, g, b, a);
    return image;
}
}  // namespace

__declspec(dllexport) int32_t KSAPI tssscene(int32_t)
{
    g_api.ksSetTitle("ケストルーン demo (TSS)");
    // Background: a vertical gradient through the corner colours.
    g_tssImages[0] = TssSolid(8, 8, 1.0f, 1.0f, 1.0f, 1.0f);
    ksHandle bg = g_api.kstsCreateSprite(g_tssImages[0], 0, 0);
    if (!bg)
        return 1;
    KsSize screen = {640, 480};
    g_api.ksGetWindowSize(&screen.width, &screen.height);
    g_api.kstsSetSpriteSize(bg, screen.width, screen.height);
    for (int c = 0; c < 4; ++c)
        g_api.kstsSetSpriteColorRGB(bg, c, 0.1f, 0.1f, c < 2 ? 0.4f : 0.1f);
    g_tssSprites[0] = bg;
    // Squares in three colours at half alpha, on levels 1 to 3.
    g_tssImages[1] = TssSolid(16, 16, 1.0f, 0.3f, 0.3f, 0.5f);
    g_tssImages[2] = TssSolid(16, 16, 0.3f, 1.0f, 0.3f, 0.5f);
    g_tssImages[3] = TssSolid(16, 16, 0.3f, 0.3f, 1.0f, 0.5f);
    for (int i = 0; i < 9; ++i) {
        ksHandle s = g_api.kstsCreateSprite(g_tssImages[1 + i % 3], 1 + i % 3, 0);
        g_api.kstsSetSpriteSize(s, 96, 96);
        g_api.kstsSetSpritePos(s, 40 + 60 * i, 120 + 20 * (i % 3));
        g_api.kstsSetSpriteBlend(s, 1);
        g_api.kstsSetSpritePivot(s, 0.5f, 0.5f);
        g_tssSprites[1 + i] = s;
    }
    // A bar turning about its centre on top.
    g_tssImages[4] = TssSolid(8, 8, 1.0f, 1.0f, 0.2f, 1.0f);
    ksHandle bar = g_api.kstsCreateSprite(g_tssImages[4], 5, 0);
    g_api.kstsSetSpriteSize(bar, 200, 12);
    g_api.kstsSetSpritePos(bar, screen.width / 2 - 100, screen.height - 80);
    g_api.kstsSetSpritePivot(bar, 0.5f, 0.5f);
    g_tssSprites[10] = bar;
    // A character drawn into the alpha of a white, transparent image.
    g_tssImages[5] = TssSolid(64, 64, 1.0f, 1.0f, 1.0f, 0.0f);
    ksHandle chars = g_api.ksCreateChar("ＭＳ ゴシック", 56, 4, 0, 1, 0);
    if (chars && g_api.ksRenderChar(chars, 0x8350) && g_tssImages[5])  // "ケ"
        g_api.kstsDrawChar(g_tssImages[5], 4, 4, chars);
    if (chars)
        g_api.ksDestroyChar(chars);
    ksHandle glyph = g_api.kstsCreateSprite(g_tssImages[5], 6, 0);
    g_api.kstsSetSpritePos(glyph, 16, 16);
    g_api.kstsSetSpriteBlend(glyph, 1);
    g_tssSprites[11] = glyph;
    // The demo's movie, looping, on a sprite of its TSS image at the top right.
    ksHandle movie = g_api.ksLoadMovie("demo-movie.avi");
    ksHandle movieImage = movie ? g_api.ksGetMovieImage(movie) : nullptr;
    if (movieImage) {
        ksHandle screenMovie = g_api.kstsCreateSprite(movieImage, 7, 0);
        g_api.kstsSetSpritePos(screenMovie, screen.width - 112, 16);
        g_tssSprites[12] = screenMovie;
        g_api.ksPlayMovie(movie, 1);
    }
    return 1;
}

__declspec(dllexport) int32_t KSAPI tssframe(int32_t)
{
    ++g_tssFrame;
    for (int i = 1; i <= 9; ++i) {
        if (g_tssSprites[i])
            g_api.kstsRotateSpriteZ(g_tssSprites[i], i % 2 ? 2.0f : -3.0f);
    }
    if (g_tssSprites[10])
        g_api.kstsRotateSpriteZ(g_tssSprites[10], 4.0f);
    if (g_tssSprites[11])
        g_api.kstsSetSpriteColorA(g_tssSprites[11], 0, (g_tssFrame % 60) / 60.0f);
    g_api.kstsRenderScreen();
    return 1;
}

}  // extern "C"

// ---- frame time of the Draw-mode scene ----------------------------------------------

namespace {

// The marks of the frame in progress and the parts (ms) of every finished one:
// the script's work, Update and Render, Present.
double g_marks[3];
struct Frame {
    double part[3];
};
std::vector<Frame> g_frames;

struct Summary {
    double mean, median, max;
};

Summary Summarise(std::vector<double> values)
{
    Summary s = {0, 0, 0};
    if (values.empty())
        return s;
    double sum = 0;
    for (double v : values)
        sum += v;
    std::sort(values.begin(), values.end());
    s.mean = sum / static_cast<double>(values.size());
    s.median = values[values.size() / 2];
    s.max = values.back();
    return s;
}

// The folder of this plug-in, ending in a backslash.
std::string PluginFolder()
{
    HMODULE self = nullptr;
    char path[MAX_PATH] = {};
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCSTR>(&PluginFolder), &self) ||
        !GetModuleFileNameA(self, path, MAX_PATH))
        return std::string();
    std::string folder(path);
    const size_t slash = folder.find_last_of("\\/");
    return slash == std::string::npos ? std::string() : folder.substr(0, slash + 1);
}

}  // namespace

extern "C" {

__declspec(dllexport) int32_t KSAPI markframe(int32_t)
{
    g_marks[0] = kevra::DClockMilliseconds();
    return 1;
}

__declspec(dllexport) int32_t KSAPI markscript(int32_t)
{
    g_marks[1] = kevra::DClockMilliseconds();
    return 1;
}

__declspec(dllexport) int32_t KSAPI markrender(int32_t)
{
    g_marks[2] = kevra::DClockMilliseconds();
    return 1;
}

__declspec(dllexport) int32_t KSAPI markpresent(int32_t)
{
    const double now = kevra::DClockMilliseconds();
    g_frames.push_back(Frame{{g_marks[1] - g_marks[0], g_marks[2] - g_marks[1], now - g_marks[2]}});
    return 1;
}

__declspec(dllexport) int32_t KSAPI frametable(int32_t)
{
    static const char* const kParts[] = {"script (moves, wipe, calls)", "Update + Render",
                                         "Present", "total"};
    std::vector<double> parts[4];
    for (const Frame& f : g_frames) {
        for (int i = 0; i < 3; ++i)
            parts[i].push_back(f.part[i]);
        parts[3].push_back(f.part[0] + f.part[1] + f.part[2]);
    }
    const std::string name = PluginFolder() + "demo-frames.txt";
    FILE* out = std::fopen((name + ".tmp").c_str(), "w");
    if (!out)
        return 1;
    std::fprintf(out, "frame time of the scene (640x480, 500 sprites, text, wipe), %u frames, ms\n",
                 static_cast<unsigned>(g_frames.size()));
    std::fprintf(out, "%-28s %8s %8s %8s\n", "part", "mean", "median", "max");
    for (int i = 0; i < 4; ++i) {
        const Summary s = Summarise(parts[i]);
        std::fprintf(out, "%-28s %8.3f %8.3f %8.3f\n", kParts[i], s.mean, s.median, s.max);
    }
    std::fclose(out);
    MoveFileExA((name + ".tmp").c_str(), name.c_str(), MOVEFILE_REPLACE_EXISTING);
    return 1;
}

}  // extern "C"
