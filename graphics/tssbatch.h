// The TSS vertex batch and the device state cache. Sprites hand their
// triangles to DtssBatch::Add; consecutive sprites with the same stage-0 and
// stage-1 textures, blend mode, alpha-test reference and stage-0 filter go
// to the device in one indexed triangle-list call of up to 1024 vertices and
// 4096 indices. A change of any of those, or a full batch, flushes first. A
// sprite too big for the batch is drawn on a call of its own, so nothing is
// written past it.
//
// Two states only cost work: stage 1 is turned on only while a texture is
// bound to it, and in linear mode a sprite whose texels land one to one on
// pixel centres is sampled with point filtering, which gives the same
// pixels; a software rasterizer pays per pixel for both.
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
// Texture-stage states and values (D3DTSS_*, D3DTOP_*, D3DTFG_* / D3DTFN_*).
enum : uint32_t {
    kD3dTssColorOp = 1,
    kD3dTssAlphaOp = 4,
    kD3dTssMagFilter = 16,
    kD3dTssMinFilter = 17,
};
enum : uint32_t { kD3dTopDisable = 1, kD3dTopModulate = 4 };
enum : uint32_t { kD3dFilterPoint = 1, kD3dFilterLinear = 2 };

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
    virtual void SetTextureStageState(uint32_t stage, uint32_t type, uint32_t value) = 0;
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
    // batch would overflow. oneToOne: its texels land one to one on pixel
    // centres (DtssMapsTexelsOneToOne).
    void Add(const DtssVertex* vertices, uint32_t n, const uint16_t* indices, uint32_t m,
             void* texture0, void* texture1, int32_t blend, int32_t alphaRef,
             bool oneToOne = false);
    // Draws what is queued.
    void Flush();
    // After the device's states were set from scratch (stage 1 off, both
    // stages filtered as the last SetFilter said): empties the batch and
    // forgets the textures; the kept blend mode is set again when not 0 and
    // the kept alpha reference is handed to SetAlphaRef anew.
    void AfterDeviceSetup();
    // The filter mode the device's stages were just set to (linear or point).
    void SetFilter(bool linear);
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
    void ApplyStates(void* texture0, void* texture1, int32_t blend, int32_t alphaRef,
                     bool point0);

    DtssDevice* device_ = nullptr;
    bool batching_ = true;
    DtssVertex vertices_[kMaxVertices];
    uint16_t indices_[kMaxIndices];
    uint32_t vertexCount_ = 0;
    uint32_t indexCount_ = 0;
    void* textures_[2] = {nullptr, nullptr};
    int32_t blendMode_ = 0;
    int32_t alphaRef_ = 0;
    bool linear_ = true;     // the filter mode chosen for the device
    bool point0_ = false;    // stage 0 is point-filtered now
    bool stage1On_ = false;  // stage 1's colour and alpha operations are on
    uint64_t drawCalls_ = 0;
};

}  // namespace kevra

#endif  // KS_GRAPHICS_TSSBATCH_H
