// The screen's image list: factories, whole-list operations and wipe masks.
#include "graphics/dscreenimages.h"

#include <new>

namespace kevra {

// Images are taken from the front one node at a time. Each node is erased before ForgetScreen is
// called on the image it held, and empty entries are skipped. Destroy then frees the list itself.
DScreenImageList::~DScreenImageList() {
    while (!images_.IsEmpty()) {
        DRefPtr<DSpriteImage> image = images_.Front();
        images_.Erase(images_.Begin());
        if (image)
            image->ForgetScreen();
    }
    images_.Destroy();
}

// make sets up the new image, and an empty reference comes back when it fails. The list keeps only
// an unowned entry. Its node is handed to the image through SetScreenNode, so RemoveImage can
// erase the entry directly without a search.
template <class Make>
DRefPtr<DSpriteImage> DScreenImageList::Enter(Make make) {
    DRefPtr<DSpriteImage> image;
    image.Create(1);
    if (!make(*image))
        return DRefPtr<DSpriteImage>();
    // A duplicate or copy belongs to its source's screen; only this list's are entered.
    if (image->GetScreen() != this) {
        // The image forgets its screen before its reference is dropped, and it was never entered
        // here, so no node of this list is involved.
        image->ForgetScreen();
        image->Release();
        return DRefPtr<DSpriteImage>();
    }
    image->SetScreenNode(images_.PushBack(DRefPtr<DSpriteImage>::Unowned(image.Get())));
    return image;
}

DRefPtr<DSpriteImage> DScreenImageList::CreateImage(int32_t width, int32_t height) {
    return Enter([&](DSpriteImage& image) { return image.Create(this, width, height); });
}

DRefPtr<DSpriteImage> DScreenImageList::CreateDibImage(int32_t width, int32_t height) {
    return Enter([&](DSpriteImage& image) { return image.CreateDib(this, width, height); });
}

DRefPtr<DSpriteImage> DScreenImageList::DuplicateImage(const DRefPtr<DSpriteImage>& source) {
    return Enter([&](DSpriteImage& image) { return image.Duplicate(source); });
}

DRefPtr<DSpriteImage> DScreenImageList::CopyImage(const DRefPtr<DSpriteImage>& source) {
    return Enter([&](DSpriteImage& image) { return image.CopyFrom(source); });
}

// The entry is erased through the node stored at entry time. The image's node is then reset to an
// empty iterator.
void DScreenImageList::RemoveImage(DSpriteImage& image) {
    images_.Erase(image.GetScreenNode());
    image.SetScreenNode(DListIter<DSpriteImage>());
}

namespace {

// Visits the entries front to back, in creation order, and skips empty references.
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

// The result is empty when no screen image is set, when allocation throws bad_alloc, or when Build
// fails. The mask is built at the screen image's width and height.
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
