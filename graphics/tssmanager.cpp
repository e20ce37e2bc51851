// The TSS manager: DirectDraw 7 and Direct3D 7 set-up, display surfaces,
// device choice and states, presentation, lost surfaces, window and full
// screen, the factories, the level table and the render pass.
#include "graphics/tssmanager.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/dcomrelease.h"
#include "base/ddebuglog.h"

namespace kevra {

namespace {

const char* PixelTypeName(int32_t code) {
    switch (code) {
    case 2: return "BGRA";
    case 3: return "BGR";
    case 4: return "ARGB1555";
    case 5: return "ARGB4444";
    case 6: return "RGB565";
    default: return "Unknown";
    }
}

bool Masks(const DDPIXELFORMAT& pf, DWORD bits, DWORD r, DWORD g, DWORD b) {
    return pf.dwRGBBitCount == bits && pf.dwRBitMask == r && pf.dwGBitMask == g &&
           pf.dwBBitMask == b;
}

struct DeviceSearch {
    bool hardware = false;
};

HRESULT WINAPI EnumDeviceCallback(LPSTR, LPSTR, LPD3DDEVICEDESC7 desc, LPVOID context) {
    DeviceSearch* s = static_cast<DeviceSearch*>(context);
    if (desc->deviceGUID == IID_IDirect3DHALDevice &&
        (desc->dwDevCaps & D3DDEVCAPS_HWRASTERIZATION) &&
        (desc->dwDevCaps & D3DDEVCAPS_DRAWPRIMTLVERTEX) &&
        (desc->dpcTriCaps.dwMiscCaps & D3DPMISCCAPS_CULLNONE) &&
        (desc->dpcTriCaps.dwShadeCaps & D3DPSHADECAPS_ALPHAGOURAUDBLEND) &&
        desc->dwMaxTextureWidth >= 256 && desc->dwMaxTextureHeight >= 256 &&
        desc->wMaxSimultaneousTextures >= 1) {
        s->hardware = true;
    }
    return D3DENUMRET_OK;
}

struct TextureSearch {
    int32_t depth;
    int32_t code = 0;
    DDPIXELFORMAT format = {};
};

HRESULT WINAPI EnumTextureFormatCallback(LPDDPIXELFORMAT pf, LPVOID context) {
    TextureSearch* s = static_cast<TextureSearch*>(context);
    if (pf->dwFlags != (DDPF_RGB | DDPF_ALPHAPIXELS)) return D3DENUMRET_OK;
    int32_t code = 0;
    if (Masks(*pf, 16, 0x0F00, 0x00F0, 0x000F) && pf->dwRGBAlphaBitMask == 0xF000) {
        code = 5;
    } else if (Masks(*pf, 32, 0x00FF0000, 0x0000FF00, 0x000000FF) &&
               pf->dwRGBAlphaBitMask == 0xFF000000) {
        code = 2;
    }
    if (code == 0) return D3DENUMRET_OK;
    if (s->code == 0 || static_cast<int32_t>(pf->dwRGBBitCount) == s->depth) {
        s->code = code;
        s->format = *pf;
    }
    return D3DENUMRET_OK;
}

struct MovieSearch {
    int32_t code = 0;  // 'A' YUY2, 'B' UYVY, 'C' RGB32, 'D' RGB565, 'E' RGB555
    DDPIXELFORMAT format = {};
};

HRESULT WINAPI EnumMovieFormatCallback(LPDDPIXELFORMAT pf, LPVOID context) {
    MovieSearch* s = static_cast<MovieSearch*>(context);
    int32_t code = 0;
    if ((pf->dwFlags & DDPF_FOURCC) && pf->dwFourCC == MAKEFOURCC('Y', 'U', 'Y', '2')) {
        code = 'A';
    } else if ((pf->dwFlags & DDPF_FOURCC) && pf->dwFourCC == MAKEFOURCC('U', 'Y', 'V', 'Y')) {
        if (s->code != 'A') code = 'B';
    } else if (pf->dwFlags == DDPF_RGB) {
        if (Masks(*pf, 32, 0xFF0000, 0xFF00, 0xFF)) {
            if (s->code != 'A' && s->code != 'B') code = 'C';
        } else if (Masks(*pf, 16, 0xF800, 0x07E0, 0x001F)) {
            if (s->code == 0 || s->code >= 'D') code = 'D';
        } else if (Masks(*pf, 16, 0x7C00, 0x03E0, 0x001F)) {
            if (s->code == 0 || s->code >= 'D') code = 'E';
        }
    }
    if (code != 0) {
        s->code = code;
        s->format = *pf;
    }
    return D3DENUMRET_OK;
}

struct ModeSearch {
    DWORD width, height, bits;
    bool found = false;
};

HRESULT WINAPI EnumModeCallback(LPDDSURFACEDESC2 sd, LPVOID context) {
    ModeSearch* s = static_cast<ModeSearch*>(context);
    const DWORD need = DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    if ((sd->dwFlags & need) == need && sd->dwWidth == s->width && sd->dwHeight == s->height &&
        sd->ddpfPixelFormat.dwRGBBitCount == s->bits) {
        s->found = true;
        return DDENUMRET_CANCEL;
    }
    return DDENUMRET_OK;
}

void WaitBlt(IDirectDrawSurface7* s) {
    while (s->GetBltStatus(DDGBS_ISBLTDONE) == DDERR_WASSTILLDRAWING) Sleep(0);
    while (s->GetBltStatus(DDGBS_CANBLT) == DDERR_WASSTILLDRAWING) Sleep(0);
}

void WaitFlip(IDirectDrawSurface7* s) {
    while (s->GetFlipStatus(DDGFS_ISFLIPDONE) == DDERR_WASSTILLDRAWING) Sleep(0);
    while (s->GetFlipStatus(DDGFS_CANFLIP) == DDERR_WASSTILLDRAWING) Sleep(0);
}

}  // namespace

HRESULT DtssBltWait(IDirectDrawSurface7* dst, IDirectDrawSurface7* src, RECT* dstRect,
                    RECT* srcRect, DWORD flags, DDBLTFX* fx) {
    WaitBlt(dst);
    if (src != nullptr) WaitBlt(src);
    return dst->Blt(dstRect, src, srcRect, flags, fx);
}

void DtssD3dDevice::SetRenderState(uint32_t state, uint32_t value) {
    device->SetRenderState(static_cast<D3DRENDERSTATETYPE>(state), value);
}

void DtssD3dDevice::SetTexture(uint32_t stage, void* texture) {
    device->SetTexture(stage, static_cast<IDirectDrawSurface7*>(texture));
}

void DtssD3dDevice::SetTextureStageState(uint32_t stage, uint32_t type, uint32_t value) {
    device->SetTextureStageState(stage, static_cast<D3DTEXTURESTAGESTATETYPE>(type), value);
}

void DtssD3dDevice::DrawIndexedPrimitive(const DtssVertex* vertices, uint32_t vertexCount,
                                         const uint16_t* indices, uint32_t indexCount) {
    device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX2,
                                 const_cast<DtssVertex*>(vertices), vertexCount,
                                 const_cast<uint16_t*>(indices), indexCount, 0);
}

