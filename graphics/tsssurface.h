// Surfaces of the TSS unit: blits that wait for their surfaces, system-memory
// and texture surfaces, and the texture size a device needs for a window.
// Windows only.
#ifndef KS_GRAPHICS_TSSSURFACE_H
#define KS_GRAPHICS_TSSSURFACE_H

#include <windows.h>
#include <ddraw.h>
#include <d3d.h>

#include <cstdint>

#include "base/dobject.h"


namespace kevra {

class DtssManager;

// Waits while the destination (and the source) report a blit in progress,
// then blits. Every blit of the TSS unit goes through it.
HRESULT DtssBltWait(IDirectDrawSurface7* dst, IDirectDrawSurface7* src, RECT* dstRect,
                    RECT* srcRect, DWORD flags, DDBLTFX* fx);

// An off-screen surface in system memory; null when dd is null, a size is 0
// or less, or DirectDraw refuses it.
IDirectDrawSurface7* DtssCreateSystemSurface(IDirectDraw7* dd, int32_t width, int32_t height,
                                             const DDPIXELFORMAT& format);
// A texture surface for stage `stage`, in video memory on the hardware
// device and system memory otherwise.
IDirectDrawSurface7* DtssCreateTexture(DtssManager* m, int32_t width, int32_t height,
                                       const DDPIXELFORMAT& format, DWORD stage);
// The texture size a manager's device needs for a window.
bool DtssTextureSizeFor(const DtssManager* m, int32_t width, int32_t height, DPoint& size);

}  // namespace kevra

#endif  // KS_GRAPHICS_TSSSURFACE_H
