// The screen's image list: the factory of every 2D image of the Draw unit.
//
// The screen (which derives from this list) makes each sprite image in its own
// pixel format and keeps an unowned reference to it, in creation order, so it
// can switch drawing of all its images, or save and restore their states, at
// once. The list does not keep images alive; an image leaves it when it is
// released. The list also builds the wipe masks over the screen's size.
#ifndef KS_GRAPHICS_DSCREENIMAGES_H
#define KS_GRAPHICS_DSCREENIMAGES_H

#include <cstdint>

#include "base/dlist.h"
#include "base/dobject.h"
#include "base/drefptr.h"
#include "image/dimage.h"
#include "graphics/dspriteimage.h"
#include "graphics/dwipe.h"

namespace kevra {

class DScreenImageList : public DObject {
public:
    DScreenImageList() = default;
    // Images still listed forget the list (they keep their pixels and format).
    ~DScreenImageList() override;
    DScreenImageList(const DScreenImageList&) = delete;
    DScreenImageList& operator=(const DScreenImageList&) = delete;

    // The 16-bit format of the images made from now on (4 or 6).
    void SetImageFormat(int32_t format) { format_ = format; }
    int32_t GetImageFormat() const { return format_; }

    // Factories: a counted reference to the new image, entered at the end of
    // the list, or an empty reference when the image cannot be made.
    DRefPtr<DSpriteImage> CreateImage(int32_t width, int32_t height);
    DRefPtr<DSpriteImage> CreateDibImage(int32_t width, int32_t height);
    DRefPtr<DSpriteImage> DuplicateImage(const DRefPtr<DSpriteImage>& source);
    DRefPtr<DSpriteImage> CopyImage(const DRefPtr<DSpriteImage>& source);
    // Takes the image out of the list (its release calls this).
    void RemoveImage(DSpriteImage& image);

    // Sets or clears the draw flag of every listed image (no update flag:
    // the caller marks the cells it wants redrawn).
    void SetImagesDraw(bool on);
    void PushImagesStatus();
    void PopImagesStatus();

    int32_t GetImageCount() const { return images_.GetCount(); }
    DList<DSpriteImage>& GetImages() { return images_; }

    // The image that shows the back buffer (unowned; set by the screen).
    void SetScreenImage(DSpriteImage* image) { screenImage_ = image; }
    DRefPtr<DSpriteImage> GetScreenImage() const {
        return DRefPtr<DSpriteImage>::Unowned(screenImage_);
    }

    // A wipe mask over the screen image's size from an image (kind 0: blue;
    // kind 1: red and green); empty when it cannot be built.
    DRefPtr<DWipe> CreateWipe(const DImage& image, int32_t kind);

private:
    // A new image that make(image) sets up, entered in the list; empty when
    // make fails or the image belongs to another screen.
    template <class Make>
    DRefPtr<DSpriteImage> Enter(Make make);

    int32_t format_ = DPF_RGB565;
    DList<DSpriteImage> images_;
    DSpriteImage* screenImage_ = nullptr;
};

}  // namespace kevra

#endif
