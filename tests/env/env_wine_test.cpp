// Checks the Wine prefix the Windows tests run in: Japanese code page, a
// Japanese font behind the system face name, DirectDraw/Direct3D 7 and
// DirectSound. Each failure says what in the prefix is wrong.
#include <windows.h>
#include <mmsystem.h>
#include <ddraw.h>
#include <d3d.h>
#include <dsound.h>
#include <gtest/gtest.h>

#include <vector>

namespace {

// Renders one text in the given face into a 64x64 1-bpp-like DIB and returns
// the ink as a bitmap of 0/1 values.
std::vector<int> RenderText(const char* face, const char* text, BYTE* charsetOut) {
    HDC dc = CreateCompatibleDC(nullptr);
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
    bi.bmiHeader.biWidth = 64;
    // A negative height makes rows top-down, so ink[i] runs row by row from the top.
    bi.bmiHeader.biHeight = -64;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bmp = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ oldBmp = SelectObject(dc, bmp);
    // A 32-pixel font that asks for SHIFTJIS_CHARSET, so the font mapper has to find a Shift-JIS
    // face for the name.
    HFONT font = CreateFontA(32, 0, 0, 0, FW_NORMAL, 0, 0, 0, SHIFTJIS_CHARSET, 0, 0,
                             NONANTIALIASED_QUALITY, FIXED_PITCH, face);
    HGDIOBJ oldFont = SelectObject(dc, font);
    TEXTMETRICA tm = {};
    GetTextMetricsA(dc, &tm);
    // The charset actually chosen, which the caller compares with SHIFTJIS_CHARSET.
    if (charsetOut) *charsetOut = tm.tmCharSet;
    RECT r = {0, 0, 64, 64};
    // White fill and black text, so any pixel that is not white is ink.
    FillRect(dc, &r, (HBRUSH)GetStockObject(WHITE_BRUSH));
    SetTextColor(dc, RGB(0, 0, 0));
    SetBkMode(dc, TRANSPARENT);
    TextOutA(dc, 0, 0, text, lstrlenA(text));
    // GDI may batch drawing; flushing makes it land before the DIB bits are read directly.
    GdiFlush();
    std::vector<int> ink(64 * 64);
    const DWORD* px = static_cast<const DWORD*>(bits);
    // The top byte is masked off before the comparison with white.
    for (int i = 0; i < 64 * 64; ++i) ink[i] = (px[i] & 0xFFFFFF) != 0xFFFFFF;
    SelectObject(dc, oldFont);
    SelectObject(dc, oldBmp);
    DeleteObject(font);
    DeleteObject(bmp);
    DeleteDC(dc);
    return ink;
}

// The number of ink pixels, out of 4096.
int Count(const std::vector<int>& v) {
    int n = 0;
    for (int x : v) n += x;
    return n;
}

// Registers a plain class the first time; the second test's RegisterClassA fails as a duplicate
// and the existing class is used.
HWND MakeWindow() {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "KsEnvTestWindow";
    RegisterClassA(&wc);
    return CreateWindowA("KsEnvTestWindow", "env", WS_OVERLAPPEDWINDOW, 0, 0, 320, 240,
                         nullptr, nullptr, wc.hInstance, nullptr);
}

}  // namespace

TEST(WinePrefix, AnsiCodePageIs932) {
    EXPECT_EQ(GetACP(), 932u) << "the prefix must run with LC_ALL=ja_JP.UTF-8 (code page 932)";
    // The lead-byte ranges the system relies on.
    EXPECT_TRUE(IsDBCSLeadByte(0x82));
    EXPECT_TRUE(IsDBCSLeadByte(0xE0));
    EXPECT_FALSE(IsDBCSLeadByte(0xA1));
}

