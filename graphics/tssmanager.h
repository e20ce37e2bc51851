// The TSS unit: every picture drawn as textured, alpha-blended quads on a
// Direct3D 7 device instead of composed 16-bit images. One global manager
// (TheTssManager) owns the DirectDraw 7 and Direct3D 7 objects, the lists of
// TSS images and wipes, the level table and the vertex batch; it is a hook on
// the main window and repaints on WM_PAINT.
//
// DtssImage: a picture in a system-memory surface of the texture format and a
// texture holding the shown window of it, refreshed from a dirty rectangle
// before a frame while some sprite shows it; a dynamic image has only a
// texture, filled from the back buffer. DtssSprite: a rectangle of an image
// placed, sized, rotated, tinted, blended and optionally cut by a wipe.
// DtssWipe: a transition mask from a picture's green channel and a level.
//
// Lists in the manager and in images and wipes do not own their entries: an
// object removes itself when released. A sprite holds counted references to
// its image and wipe. Windows only; main thread only.
#ifndef KS_GRAPHICS_TSSMANAGER_H
#define KS_GRAPHICS_TSSMANAGER_H

#include <windows.h>
#include <ddraw.h>
#include <d3d.h>

#include <cstdint>
#include <vector>

#include "base/dobject.h"
#include "base/drefptr.h"
#include "framework/dwindow.h"
#include "graphics/dimage.h"
#include "graphics/tssbatch.h"
#include "graphics/tssd3dx.h"
#include "graphics/tssgeom.h"
#include "graphics/tsslevels.h"

namespace kevra {

class DtssManager;
class DtssSprite;
class DtssWipe;

// Create flags.
enum : uint32_t {
    TSS_SOFTWARE = 1,       // the RGB emulation device even when a HAL device qualifies
    TSS_DEPTH16 = 2,
    TSS_DEPTH32 = 4,
    TSS_NO_HALF_PIXEL = 8,  // vertices are not shifted by -0.5
    TSS_POINT_SAMPLING = 16,
    TSS_PRESENT_BLIT = 32,  // full screen: blit the back buffer instead of flipping
};

// Waits while the destination (and the source) report a blit in progress,
// then blits. Every blit of the TSS unit goes through it.
HRESULT DtssBltWait(IDirectDrawSurface7* dst, IDirectDrawSurface7* src, RECT* dstRect,
                    RECT* srcRect, DWORD flags, DDBLTFX* fx);

// Something that refreshes TSS images at the start of every Render, on the
// main thread (a movie's texture takes its newest frame there).
class DtssFrameSource {
public:
    virtual ~DtssFrameSource() = default;
    virtual void RefreshFrame() = 0;
};

// A sprite list (an image's or a wipe's users, a sprite's children): each
// sprite once. DtssAddSprite puts it last and is true when the list was
// empty (an image or a wipe then uploads its texture again).
bool DtssAddSprite(std::vector<DtssSprite*>& sprites, DtssSprite* sprite);
void DtssRemoveSprite(std::vector<DtssSprite*>& sprites, DtssSprite* sprite);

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

    DtssManager* manager_ = nullptr;
    IDirectDrawSurface7* grey_ = nullptr;
    DPoint size_;
    IDirectDrawSurface7* maskSources_[2] = {nullptr, nullptr};
    IDirectDrawSurface7* maskTextures_[2] = {nullptr, nullptr};
    DPoint textureSize_;
    bool dirty_ = false;
    int32_t level_ = 0;
    std::vector<DtssSprite*> sprites_;
};

class DtssSprite : public DObject, public DtssLevelNode {
public:
    enum : uint32_t { SHOWN = 1, DIRTY = 2, ROTATED = 4, FREE_CORNER = 8 };

    DtssSprite() = default;
    ~DtssSprite() override;
    DtssSprite(const DtssSprite&) = delete;
    DtssSprite& operator=(const DtssSprite&) = delete;

    bool Create(DtssManager* manager, const DRefPtr<DtssImage>& image, int32_t level);
    void Release();
    void SetDraw(bool shown);
    bool SetLevel(int32_t level);
    // False, with nothing changed, when the parent lies in this sprite's subtree.
    bool SetParent(DtssSprite* parent);
    void SetWipe(const DRefPtr<DtssWipe>& wipe, int32_t mode);
    void MarkTreeDirty();
    void ResetRotation();
    void Rotate(int axis, float degrees);  // axis 0 X, 1 Y, 2 Z
    void SetAlphaTest(float x);
    void SetPos(int32_t x, int32_t y);
    void SetSize(int32_t width, int32_t height);
    void SetMap(int32_t x, int32_t y, int32_t width, int32_t height);
    void SetPivot(float px, float py);
    void SetColor(int32_t corner, const float* rgba, int first, int count);
    void SetBlend(int32_t mode);
    void SetFreeCorner(bool on);
    void SetCornerPos(int32_t corner, float x, float y);
    void SetCornerTexel(int32_t corner, int32_t u, int32_t v);
    DPoint AbsPos() const;

