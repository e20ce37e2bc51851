// Rotation, zoom and stretches of 16-bit images.
//
// Both images hold 16-bit pixels of the same layout; the pixels are moved as
// words (the smooth stretches excepted, which filter the channels of RGB565
// or ARGB1555). A call on an image that is not 16-bit draws nothing.
#ifndef KS_BLIT_DIMG16_H
#define KS_BLIT_DIMG16_H

#include <cstdint>

#include "image/dimage.h"

namespace kevra {

// Draws src into dst turned by angle (radians) and scaled by zoom (clamped to
// 0.25 … 4), the source point (cx, cy) landing on (dx, dy). Nearest
// neighbour; destination pixels whose position falls outside the source keep
// their values. Positions are 64-bit: any centre, angle or zoom is safe. A
// non-finite or huge angle counts as 0; a non-finite zoom draws nothing; a
// box whose corners lie beyond the 32-bit range draws nothing.
void DimgRotate16(DImage& dst, int32_t dx, int32_t dy, const DImage& src, int32_t cx, int32_t cy,
                                    float angle, float zoom);

// The stretched blits: (destination row-0 address, destination image,
// destination rectangle, source row-0 address, source image, source
// rectangle, operation byte, which is ignored). The row-0 addresses are the
// images' Lock results.
//
// Nearest neighbour: the result of the blit frame's 16-bit copy cell
// (DimgBltCopy16), with faster rows.
void DimgStretch16(uint8_t* dstRow0, DImage& dst, int32_t dx, int32_t dy, uint32_t dw,
                                      uint32_t dh, const uint8_t* srcRow0, const DImage& src, int32_t sx, int32_t sy,
                                      uint32_t sw, uint32_t sh, uint8_t op = 0);
// Filtered: linear interpolation along a direction that grows, area
// averaging along one that shrinks; rows first, then columns. Equal clipped
// sizes copy the rectangle unchanged.
void DimgSmoothStretch565(uint8_t* dstRow0, DImage& dst, int32_t dx, int32_t dy, uint32_t dw,
                                                    uint32_t dh, const uint8_t* srcRow0, const DImage& src, int32_t sx,
                                                    int32_t sy, uint32_t sw, uint32_t sh, uint8_t op = 0);
void DimgSmoothStretch1555(uint8_t* dstRow0, DImage& dst, int32_t dx, int32_t dy, uint32_t dw,
                                                      uint32_t dh, const uint8_t* srcRow0, const DImage& src, int32_t sx,
                                                      int32_t sy, uint32_t sw, uint32_t sh, uint8_t op = 0);
// Tests: whether the smooth stretches take their vector paths (the default)
// or only the plain loops, whose results the vector paths give bit for bit.
void DimgSetSmoothVectors(bool on);

}  // namespace kevra

#endif