static_assert(kD3dRsAlphaTestEnable == static_cast<uint32_t>(D3DRENDERSTATE_ALPHATESTENABLE), "render state numbers");
static_assert(kD3dRsSrcBlend == static_cast<uint32_t>(D3DRENDERSTATE_SRCBLEND), "render state numbers");
static_assert(kD3dRsDestBlend == static_cast<uint32_t>(D3DRENDERSTATE_DESTBLEND), "render state numbers");
static_assert(kD3dRsAlphaRef == static_cast<uint32_t>(D3DRENDERSTATE_ALPHAREF), "render state numbers");
static_assert(kD3dRsAlphaFunc == static_cast<uint32_t>(D3DRENDERSTATE_ALPHAFUNC), "render state numbers");
static_assert(kD3dRsAlphaBlendEnable == static_cast<uint32_t>(D3DRENDERSTATE_ALPHABLENDENABLE), "render state numbers");
static_assert(kD3dBlendInvDestColor == static_cast<uint32_t>(D3DBLEND_INVDESTCOLOR), "blend numbers");
static_assert(kD3dBlendDestColor == static_cast<uint32_t>(D3DBLEND_DESTCOLOR), "blend numbers");
static_assert(kD3dCmpGreater == static_cast<uint32_t>(D3DCMP_GREATER) && kD3dCmpAlways == static_cast<uint32_t>(D3DCMP_ALWAYS), "compare numbers");
static_assert(kD3dTssColorOp == static_cast<uint32_t>(D3DTSS_COLOROP) &&
                  kD3dTssAlphaOp == static_cast<uint32_t>(D3DTSS_ALPHAOP) &&
                  kD3dTssMagFilter == static_cast<uint32_t>(D3DTSS_MAGFILTER) &&
                  kD3dTssMinFilter == static_cast<uint32_t>(D3DTSS_MINFILTER),
              "texture stage state numbers");
static_assert(kD3dTopDisable == static_cast<uint32_t>(D3DTOP_DISABLE) &&
                  kD3dTopModulate == static_cast<uint32_t>(D3DTOP_MODULATE),
              "texture operation numbers");
static_assert(kD3dFilterPoint == static_cast<uint32_t>(D3DTFG_POINT) &&
                  kD3dFilterLinear == static_cast<uint32_t>(D3DTFG_LINEAR) &&
                  kD3dFilterPoint == static_cast<uint32_t>(D3DTFN_POINT) &&
                  kD3dFilterLinear == static_cast<uint32_t>(D3DTFN_LINEAR),
              "filter numbers");

DtssManager& TheTssManager() {
    static DtssManager manager;
    return manager;
}

DtssManager::~DtssManager() { Destroy(); }

DtssDevice* DtssManager::BatchDevice() {
    return seams.hookDevice != nullptr ? seams.hookDevice : &d3dDevice_;
}

bool DtssManager::Create(DWindow& window, uint32_t flags) {
    if (hwnd_ != nullptr) return false;
    if (GetOwner() != nullptr || !Attach(window)) {
        Destroy();
        return false;
    }
    window_ = &window;
    hwnd_ = window.GetHandle();
    flags_ = flags;
    gdiCount_ = 0;
    imagesNeedUpload_ = wipesNeedUpload_ = 0;
    levels_.Clear();
    batch_.Reset();
    D3DXInitialize();
    RECT rc = {};
    ::GetClientRect(hwnd_, &rc);
    if (!CreateD3D(rc.right - rc.left, rc.bottom - rc.top, false)) {
        Destroy();
        return false;
    }
    return true;
}

