// Root class of the library and the two small value classes.
#ifndef KS_BASE_DOBJECT_H
#define KS_BASE_DOBJECT_H

#include <cstdint>

namespace kevra {

// Every library class with a virtual table derives from DObject, so any object
// (and any counted array of objects, see drefptr.h) can be destroyed through it.
class DObject {
public:
    DObject() = default;
    DObject(const DObject&) = default;
    DObject& operator=(const DObject&) = default;
    virtual ~DObject();
};

// A position, or a size (x = width, y = height).
class DPoint : public DObject {
public:
    int32_t x = 0;
    int32_t y = 0;

    DPoint() = default;
    DPoint(int32_t x_, int32_t y_) : x(x_), y(y_) {}
    ~DPoint() override;
};

// A rectangle as origin and size: width = right - left, height = bottom - top.
class DRect : public DObject {
public:
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;

    DRect() = default;
    DRect(int32_t x_, int32_t y_, int32_t w, int32_t h) : x(x_), y(y_), width(w), height(h) {}
    ~DRect() override;
};

}  // namespace kevra

#endif
