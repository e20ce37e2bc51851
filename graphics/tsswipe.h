// A TSS wipe: a transition mask made from a picture's green channel and a
// level, as two mask textures on a multitexture device. Windows only; main
// thread only.
#ifndef KS_GRAPHICS_TSSWIPE_H
#define KS_GRAPHICS_TSSWIPE_H

#include <windows.h>
#include <ddraw.h>
#include <d3d.h>

#include <cstdint>
#include <vector>

#include "base/dobject.h"
#include "image/dimage.h"

namespace kevra {

class DtssManager;
class DtssSprite;

// A counted object: Load binds it to a manager and Release unbinds it and detaches every sprite
// that uses it.
class DtssWipe : public DObject {
public:
    DtssWipe() = default;
    ~DtssWipe() override;
    DtssWipe(const DtssWipe&) = delete;
    DtssWipe& operator=(const DtssWipe&) = delete;

    bool Load(DtssManager* manager, const DImage& source);
    void SetLevel(int32_t level);
    void Restore();
    void Release();

    int32_t Level() const { return level_; }
    DPoint Size() const { return size_; }
    DPoint TextureSize() const { return textureSize_; }
    IDirectDrawSurface7* MaskTexture(int i) const { return maskTextures_[i]; }
    IDirectDrawSurface7* MaskSource(int i) const { return maskSources_[i]; }
    bool IsDirty() const { return dirty_; }
    size_t SpriteCount() const { return sprites_.size(); }

private:
    friend class DtssManager;
    friend class DtssSprite;
    bool Upload();
    void ReleaseMasks();
    void AddSprite(DtssSprite* sprite);
    void RemoveSprite(DtssSprite* sprite);
    void RebuildMasks();

    // Non-null from a successful Load until Release; it doubles as the loaded flag.
    DtssManager* manager_ = nullptr;
    // System-memory surface holding the green channel, with its width rounded up to a multiple of
    // 4.
    IDirectDrawSurface7* grey_ = nullptr;
    DPoint size_;
    // System-memory masks rebuilt from grey_ for each level; maskTextures_ are their uploaded
    // copies.
    IDirectDrawSurface7* maskSources_[2] = {nullptr, nullptr};
    IDirectDrawSurface7* maskTextures_[2] = {nullptr, nullptr};
    // Set by Upload; it can exceed size_ when the device needs power-of-two or square textures.
    DPoint textureSize_;
    // The textures lag behind the sources or must be recreated.
    bool dirty_ = false;
    int32_t level_ = 0;
    // Sprites using the wipe, not owned. Each holds a counted reference to the wipe in its wipe_.
    std::vector<DtssSprite*> sprites_;
};

}  // namespace kevra

#endif  // KS_GRAPHICS_TSSWIPE_H