bool DtssManager::CreateD3D(int32_t width, int32_t height, bool fullscreen) {
    ReleaseAll();
    width_ = width;
    height_ = height;
    fullscreen_ = fullscreen;
    if (flags_ & TSS_DEPTH16) {
        depth_ = 16;
    } else if (flags_ & TSS_DEPTH32) {
        depth_ = 32;
    } else {
        DEVMODEA mode = {};
        mode.dmSize = sizeof mode;
        depth_ = (EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &mode) &&
                  mode.dmBitsPerPel == 16)
                     ? 16
                     : 32;
    }
    auto fail = [this](const char* line) {
        if (line != nullptr) g_debugLog << line;
        ReleaseAll();
        return false;
    };
    if (!SetWindowSetting()) return fail(nullptr);
    if (FAILED(DirectDrawCreateEx(nullptr, reinterpret_cast<void**>(&ddraw_), IID_IDirectDraw7,
                                  nullptr))) {
        ddraw_ = nullptr;
        return fail("[DtssManager::_CreateD3D] can't create DDraw7.\n");
    }
    if (FAILED(ddraw_->QueryInterface(IID_IDirect3D7, reinterpret_cast<void**>(&d3d_)))) {
        d3d_ = nullptr;
        return fail("[DtssManager::_CreateD3D] can't create D3D7.\n");
    }
    if (!SetExclusive()) return fail(nullptr);
    DDSURFACEDESC2 mode = {};
    mode.dwSize = sizeof mode;
    if (FAILED(ddraw_->GetDisplayMode(&mode)) || mode.ddpfPixelFormat.dwRGBBitCount <= 8) {
        return fail("[DtssManager::_CreateD3D] Can't run in palette mode.\n");
    }
    if (!CreateDisplaySurfaces()) return fail(nullptr);
    DDCAPS caps = {};
    caps.dwSize = sizeof caps;
    if (FAILED(ddraw_->GetCaps(&caps, nullptr))) {
        return fail("[DtssManager::_CreateD3D] can't get ddraw caps.\n");
    }
    DeviceSearch search;
    d3d_->EnumDevices(EnumDeviceCallback, &search);
    hardware_ = search.hardware && !(flags_ & TSS_SOFTWARE) && (caps.dwCaps & DDCAPS_3D);
    if (!CreateD3DDevice()) return fail(nullptr);
    if (FAILED(device_->GetCaps(&deviceDesc_))) {
        return fail("[DtssManager::_CreateD3D] can't get D3D Device descs.\n");
    }
    if (seams.forceSingleTexture) deviceDesc_.wMaxSimultaneousTextures = 1;
    if (seams.forceTextureCaps >= 0) {
        deviceDesc_.dpcTriCaps.dwTextureCaps =
            (deviceDesc_.dpcTriCaps.dwTextureCaps &
             ~static_cast<DWORD>(D3DPTEXTURECAPS_POW2 | D3DPTEXTURECAPS_SQUAREONLY)) |
            static_cast<DWORD>(seams.forceTextureCaps);
    }
    multitexture_ = deviceDesc_.wMaxSimultaneousTextures >= 2;
    if (!hardware_) {
        flags_ = (flags_ & ~static_cast<uint32_t>(TSS_NO_HALF_PIXEL)) | TSS_POINT_SAMPLING;
        ApplyFilter();
    }
    TextureSearch tex;
    tex.depth = depth_;
    if (FAILED(device_->EnumTextureFormats(EnumTextureFormatCallback, &tex)) || tex.code == 0) {
        return fail("[DtssManager::_CreateD3D] can't get tex formats.\n");
    }
    textureFormat_ = tex.code;
    texturePixelFormat_ = tex.format;
    MovieSearch movie;
    if (FAILED(device_->EnumTextureFormats(EnumMovieFormatCallback, &movie)) || movie.code == 0) {
        return fail("[DtssManager::_CreateD3D] can't get mov formats.\n");
    }
    movieFormat_ = movie.code;
    moviePixelFormat_ = movie.format;

    char buf[512];
    g_debugLog << "[DtssManager::_CreateD3D] created Direct3D(" << (hardware_ ? "hard" : "softemu")
               << "). ";
    DDDEVICEIDENTIFIER2 id = {};
    if (SUCCEEDED(ddraw_->GetDeviceIdentifier(&id, 0))) {
        std::snprintf(buf, sizeof buf, "Driver \"%s\", \"%s\" ver%d.%d.%d.%d. ", id.szDriver,
                      id.szDescription, HIWORD(id.liDriverVersion.HighPart),
                      LOWORD(id.liDriverVersion.HighPart), HIWORD(id.liDriverVersion.LowPart),
                      LOWORD(id.liDriverVersion.LowPart));
        g_debugLog << buf;
    }
    const char movieName[2] = {static_cast<char>(movieFormat_), 0};
    std::snprintf(buf, sizeof buf,
                  "Res %dx%dx%d(%s). Back format \"%s\". Tex format \"%s\". Tex size "
                  "(%dx%d)-(%dx%d). Mov type%s. VRAM %d/%d. \n",
                  width_, height_, depth_, fullscreen_ ? "full" : "window",
                  PixelTypeName(backFormat_), PixelTypeName(textureFormat_),
                  static_cast<int>(deviceDesc_.dwMinTextureWidth),
                  static_cast<int>(deviceDesc_.dwMinTextureHeight),
                  static_cast<int>(deviceDesc_.dwMaxTextureWidth),
                  static_cast<int>(deviceDesc_.dwMaxTextureHeight),
                  movieFormat_ != 0 ? movieName : "Unknown", static_cast<int>(caps.dwVidMemFree),
                  static_cast<int>(caps.dwVidMemTotal));
    g_debugLog << buf;
    return true;
}

bool DtssManager::SetWindowSetting() {
    if (!fullscreen_ || windowSaved_) return true;
    savedStyle_ = GetWindowLongPtrA(hwnd_, GWL_STYLE);
    savedExStyle_ = GetWindowLongPtrA(hwnd_, GWL_EXSTYLE);
    savedMenu_ = GetMenu(hwnd_);
    savedPlacement_ = {};
    savedPlacement_.length = sizeof savedPlacement_;
    if (!GetWindowPlacement(hwnd_, &savedPlacement_)) {
        g_debugLog << "[DtssManager::_SetWindowSetting] can't get window information.\n";
        return false;
    }
    windowSaved_ = true;
    SetMenu(hwnd_, nullptr);
    SetWindowLongPtrA(hwnd_, GWL_STYLE, (savedStyle_ & ~static_cast<LONG_PTR>(0x00FF0000)) | WS_POPUP);
    if (window_ != nullptr) window_->SetClientSize(width_, height_);
    SetWindowPos(hwnd_, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_SHOWWINDOW);
    return true;
}

