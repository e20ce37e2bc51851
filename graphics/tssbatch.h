// The TSS vertex batch and the device state cache. Sprites hand their
// triangles to DtssBatch::Add; consecutive sprites with the same stage-0 and
// stage-1 textures, blend mode and alpha-test reference go to the device in
// one indexed triangle-list call of up to 1024 vertices and 4096 indices. A
// change of any of those, or a full batch, flushes first. A sprite too big
// for the batch is drawn on a call of its own, so nothing is written past it.
//
// The device is reached through DtssDevice, the few calls the batch makes:
// the Windows build wraps IDirect3DDevice7, tests record the calls.
#ifndef KS_GRAPHICS_TSSBATCH_H
#define KS_GRAPHICS_TSSBATCH_H

#include <cstdint>

#include "graphics/tssgeom.h"

namespace kevra {

// Direct3D 7 render-state and value numbers the batch sets (d3dtypes.h).
enum : uint32_t {
    kD3dRsAlphaTestEnable = 15,
    kD3dRsSrcBlend = 19,
    kD3dRsDestBlend = 20,
    kD3dRsAlphaRef = 24,
    kD3dRsAlphaFunc = 25,
    kD3dRsAlphaBlendEnable = 27,
};
enum : uint32_t {
    kD3dBlendZero = 1,
    kD3dBlendOne = 2,
    kD3dBlendSrcAlpha = 5,
    kD3dBlendInvSrcAlpha = 6,
    kD3dBlendDestColor = 9,
    kD3dBlendInvDestColor = 10,
};
enum : uint32_t { kD3dCmpGreater = 5, kD3dCmpAlways = 8 };

struct DtssBlendRow {
    uint32_t enable, src, dest;
};
// The eight blend modes a sprite may use (rows 2 and 7 are equal).
extern const DtssBlendRow kDtssBlendTable[8];

class DtssDevice {
public:
    virtual ~DtssDevice() = default;
    virtual void SetRenderState(uint32_t state, uint32_t value) = 0;
    virtual void SetTexture(uint32_t stage, void* texture) = 0;
    // An indexed triangle list of DtssVertex (XYZRHW | DIFFUSE | TEX2).
    virtual void DrawIndexedPrimitive(const DtssVertex* vertices, uint32_t vertexCount,
                                      const uint16_t* indices, uint32_t indexCount) = 0;
};

class DtssBatch {
public:
    static constexpr uint32_t kMaxVertices = 1024;
    static constexpr uint32_t kMaxIndices = 4096;

    void SetDevice(DtssDevice* device) { device_ = device; }
    // Batching off: every Add is drawn at once (for comparisons).
    void SetBatching(bool on) { batching_ = on; }

    // Queues a sprite's triangles, flushing first when a state differs or the
    // batch would overflow.
    void Add(const DtssVertex* vertices, uint32_t n, const uint16_t* indices, uint32_t m,
             void* texture0, void* texture1, int32_t blend, int32_t alphaRef);
    // Draws what is queued.
    void Flush();
    // After the device's states were set from scratch: empties the batch and
    // forgets the textures; the kept blend mode is set again when not 0 and
    // the kept alpha reference is handed to SetAlphaRef anew.
    void AfterDeviceSetup();
    // Forgets everything (a new device).
    void Reset();

    void SetBlendMode(int32_t mode);
    void SetAlphaRef(int32_t reference);

    uint32_t VertexCount() const { return vertexCount_; }
    uint32_t IndexCount() const { return indexCount_; }
    // Draw calls made since the counter was cleared.
    uint64_t DrawCalls() const { return drawCalls_; }
    void ClearDrawCalls() { drawCalls_ = 0; }

private:
    void ApplyStates(void* texture0, void* texture1, int32_t blend, int32_t alphaRef);

    DtssDevice* device_ = nullptr;
    bool batching_ = true;
    DtssVertex vertices_[kMaxVertices];
    uint16_t indices_[kMaxIndices];
    uint32_t vertexCount_ = 0;
    uint32_t indexCount_ = 0;
    void* textures_[2] = {nullptr, nullptr};
    int32_t blendMode_ = 0;
    int32_t alphaRef_ = 0;
    uint64_t drawCalls_ = 0;
};

}  // namespace kevra

#endif  // KS_GRAPHICS_TSSBATCH_H