    bool IsBound() const { return manager_ != nullptr; }
    uint32_t Flags() const { return flags_; }
    int32_t Level() const { return level_; }
    DRect Rect() const { return rect_; }
    DRect Map() const { return map_; }
    int32_t Blend() const { return blend_; }
    int32_t AlphaRef() const { return alphaRef_; }
    const DRefPtr<DtssImage>& Image() const { return image_; }
    const DtssMesh& Mesh() const { return mesh_; }
    DtssSprite* Parent() const { return parent_; }

private:
    friend class DtssManager;
    friend class DtssWipe;
    void BuildVertices();
    void ApplyWipeColor();
    void DetachChildren();
    void DetachWipe();
    void Draw();

    DtssManager* manager_ = nullptr;
    DRefPtr<DtssImage> image_;
    DRect map_;
    DRefPtr<DtssWipe> wipe_;
    int32_t wipeMode_ = 0;
    int32_t appliedLevel_ = -1;
    DtssSprite* parent_ = nullptr;
    std::vector<DtssSprite*> children_;
    uint32_t flags_ = 0;
    int32_t level_ = 0;
    DRect rect_;
    float pivot_[2] = {0.0f, 0.0f};
    D3DXMATRIX matrix_ = {};
    DtssColor colors_[4] = {};
    int32_t blend_ = 0;
    int32_t alphaRef_ = 0;
    bool oneToOne_ = false;  // texels land one to one on pixels (point sampling is enough)
    bool wipeFaded_ = false;  // the wipe grid passed the vertex cap: faded as a whole instead
    float cornerX_[4] = {}, cornerY_[4] = {};
    int32_t cornerU_[4] = {}, cornerV_[4] = {};
    DtssMesh mesh_;
};

// The device calls of the render pass on a real Direct3D 7 device.
class DtssD3dDevice : public DtssDevice {
public:
    IDirect3DDevice7* device = nullptr;
    void SetRenderState(uint32_t state, uint32_t value) override;
    void SetTexture(uint32_t stage, void* texture) override;
    void SetTextureStageState(uint32_t stage, uint32_t type, uint32_t value) override;
    void DrawIndexedPrimitive(const DtssVertex* vertices, uint32_t vertexCount,
                              const uint16_t* indices, uint32_t indexCount) override;
};

class DtssManager : public DWindowHook {
public:
    DtssManager() = default;
    ~DtssManager() override;

    bool Create(DWindow& window, uint32_t flags);
    void Destroy();
    bool IsCreated() const { return hwnd_ != nullptr; }

    bool SetFullscreen(bool on);
    bool IsFullscreen() const { return fullscreen_; }
    int32_t GdiCount() const { return gdiCount_; }
    bool SetWindowSize(int32_t width, int32_t height);
    void GetWindowSize(int32_t* width, int32_t* height) const;
    bool CheckFullscreenSize(int32_t width, int32_t height);
    void UseGDI(bool enter);
    void Present();
    void SetLinearMode(bool linear);
    void SetFlipscreen(bool flip);
    bool OnMessage(LRESULT* result, DWindow& window, UINT message, WPARAM wParam,
                   LPARAM lParam) override;

    DRefPtr<DtssImage> CreateImage(int32_t width, int32_t height, const DImage& source);
    DRefPtr<DtssImage> CreateDynamicImage(int32_t width, int32_t height);
    DRefPtr<DtssWipe> CreateWipe(const DImage& source);
    DRefPtr<DtssSprite> CreateSprite(const DRefPtr<DtssImage>& image, int32_t level);

    bool Render();
    // Sources refreshed by Render; not owned. Destroy forgets them all.
    void AddFrameSource(DtssFrameSource* source);
    void RemoveFrameSource(DtssFrameSource* source);
    bool SetSpriteLevel(DtssSprite* sprite, int32_t level);
    void UnlinkSprite(DtssSprite* sprite);