void DtssManager::ResetWindowSetting() {
    if (!windowSaved_) return;
    SetWindowLongPtrA(hwnd_, GWL_STYLE, savedStyle_);
    SetWindowLongPtrA(hwnd_, GWL_EXSTYLE, savedExStyle_);
    SetMenu(hwnd_, savedMenu_);
    SetWindowPlacement(hwnd_, &savedPlacement_);
    // Entering made the window topmost and restoring the extended style
    // cannot take that back: only a window that was topmost stays so.
    SetWindowPos(hwnd_, (savedExStyle_ & WS_EX_TOPMOST) ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0,
                 0, SWP_NOSIZE | SWP_NOMOVE | SWP_SHOWWINDOW | SWP_FRAMECHANGED | SWP_NOACTIVATE);
    windowSaved_ = false;
}

bool DtssManager::SetExclusive() {
    if (fullscreen_) {
        if (FAILED(ddraw_->SetCooperativeLevel(hwnd_, DDSCL_FULLSCREEN | DDSCL_ALLOWREBOOT |
                                                          DDSCL_EXCLUSIVE | DDSCL_FPUSETUP))) {
            g_debugLog << "[DtssManager::_SetExclusive] can't set cooperative level(full).\n";
            return false;
        }
        if (FAILED(ddraw_->SetDisplayMode(width_, height_, depth_, 0, 0))) {
            g_debugLog << "[DtssManager::_SetExclusive] can't set diplay mode(" << width_ << "x"
                       << height_ << "x" << depth_ << ").\n";
            return false;
        }
        return true;
    }
    if (FAILED(ddraw_->SetCooperativeLevel(nullptr, DDSCL_NORMAL | DDSCL_NOWINDOWCHANGES |
                                                        DDSCL_ALLOWREBOOT | DDSCL_FPUSETUP))) {
        g_debugLog << "[DtssManager::_SetExclusive] can't set cooperative level(normal).\n";
        return false;
    }
    return true;
}

bool DtssManager::CreateDisplaySurfaces() {
    SafeRelease(back_);
    SafeRelease(primary_);
    if (ddraw_ == nullptr) return false;
    DDSURFACEDESC2 sd = {};
    sd.dwSize = sizeof sd;
    sd.dwFlags = DDSD_CAPS;
    sd.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
    if (fullscreen_) {
        sd.dwFlags |= DDSD_BACKBUFFERCOUNT;
        sd.dwBackBufferCount = 1;
        sd.ddsCaps.dwCaps |= DDSCAPS_FLIP | DDSCAPS_COMPLEX | DDSCAPS_3DDEVICE;
    }
    if (FAILED(ddraw_->CreateSurface(&sd, &primary_, nullptr))) {
        primary_ = nullptr;
        g_debugLog << "[DtssManager::_CreateDisplaySurfaces] can't create a primary surface.\n";
        return false;
    }
    if (!fullscreen_ || gdiCount_ >= 1) {
        IDirectDrawClipper* clipper = nullptr;
        if (FAILED(ddraw_->CreateClipper(0, &clipper, nullptr))) {
            g_debugLog << "[DtssManager::_CreateDisplaySurfaces] can't create a clipper.\n";
            return false;
        }
        clipper->SetHWnd(0, hwnd_);
        primary_->SetClipper(clipper);
        clipper->Release();
        if (fullscreen_) ddraw_->FlipToGDISurface();
    }
    if (fullscreen_) {
        DDSCAPS2 caps = {};
        caps.dwCaps = DDSCAPS_BACKBUFFER;
        if (FAILED(primary_->GetAttachedSurface(&caps, &back_))) {
            back_ = nullptr;
            g_debugLog << "[DtssManager::_CreateDisplaySurfaces] can't get attached back surface.\n";
            return false;
        }
        screen_ = DRect(0, 0, width_, height_);
    } else {
        RECT rc = {};
        ::GetClientRect(hwnd_, &rc);
        POINT p = {0, 0};
        ClientToScreen(hwnd_, &p);
        screen_ = DRect(p.x, p.y, rc.right - rc.left, rc.bottom - rc.top);
        sd = {};
        sd.dwSize = sizeof sd;
        sd.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
        sd.dwWidth = static_cast<DWORD>(screen_.width > 0 ? screen_.width : 1);
        sd.dwHeight = static_cast<DWORD>(screen_.height > 0 ? screen_.height : 1);
        sd.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE;
        if (FAILED(ddraw_->CreateSurface(&sd, &back_, nullptr))) {
            back_ = nullptr;
            g_debugLog << "[DtssManager::_CreateDisplaySurfaces] can't create a back buffer.\n";
            return false;
        }
    }
    DDPIXELFORMAT pf = {};
    pf.dwSize = sizeof pf;
    int32_t code = 0;
    if (SUCCEEDED(back_->GetPixelFormat(&pf))) {
        if (Masks(pf, 16, 0xF800, 0x07E0, 0x001F)) code = 6;
        else if (Masks(pf, 16, 0x7C00, 0x03E0, 0x001F)) code = 4;
        else if (Masks(pf, 16, 0x0F00, 0x00F0, 0x000F)) code = 5;
        else if (Masks(pf, 24, 0xFF0000, 0xFF00, 0xFF)) code = 3;
        else if (Masks(pf, 32, 0xFF0000, 0xFF00, 0xFF)) code = 2;
    }
    if (code == 0) {
        g_debugLog << "[DtssManager::_CreateDisplaySurfaces] can't get back formats.\n";
        return false;
    }
    backFormat_ = code;
    backPixelFormat_ = pf;
    return true;
}