TEST(WinePrefix, SystemGothicFaceRendersDoubleByteText) {
    BYTE charset = 0;
    // "ＭＳ ゴシック" and two hiragana, as Shift-JIS bytes.
    std::vector<int> a = RenderText("ＭＳ ゴシック", "あ", &charset);
    std::vector<int> i = RenderText("ＭＳ ゴシック", "い", nullptr);
    std::vector<int> p = RenderText("ＭＳ Ｐゴシック", "あ", nullptr);
    EXPECT_EQ(charset, SHIFTJIS_CHARSET) << "no Shift-JIS font answers the face name; "
                                            "map it to IPAGothic under HKCU\\Software\\Wine\\Fonts\\Replacements";
    // More than 40 of 4096 pixels must be ink.
    EXPECT_GT(Count(a), 40) << "a hiragana character renders no ink";
    EXPECT_GT(Count(p), 40) << "the proportional face renders no ink";
    // Different bitmaps for different characters.
    EXPECT_NE(a, i) << "two different characters render the same glyph (a replacement box?)";
}

TEST(WinePrefix, DirectDraw7AndDirect3D7DeviceOnAWindow) {
    HWND wnd = MakeWindow();
    ASSERT_NE(wnd, nullptr);
    IDirectDraw7* dd = nullptr;
    HRESULT hr = DirectDrawCreateEx(nullptr, reinterpret_cast<void**>(&dd), IID_IDirectDraw7, nullptr);
    ASSERT_EQ(hr, DD_OK) << "DirectDrawCreateEx failed";
    // The normal cooperative level is enough for an off-screen surface.
    ASSERT_EQ(dd->SetCooperativeLevel(wnd, DDSCL_NORMAL), DD_OK);

    DDSURFACEDESC2 sd = {};
    sd.dwSize = sizeof(sd);
    sd.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
    // An off-screen surface that can also serve as a 3D render target.
    sd.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE;
    sd.dwWidth = 256;
    sd.dwHeight = 256;
    IDirectDrawSurface7* target = nullptr;
    ASSERT_EQ(dd->CreateSurface(&sd, &target, nullptr), DD_OK) << "no 3D-capable surface";

    IDirect3D7* d3d = nullptr;
    ASSERT_EQ(dd->QueryInterface(IID_IDirect3D7, reinterpret_cast<void**>(&d3d)), S_OK);
    IDirect3DDevice7* dev = nullptr;
    hr = d3d->CreateDevice(IID_IDirect3DHALDevice, target, &dev);
    // Falls back to the software RGB device when no hardware device can be made.
    if (FAILED(hr)) hr = d3d->CreateDevice(IID_IDirect3DRGBDevice, target, &dev);
    EXPECT_EQ(hr, D3D_OK) << "no Direct3D 7 device (is GLX available on the X display?)";
    if (dev) dev->Release();
    d3d->Release();
    target->Release();
    dd->Release();
    DestroyWindow(wnd);
}

TEST(WinePrefix, DirectSoundOpens) {
    HWND wnd = MakeWindow();
    IDirectSound* ds = nullptr;
    HRESULT hr = DirectSoundCreate(nullptr, &ds, nullptr);
    ASSERT_EQ(hr, DS_OK) << "DirectSoundCreate failed (is ALSA pointed at a null device?)";
    EXPECT_EQ(ds->SetCooperativeLevel(wnd, DSSCL_PRIORITY), DS_OK);
    DSBUFFERDESC bd = {};
    bd.dwSize = sizeof(bd);
    // PCM, 2 channels, 44100 Hz, 176400 bytes per second, 4-byte blocks, 16 bits; the 44100-byte
    // buffer below holds 44100 / 176400 = 0.25 s.
    WAVEFORMATEX wf = {WAVE_FORMAT_PCM, 2, 44100, 44100 * 4, 4, 16, 0};
    bd.dwBufferBytes = 44100;
    bd.lpwfxFormat = &wf;
    IDirectSoundBuffer* buf = nullptr;
    EXPECT_EQ(ds->CreateSoundBuffer(&bd, &buf, nullptr), DS_OK);
    if (buf) {
        // Playing shows that the device accepts output, not only buffer creation.
        EXPECT_EQ(buf->Play(0, 0, 0), DS_OK);
        buf->Release();
    }
    ds->Release();
    DestroyWindow(wnd);
}
