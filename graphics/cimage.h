// The record behind a script image value and a host image handle: the sprite
// image and the state of text output into it.
#ifndef KS_GRAPHICS_CIMAGE_H
#define KS_GRAPHICS_CIMAGE_H

#include <cstdint>

#include "base/dobject.h"
#include "base/drefptr.h"
#include "graphics/dspriteimage.h"

namespace kevra {

class CImage : public DObject {
public:
    // Layout flags of text output until they are changed.
    static constexpr uint32_t kDefaultTextFormat = 530;

    CImage() = default;
    ~CImage() override;
    CImage(const CImage&) = delete;
    CImage& operator=(const CImage&) = delete;

    // Takes the image and resets the text state. False when it has one.
    bool Attach(const DRefPtr<DSpriteImage>& image);
    // Takes the image and the source record's text state. False when it has one.
    bool InitFrom(const CImage& source, const DRefPtr<DSpriteImage>& image);
    // Text position (0, 0), layout rectangle the whole image, colour 0, mode
    // 0, the default format flags.
    void ResetText();
    bool ResetTextState() {
        ResetText();
        return true;
    }
    // Releases the image. False when there is none.
    bool Detach();
    DRefPtr<DSpriteImage> GetImage() const { return image_; }

    DPoint textPos;
    DRect textRect;
    uint16_t textColor = 0;
    int32_t textMode = 0;
    uint32_t textFormat = kDefaultTextFormat;

private:
    DRefPtr<DSpriteImage> image_;
};

}  // namespace kevra

#endif
