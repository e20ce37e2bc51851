// What the host functions and built-in slots of the 2D image families share
// (drawing, alpha planes and wipes, attributes, the sprite screen): the
// sprite image behind an image object, a handle, an argument or the current
// image, the wipe behind a handle or an argument, and a wipe's threshold.
// Each gives an empty reference when there is none; a handle that is no
// live cell of its family is logged (HostCellObject), an argument of another
// kind raises the type mismatch (VmArgObject).
#ifndef KS_HOSTAPI_HOSTIMAGE_H
#define KS_HOSTAPI_HOSTIMAGE_H

#include <cmath>
#include <cstdint>

#include "base/drefptr.h"
#include "graphics/cimage.h"
#include "graphics/dspriteimage.h"
#include "graphics/dwipe.h"
#include "hostapi/hostcell.h"
#include "hostapi/hostguard.h"
#include "hostapi/hostslot.h"
#include "vm/vmbuiltin.h"
#include "vm/vmvalue.h"

namespace kevra {

inline DRefPtr<DSpriteImage> HostSpriteOf(const DRefPtr<CImage>& image)
{
    return image ? image->GetImage() : DRefPtr<DSpriteImage>();
}

inline DRefPtr<DSpriteImage> HostImageOf(ksHandle handle, const char* function)
{
    return HostSpriteOf(HostCellObject(handle, KS_CELL_IMAGE, function).StaticCast<CImage>());
}

inline DRefPtr<DWipe> HostWipeOf(ksHandle handle, const char* function)
{
    return HostCellObject(handle, KS_CELL_WIPE, function).StaticCast<DWipe>();
}

// An export of the 2D image families that returns nothing: its body under
// HostGuardVoid, skipped in TSS mode (where the images are the renderer's).
// The body gets the handles' resolver for this function, so that a handle's
// log line names it: HostDrawExport("ksX", [&](HostHandles h) { ... });
struct HostHandles {
    const char* function;
    DRefPtr<DSpriteImage> Image(ksHandle handle) const { return HostImageOf(handle, function); }
    DRefPtr<DWipe> Wipe(ksHandle handle) const { return HostWipeOf(handle, function); }
};
template <class Body>
void HostDrawExport(const char* function, Body body) {
    HostGuardVoid(function, [&] {
        if (!VmIsTssMode())
            body(HostHandles{function});
    });
}

// The image the built-in slots draw into.
inline DRefPtr<DSpriteImage> HostCurrentImage()
{
    return HostSpriteOf(HostCurrent<CImage>(VALUE_IMAGE));
}

inline DRefPtr<DSpriteImage> HostArgImage(CVmContext* c, int32_t n)
{
    return HostSpriteOf(VmArgObject(c, n, VALUE_IMAGE, true).StaticCast<CImage>());
}

inline DRefPtr<DWipe> HostArgWipe(CVmContext* c, int32_t n)
{
    return VmArgObject(c, n, VALUE_WIPE, true).StaticCast<DWipe>();
}

// A wipe level 0.0 … 1.0 as a threshold 0 … 32767; levels outside are held
// at the ends, and NaN (which compares false either way) gives 0.
inline uint32_t HostWipeThreshold(double level)
{
    const double t = std::nearbyint(level * 32767.0);
    return !(t > 0.0) ? 0u : t >= 32767.0 ? 32767u : static_cast<uint32_t>(t);
}

}  // namespace kevra

#endif
