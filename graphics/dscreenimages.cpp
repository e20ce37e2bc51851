// The screen's image list: factories, whole-list operations and wipe masks.
#include "graphics/dscreenimages.h"

#include <new>

namespace kevra {

DScreenImageList::~DScreenImageList() {
    while (!images_.IsEmpty()) {
        DRefPtr<DSpriteImage> image = images_.Front();
        images_.Erase(images_.Begin());
        if (image)
            image->ForgetScreen();
    }
    images_.Destroy();
}

DRefPtr<DSpriteImage> DScreenImageList::Enter(DRefPtr<DSpriteImage> image, bool made) {
    if (!made)
        return DRefPtr<DSpriteImage>();
    image->SetScreenNode(images_.PushBack(DRefPtr<DSpriteImage>::Unowned(image.Get())));
    return image;
}

DRefPtr<DSpriteImage> DScreenImageList::CreateImage(int32_t width, int32_t height) {
    DRefPtr<DSpriteImage> image;
    image.Create(1);
    const bool made = image->Create(this, width, height);
    return Enter(std::move(image), made);
}

DRefPtr<DSpriteImage> DScreenImageList::CreateDibImage(int32_t width, int32_t height) {
    DRefPtr<DSpriteImage> image;
    image.Create(1);
    const bool made = image->CreateDib(this, width, height);
    return Enter(std::move(image), made);
}

DRefPtr<DSpriteImage> DScreenImageList::DuplicateImage(const DRefPtr<DSpriteImage>& source) {
    DRefPtr<DSpriteImage> image;
    image.Create(1);
    const bool made = image->Duplicate(source);
    // A duplicate belongs to its source's screen; only this list's are entered.
    if (made && image->GetScreen() != this) {
        image->ForgetScreen();
        image->Release();
        return DRefPtr<DSpriteImage>();
    }
    return Enter(std::move(image), made);
}

DRefPtr<DSpriteImage> DScreenImageList::CopyImage(const DRefPtr<DSpriteImage>& source) {
    DRefPtr<DSpriteImage> image;
    image.Create(1);
    const bool made = image->CopyFrom(source);
    if (made && image->GetScreen() != this) {
        image->ForgetScreen();
        image->Release();
        return DRefPtr<DSpriteImage>();
    }
    return Enter(std::move(image), made);
}

void DScreenImageList::RemoveImage(DSpriteImage& image) {
    images_.Erase(image.GetScreenNode());
    image.SetScreenNode(DListIter<DSpriteImage>());
}

namespace {

template <class F>
void ForEachImage(DList<DSpriteImage>& list, F f) {
    for (DListIter<DSpriteImage> it = list.Begin(); it != list.End(); it = it.Next()) {
        if (DSpriteImage* image = it.Get().Get())
            f(*image);
    }
}

}  // namespace

void DScreenImageList::SetImagesDraw(bool on) {
    ForEachImage(images_, [on](DSpriteImage& image) { image.SetDraw(on); });
}

void DScreenImageList::PushImagesStatus() {
    ForEachImage(images_, [](DSpriteImage& image) { image.PushStatus(); });
}

void DScreenImageList::PopImagesStatus() {
    ForEachImage(images_, [](DSpriteImage& image) { image.PopStatus(); });
}

DRefPtr<DWipe> DScreenImageList::CreateWipe(const DImage& image, int32_t kind) {
    DRefPtr<DWipe> wipe;
    if (!screenImage_)
        return wipe;
    try {
        wipe.Create(1);
    } catch (const std::bad_alloc&) {
        return DRefPtr<DWipe>();
    }
    if (!DWipe::Build(*wipe, image, kind, screenImage_->GetWidth(), screenImage_->GetHeight()))
        wipe.Release();
    return wipe;
}

}  // namespace kevra
