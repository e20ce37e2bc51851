// A TSS image: a picture in a system-memory surface of the texture format and
// a texture holding the shown window of it, refreshed from a dirty rectangle
// before a frame while some sprite shows it; a dynamic image has only a
// texture, filled from the back buffer. Windows only; main thread only.
#ifndef KS_GRAPHICS_TSSIMAGE_H
#define KS_GRAPHICS_TSSIMAGE_H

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

class DtssImage : public DObject {
public:
    DtssImage() = default;
    ~DtssImage() override;
    DtssImage(const DtssImage&) = delete;
    DtssImage& operator=(const DtssImage&) = delete;

    bool Create(const DImage& source, DtssManager* manager, int32_t width, int32_t height);
    bool CreateDynamic(DtssManager* manager, int32_t width, int32_t height);
    bool LoadFrom(const DImage& source);
    uint8_t* Lock(int32_t* pitch);
    void Unlock();
    void AddDirtyRect(int32_t x, int32_t width, int32_t y, int32_t height);
    void Fill(int32_t x, int32_t y, int32_t width, int32_t height, float r, float g, float b,
              float a);
    void SetPos(int32_t x, int32_t y);
    bool IsLost();
    void CopyFromBackBuffer(DtssManager* manager);
    void Restore();
    void Release();

    bool IsBound() const { return manager_ != nullptr; }
    bool IsDynamic() const { return dynamic_; }
    DPoint WindowSize() const { return windowSize_; }
    DPoint WindowPos() const { return windowPos_; }
    DPoint PictureSize() const { return pictureSize_; }
    DPoint TextureSize() const { return textureSize_; }
    DRect DirtyRect() const { return dirty_; }
    IDirectDrawSurface7* Texture() const { return texture_; }
    IDirectDrawSurface7* SystemSurface() const { return system_; }
    size_t SpriteCount() const { return sprites_.size(); }

private:
    friend class DtssManager;
    friend class DtssSprite;
    bool CreateTexture();
    bool Upload();
    void ExtendEdges(int32_t right, int32_t bottom);
    void AddSprite(DtssSprite* sprite);
    void RemoveSprite(DtssSprite* sprite);
    void ReleaseTexture();

    DtssManager* manager_ = nullptr;
    uint32_t flags_ = 0;
    bool dynamic_ = false;
    DPoint windowSize_;
    IDirectDrawSurface7* system_ = nullptr;
    DPoint windowPos_;
    DPoint pictureSize_;
    IDirectDrawSurface7* texture_ = nullptr;
    DPoint textureSize_;
    DRect dirty_;
    std::vector<DtssSprite*> sprites_;
};

}  // namespace kevra

#endif  // KS_GRAPHICS_TSSIMAGE_H
