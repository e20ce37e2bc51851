// Structured pictures and their PNG encoding through the engine's writer.
#include "tools/mkgamedata/pictures.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/dfile.h"
#include "image/dimage.h"
#include "graphics/dimgwrite.h"

namespace mkgd {
namespace {

// Saturated and mid-tone colours, neighbours far apart.
const Rgba kPalette[24] = {
    {230, 40, 40, 255},   {40, 180, 60, 255},   {50, 90, 230, 255},   {240, 210, 40, 255},
    {200, 60, 200, 255},  {40, 200, 210, 255},  {250, 140, 30, 255},  {130, 70, 200, 255},
    {150, 220, 60, 255},  {240, 110, 160, 255}, {30, 120, 120, 255},  {170, 120, 60, 255},
    {120, 160, 250, 255}, {250, 250, 160, 255}, {100, 30, 60, 255},   {60, 60, 120, 255},
    {200, 200, 200, 255}, {110, 110, 40, 255},  {250, 190, 190, 255}, {20, 90, 30, 255},
    {180, 250, 220, 255}, {160, 20, 110, 255},  {90, 200, 130, 255},  {220, 160, 250, 255},
};

}  // namespace

// The index's sign is dropped, then index % 24 picks the palette entry and (index / 24) % 8 the
// dimming, so colours repeat every 192 indices. For example, 30 gives entry 6 {250, 140, 30} at
// dim 1, and each channel becomes channel * 7 / 8, which is {218, 122, 26}. Alpha is kept at 255.
Rgba PartColour(int index) {
    if (index < 0)
        index = -index;
    Rgba c = kPalette[index % 24];
    int dim = (index / 24) % 8;
    c.r = static_cast<uint8_t>(c.r * (8 - dim) / 8);
    c.g = static_cast<uint8_t>(c.g * (8 - dim) / 8);
    c.b = static_cast<uint8_t>(c.b * (8 - dim) / 8);
    return c;
}

// Integer halving rounds down, so {230, 40, 40, 255} becomes {115, 20, 20, 255}.
Rgba BorderOf(Rgba c) {
    return {static_cast<uint8_t>(c.r / 2), static_cast<uint8_t>(c.g / 2),
            static_cast<uint8_t>(c.b / 2), c.a};
}

Picture::Picture(int32_t width, int32_t height, Rgba background)
    : width_(width), height_(height), pixels_(static_cast<size_t>(width) * height * 4) {
    Fill({0, 0, width, height}, background);
}

// Out-of-range coordinates are ignored, which is what makes Fill and Part clip to the picture.
void Picture::Set(int32_t x, int32_t y, Rgba c) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_)
        return;
    uint8_t* p = &pixels_[(static_cast<size_t>(y) * width_ + x) * 4];
    p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.a;
}

