// Structured pictures for the game data set. Every picture is a flat
// background with parts drawn on it; a part is a rectangle filled with its
// own colour and framed by a 1-pixel border of the same colour at half
// intensity (each channel halved, alpha kept), so a screenshot or a sprite
// dump can be read by sampling one pixel inside a part and one on its edge.
// Pictures are written the way the game loads them (kstsLoadImage flag 2): an
// opaque 8-bit RGBA PNG twice the picture's width, the colour in the left half
// and a grey mask in the right half (255 - alpha: black opaque, white clear,
// grey partly clear), through the engine's image writer (library kimagewrite:
// libpng, zlib level 9, no time or text chunks), so the bytes are the same on
// every build that uses the same libpng and zlib. A picture also remembers
// the boxes of the labels drawn on it (labelfont.h); PutPicture stores them
// in the set beside the file.
#ifndef KS_TOOLS_MKGAMEDATA_PICTURES_H
#define KS_TOOLS_MKGAMEDATA_PICTURES_H

#include <cstdint>
#include <string>
#include <vector>

#include "tools/mkgamedata/gameset.h"
#include "tools/mkgamedata/lewriter.h"

namespace mkgd {

struct Rgba {
    uint8_t r, g, b, a;
};

constexpr Rgba kClear = {0, 0, 0, 0};
constexpr Rgba kBlack = {0, 0, 0, 255};
constexpr Rgba kWhite = {255, 255, 255, 255};

// Colour number i of a palette of 24 clearly different opaque colours; higher
// numbers repeat the palette at lower intensity (i / 24 steps of one eighth).
Rgba PartColour(int index);
// The colour's 1-pixel border colour: each channel halved, alpha kept.
Rgba BorderOf(Rgba c);

class Picture {
public:
    Picture(int32_t width, int32_t height, Rgba background);
    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }
    // Plain fill, clipped to the picture.
    void Fill(const Rect& r, Rgba c);
    // A part: the rectangle filled with c inside a 1-pixel border of BorderOf(c).
    void Part(const Rect& r, Rgba c);
    // A vertical gradient from top to bottom colour (opaque backgrounds).
    void Gradient(Rgba top, Rgba bottom);
    void Set(int32_t x, int32_t y, Rgba c);
    Rgba At(int32_t x, int32_t y) const;
    // The labels drawn on the picture, in drawing order.
    void AddLabel(const LabelBox& label) { labels_.push_back(label); }
    const std::vector<LabelBox>& Labels() const { return labels_; }
    // The picture as the game's PNG file: colour | mask, 2 * Width() wide.
    // Aborts the program on a writer failure.
    Bytes Png() const;

private:
    int32_t width_, height_;
    std::vector<uint8_t> pixels_;  // RGBA, rows top down
    std::vector<LabelBox> labels_;
};

// Puts the picture's PNG file into the set under the name, with its labels.
void PutPicture(GameSet& set, const std::string& name, const Picture& picture);

// A picture whose whole area is one part of the given colour: a block with
// its 1-pixel border.
Picture Block(int32_t width, int32_t height, Rgba c);

// A grid picture: cols x rows cells of cellW x cellH, cell k (row-major) a part
// of PartColour(first + k); the background is clear.
Picture Grid(int32_t cols, int32_t rows, int32_t cellW, int32_t cellH, int first);

}  // namespace mkgd

#endif
