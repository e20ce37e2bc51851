// Anti-aliased character sets (Windows only): one GDI font and a memory DC;
// RenderChar fetches a character's outline with GetGlyphOutlineA, scales its
// grey levels to the output depth and keeps it as the current glyph, which
// the put operations write into an alpha channel.
//
// Creation flags: glyph format 1 GGO_BITMAP, 2 GGO_GRAY2, 4 GGO_GRAY4, none of
// them GGO_GRAY8 (the lowest set wins); output 0x10 4 bits, 0x20 5 bits,
// neither 8 bits; 0x80 keeps a table of every code rendered. Character codes
// are a single byte or lead byte × 256 + trail byte of Shift-JIS; 0xFFFF is
// outside the table and always refused.
#ifndef KS_GRAPHICS_DAACHARSET_H
#define KS_GRAPHICS_DAACHARSET_H

#include <windows.h>

#include <cstdint>
#include <vector>

#include "base/ddc.h"
#include "base/dgdi.h"
#include "base/dobject.h"
#include "graphics/daaglyph.h"

namespace kevra {

enum : uint32_t {
    DAA_BITMAP = 0x01,
    DAA_GRAY2 = 0x02,
    DAA_GRAY4 = 0x04,
    DAA_OUT4 = 0x10,
    DAA_OUT5 = 0x20,
    DAA_TABLE = 0x80,
};

// The GDI calls a character set makes, one replaceable table so that tests
// can count them; the default calls GDI.
struct DAAGdi {
    DWORD (*getGlyphOutline)(HDC dc, UINT code, UINT format, GLYPHMETRICS* metrics, DWORD size,
                             void* buffer, const MAT2* matrix);
    BOOL (*getCharABCWidths)(HDC dc, UINT first, UINT last, ABC* widths);
};
// Sets the table (null restores GDI's); returns the one in use before.
const DAAGdi* DAASetGdi(const DAAGdi* gdi);

class DAACharSet : public DObject {
public:
    static constexpr uint32_t kTableSize = 65535;

    DAACharSet() = default;
    DAACharSet(const DAACharSet&) = delete;
    DAACharSet& operator=(const DAACharSet&) = delete;
    ~DAACharSet() override;

    // False, with everything released, when the font or the DC cannot be made.
    bool Create(uint32_t flags, const LOGFONTA& logFont);
    void Release();
    bool IsCreated() const { return dc_.GetHandle() != nullptr; }

    // Renders the character into the current glyph; false when GDI fails for
    // the code or the code is 0xFFFF. A character without black box (a space)
    // is a glyph of size 0 × 0 and pitch 1, and a success.
    bool RenderChar(uint16_t code);
    // The glyph of the last successful RenderChar; null before the first.
    const DAAGlyph* GetCurrent() const { return current_; }

    void PutAlpha32(uint8_t* dest, int32_t x, int32_t y, int32_t width, int32_t height,
                    int32_t pitch) const;
    void PutAlpha4444(uint8_t* dest, int32_t x, int32_t y, int32_t width, int32_t height,
                      int32_t pitch) const;
    void PutAlphaPlane(uint8_t* plane, int32_t x, int32_t y, int32_t width, int32_t height,
                       int32_t pitch) const;

    uint32_t GetFlags() const { return flags_; }
    int32_t GetGlyphFormat() const { return glyphFormat_; }
    int32_t GetOutputBits() const { return outputBits_; }
    const TEXTMETRICA& GetMetrics() const { return metrics_; }

private:
    // Fetches the outline of code into glyph (size n bytes as GDI reported).
    bool Fetch(uint16_t code, DAAGlyph& glyph, DWORD n);
    bool Finish(uint16_t code, DAAGlyph& glyph);

    uint32_t flags_ = 0;
    DFont font_;
    DDeviceContext dc_;
    DGdiObject oldFont_;
    TEXTMETRICA metrics_ = {};
    int32_t glyphFormat_ = GGO_GRAY8_BITMAP;
    int32_t inputBits_ = 6;
    int32_t outputBits_ = 8;
    float scale_ = 0.0f;
    std::vector<uint8_t> work_;
    DAAGlyph single_;
    std::vector<DAAGlyph> table_;
    DAAGlyph* current_ = nullptr;
};

}  // namespace kevra

#endif
