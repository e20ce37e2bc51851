// The TSS render pass: frame sources refreshed, textures uploaded, the level
// table's sprites drawn through the vertex batch on the real device (or a
// test's hook device), and the back buffer read back for tests and tools.
#include "graphics/tssmanager.h"

#include <algorithm>
#include <cstring>

namespace kevra {

// Each wrapper passes straight through to the IDirect3DDevice7 and drops its HRESULT, so a failing
// call is not reported.
void DtssD3dDevice::SetRenderState(uint32_t state, uint32_t value) {
    device->SetRenderState(static_cast<D3DRENDERSTATETYPE>(state), value);
}

void DtssD3dDevice::SetTexture(uint32_t stage, void* texture) {
    device->SetTexture(stage, static_cast<IDirectDrawSurface7*>(texture));
}

void DtssD3dDevice::SetTextureStageState(uint32_t stage, uint32_t type, uint32_t value) {
    device->SetTextureStageState(stage, static_cast<D3DTEXTURESTAGESTATETYPE>(type), value);
}

// The vertices are pre-transformed screen positions (XYZRHW), each with a diffuse colour and two
// texture coordinate sets, one per texture stage.
void DtssD3dDevice::DrawIndexedPrimitive(const DtssVertex* vertices, uint32_t vertexCount,
                                         const uint16_t* indices, uint32_t indexCount) {
    // The const_cast is only there because the Direct3D 7 signature takes non-const pointers.
    device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX2,
                                 const_cast<DtssVertex*>(vertices), vertexCount,
                                 const_cast<uint16_t*>(indices), indexCount, 0);
}

// The kD3d constants must equal the Direct3D 7 values so that the wrappers above can pass them
// through with a plain cast. Any mismatch stops the build.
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
// One point value and one linear value serve both the magnification (D3DTFG) and minification
// (D3DTFN) enums, which these checks prove equal.
static_assert(kD3dFilterPoint == static_cast<uint32_t>(D3DTFG_POINT) &&
                  kD3dFilterLinear == static_cast<uint32_t>(D3DTFG_LINEAR) &&
                  kD3dFilterPoint == static_cast<uint32_t>(D3DTFN_POINT) &&
                  kD3dFilterLinear == static_cast<uint32_t>(D3DTFN_LINEAR),
              "filter numbers");

// When a test's hook device is set, it takes the batch's calls in place of the real device.
DtssDevice* DtssManager::BatchDevice() {
    return seams.hookDevice != nullptr ? seams.hookDevice : &d3dDevice_;
}

// ---- level table and render pass ----
bool DtssManager::SetSpriteLevel(DtssSprite* sprite, int32_t level) {
    // The range is checked before unlinking, so a refused level leaves the sprite where it was.
    // Any accepted level unlinks first, so a relink lands at the end of the new chain.
    if (level < -1 || level > DtssLevelTable::kMaxLevel) return false;
    UnlinkSprite(sprite);
    // Level -1 means no chain: the sprite stays out of the table and the call reports false.
    if (level == -1) return false;
    // A hidden sprite is only unlinked; it gets linked at its level when it is shown.
    if (!(sprite->flags_ & DtssSprite::SHOWN)) return true;
    return levels_.Link(sprite, level);
}

void DtssManager::UnlinkSprite(DtssSprite* sprite) { levels_.Unlink(sprite); }

void DtssManager::AddFrameSource(DtssFrameSource* source) {
    // Null and duplicate sources are ignored, so each source is refreshed at most once per Render.
    if (source != nullptr && std::find(frameSources_.begin(), frameSources_.end(), source) == frameSources_.end())
        frameSources_.push_back(source);
}

void DtssManager::RemoveFrameSource(DtssFrameSource* source) {
    // Erase-remove drops every occurrence; an unknown source changes nothing.
    frameSources_.erase(std::remove(frameSources_.begin(), frameSources_.end(), source), frameSources_.end());
}

bool DtssManager::Render() {
    if (hwnd_ == nullptr) return false;
    // Sources are refreshed before the surface check, so frames advance even when nothing can be
    // drawn.
    for (DtssFrameSource* source : frameSources_) source->RefreshFrame();
    // Surfaces that cannot be restored, or a missing device, skip the frame but still report
    // success. Only a failed upload returns false.
    if (!RestoreSurfaces()) return true;
    if (device_ == nullptr) return true;
    if ((imagesNeedUpload_ & 1) && !UpdateImages()) return false;
    if ((wipesNeedUpload_ & 1) && !UpdateWipes()) return false;
    // A failed BeginScene also just skips the frame.
    if (FAILED(device_->BeginScene())) return true;
    // Draws levels in ascending order, then in link order within each level. Draw only queues into
    // the batch.
    levels_.ForEach([](DtssLevelNode* node) { static_cast<DtssSprite*>(node)->Draw(); });
    // The batch is flushed before EndScene, so whatever Draw left queued is drawn within the
    // scene.
    batch_.Flush();
    device_->EndScene();
    return true;
}

bool DtssManager::ReadBackBuffer(DMemImage& out) {
    if (back_ == nullptr) return false;
    DDSURFACEDESC2 sd = {};
    sd.dwSize = sizeof sd;
    // A read-only lock; DDLOCK_WAIT waits while the surface is busy instead of failing.
    if (FAILED(back_->Lock(nullptr, &sd, DDLOCK_WAIT | DDLOCK_READONLY, nullptr))) return false;
    bool ok = out.Create(sd.dwWidth, sd.dwHeight, DPF_BGRA32);
    if (ok) {
        // Only 32-bit and 16-bit surfaces are converted; any other depth yields opaque black
        // pixels.
        const uint32_t bits = sd.ddpfPixelFormat.dwRGBBitCount;
        for (uint32_t y = 0; y < sd.dwHeight; ++y) {
            const uint8_t* src = static_cast<const uint8_t*>(sd.lpSurface) + y * sd.lPitch;
            uint8_t* dst = out.GetPixelAddress(0, static_cast<int32_t>(y));
            for (uint32_t x = 0; x < sd.dwWidth; ++x) {
                uint32_t v = 0;
                if (bits == 32) {
                    // 32-bit pixels are copied as they are, and alpha is then forced to opaque.
                    std::memcpy(&v, src + 4 * x, 4);
                } else if (bits == 16) {
                    uint16_t w;
                    std::memcpy(&w, src + 2 * x, 2);
                    // 16-bit pixels are read as 5-6-5, and each field is moved to the top of its
                    // byte. Example: 0xFFFF gives r=31, g=63, b=31, so 0x00F8FCF8, which becomes
                    // 0xFFF8FCF8 once alpha is set.
                    const uint32_t r = (w >> 11) & 31, g = (w >> 5) & 63, b = w & 31;
                    v = (r << 19) | (g << 10) | (b << 3);
                }
                v |= 0xFF000000u;
                std::memcpy(dst + 4 * x, &v, 4);
            }
        }
    }
    // Unlocked even when the picture could not be made.
    back_->Unlock(nullptr);
    return ok;
}

}  // namespace kevra
