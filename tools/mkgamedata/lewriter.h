// Little-endian writer of the game's binary property files: flat runs of
// int32 and IEEE single floats with no tags or padding, in the order each
// reader reads them (rectangles as x, y, w, h; points as x, y; colours as
// r, g, b, a).
#ifndef KS_TOOLS_MKGAMEDATA_LEWRITER_H
#define KS_TOOLS_MKGAMEDATA_LEWRITER_H

#include <cstdint>
#include <cstring>

#include "tools/mkgamedata/gameset.h"

namespace mkgd {

struct Rect {
    int32_t x, y, w, h;
};
struct Colour {
    float r, g, b, a;
};

class LeWriter {
public:
    void Int(int32_t v) {
        uint32_t u = static_cast<uint32_t>(v);
        for (int i = 0; i < 4; ++i)
            bytes_.push_back(static_cast<uint8_t>(u >> (8 * i)));
    }
    void Float(float f) {
        uint32_t u;
        std::memcpy(&u, &f, 4);
        Int(static_cast<int32_t>(u));
    }
    void RectV(const Rect& r) { Int(r.x), Int(r.y), Int(r.w), Int(r.h); }
    void Point(int32_t x, int32_t y) { Int(x), Int(y); }
    void ColourV(const Colour& c) { Float(c.r), Float(c.g), Float(c.b), Float(c.a); }
    size_t Size() const { return bytes_.size(); }
    Bytes& Data() { return bytes_; }
    Bytes Take() { return std::move(bytes_); }

private:
    Bytes bytes_;
};

}  // namespace mkgd

#endif
