// The movie test plug-in for TSS mode. "tssmovie" loads "movie.avi" (beside
// the script) through the host functions, shows the movie's TSS image on a
// sprite at (16, 24) over a black background and plays it once. "tssframe",
// called after every frame wait, renders and presents a frame; once the
// movie has ended and one more frame is shown, it reads the movie's
// rectangle of the presented window back from the screen, writes it to
// "tss-frame.txt" (width, height, then one 0xRRGGBB value a pixel, row by
// row) and returns 0, which ends the program.
#include <windows.h>

#include <cstdio>
#include <vector>

#include "hostapi/ks_hostapi_bind.h"

namespace {

HMODULE g_engine = nullptr;
KsHostApi g_api;
ksHandle g_movie = nullptr;
ksHandle g_image = nullptr;
ksHandle g_sprite = nullptr;
ksHandle g_bgImage = nullptr;
ksHandle g_bg = nullptr;
int g_framesAfterEnd = 0;
constexpr int kX = 16, kY = 24;

// The window's client rectangle at (x, y) of size w x h, as presented on the
// screen, into 0xRRGGBB values.
bool ReadPresented(int x, int y, int w, int h, std::vector<unsigned>& out)
{
    HWND window = g_api.ksGetWindow();
    POINT origin = {x, y};
    if (!window || !ClientToScreen(window, &origin))
        return false;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = w;
    info.bmiHeader.biHeight = -h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    bool ok = bitmap != nullptr;
    if (ok) {
        HGDIOBJ old = SelectObject(memory, bitmap);
        ok = BitBlt(memory, 0, 0, w, h, screen, origin.x, origin.y, SRCCOPY) != 0;
        GdiFlush();
        if (ok) {
            const unsigned* p = static_cast<const unsigned*>(bits);
            out.assign(p, p + static_cast<size_t>(w) * h);
            for (unsigned& v : out)
                v &= 0xFFFFFFu;
        }
        SelectObject(memory, old);
        DeleteObject(bitmap);
    }
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return ok;
}

}  // namespace

extern "C" {

__declspec(dllexport) int32_t KSAPI ksGetVersion() { return 256; }

__declspec(dllexport) int32_t KSAPI ksLoadSystem(const char* enginePath)
{
    return KsPluginBindEngine(&g_engine, &g_api, enginePath);
}

__declspec(dllexport) int32_t KSAPI ksGetFunction(char* buffer, int32_t size, int32_t index)
{
    static const char* const kNames[] = {"tssmovie", "tssframe"};
    return KsPluginNameAt(kNames, 2, buffer, size, index);
}

__declspec(dllexport) void KSAPI ksUnloadSystem()
{
    KsPluginReleaseEngine(&g_engine);
}

__declspec(dllexport) int32_t KSAPI tssmovie(int32_t)
{
    g_bgImage = g_api.kstsCreateImage(8, 8);
    g_api.kstsFillImage(g_bgImage, 0.0f, 0.0f, 0.0f, 1.0f);
    g_bg = g_api.kstsCreateSprite(g_bgImage, 0, 0);
    g_api.kstsSetSpriteSize(g_bg, 640, 480);
    g_api.kstsSetLinearMode(0);
    g_movie = g_api.ksLoadMovie("movie.avi");
    g_image = g_movie ? g_api.ksGetMovieImage(g_movie) : nullptr;
    g_sprite = g_image ? g_api.kstsCreateSprite(g_image, 1, 0) : nullptr;
    if (!g_sprite)
        return 0;
    g_api.kstsSetSpritePos(g_sprite, kX, kY);
    g_api.ksPlayMovie(g_movie, 0);
    return 1;
}

__declspec(dllexport) int32_t KSAPI tssframe(int32_t)
{
    g_api.kstsRenderScreen();
    if (g_api.ksIsMoviePlay(g_movie) || ++g_framesAfterEnd < 2)
        return 1;
    KsSize size = {0, 0};
    g_api.kstsGetImageSize(&size, g_image);
    std::vector<unsigned> pixels;
    if (size.width <= 0 || size.height <= 0 || !ReadPresented(kX, kY, size.width, size.height, pixels))
        return 0;
    std::FILE* f = std::fopen("tss-frame.txt", "wb");
    if (!f)
        return 0;
    std::fprintf(f, "%d %d\n", size.width, size.height);
    for (unsigned v : pixels)
        std::fprintf(f, "%06x\n", v);
    std::fclose(f);
    return 0;
}

}  // extern "C"
