// The image objects of scripts and plug-ins: what the image functions need of
// the Draw unit, and the operations the host functions and the built-in
// slots share.
//
// The Draw unit hands over its image factory (the screen's image list), its
// sprite screen and the screen image object through the seam g_imageDisplay
// (hostregister.h) when it starts and clears it when it stops. Until then,
// and in TSS mode, every image function fails: a null handle, 0, or the
// slot's run-time error.
#ifndef KS_HOSTAPI_KS_IMAGE_H
#define KS_HOSTAPI_KS_IMAGE_H

#include <cstdint>

#include "base/drefptr.h"
#include "graphics/cimage.h"
#include "hostapi/hostregister.h"

namespace kevra {


// Creation flags.
enum : int32_t {
    KS_IMAGE_ALPHA = 1,       // load: the alpha plane from the file's alpha
    KS_IMAGE_HIDDEN = 2,      // the draw flag is cleared
    KS_IMAGE_SHOWN = 4,       // copy, duplicate: the draw flag is set (after 2)
    KS_IMAGE_NO_LEVEL = 8,    // not registered on the sprite screen
    KS_IMAGE_MASKED = 16,     // load: colour left, grey mask right
};

// The operations: an empty reference (or false) on failure.
DRefPtr<CImage> ImageCreate(int32_t width, int32_t height, int32_t level, int32_t flags);
DRefPtr<CImage> ImageLoad(const char* name, int32_t level, int32_t flags);
DRefPtr<CImage> ImageCopy(const CImage& source, int32_t level, int32_t flags, bool share);
bool ImageWrite(const char* name, int32_t type, const CImage& image);

// The VM's reset in Draw mode: the screen image becomes the current image.
void HostResetImage();

}  // namespace kevra

#endif