// There is no bounds check here, so callers must pass coordinates inside the picture.
Rgba Picture::At(int32_t x, int32_t y) const {
    const uint8_t* p = &pixels_[(static_cast<size_t>(y) * width_ + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

void Picture::Fill(const Rect& r, Rgba c) {
    for (int32_t y = r.y; y < r.y + r.h; ++y)
        for (int32_t x = r.x; x < r.x + r.w; ++x)
            Set(x, y, c);
}

void Picture::Part(const Rect& r, Rgba c) {
    // The whole rectangle is painted in the border colour first and the interior is then painted
    // over it. A part 2 pixels wide or high therefore stays entirely border-coloured.
    Fill(r, BorderOf(c));
    if (r.w > 2 && r.h > 2)
        Fill({r.x + 1, r.y + 1, r.w - 2, r.h - 2}, c);
}

void Picture::Gradient(Rgba top, Rgba bottom) {
    for (int32_t y = 0; y < height_; ++y) {
        // The weight t runs from 0 on the top row to 255 on the bottom row, and a 1-row picture
        // uses the top colour alone. With a height of 3, t is 0, 127 and 255.
        int32_t t = height_ > 1 ? y * 255 / (height_ - 1) : 0;
        auto mix = [t](uint8_t a, uint8_t b) {
            return static_cast<uint8_t>((a * (255 - t) + b * t) / 255);
        };
        Fill({0, y, width_, 1}, {mix(top.r, bottom.r), mix(top.g, bottom.g),
                                 mix(top.b, bottom.b), mix(top.a, bottom.a)});
    }
}

Bytes Picture::Png() const {
    // The game loads every picture with the engine's colour-and-mask form: the
    // left half holds the colour, the right half the opacity as a grey mask
    // (black opaque, white transparent).
    kevra::DMemImage image;
    // The image is twice the picture's width so that the mask can sit beside the colour half.
    if (!image.Create(static_cast<uint32_t>(width_ * 2), static_cast<uint32_t>(height_),
                      kevra::DPF_RGBA32)) {
        std::fprintf(stderr, "mkgamedata: cannot make a %dx%d image\n", width_ * 2, height_);
        std::exit(1);
    }
    for (int32_t y = 0; y < height_; ++y) {
        const uint8_t* src = &pixels_[static_cast<size_t>(y) * width_ * 4];
        uint8_t* colour = image.GetPixelAddress(0, y);
        uint8_t* mask = image.GetPixelAddress(width_, y);
        for (int32_t x = 0; x < width_; ++x, src += 4, colour += 4, mask += 4) {
            // The colour half is always written opaque; transparency survives only through the
            // mask.
            colour[0] = src[0], colour[1] = src[1], colour[2] = src[2], colour[3] = 255;
            // Alpha 0 gives a white mask pixel and alpha 255 a black one.
            const uint8_t grey = static_cast<uint8_t>(255 - src[3]);
            mask[0] = mask[1] = mask[2] = grey, mask[3] = 255;
        }
    }
    // A PNG is never larger than its raw rows plus the per-row filter byte and
    // the block and chunk overheads; 64 KiB covers the latter generously.
    const int64_t room = static_cast<int64_t>(width_ * 2 + 1) * height_ * 4 + 65536;
    kevra::DFile file;
    Bytes out;
    if (room <= INT32_MAX && file.OpenMemory(static_cast<int32_t>(room), "picture.png",
                                             kevra::DFILE_READ | kevra::DFILE_WRITE) &&
        kevra::DimgWritePNG(file, image, true)) {
        // After writing, the file position equals the number of bytes the writer produced. The
        // file is rewound to the start before those bytes are read back.
        int32_t size = file.Tell();
        out.resize(size > 0 ? static_cast<size_t>(size) : 0);
        if (size > 0 && file.Seek(kevra::DFILE_SEEK_SET, 0) && file.Read(out.data(), size) == size)
            return out;
    }
    // Any failure along this path ends the program with status 1 instead of returning an empty
    // result.
    std::fprintf(stderr, "mkgamedata: the PNG writer failed on a %dx%d picture\n", width_, height_);
    std::exit(1);
}

void PutPicture(GameSet& set, const std::string& name, const Picture& picture) {
    // The PNG and its labels are stored under the same name.
    set.Put(name, picture.Png());
    set.PutLabels(name, picture.Labels());
}

Picture Block(int32_t width, int32_t height, Rgba c) {
    Picture p(width, height, kClear);
    p.Part({0, 0, width, height}, c);
    return p;
}

Picture Grid(int32_t cols, int32_t rows, int32_t cellW, int32_t cellH, int first) {
    // The cell in row r and column c is part number r * cols + c. For example, with cols 3 and
    // first 10, the cell at row 1, column 2 gets PartColour(15).
    Picture p(cols * cellW, rows * cellH, kClear);
    for (int32_t r = 0; r < rows; ++r)
        for (int32_t c = 0; c < cols; ++c)
            p.Part({c * cellW, r * cellH, cellW, cellH}, PartColour(first + r * cols + c));
    return p;
}

}  // namespace mkgd