bool DtssManager::CreateD3DDevice() {
    ReleaseDevice();
    if (d3d_ == nullptr || back_ == nullptr) return false;
    if (FAILED(d3d_->CreateDevice(hardware_ ? IID_IDirect3DHALDevice : IID_IDirect3DRGBDevice,
                                  back_, &device_))) {
        device_ = nullptr;
        g_debugLog << "[DtssManager::_CreateDevice] can't create D3D Device.\n";
        return false;
    }
    d3dDevice_.device = device_;
    SetupDevice();
    return true;
}

void DtssManager::ApplyFilter() {
    if (device_ == nullptr) return;
    const DWORD mag = (flags_ & TSS_POINT_SAMPLING) ? D3DTFG_POINT : D3DTFG_LINEAR;
    const DWORD min = (flags_ & TSS_POINT_SAMPLING) ? D3DTFN_POINT : D3DTFN_LINEAR;
    for (DWORD stage = 0; stage < 2; ++stage) {
        device_->SetTextureStageState(stage, D3DTSS_MAGFILTER, mag);
        device_->SetTextureStageState(stage, D3DTSS_MINFILTER, min);
    }
    batch_.SetFilter(!(flags_ & TSS_POINT_SAMPLING));
}

void DtssManager::SetupDevice() {
    D3DVIEWPORT7 vp = {0, 0, static_cast<DWORD>(width_), static_cast<DWORD>(height_), 0.0f, 1.0f};
    device_->SetViewport(&vp);
    static const struct {
        D3DRENDERSTATETYPE state;
        DWORD value;
    } kStates[] = {
        {D3DRENDERSTATE_ANTIALIAS, 0}, {D3DRENDERSTATE_TEXTUREPERSPECTIVE, 0},
        {D3DRENDERSTATE_ZENABLE, 0}, {D3DRENDERSTATE_FILLMODE, D3DFILL_SOLID},
        {D3DRENDERSTATE_SHADEMODE, D3DSHADE_GOURAUD}, {D3DRENDERSTATE_LINEPATTERN, 0},
        {D3DRENDERSTATE_ZWRITEENABLE, 0}, {D3DRENDERSTATE_ALPHATESTENABLE, 0},
        {D3DRENDERSTATE_LASTPIXEL, 1}, {D3DRENDERSTATE_SRCBLEND, D3DBLEND_ONE},
        {D3DRENDERSTATE_DESTBLEND, D3DBLEND_ZERO}, {D3DRENDERSTATE_CULLMODE, D3DCULL_NONE},
        {D3DRENDERSTATE_ZFUNC, D3DCMP_ALWAYS}, {D3DRENDERSTATE_ALPHAREF, 0},
        {D3DRENDERSTATE_ALPHAFUNC, D3DCMP_ALWAYS}, {D3DRENDERSTATE_DITHERENABLE, 0},
        {D3DRENDERSTATE_ALPHABLENDENABLE, 0}, {D3DRENDERSTATE_FOGENABLE, 0},
        {D3DRENDERSTATE_SPECULARENABLE, 0}, {D3DRENDERSTATE_STIPPLEDALPHA, 0},
        {D3DRENDERSTATE_FOGCOLOR, 0}, {D3DRENDERSTATE_FOGTABLEMODE, D3DFOG_NONE},
        {D3DRENDERSTATE_EDGEANTIALIAS, 0}, {D3DRENDERSTATE_COLORKEYENABLE, 0},
        {D3DRENDERSTATE_ZBIAS, 0}, {D3DRENDERSTATE_RANGEFOGENABLE, 0},
        {D3DRENDERSTATE_STENCILENABLE, 0}, {D3DRENDERSTATE_WRAP0, 0}, {D3DRENDERSTATE_WRAP1, 0},
        {D3DRENDERSTATE_CLIPPING, 1}, {D3DRENDERSTATE_LIGHTING, 0}, {D3DRENDERSTATE_EXTENTS, 0},
        {D3DRENDERSTATE_AMBIENT, 0}, {D3DRENDERSTATE_FOGVERTEXMODE, D3DFOG_NONE},
        {D3DRENDERSTATE_COLORVERTEX, 1}, {D3DRENDERSTATE_LOCALVIEWER, 1},
        {D3DRENDERSTATE_NORMALIZENORMALS, 0}, {D3DRENDERSTATE_COLORKEYBLENDENABLE, 0},
        {D3DRENDERSTATE_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1},
        {D3DRENDERSTATE_SPECULARMATERIALSOURCE, D3DMCS_COLOR1},
        {D3DRENDERSTATE_AMBIENTMATERIALSOURCE, D3DMCS_COLOR1},
        {D3DRENDERSTATE_EMISSIVEMATERIALSOURCE, D3DMCS_COLOR1},
        {D3DRENDERSTATE_VERTEXBLEND, D3DVBLEND_DISABLE}, {D3DRENDERSTATE_CLIPPLANEENABLE, 0},
    };
    for (const auto& s : kStates) device_->SetRenderState(s.state, s.value);
    D3DMATRIX identity = {};
    identity._11 = identity._22 = identity._33 = identity._44 = 1.0f;
    device_->SetTransform(D3DTRANSFORMSTATE_WORLD, &identity);
    device_->SetTransform(D3DTRANSFORMSTATE_VIEW, &identity);
    device_->SetTransform(D3DTRANSFORMSTATE_PROJECTION, &identity);
    for (DWORD stage = 0; stage < 2; ++stage) {
        device_->SetTexture(stage, nullptr);
        // Stage 1 stays off until the batch binds a wipe mask to it.
        const DWORD op = stage == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
        device_->SetTextureStageState(stage, D3DTSS_COLOROP, op);
        device_->SetTextureStageState(stage, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        device_->SetTextureStageState(stage, D3DTSS_COLORARG2, stage == 0 ? D3DTA_DIFFUSE : D3DTA_CURRENT);
        device_->SetTextureStageState(stage, D3DTSS_ALPHAOP, op);
        device_->SetTextureStageState(stage, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        device_->SetTextureStageState(stage, D3DTSS_ALPHAARG2, stage == 0 ? D3DTA_DIFFUSE : D3DTA_CURRENT);
        device_->SetTextureStageState(stage, D3DTSS_BUMPENVMAT00, 0);
        device_->SetTextureStageState(stage, D3DTSS_BUMPENVMAT01, 0);
        device_->SetTextureStageState(stage, D3DTSS_BUMPENVMAT10, 0);
        device_->SetTextureStageState(stage, D3DTSS_BUMPENVMAT11, 0);
        device_->SetTextureStageState(stage, D3DTSS_TEXCOORDINDEX, stage);
        device_->SetTextureStageState(stage, D3DTSS_ADDRESS, D3DTADDRESS_CLAMP);
        device_->SetTextureStageState(stage, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
        device_->SetTextureStageState(stage, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP);
        device_->SetTextureStageState(stage, D3DTSS_BORDERCOLOR, 0);
        device_->SetTextureStageState(stage, D3DTSS_MIPFILTER, D3DTFP_NONE);
        device_->SetTextureStageState(stage, D3DTSS_MIPMAPLODBIAS, 0);
        device_->SetTextureStageState(stage, D3DTSS_MAXMIPLEVEL, 0);
        device_->SetTextureStageState(stage, D3DTSS_MAXANISOTROPY, 1);
        device_->SetTextureStageState(stage, D3DTSS_BUMPENVLSCALE, 0);
        device_->SetTextureStageState(stage, D3DTSS_BUMPENVLOFFSET, 0);
        device_->SetTextureStageState(stage, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    }
    ApplyFilter();
    batch_.SetDevice(BatchDevice());
    batch_.AfterDeviceSetup();
}

void DtssManager::ReleaseDevice() {
    batch_.SetDevice(nullptr);
    SafeRelease(device_);
    d3dDevice_.device = nullptr;
}

void DtssManager::ReleaseDisplaySurfaces() {
    for (DtssImage* image : images_) {
        image->ReleaseTexture();
        imagesNeedUpload_ |= 1;
    }
    for (DtssWipe* wipe : wipes_) {
        if (multitexture_) wipe->ReleaseMasks();
        wipesNeedUpload_ |= 1;
    }
    SafeRelease(back_);
    SafeRelease(primary_);
}

bool DtssManager::Recreate() {
    ++seams.recreations;
    ReleaseDevice();
    ReleaseDisplaySurfaces();
    if (!CreateDisplaySurfaces() || !CreateD3DDevice()) {
        ReleaseDevice();
        ReleaseDisplaySurfaces();
        return false;
    }
    return true;
}

bool DtssManager::RestoreSurfaces() {
    if (ddraw_ == nullptr) return false;
    if (primary_ == nullptr) return Recreate();
    bool lost = seams.loseSurfaces || primary_->IsLost() != DD_OK ||
                (back_ != nullptr && back_->IsLost() != DD_OK);
    seams.loseSurfaces = false;
    if (!lost) return true;
    ++seams.restores;
    const bool failRestore = seams.failRestore;
    seams.failRestore = false;
    if (failRestore || FAILED(primary_->Restore()) ||
        (!fullscreen_ && (back_ == nullptr || FAILED(back_->Restore())))) {
        return Recreate();
    }
    for (DtssImage* image : images_) image->Restore();
    if (!images_.empty()) imagesNeedUpload_ |= 1;
    for (DtssWipe* wipe : wipes_) wipe->Restore();
    if (!wipes_.empty()) wipesNeedUpload_ |= 1;
    return true;
}

void DtssManager::ReleaseAll() {
    if (ddraw_ != nullptr) ddraw_->SetCooperativeLevel(nullptr, DDSCL_NORMAL);
    ResetWindowSetting();
    ReleaseDevice();
    ReleaseDisplaySurfaces();
    SafeRelease(d3d_);
    SafeRelease(ddraw_);
}

void DtssManager::Destroy() {
    frameSources_.clear();
    if (hwnd_ != nullptr) {
        while (!wipes_.empty()) wipes_.front()->Release();
        while (!images_.empty()) images_.front()->Release();
        levels_.Clear();
        Detach();
        ReleaseAll();
        images_.clear();
        wipes_.clear();
        hwnd_ = nullptr;
        window_ = nullptr;
        D3DXUninitialize();
    } else if (GetOwner() != nullptr) {
        Detach();
    }
}

void DtssManager::Present() {
    if (primary_ == nullptr || back_ == nullptr) return;
    if (fullscreen_) {
        if (gdiCount_ > 0 || (flags_ & TSS_PRESENT_BLIT)) {
            DtssBltWait(primary_, back_, nullptr, nullptr, DDBLT_WAIT, nullptr);
        } else {
            WaitFlip(primary_);
            WaitFlip(back_);
            primary_->Flip(nullptr, DDFLIP_WAIT);
        }
        return;
    }
    RECT dst = {screen_.x, screen_.y, screen_.x + screen_.width, screen_.y + screen_.height};
    DtssBltWait(primary_, back_, &dst, nullptr, DDBLT_WAIT, nullptr);
}

void DtssManager::UseGDI(bool enter) {
    if (enter) {
        if (++gdiCount_ == 1 && fullscreen_ && ddraw_ != nullptr && primary_ != nullptr) {
            IDirectDrawClipper* clipper = nullptr;
            if (FAILED(ddraw_->CreateClipper(0, &clipper, nullptr))) return;
            clipper->SetHWnd(0, hwnd_);
            ddraw_->FlipToGDISurface();
            primary_->SetClipper(clipper);
            clipper->Release();
        }
        return;
    }
    // The count never goes below 0, so a later enter still shows GDI output.
    if (gdiCount_ <= 0) return;
    if (--gdiCount_ == 0 && fullscreen_ && primary_ != nullptr) primary_->SetClipper(nullptr);
}

void DtssManager::SetLinearMode(bool linear) {
    if (linear) {
        flags_ &= ~static_cast<uint32_t>(TSS_POINT_SAMPLING);
    } else {
        flags_ |= TSS_POINT_SAMPLING;
    }
    if (!hardware_) flags_ &= ~static_cast<uint32_t>(TSS_POINT_SAMPLING);
    ApplyFilter();
}

void DtssManager::SetFlipscreen(bool flip) {
    if (flip) {
        flags_ &= ~static_cast<uint32_t>(TSS_PRESENT_BLIT);
    } else {
        flags_ |= TSS_PRESENT_BLIT;
    }
}

void DtssManager::GetWindowSize(int32_t* width, int32_t* height) const {
    if (width != nullptr) *width = width_;
    if (height != nullptr) *height = height_;
}

bool DtssManager::CheckFullscreenSize(int32_t width, int32_t height) {
    if (ddraw_ == nullptr || width <= 0 || height <= 0) return false;
    ModeSearch s;
    s.width = static_cast<DWORD>(width);
    s.height = static_cast<DWORD>(height);
    s.bits = static_cast<DWORD>(depth_);
    if (FAILED(ddraw_->EnumDisplayModes(0, nullptr, &s, EnumModeCallback))) return false;
    return s.found;
}

bool DtssManager::SetFullscreen(bool on) {
    if (hwnd_ == nullptr || ddraw_ == nullptr) return false;
    if (on == fullscreen_) return true;
    const bool old = fullscreen_;
    ReleaseDevice();
    ReleaseDisplaySurfaces();
    ResetWindowSetting();
    fullscreen_ = on;
    if (SetWindowSetting() && SetExclusive() && Recreate()) return true;
    ReleaseDevice();
    ReleaseDisplaySurfaces();
    ResetWindowSetting();
    fullscreen_ = old;
    if (!(SetWindowSetting() && SetExclusive() && Recreate())) {
        ReleaseDevice();
        ReleaseDisplaySurfaces();
    }
    return false;
}

bool DtssManager::SetWindowSize(int32_t width, int32_t height) {
    if (hwnd_ == nullptr || ddraw_ == nullptr) return false;
    if (width == width_ && height == height_) return true;
    if (width <= 0 || height <= 0) return false;
    ReleaseDevice();
    ReleaseDisplaySurfaces();
    const bool full = fullscreen_;
    if (full) {
        fullscreen_ = false;
        if (!SetExclusive()) {
            fullscreen_ = full;
            return false;
        }
    }
    ResetWindowSetting();
    width_ = width;
    height_ = height;
    if (window_ != nullptr) window_->SetClientSize(width, height);
    fullscreen_ = full;
    if (!SetWindowSetting()) return false;
    if (fullscreen_ && !SetExclusive()) return false;
    return Recreate();
}

bool DtssManager::OnMessage(LRESULT* result, DWindow&, UINT message, WPARAM, LPARAM) {
    switch (message) {
    case WM_MOVE:
        if (hwnd_ != nullptr && !fullscreen_) {
            POINT p = {0, 0};
            ClientToScreen(hwnd_, &p);
            screen_.x = p.x;
            screen_.y = p.y;
        }
        return true;
    case WM_PAINT:
        ValidateRect(hwnd_, nullptr);
        if (hwnd_ != nullptr) {
            Render();
            Present();
        }
        *result = 0;
        return false;
    case WM_ERASEBKGND:
        *result = 1;
        return false;
    case WM_SETCURSOR:
        if (fullscreen_ && gdiCount_ <= 0) {
            SetCursor(nullptr);
            *result = 1;
            return false;
        }
        return true;
    default:
        return true;
    }
}

bool DtssManager::HasImage(const DtssImage* image) const {
    for (const DtssImage* i : images_) {
        if (i == image) return true;
    }
    return false;
}

bool DtssManager::HasWipe(const DtssWipe* wipe) const {
    for (const DtssWipe* w : wipes_) {
        if (w == wipe) return true;
    }
    return false;
}

void DtssManager::RemoveImage(DtssImage* image) {
    for (size_t i = 0; i < images_.size(); ++i) {
        if (images_[i] == image) {
            images_.erase(images_.begin() + static_cast<ptrdiff_t>(i));
            return;
        }
    }
}

void DtssManager::RemoveWipe(DtssWipe* wipe) {
    for (size_t i = 0; i < wipes_.size(); ++i) {
        if (wipes_[i] == wipe) {
            wipes_.erase(wipes_.begin() + static_cast<ptrdiff_t>(i));
            return;
        }
    }
}

DRefPtr<DtssImage> DtssManager::CreateImage(int32_t width, int32_t height, const DImage& source) {
    DRefPtr<DtssImage> image;
    if (hwnd_ == nullptr) return {};
    image.Create(1);
    if (!image->Create(source, this, width, height)) return {};
    images_.push_back(image.Get());
    return image;
}

DRefPtr<DtssImage> DtssManager::CreateDynamicImage(int32_t width, int32_t height) {
    DRefPtr<DtssImage> image;
    if (hwnd_ == nullptr || width <= 0 || height <= 0) return {};
    image.Create(1);
    if (!image->CreateDynamic(this, width, height)) return {};
    images_.push_back(image.Get());
    return image;
}

DRefPtr<DtssWipe> DtssManager::CreateWipe(const DImage& source) {
    DRefPtr<DtssWipe> wipe;
    if (hwnd_ == nullptr) return {};
    wipe.Create(1);
    if (!wipe->Load(this, source)) return {};
    wipes_.push_back(wipe.Get());
    return wipe;
}

DRefPtr<DtssSprite> DtssManager::CreateSprite(const DRefPtr<DtssImage>& image, int32_t level) {
    DRefPtr<DtssSprite> sprite;
    if (hwnd_ == nullptr || !image || !HasImage(image.Get())) return {};
    sprite.Create(1);
    if (!sprite->Create(this, image, level)) return {};
    return sprite;
}

// ---- level table and render pass ----

bool DtssManager::SetSpriteLevel(DtssSprite* sprite, int32_t level) {
    if (level < -1 || level > DtssLevelTable::kMaxLevel) return false;
    UnlinkSprite(sprite);
    if (level == -1) return false;
    if (!(sprite->flags_ & DtssSprite::SHOWN)) return true;
    return levels_.Link(sprite, level);
}

void DtssManager::UnlinkSprite(DtssSprite* sprite) { levels_.Unlink(sprite); }

bool DtssManager::TakeUploadFailure() {
    if (seams.failUploads <= 0) return false;
    --seams.failUploads;
    return true;
}

bool DtssManager::UploadImages() {
    for (DtssImage* image : images_) {
        if (image->dynamic_ || image->sprites_.empty() || image->dirty_.width == 0 ||
            image->dirty_.height == 0) {
            continue;
        }
        if (TakeUploadFailure() || !image->Upload()) return false;
    }
    return true;
}

bool DtssManager::UploadWipes() {
    for (DtssWipe* wipe : wipes_) {
        if (wipe->sprites_.empty() || !wipe->dirty_) continue;
        if (TakeUploadFailure() || !wipe->Upload()) return false;
    }
    return true;
}

void DtssManager::EvictTextures(int level) {
    for (DtssImage* image : images_) {
        if (level == 1 || image->sprites_.empty()) image->ReleaseTexture();
    }
    if (multitexture_) {
        for (DtssWipe* wipe : wipes_) {
            if (level == 1 || wipe->sprites_.empty()) wipe->ReleaseMasks();
        }
    }
}

bool DtssManager::UpdateImages() {
    if (!(imagesNeedUpload_ & 1)) return true;
    if (!UploadImages()) {
        EvictTextures(0);
        if (!UploadImages()) {
            EvictTextures(1);
            if (!UploadImages()) return false;
        }
    }
    imagesNeedUpload_ &= ~1u;
    return true;
}

bool DtssManager::UpdateWipes() {
    if (!(wipesNeedUpload_ & 1)) return true;
    if (!UploadWipes()) {
        EvictTextures(0);
        if (!UploadWipes()) {
            EvictTextures(1);
            if (!UploadWipes()) return false;
        }
    }
    wipesNeedUpload_ &= ~1u;
    return true;
}

void DtssManager::AddFrameSource(DtssFrameSource* source) {
    if (source != nullptr && std::find(frameSources_.begin(), frameSources_.end(), source) == frameSources_.end())
        frameSources_.push_back(source);
}

void DtssManager::RemoveFrameSource(DtssFrameSource* source) {
    frameSources_.erase(std::remove(frameSources_.begin(), frameSources_.end(), source), frameSources_.end());
}

bool DtssManager::Render() {
    if (hwnd_ == nullptr) return false;
    for (DtssFrameSource* source : frameSources_) source->RefreshFrame();
    if (!RestoreSurfaces()) return true;
    if (device_ == nullptr) return true;
    if ((imagesNeedUpload_ & 1) && !UpdateImages()) return false;
    if ((wipesNeedUpload_ & 1) && !UpdateWipes()) return false;
    if (FAILED(device_->BeginScene())) return true;
    levels_.ForEach([](DtssLevelNode* node) { static_cast<DtssSprite*>(node)->Draw(); });
    batch_.Flush();
    device_->EndScene();
    return true;
}

bool DtssManager::ReadBackBuffer(DMemImage& out) {
    if (back_ == nullptr) return false;
    DDSURFACEDESC2 sd = {};
    sd.dwSize = sizeof sd;
    if (FAILED(back_->Lock(nullptr, &sd, DDLOCK_WAIT | DDLOCK_READONLY, nullptr))) return false;
    bool ok = out.Create(sd.dwWidth, sd.dwHeight, DPF_BGRA32);
    if (ok) {
        const uint32_t bits = sd.ddpfPixelFormat.dwRGBBitCount;
        for (uint32_t y = 0; y < sd.dwHeight; ++y) {
            const uint8_t* src = static_cast<const uint8_t*>(sd.lpSurface) + y * sd.lPitch;
            uint8_t* dst = out.GetPixelAddress(0, static_cast<int32_t>(y));
            for (uint32_t x = 0; x < sd.dwWidth; ++x) {
                uint32_t v = 0;
                if (bits == 32) {
                    std::memcpy(&v, src + 4 * x, 4);
                } else if (bits == 16) {
                    uint16_t w;
                    std::memcpy(&w, src + 2 * x, 2);
                    const uint32_t r = (w >> 11) & 31, g = (w >> 5) & 63, b = w & 31;
                    v = (r << 19) | (g << 10) | (b << 3);
                }
                v |= 0xFF000000u;
                std::memcpy(dst + 4 * x, &v, 4);
            }
        }
    }
    back_->Unlock(nullptr);
    return ok;
}

}  // namespace kevra
