// The TSS manager: the one instance, its creation on the main window and its
// destruction, the factories of images, wipes and sprites, and the lists of
// images and wipes they leave when released.
#include "graphics/tssmanager.h"

#include <algorithm>

namespace kevra {

// A function-local static, built on the first call and destroyed at exit, when its destructor runs
// Destroy.
DtssManager& TheTssManager() {
    static DtssManager manager;
    return manager;
}

DtssManager::~DtssManager() { Destroy(); }

bool DtssManager::Create(DWindow& window, uint32_t flags) {
    // A created manager refuses a second Create. If the hook already has an owner or cannot
    // attach, Destroy runs while hwnd_ is still null and only detaches the hook.
    if (hwnd_ != nullptr) return false;
    if (GetOwner() != nullptr || !Attach(window)) {
        Destroy();
        return false;
    }
    window_ = &window;
    hwnd_ = window.GetHandle();
    flags_ = flags;
    gdiCount_ = 0;
    imagesNeedUpload_ = wipesNeedUpload_ = 0;
    // Leftover levels and batch state are cleared before any device exists.
    levels_.Clear();
    batch_.Reset();
    D3DXInitialize();
    RECT rc = {};
    ::GetClientRect(hwnd_, &rc);
    // The back buffer takes the window's client size in windowed mode. A failure here runs the
    // full Destroy because hwnd_ is already set.
    if (!CreateD3D(rc.right - rc.left, rc.bottom - rc.top, false)) {
        Destroy();
        return false;
    }
    return true;
}

void DtssManager::Destroy() {
    // Frame sources are not owned, so they are only forgotten.
    frameSources_.clear();
    // Wipes and images are released through their own Release, and each Release removes its object
    // from the list; that is what ends the two loops below.
    if (hwnd_ != nullptr) {
        while (!wipes_.empty()) wipes_.front()->Release();
        while (!images_.empty()) images_.front()->Release();
        levels_.Clear();
        Detach();
        ReleaseAll();
        images_.clear();
        wipes_.clear();
        hwnd_ = nullptr;
        window_ = nullptr;
        // Pairs with the D3DXInitialize call in Create.
        D3DXUninitialize();
    } else if (GetOwner() != nullptr) {
        Detach();
    }
}

// Linear search by pointer. CreateSprite uses it to refuse images that are not listed here.
bool DtssManager::HasImage(const DtssImage* image) const {
    for (const DtssImage* i : images_) {
        if (i == image) return true;
    }
    return false;
}

bool DtssManager::HasWipe(const DtssWipe* wipe) const {
    for (const DtssWipe* w : wipes_) {
        if (w == wipe) return true;
    }
    return false;
}

void DtssManager::RemoveImage(DtssImage* image) {
    // Erases only the first match; the factories push each object once.
    for (size_t i = 0; i < images_.size(); ++i) {
        if (images_[i] == image) {
            images_.erase(images_.begin() + static_cast<ptrdiff_t>(i));
            return;
        }
    }
}

void DtssManager::RemoveWipe(DtssWipe* wipe) {
    for (size_t i = 0; i < wipes_.size(); ++i) {
        if (wipes_[i] == wipe) {
            wipes_.erase(wipes_.begin() + static_cast<ptrdiff_t>(i));
            return;
        }
    }
}

// On any failure an empty pointer is returned and the image never enters images_. Unlike
// CreateDynamicImage, the sizes are passed on unchecked.
DRefPtr<DtssImage> DtssManager::CreateImage(int32_t width, int32_t height, const DImage& source) {
    DRefPtr<DtssImage> image;
    if (hwnd_ == nullptr) return {};
    image.Create(1);
    if (!image->Create(source, this, width, height)) return {};
    images_.push_back(image.Get());
    return image;
}

DRefPtr<DtssImage> DtssManager::CreateDynamicImage(int32_t width, int32_t height) {
    DRefPtr<DtssImage> image;
    // Sizes of zero or less are refused before anything is made.
    if (hwnd_ == nullptr || width <= 0 || height <= 0) return {};
    image.Create(1);
    if (!image->CreateDynamic(this, width, height)) return {};
    images_.push_back(image.Get());
    return image;
}

DRefPtr<DtssWipe> DtssManager::CreateWipe(const DImage& source) {
    DRefPtr<DtssWipe> wipe;
    if (hwnd_ == nullptr) return {};
    wipe.Create(1);
    if (!wipe->Load(this, source)) return {};
    wipes_.push_back(wipe.Get());
    return wipe;
}

DRefPtr<DtssSprite> DtssManager::CreateSprite(const DRefPtr<DtssImage>& image, int32_t level) {
    DRefPtr<DtssSprite> sprite;
    // The image must still be in this manager's list, so a released image, or one made elsewhere,
    // cannot back a sprite. The sprite's own Create links it into the level table.
    if (hwnd_ == nullptr || !image || !HasImage(image.Get())) return {};
    sprite.Create(1);
    if (!sprite->Create(this, image, level)) return {};
    return sprite;
}

}  // namespace kevra
