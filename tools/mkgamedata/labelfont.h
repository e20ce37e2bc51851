// The generator's own small bitmap font: 5 x 7 glyphs of the upper-case ASCII
// letters, the digits and a few signs, drawn into pictures as short labels so
// that a screenshot of a screen names what each picture stands for.
#ifndef KS_TOOLS_MKGAMEDATA_LABELFONT_H
#define KS_TOOLS_MKGAMEDATA_LABELFONT_H

#include <cstdint>
#include <string>

#include "tools/mkgamedata/pictures.h"

namespace mkgd {

constexpr int32_t kGlyphW = 5, kGlyphH = 7;

// The seven rows of a glyph, top down, bit 4 the leftmost column. Lower-case
// letters read as upper case; a character the font lacks reads as '?'.
const uint8_t* GlyphRows(char c);

// The colour a label is drawn in on a part of the given colour: black on a
// light colour, white on a dark one.
Rgba InkOn(Rgba background);

// Draws the text centred in the rectangle at the largest scale (1 to
// maxScale) at which it fits with a 2-pixel margin (scale 1, clipped to the
// rectangle, when nothing fits); one blank column between glyphs, one
// glyph's width plus that column per character. The picture remembers the
// box the glyphs cover (clipped to the rectangle) and the text.
void DrawLabel(Picture& p, const Rect& r, const std::string& text, Rgba ink, int32_t maxScale = 3);

// A part (Picture::Part) with the text drawn on it in InkOn(c).
void LabelledPart(Picture& p, const Rect& r, Rgba c, const std::string& text, int32_t maxScale = 3);

}  // namespace mkgd

#endif
