// The TSS unit: every picture drawn as textured, alpha-blended quads on a
// Direct3D 7 device instead of composed 16-bit images. One global manager
// (TheTssManager) owns the DirectDraw 7 and Direct3D 7 objects, the lists of
// TSS images and wipes, the level table and the vertex batch; it is a hook on
// the main window and repaints on WM_PAINT.
//
// Images (tssimage.h), wipes (tsswipe.h) and sprites (tsssprite.h) are made
// by its factories; its own code is split by job: device set-up
// (tssdevice.cpp), the window (tsswindow.cpp), uploads and eviction
// (tssupload.cpp) and the render pass (tssrender.cpp).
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
#include "image/dimage.h"
#include "graphics/tssbatch.h"
#include "graphics/tssd3ddevice.h"
#include "graphics/tssd3dx.h"
#include "graphics/tssgeom.h"
#include "graphics/tssimage.h"
#include "graphics/tsslevels.h"
#include "graphics/tsssprite.h"
#include "graphics/tsssurface.h"
#include "graphics/tsswipe.h"

namespace kevra {

// Create flags.
enum : uint32_t {
    TSS_SOFTWARE = 1,       // the RGB emulation device even when a HAL device qualifies
    TSS_DEPTH16 = 2,
    TSS_DEPTH32 = 4,
    TSS_NO_HALF_PIXEL = 8,  // vertices are not shifted by -0.5
    TSS_POINT_SAMPLING = 16,
    TSS_PRESENT_BLIT = 32,  // full screen: blit the back buffer instead of flipping
};

// Something that refreshes TSS images at the start of every Render, on the
// main thread (a movie's texture takes its newest frame there).
class DtssFrameSource {
public:
    virtual ~DtssFrameSource() = default;
    virtual void RefreshFrame() = 0;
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
    void UseGdi(bool enter);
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
    bool UploadEvicting(uint32_t& need, bool (DtssManager::*upload)());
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
