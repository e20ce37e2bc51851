// Saving an image to a named file: the file is written beside the target
// under a temporary name and renamed over the target only when the writer
// succeeded, so a failed write never leaves a truncated or half-written file.
#ifndef KS_GRAPHICS_DIMGSAVE_H
#define KS_GRAPHICS_DIMGSAVE_H

#include <cstdint>

#include "image/dimage.h"

namespace kevra {

// File types of the image-writing host function.
enum : int32_t {
    DIMG_SAVE_BMP = 1,  // 24-bit BMP
    DIMG_SAVE_PNG = 2,  // PNG, alpha kept when the format has it
};

// Writes the image to the file name as the type says. An unknown type is
// refused before anything is opened; a failure at any step removes the
// temporary file and leaves an existing target as it was.
bool DimgSaveFile(const char* name, int32_t type, const DImage& image);

}  // namespace kevra

#endif
