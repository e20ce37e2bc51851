// The TSS vertex batch: state cache, flushes and the blend table.
#include "graphics/tssbatch.h"

#include <cstring>

namespace kevra {

// Indexed by blend mode. Each row holds the alpha-blend enable, the source factor and the
// destination factor. Row 0 turns blending off with ONE and ZERO, which matches what SetupDevice
// sets.
const DtssBlendRow kDtssBlendTable[8] = {
    {0, kD3dBlendOne, kD3dBlendZero},
    {1, kD3dBlendSrcAlpha, kD3dBlendInvSrcAlpha},
    {1, kD3dBlendSrcAlpha, kD3dBlendOne},
    {1, kD3dBlendOne, kD3dBlendInvSrcAlpha},
    {1, kD3dBlendDestColor, kD3dBlendZero},
    {1, kD3dBlendInvDestColor, kD3dBlendZero},
    {1, kD3dBlendDestColor, kD3dBlendOne},
    {1, kD3dBlendSrcAlpha, kD3dBlendOne},
};

void DtssBatch::Flush() {
    // An empty batch makes no draw call, so DrawCalls counts only real submissions.
    if (vertexCount_ == 0 && indexCount_ == 0) return;
    if (device_ != nullptr) {
        device_->DrawIndexedPrimitive(vertices_, vertexCount_, indices_, indexCount_);
        ++drawCalls_;
    }
    // Without a device, the queued triangles are dropped but the counts are still cleared.
    vertexCount_ = indexCount_ = 0;
}

void DtssBatch::SetBlendMode(int32_t mode) {
    // Modes outside 0 to 7 are ignored and keep the current mode. The mode is cached even without
    // a device, so AfterDeviceSetup can send it later.
    if (mode < 0 || mode > 7 || mode == blendMode_) return;
    blendMode_ = mode;
    if (device_ == nullptr) return;
    const DtssBlendRow& row = kDtssBlendTable[mode];
    device_->SetRenderState(kD3dRsAlphaBlendEnable, row.enable);
    device_->SetRenderState(kD3dRsSrcBlend, row.src);
    device_->SetRenderState(kD3dRsDestBlend, row.dest);
}

void DtssBatch::SetAlphaRef(int32_t reference) {
    if (reference == alphaRef_) return;
    if (device_ != nullptr) {
        // A reference of 0 means the alpha test is off. Leaving 0 turns the test on with GREATER,
        // so only pixels whose alpha exceeds the reference are drawn. Moving between two non-zero
        // values sends only the reference. Returning to 0 turns the test off and restores ALWAYS.
        if (alphaRef_ == 0) {
            device_->SetRenderState(kD3dRsAlphaTestEnable, 1);
            device_->SetRenderState(kD3dRsAlphaRef, static_cast<uint32_t>(reference));
            device_->SetRenderState(kD3dRsAlphaFunc, kD3dCmpGreater);
        } else if (reference != 0) {
            device_->SetRenderState(kD3dRsAlphaRef, static_cast<uint32_t>(reference));
        } else {
            device_->SetRenderState(kD3dRsAlphaTestEnable, 0);
            device_->SetRenderState(kD3dRsAlphaRef, 0);
            device_->SetRenderState(kD3dRsAlphaFunc, kD3dCmpAlways);
        }
    }
    alphaRef_ = reference;
}

void DtssBatch::ApplyStates(void* texture0, void* texture1, int32_t blend, int32_t alphaRef,
                            bool point0) {
    // Called only right after a Flush, so the queued triangles were already drawn with the
    // previous states. Each state is sent only when it differs from the cached one.
    SetBlendMode(blend);
    SetAlphaRef(alphaRef);
    if (point0 != point0_) {
        point0_ = point0;
        // Only stage 0's filter changes here; stage 1 keeps the filter that ApplyFilter gave it.
        const uint32_t filter = point0 ? kD3dFilterPoint : kD3dFilterLinear;
        if (device_ != nullptr) {
            device_->SetTextureStageState(0, kD3dTssMagFilter, filter);
            device_->SetTextureStageState(0, kD3dTssMinFilter, filter);
        }
    }
    const bool stage1 = texture1 != nullptr;
    if (stage1 != stage1On_) {
        stage1On_ = stage1;
        // MODULATE multiplies the stage 0 result by the stage 1 texture, using the TEXTURE and
        // CURRENT arguments that SetupDevice set.
        const uint32_t op = stage1 ? kD3dTopModulate : kD3dTopDisable;
        if (device_ != nullptr) {
            device_->SetTextureStageState(1, kD3dTssColorOp, op);
            device_->SetTextureStageState(1, kD3dTssAlphaOp, op);
        }
    }
    if (texture0 != textures_[0]) {
        textures_[0] = texture0;
        if (device_ != nullptr) device_->SetTexture(0, texture0);
    }
    if (texture1 != textures_[1]) {
        textures_[1] = texture1;
        if (device_ != nullptr) device_->SetTexture(1, texture1);
    }
}

void DtssBatch::Add(const DtssVertex* vertices, uint32_t n, const uint16_t* indices, uint32_t m,
                    void* texture0, void* texture1, int32_t blend, int32_t alphaRef,
                    bool oneToOne) {
    // A sprite with no vertices or no indices is ignored and flushes nothing.
    if (n == 0 || m == 0) return;
    // Stage 0 uses point filtering when the device is point-filtered, or when a linear device gets
    // a sprite that maps one to one.
    const bool point0 = !linear_ || oneToOne;
    const bool stateChange = texture0 != textures_[0] || texture1 != textures_[1] ||
                             blend != blendMode_ || alphaRef != alphaRef_ || point0 != point0_;
    // Either a state change or an overflow flushes: with 1020 vertices queued, 8 more would exceed
    // 1024. After a flush caused only by overflow, ApplyStates finds every state equal and sends
    // nothing.
    if (stateChange || vertexCount_ + n > kMaxVertices || indexCount_ + m > kMaxIndices) {
        Flush();
        ApplyStates(texture0, texture1, blend, alphaRef, point0);
    }
    // An oversized sprite always fails the overflow test above, so by this point the batch is
    // empty and the sprite's states are applied.
    if (n > kMaxVertices || m > kMaxIndices) {
        // Too big for the batch: its own call, straight from its arrays.
        if (device_ != nullptr) {
            device_->DrawIndexedPrimitive(vertices, n, indices, m);
            ++drawCalls_;
        }
        return;
    }
    // A sprite's indices count from its own first vertex, so each is shifted by the number of
    // vertices already queued: with 4 queued, index 2 becomes 6.
    const uint16_t base = static_cast<uint16_t>(vertexCount_);
    for (uint32_t i = 0; i < m; ++i) {
        indices_[indexCount_ + i] = static_cast<uint16_t>(indices[i] + base);
    }
    std::memcpy(&vertices_[vertexCount_], vertices, n * sizeof(DtssVertex));
    vertexCount_ += n;
    indexCount_ += m;
    // With batching off, each sprite is drawn on its own.
    if (!batching_) Flush();
}

void DtssBatch::AfterDeviceSetup() {
    // Device setup leaves blending off with ONE and ZERO, which is row 0, so only other modes are
    // sent again.
    const int32_t blend = blendMode_;
    if (blend != 0 && device_ != nullptr) {
        const DtssBlendRow& row = kDtssBlendTable[blend];
        device_->SetRenderState(kD3dRsAlphaBlendEnable, row.enable);
        device_->SetRenderState(kD3dRsSrcBlend, row.src);
        device_->SetRenderState(kD3dRsDestBlend, row.dest);
    }
    const int32_t reference = alphaRef_;
    // Clearing the cache makes SetAlphaRef take its leaving-0 branch and turn the test on again. A
    // kept 0 matches the cache and sends nothing, since setup already turned the test off.
    alphaRef_ = 0;
    SetAlphaRef(reference);
    vertexCount_ = indexCount_ = 0;
    // Setup bound no textures and disabled stage 1. The stage filters follow linear_, as SetFilter
    // recorded just before.
    textures_[0] = textures_[1] = nullptr;
    point0_ = !linear_;
    stage1On_ = false;
}

void DtssBatch::SetFilter(bool linear) {
    // Records the mode only; nothing is sent to the device.
    linear_ = linear;
    point0_ = !linear;
}

void DtssBatch::Reset() {
    // Returns to the defaults but keeps the device pointer, the batching switch and the draw
    // counter.
    vertexCount_ = indexCount_ = 0;
    textures_[0] = textures_[1] = nullptr;
    blendMode_ = 0;
    alphaRef_ = 0;
    linear_ = true;
    point0_ = false;
    stage1On_ = false;
}

}  // namespace kevra
