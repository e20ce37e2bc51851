// Text objects and anti-aliased character sets for scripts and plug-ins: the
// operations the text host functions and the built-in slots share.
#ifndef KS_HOSTAPI_KS_TEXT_H
#define KS_HOSTAPI_KS_TEXT_H

#include <cstdint>

#include "base/drefptr.h"
#include "graphics/cimage.h"
#include "graphics/daacharset.h"
#include "graphics/dtextrenderer.h"

namespace kevra {

// The font weight of a weight class: 0 … 8 give 100 … 900, anything else 400.
int32_t KsWeightOfClass(int32_t weightClass);
// The layout flags of the script's layout bits (only the low 8 bits count).
uint32_t KsTextLayoutFlags(int32_t bits);
// The creation flags of a character set: the glyph format from the script's
// flags, the glyph table from bit 5, the coverage depth from the display mode:
// 5 bits in Draw mode, 4 bits in TSS mode with ARGB4444 textures, else 8 bits.
uint32_t KsCharSetFlags(int32_t scriptFlags, bool tss, bool tss4444);

// A text object in the fixed "ＭＳ ゴシック" font; empty in TSS mode or when the
// font cannot be made.
DRefPtr<CText> TextCreate(int32_t height, int32_t weightClass);
// Draws the string at the image's text position (after storing (x, y) there
// for the Pos form); the output height. 0 for an image without pixels or of
// a format that takes no text.
int32_t TextOutput(CImage& image, CText& text, const char* string);
int32_t TextOutputPos(CImage& image, int32_t x, int32_t y, CText& text, const char* string);
// The colour of 5-bit components in the image's format, and back.
void TextSetColor(CImage& image, int32_t r, int32_t g, int32_t b);
void TextGetColor(const CImage& image, int32_t& r, int32_t& g, int32_t& b);

// A character set; empty when the font cannot be made.
DRefPtr<DAACharSet> TextCreateChar(const char* face, int32_t height, int32_t weightClass,
                                 int32_t italic, int32_t fixedPitch, int32_t flags);
// The current glyph into the image's alpha plane (31 − coverage); nothing
// for an image without a plane.
void TextDrawChar(CImage& image, int32_t x, int32_t y, const DAACharSet& charSet);

// The default text object (height 20, weight 400), made at the VM unit's
// start in Draw mode (false when it cannot be made) and released at its stop.
bool HostCreateDefaultText();
void HostReleaseDefaultText();
// The default text object becomes the current text (Draw mode); run when the
// VM starts a main script or shuts down.
void HostResetText();
// Puts the text family's built-in slots into the table.
void HostRegisterTextBuiltins();

}  // namespace kevra

#endif
