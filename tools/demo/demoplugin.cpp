// The demo plug-in: binds the engine's host functions by name, as every
// plug-in does, and offers the script function "greet", which sets the
// window title and the frame rate through them. In TSS mode (the image
// demo_tss.kasm) "tssscene" builds a scene of TSS sprites (a tinted
// background, alpha-blended squares on several levels, a rotating bar and a
// character drawn into an image's alpha) and "tssframe" turns and moves them
// and renders and presents a frame.
#include <windows.h>

#include <cstdio>

#include "hostapi/ks_hostapi_bind.h"
#include "hostapi/ks_hostapi_families.h"

namespace {
HMODULE g_engine = nullptr;
KsHostApi g_api;
}  // namespace

extern "C" {

__declspec(dllexport) int32_t KSAPI ksGetVersion() { return 256; }

__declspec(dllexport) int32_t KSAPI ksLoadSystem(const char* enginePath)
{
    if (g_engine)
        return 0;
    g_engine = LoadLibraryA(enginePath);
    if (!g_engine)
        return 0;
    // The families the engine exports so far.
    bool all = true;
#define KS_HOST_FN(family, result, name, parameters)                                  \
    if (KS_IS_BUILT(family)) {                                                        \
        g_api.name = reinterpret_cast<result (KSAPI*) parameters>(                    \
            reinterpret_cast<void*>(GetProcAddress(g_engine, #name)));                \
        all = all && g_api.name != nullptr;                                           \
    }
#include "hostapi/ks_hostapi_rows.h"
#undef KS_HOST_FN
    return all ? 1 : 0;
}

__declspec(dllexport) int32_t KSAPI ksGetFunction(char* buffer, int32_t size, int32_t index)
{
    static const char* const kNames[] = {"greet", "tssscene", "tssframe"};
    if (index < 0 || index >= 3)
        return 0;
    if (buffer && size > 0)
        lstrcpynA(buffer, kNames[index], size);
    return static_cast<int32_t>(lstrlenA(kNames[index]));
}

__declspec(dllexport) void KSAPI ksUnloadSystem()
{
    if (g_engine)
        FreeLibrary(g_engine);
    g_engine = nullptr;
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
