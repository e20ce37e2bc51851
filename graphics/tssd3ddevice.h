// The render pass's device calls on a real Direct3D 7 device. Windows only.
#ifndef KS_GRAPHICS_TSSD3DDEVICE_H
#define KS_GRAPHICS_TSSD3DDEVICE_H

#include <windows.h>
#include <ddraw.h>
#include <d3d.h>

#include <cstdint>

#include "graphics/tssbatch.h"

namespace kevra {

class DtssD3dDevice : public DtssDevice {
public:
    IDirect3DDevice7* device = nullptr;
    void SetRenderState(uint32_t state, uint32_t value) override;
    void SetTexture(uint32_t stage, void* texture) override;
    void SetTextureStageState(uint32_t stage, uint32_t type, uint32_t value) override;
    void DrawIndexedPrimitive(const DtssVertex* vertices, uint32_t vertexCount,
                              const uint16_t* indices, uint32_t indexCount) override;
};

}  // namespace kevra

#endif  // KS_GRAPHICS_TSSD3DDEVICE_H
