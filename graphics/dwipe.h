// A 2D wipe mask: one 15-bit level per screen pixel, biased by 0x8000, that
// the wipe blits compare with a threshold to reveal one image over another.
#ifndef KS_GRAPHICS_DWIPE_H
#define KS_GRAPHICS_DWIPE_H

#include <cstdint>

#include "base/dobject.h"
#include "base/drefptr.h"
#include "image/dimage.h"

namespace kevra {

class DWipe : public DObject {
public:
    DRefPtr<uint16_t> levels;  // width × height entries, row by row
    int32_t width = 0;
    int32_t height = 0;

    // Builds width × height levels from the image: kind 0 takes blue
    // (B × 32767 / 255), kind 1 red and green (R × 128 + G / 2). A smaller
    // image is tiled, a larger one cut. False, with the wipe unchanged, for
    // another kind, an empty image or size, or when memory runs out.
    static bool Build(DWipe& wipe, const DImage& image, int32_t kind, int32_t width,
                      int32_t height);
    void Free();

    const uint16_t* Row(int32_t y) const { return levels.Get() + size_t(y) * size_t(width); }
};

}  // namespace kevra

#endif
