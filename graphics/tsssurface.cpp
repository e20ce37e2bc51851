// Surfaces of the TSS unit: blits that wait for the surfaces, system-memory
// surfaces, texture surfaces and the texture size a device needs.
#include "graphics/tsssurface.h"

#include "graphics/tssgeom.h"
#include "graphics/tssmanager.h"

namespace kevra {

namespace {

void WaitBlt(IDirectDrawSurface7* s) {
    while (s->GetBltStatus(DDGBS_ISBLTDONE) == DDERR_WASSTILLDRAWING) Sleep(0);
    while (s->GetBltStatus(DDGBS_CANBLT) == DDERR_WASSTILLDRAWING) Sleep(0);
}

}  // namespace

HRESULT DtssBltWait(IDirectDrawSurface7* dst, IDirectDrawSurface7* src, RECT* dstRect,
                    RECT* srcRect, DWORD flags, DDBLTFX* fx) {
    WaitBlt(dst);
    if (src != nullptr) WaitBlt(src);
    return dst->Blt(dstRect, src, srcRect, flags, fx);
}

IDirectDrawSurface7* DtssCreateSystemSurface(IDirectDraw7* dd, int32_t width, int32_t height,
                                         const DDPIXELFORMAT& format) {
    if (dd == nullptr || width <= 0 || height <= 0) return nullptr;
    DDSURFACEDESC2 sd = {};
    sd.dwSize = sizeof sd;
    sd.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    sd.dwWidth = static_cast<DWORD>(width);
    sd.dwHeight = static_cast<DWORD>(height);
    sd.ddpfPixelFormat = format;
    sd.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
    IDirectDrawSurface7* s = nullptr;
    if (FAILED(dd->CreateSurface(&sd, &s, nullptr))) return nullptr;
    return s;
}

// A texture surface for stage `stage`, in video memory on the hardware
// device and system memory otherwise.
IDirectDrawSurface7* DtssCreateTexture(DtssManager* m, int32_t width, int32_t height,
                                       const DDPIXELFORMAT& format, DWORD stage) {
    if (m->DirectDraw() == nullptr) return nullptr;
    DDSURFACEDESC2 sd = {};
    sd.dwSize = sizeof sd;
    sd.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT | DDSD_TEXTURESTAGE;
    sd.dwWidth = static_cast<DWORD>(width);
    sd.dwHeight = static_cast<DWORD>(height);
    sd.ddpfPixelFormat = format;
    sd.dwTextureStage = stage;
    sd.ddsCaps.dwCaps = DDSCAPS_TEXTURE |
                        (m->IsHardware() ? DDSCAPS_VIDEOMEMORY : DDSCAPS_SYSTEMMEMORY);
    IDirectDrawSurface7* s = nullptr;
    if (FAILED(m->DirectDraw()->CreateSurface(&sd, &s, nullptr))) return nullptr;
    return s;
}

// The texture size a manager's device needs for a window.
bool DtssTextureSizeFor(const DtssManager* m, int32_t width, int32_t height, DPoint& size) {
    const DWORD caps = m->DeviceDesc().dpcTriCaps.dwTextureCaps;
    return DtssTextureSize(width, height, (caps & D3DPTEXTURECAPS_POW2) != 0,
                           (caps & D3DPTEXTURECAPS_SQUAREONLY) != 0, size.x, size.y);
}

}  // namespace kevra
