// The image record of script values and host handles.
#include "graphics/cimage.h"

namespace kevra {

// The destructor releases any image still held, so a record dropped while attached does not keep
// its sprite image.
CImage::~CImage() { image_.Release(); }

// A record holds at most one image: a second Attach fails and leaves the first in place, so
// swapping images needs Detach first.
bool CImage::Attach(const DRefPtr<DSpriteImage>& image) {
    if (image_)
        return false;
    image_ = image;
    ResetText();
    return true;
}

bool CImage::InitFrom(const CImage& source, const DRefPtr<DSpriteImage>& image) {
    if (image_)
        return false;
    image_ = image;
    // The text state is copied field by field because copying the record is deleted; the image
    // comes from the argument, never from source.
    textPos = source.textPos;
    textRect = source.textRect;
    textColor = source.textColor;
    textMode = source.textMode;
    textFormat = source.textFormat;
    return true;
}

void CImage::ResetText() {
    textPos = DPoint(0, 0);
    // ResetText runs after image_ is stored, so the rectangle spans the new image; with no image
    // it is 0 × 0.
    textRect = DRect(0, 0, image_ ? image_->GetWidth() : 0, image_ ? image_->GetHeight() : 0);
    textColor = 0;
    textMode = 0;
    textFormat = kDefaultTextFormat;
}

bool CImage::Detach() {
    if (!image_)
        return false;
    image_.Release();
    return true;
}

}  // namespace kevra
