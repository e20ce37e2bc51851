// The TSS manager's DirectDraw 7 and Direct3D 7 objects: creation and the
// device choice (logged once), display surfaces and their formats, device
// states and filtering, lost surfaces, recreation and release.
#include "graphics/tssmanager.h"

#include <cstdio>

#include "base/dcomrelease.h"
#include "base/ddebuglog.h"

namespace kevra {

namespace {

// Names the format codes stored in backFormat_ and textureFormat_ for the creation log; any other
// code logs as "Unknown".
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

// Compares the bit count and the three colour masks only; callers check the alpha mask where it
// matters.
bool Masks(const DDPIXELFORMAT& pf, DWORD bits, DWORD r, DWORD g, DWORD b) {
    return pf.dwRGBBitCount == bits && pf.dwRBitMask == r && pf.dwGBitMask == g &&
           pf.dwBBitMask == b;
}

// Set when any enumerated device qualifies. The search never stops early, because the callback
// always returns D3DENUMRET_OK.
struct DeviceSearch {
    bool hardware = false;
};

HRESULT WINAPI EnumDeviceCallback(LPSTR, LPSTR, LPD3DDEVICEDESC7 desc, LPVOID context) {
    DeviceSearch* s = static_cast<DeviceSearch*>(context);
    // A device qualifies only if it is a HAL device that rasterizes in hardware and draws
    // transformed and lit vertices. It must also be able to turn culling off, blend Gouraud alpha,
    // take textures of at least 256 × 256 and use at least one texture per pass.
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

// The caller fills in depth with the display depth; a code of 0 means no usable format has been
// found yet.
struct TextureSearch {
    int32_t depth;
    int32_t code = 0;
    DDPIXELFORMAT format = {};
};

HRESULT WINAPI EnumTextureFormatCallback(LPDDPIXELFORMAT pf, LPVOID context) {
    TextureSearch* s = static_cast<TextureSearch*>(context);
    // Only formats flagged exactly as RGB with alpha are considered.
    if (pf->dwFlags != (DDPF_RGB | DDPF_ALPHAPIXELS)) return D3DENUMRET_OK;
    int32_t code = 0;
    if (Masks(*pf, 16, 0x0F00, 0x00F0, 0x000F) && pf->dwRGBAlphaBitMask == 0xF000) {
        code = 5;
    } else if (Masks(*pf, 32, 0x00FF0000, 0x0000FF00, 0x000000FF) &&
               pf->dwRGBAlphaBitMask == 0xFF000000) {
        code = 2;
    }
    if (code == 0) return D3DENUMRET_OK;
    // The first usable format is kept, and a later one replaces it when its bit count equals the
    // display depth. At depth 32 with 4444 listed before 8888, 8888 wins; at depth 16 in the same
    // order, 4444 stays.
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

// The preference order is YUY2, then UYVY, then 32-bit RGB, then either 16-bit format. A format is
// taken only if nothing better is held, so enumeration order matters only between 565 and 555,
// where the later one wins.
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

}  // namespace

bool DtssManager::CreateD3D(int32_t width, int32_t height, bool fullscreen) {
    // Starting with ReleaseAll means a repeated call begins from nothing.
    ReleaseAll();
    width_ = width;
    height_ = height;
    fullscreen_ = fullscreen;
    // TSS_DEPTH16 wins over TSS_DEPTH32. With neither flag, the desktop's current depth decides:
    // 16 stays 16, while any other depth, or a failed query, gives 32.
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
    // Every failure path logs its line when one is given, releases everything built so far and
    // returns false.
    auto fail = [this](const char* line) {
        if (line != nullptr) g_debugLog << line;
        ReleaseAll();
        return false;
    };
    if (!SetWindowSetting()) return fail(nullptr);
    if (FAILED(DirectDrawCreateEx(nullptr, reinterpret_cast<void**>(&ddraw_), IID_IDirectDraw7,
                                  nullptr))) {
        // Cleared so that the release in fail does not touch whatever the failed call left in the
        // pointer.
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
    // A display of 8 bits or fewer is palettized and refused.
    if (FAILED(ddraw_->GetDisplayMode(&mode)) || mode.ddpfPixelFormat.dwRGBBitCount <= 8) {
        return fail("[DtssManager::_CreateD3D] Can't run in palette mode.\n");
    }
    // The surfaces must exist before the device, because the device is created on back_.
    if (!CreateDisplaySurfaces()) return fail(nullptr);
    DDCAPS caps = {};
    caps.dwSize = sizeof caps;
    if (FAILED(ddraw_->GetCaps(&caps, nullptr))) {
        return fail("[DtssManager::_CreateD3D] can't get ddraw caps.\n");
    }
    DeviceSearch search;
    d3d_->EnumDevices(EnumDeviceCallback, &search);
    // Hardware needs a qualifying HAL device, no TSS_SOFTWARE flag and a driver reporting
    // DDCAPS_3D. Otherwise CreateD3DDevice makes the software RGB device.
    hardware_ = search.hardware && !(flags_ & TSS_SOFTWARE) && (caps.dwCaps & DDCAPS_3D);
    if (!CreateD3DDevice()) return fail(nullptr);
    if (FAILED(device_->GetCaps(&deviceDesc_))) {
        return fail("[DtssManager::_CreateD3D] can't get D3D Device descs.\n");
    }
    // The seams settings override the reported caps; forcing a single texture makes multitexture_
    // false below.
    if (seams.forceSingleTexture) deviceDesc_.wMaxSimultaneousTextures = 1;
    if (seams.forceTextureCaps >= 0) {
        // Replaces only the POW2 and SQUAREONLY bits with the forced value; a negative value
        // leaves the caps as reported.
        deviceDesc_.dpcTriCaps.dwTextureCaps =
            (deviceDesc_.dpcTriCaps.dwTextureCaps &
             ~static_cast<DWORD>(D3DPTEXTURECAPS_POW2 | D3DPTEXTURECAPS_SQUAREONLY)) |
            static_cast<DWORD>(seams.forceTextureCaps);
    }
    multitexture_ = deviceDesc_.wMaxSimultaneousTextures >= 2;
    if (!hardware_) {
        // The software device always samples by point and drops TSS_NO_HALF_PIXEL. ApplyFilter
        // sends the new filter, because SetupDevice already ran inside CreateD3DDevice with the
        // old flags.
        flags_ = (flags_ & ~static_cast<uint32_t>(TSS_NO_HALF_PIXEL)) | TSS_POINT_SAMPLING;
        ApplyFilter();
    }
    TextureSearch tex;
    tex.depth = depth_;
    // An ARGB4444 or ARGB8888 texture format is required, preferring one whose depth matches the
    // display.
    if (FAILED(device_->EnumTextureFormats(EnumTextureFormatCallback, &tex)) || tex.code == 0) {
        return fail("[DtssManager::_CreateD3D] can't get tex formats.\n");
    }
    textureFormat_ = tex.code;
    texturePixelFormat_ = tex.format;
    MovieSearch movie;
    // At least one movie format from MovieSearch's list is required.
    if (FAILED(device_->EnumTextureFormats(EnumMovieFormatCallback, &movie)) || movie.code == 0) {
        return fail("[DtssManager::_CreateD3D] can't get mov formats.\n");
    }
    movieFormat_ = movie.code;
    moviePixelFormat_ = movie.format;

    // Creation has succeeded; only logging follows.
    char buf[512];
    g_debugLog << "[DtssManager::_CreateD3D] created Direct3D(" << (hardware_ ? "hard" : "softemu")
               << "). ";
    DDDEVICEIDENTIFIER2 id = {};
    if (SUCCEEDED(ddraw_->GetDeviceIdentifier(&id, 0))) {
        // The driver version's two 32-bit halves are split into four 16-bit numbers, high word
        // first.
        std::snprintf(buf, sizeof buf, "Driver \"%s\", \"%s\" ver%d.%d.%d.%d. ", id.szDriver,
                      id.szDescription, HIWORD(id.liDriverVersion.HighPart),
                      LOWORD(id.liDriverVersion.HighPart), HIWORD(id.liDriverVersion.LowPart),
                      LOWORD(id.liDriverVersion.LowPart));
        g_debugLog << buf;
    }
    // The movie code is a single letter, turned into a one-character string for the log.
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

bool DtssManager::CreateDisplaySurfaces() {
    // Drops any earlier surfaces, so Recreate can call this again.
    SafeRelease(back_);
    SafeRelease(primary_);
    if (ddraw_ == nullptr) return false;
    DDSURFACEDESC2 sd = {};
    sd.dwSize = sizeof sd;
    sd.dwFlags = DDSD_CAPS;
    sd.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
    // Fullscreen uses a flipping chain with one attached back buffer that the 3D device can render
    // into; windowed uses a plain primary surface.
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
    // A windowed primary, or a fullscreen one when gdiCount_ is at least 1, gets a clipper bound
    // to the window. The primary keeps the clipper, so the local reference is released, and in
    // fullscreen the GDI surface is then flipped to the front.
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
        // Fullscreen covers the whole width_ × height_ mode, starting at the origin.
        screen_ = DRect(0, 0, width_, height_);
    } else {
        // Windowed, screen_ is the client area in screen coordinates, and the back buffer is an
        // offscreen surface of that size. It is at least 1 × 1, so an empty client area still
        // yields a surface.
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
    // The back buffer's masks pick the code: 565 gives 6, 555 gives 4, 444 gives 5, 24-bit gives 3
    // and 32-bit gives 2. Any other format, or a failed query, fails the call.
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
    // Detaches the batch and drops the old device first; creating a device needs both Direct3D and
    // a back buffer.
    ReleaseDevice();
    if (d3d_ == nullptr || back_ == nullptr) return false;
    // Creates the HAL device when hardware_ is set, otherwise the software RGB device, either one
    // rendering into back_.
    if (FAILED(d3d_->CreateDevice(hardware_ ? IID_IDirect3DHALDevice : IID_IDirect3DRGBDevice,
                                  back_, &device_))) {
        device_ = nullptr;
        g_debugLog << "[DtssManager::_CreateDevice] can't create D3D Device.\n";
        return false;
    }
    // The wrapper receives the new raw pointer before SetupDevice sends any states.
    d3dDevice_.device = device_;
    SetupDevice();
    return true;
}

void DtssManager::ApplyFilter() {
    if (device_ == nullptr) return;
    // Both stages get the same filter, and the batch is told so that its cached stage-0 filter
    // matches the device.
    const DWORD mag = (flags_ & TSS_POINT_SAMPLING) ? D3DTFG_POINT : D3DTFG_LINEAR;
    const DWORD min = (flags_ & TSS_POINT_SAMPLING) ? D3DTFN_POINT : D3DTFN_LINEAR;
    for (DWORD stage = 0; stage < 2; ++stage) {
        device_->SetTextureStageState(stage, D3DTSS_MAGFILTER, mag);
        device_->SetTextureStageState(stage, D3DTSS_MINFILTER, min);
    }
    batch_.SetFilter(!(flags_ & TSS_POINT_SAMPLING));
}

void DtssManager::SetupDevice() {
    // The viewport covers width_ × height_ from the origin, with a depth range of 0 to 1.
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
    // Sends every state in kStates: depth, lighting, fog, culling and the alpha test are all off,
    // and blending is off with ONE and ZERO. This matches the batch's blend mode 0 and alpha
    // reference 0.
    for (const auto& s : kStates) device_->SetRenderState(s.state, s.value);
    D3DMATRIX identity = {};
    identity._11 = identity._22 = identity._33 = identity._44 = 1.0f;
    // World, view and projection are all identity transforms.
    device_->SetTransform(D3DTRANSFORMSTATE_WORLD, &identity);
    device_->SetTransform(D3DTRANSFORMSTATE_VIEW, &identity);
    device_->SetTransform(D3DTRANSFORMSTATE_PROJECTION, &identity);
    for (DWORD stage = 0; stage < 2; ++stage) {
        device_->SetTexture(stage, nullptr);
        // Stage 1 stays off until the batch binds a wipe mask to it.
        const DWORD op = stage == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
        // Stage 0 multiplies the texture's colour and alpha by the vertex diffuse. Stage 1 would
        // multiply its texture by stage 0's result, but DISABLE keeps it off.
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
        // Stage n reads texture coordinate set n. Both stages clamp addressing and use no mipmaps.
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
    // ApplyFilter must run before AfterDeviceSetup, because it records linear_ in the batch and
    // AfterDeviceSetup derives the cached stage-0 filter from it.
    ApplyFilter();
    batch_.SetDevice(BatchDevice());
    // The batch re-sends its kept blend mode and alpha reference, which the table above just
    // reset, and forgets its textures and queued triangles.
    batch_.AfterDeviceSetup();
}

void DtssManager::ReleaseDevice() {
    // The batch is detached before the release, so its device checks stop it from calling the
    // released device.
    batch_.SetDevice(nullptr);
    SafeRelease(device_);
    d3dDevice_.device = nullptr;
}

void DtssManager::ReleaseDisplaySurfaces() {
    // Every image's texture is released and bit 1 of its upload flag is set, so it is uploaded
    // again. Wipes release their masks only when multitexture_ is set, but all of them are marked
    // for upload.
    for (DtssImage* image : images_) {
        image->ReleaseTexture();
        imagesNeedUpload_ |= 1;
    }
    for (DtssWipe* wipe : wipes_) {
        if (multitexture_) wipe->ReleaseMasks();
        wipesNeedUpload_ |= 1;
    }
    // back_ is released before primary_.
    SafeRelease(back_);
    SafeRelease(primary_);
}

bool DtssManager::Recreate() {
    // seams.recreations counts every attempt, whether or not it succeeds.
    ++seams.recreations;
    // The device is released before the surfaces, because it renders into back_.
    ReleaseDevice();
    ReleaseDisplaySurfaces();
    if (!CreateDisplaySurfaces() || !CreateD3DDevice()) {
        // On failure, everything built so far is dropped again, leaving no device and no surfaces.
        ReleaseDevice();
        ReleaseDisplaySurfaces();
        return false;
    }
    return true;
}

bool DtssManager::RestoreSurfaces() {
    if (ddraw_ == nullptr) return false;
    // Without a primary surface, the whole display set is rebuilt.
    if (primary_ == nullptr) return Recreate();
    // seams.loseSurfaces forces the lost case once; it is cleared on every call.
    bool lost = seams.loseSurfaces || primary_->IsLost() != DD_OK ||
                (back_ != nullptr && back_->IsLost() != DD_OK);
    seams.loseSurfaces = false;
    if (!lost) return true;
    ++seams.restores;
    // seams.failRestore likewise forces the Recreate path once.
    const bool failRestore = seams.failRestore;
    seams.failRestore = false;
    // In a window the back buffer is a separate surface and needs its own Restore. In fullscreen
    // only the primary is restored, since the back buffer is attached to it.
    if (failRestore || FAILED(primary_->Restore()) ||
        (!fullscreen_ && (back_ == nullptr || FAILED(back_->Restore())))) {
        return Recreate();
    }
    // Restored images and wipes are marked for upload only when there are any.
    for (DtssImage* image : images_) image->Restore();
    if (!images_.empty()) imagesNeedUpload_ |= 1;
    for (DtssWipe* wipe : wipes_) wipe->Restore();
    if (!wipes_.empty()) wipesNeedUpload_ |= 1;
    return true;
}

void DtssManager::ReleaseAll() {
    // The cooperative level is set back to normal before anything is released.
    if (ddraw_ != nullptr) ddraw_->SetCooperativeLevel(nullptr, DDSCL_NORMAL);
    ResetWindowSetting();
    // Release order is the device, then the surfaces along with image textures and wipe masks,
    // then Direct3D and DirectDraw.
    ReleaseDevice();
    ReleaseDisplaySurfaces();
    SafeRelease(d3d_);
    SafeRelease(ddraw_);
}

}  // namespace kevra