    // State read by the sprites, images, host functions and tests.
    uint32_t Flags() const { return flags_; }
    bool IsHardware() const { return hardware_; }
    bool IsMultitexture() const { return multitexture_; }
    int32_t TextureFormat() const { return textureFormat_; }
    int32_t BackFormat() const { return backFormat_; }
    int32_t Depth() const { return depth_; }
    const D3DDEVICEDESC7& DeviceDesc() const { return deviceDesc_; }
    IDirectDraw7* DirectDraw() const { return ddraw_; }
    IDirectDrawSurface7* BackBuffer() const { return back_; }
    IDirectDrawSurface7* Primary() const { return primary_; }
    IDirect3DDevice7* Device() const { return device_; }
    const DtssLevelTable& Levels() const { return levels_; }
    DtssBatch& Batch() { return batch_; }
    void MarkImagesNeedUpload() { imagesNeedUpload_ |= 1; }
    void MarkWipesNeedUpload() { wipesNeedUpload_ |= 1; }
    bool ImagesNeedUpload() const { return (imagesNeedUpload_ & 1) != 0; }
    bool WipesNeedUpload() const { return (wipesNeedUpload_ & 1) != 0; }
    size_t ImageCount() const { return images_.size(); }
    size_t WipeCount() const { return wipes_.size(); }
    bool HasImage(const DtssImage* image) const;
    bool HasWipe(const DtssWipe* wipe) const;

    // Copies the back buffer into a BGRA picture of its size (tests, tools);
    // false without a back buffer or when it cannot be locked.
    bool ReadBackBuffer(DMemImage& out);

    // Test seams. A hook device, when set, receives the render pass's calls
    // (it forwards them to RealDevice() itself). forceSingleTexture makes a
    // created device report one texture stage; forceTextureCaps replaces the
    // device's POW2 / SQUAREONLY texture capabilities (-1: as reported).
    // failUploads fails that many texture uploads; loseSurfaces makes the next
    // Render find the primary lost, and failRestore makes its Restore fail.
    struct TestSeams {
        DtssDevice* hookDevice = nullptr;
        bool forceSingleTexture = false;
        int32_t forceTextureCaps = -1;
        int32_t failUploads = 0;
        bool loseSurfaces = false;
        bool failRestore = false;
        int32_t recreations = 0;  // counted by Recreate
        int32_t restores = 0;     // counted by the restore path of RestoreSurfaces
    } seams;
    DtssDevice* RealDevice() { return &d3dDevice_; }
    void SetBatching(bool on) { batch_.SetBatching(on); }

private:
    friend class DtssImage;
    friend class DtssSprite;
    friend class DtssWipe;

    bool CreateD3D(int32_t width, int32_t height, bool fullscreen);
    void ReleaseAll();
    bool SetWindowSetting();
    void ResetWindowSetting();
    bool SetExclusive();
    bool CreateDisplaySurfaces();
    bool CreateD3DDevice();
    void SetupDevice();
    void ReleaseDisplaySurfaces();
    void ReleaseDevice();
    bool Recreate();
    bool RestoreSurfaces();
    bool UpdateImages();
    bool UpdateWipes();
    bool UploadImages();
    bool UploadWipes();
    void EvictTextures(int level);
    void ApplyFilter();
    bool TakeUploadFailure();
    void RemoveImage(DtssImage* image);
    void RemoveWipe(DtssWipe* wipe);
    DtssDevice* BatchDevice();

    HWND hwnd_ = nullptr;
    DWindow* window_ = nullptr;
    uint32_t flags_ = 0;
    int32_t width_ = 0, height_ = 0;
    int32_t depth_ = 32;
    bool fullscreen_ = false;
    int32_t gdiCount_ = 0;
    IDirectDraw7* ddraw_ = nullptr;
    IDirectDrawSurface7* primary_ = nullptr;
    IDirectDrawSurface7* back_ = nullptr;
    IDirect3D7* d3d_ = nullptr;
    IDirect3DDevice7* device_ = nullptr;
    D3DDEVICEDESC7 deviceDesc_ = {};
    DRect screen_;
    bool hardware_ = false;
    bool multitexture_ = false;
    bool windowSaved_ = false;
    WINDOWPLACEMENT savedPlacement_ = {};
    LONG_PTR savedStyle_ = 0, savedExStyle_ = 0;
    HMENU savedMenu_ = nullptr;
    int32_t textureFormat_ = 0;
    DDPIXELFORMAT texturePixelFormat_ = {};
    int32_t backFormat_ = 0;
    DDPIXELFORMAT backPixelFormat_ = {};
    int32_t movieFormat_ = 0;  // 'A'..'E' as logged, 0 unknown
    DDPIXELFORMAT moviePixelFormat_ = {};
    uint32_t imagesNeedUpload_ = 0;
    std::vector<DtssImage*> images_;
    uint32_t wipesNeedUpload_ = 0;
    std::vector<DtssWipe*> wipes_;
    std::vector<DtssFrameSource*> frameSources_;
    DtssLevelTable levels_;
    DtssBatch batch_;
    DtssD3dDevice d3dDevice_;
};

// The one manager of the process, made on first use.
DtssManager& TheTssManager();

}  // namespace kevra

#endif  // KS_GRAPHICS_TSSMANAGER_H
