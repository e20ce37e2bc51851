// Text and anti-aliased character host functions and built-in slots.
#include "hostapi/ks_text.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/dstr.h"
#include "graphics/dspriteimage.h"
#include "graphics/tssmanager.h"
#include "hostapi/hostcell.h"
#include "hostapi/hostguard.h"
#include "hostapi/hostslot.h"
#include "hostapi/ks_builtins.h"
#include "hostapi/ks_hostapi.h"
#include "vm/vmbuiltin.h"
#include "vm/vmbuiltinregs.h"
#include "vm/vmvalue.h"

namespace kevra {

int32_t KsWeightOfClass(int32_t weightClass) {
    // Classes 0 to 8 map linearly: 3 gives (3 + 1) × 100 = 400 and 8 gives 900. Values such as −1
    // or 9 fall back to 400.
    return weightClass >= 0 && weightClass <= 8 ? (weightClass + 1) * 100 : 400;
}

uint32_t KsTextLayoutFlags(int32_t bits) {
    // Each group picks one flag by priority. For bits 0x05, bit 0 gives 0x4 and bit 2 gives 0x20;
    // none of 0x20, 0x40 or 0x10 is set, so the result is 0x24. Bits 0 give the defaults 0x2 |
    // 0x10 = 0x12.
    const uint32_t b = static_cast<uint32_t>(bits) & 0xFF;
    // Bit 0 wins over bit 1 when both are set.
    uint32_t flags = (b & 1) ? 0x4 : (b & 2) ? 0x8 : 0x2;
    flags |= (b & 4) ? 0x20 : (b & 8) ? 0x40 : 0x10;
    // Bit 5 wins over bit 6, which wins over bit 4. With none of them set, this group adds
    // nothing.
    flags |= (b & 0x20) ? 0x80 : (b & 0x40) ? 0x100 : (b & 0x10) ? 0x200 : 0;
    return flags;
}

uint32_t KsCharSetFlags(int32_t scriptFlags, bool tss, bool tss4444) {
    const uint32_t s = static_cast<uint32_t>(scriptFlags);
    // Bit 0 wins over bit 1. Bits 3 or 4 alone give no format flag, and no format bit at all gives
    // DAA_GRAY4. For example, 0x21 in Draw mode gives DAA_BITMAP | DAA_TABLE | DAA_OUT5.
    uint32_t flags = (s & 1) ? DAA_BITMAP : (s & 2) ? DAA_GRAY2 : (s & 0x18) ? 0u : DAA_GRAY4;
    if (s & 0x20)
        flags |= DAA_TABLE;
    // Draw mode writes 2D alpha planes (5 bits); TSS textures take 4 bits
    // (ARGB4444) or 8 bits (BGRA32).
    flags |= !tss ? DAA_OUT5 : tss4444 ? DAA_OUT4 : 0x40u;
    return flags;
}

DRefPtr<CText> TextCreate(int32_t height, int32_t weightClass) {
    // TSS mode gets no text object, so callers see an empty pointer there.
    if (VmIsTssMode())
        return DRefPtr<CText>();
    return CText::Create(height, KsWeightOfClass(weightClass));
}

int32_t TextOutput(CImage& image, CText& text, const char* string) {
    DRefPtr<DSpriteImage> sprite = image.GetImage();
    if (!sprite || !string)
        return 0;
    // The sprite is marked updated before the pixel check, so an image whose pixels are missing is
    // still marked.
    sprite->MarkUpdate();
    DRefPtr<DImage> pixels = sprite->GetPixels();
    if (!pixels)
        return 0;
    // The lock is held for the rest of the function, through the render below.
    DFrameLock lock(sprite->GetSurface().Get());
    DRect area = image.textRect;
    // Only the size is clipped to the pixel buffer; the rectangle's origin is used as stored.
    area.width = area.width < pixels->GetWidth() ? area.width : pixels->GetWidth();
    area.height = area.height < pixels->GetHeight() ? area.height : pixels->GetHeight();
    const DRect extent =
        DGetTextRenderer().Render(*pixels.Get(), text.font, image.textColor, image.textPos.x,
                                  image.textPos.y, area, string, 0, image.textFormat);
    // Kept on the text object so GetTextOutSize and ksGetTextOutSize can report it later.
    text.lastOutput = extent;
    // The next line's position, held at the largest one rather than wrapped.
    if (image.textMode == 1)
        image.textPos.y = int32_t(std::min<int64_t>(int64_t(image.textPos.y) + extent.height, INT32_MAX));
    return extent.height;
}

int32_t TextOutputPos(CImage& image, int32_t x, int32_t y, CText& text, const char* string) {
    // The position is stored on the image before drawing and stays there, so later OutputText
    // calls continue from it.
    image.textPos = DPoint(x, y);
    return TextOutput(image, text, string);
}

namespace {

int32_t FormatOf(const CImage& image) {
    DRefPtr<DSpriteImage> sprite = image.GetImage();
    // An image without a sprite is treated as RGB565.
    return sprite ? sprite->GetFormat() : DPF_RGB565;
}

}  // namespace

void TextSetColor(CImage& image, int32_t r, int32_t g, int32_t b) {
    // Components above 31 spill into the next field, as the packing does.
    const uint32_t ur = static_cast<uint32_t>(r), ug = static_cast<uint32_t>(g),
                   ub = static_cast<uint32_t>(b);
    // RGB565 shifts green by 6, leaving the lowest green bit zero, while the other format packs
    // 5-5-5. With 31, 31, 31 this gives 0xF800 | 0x7C0 | 0x1F = 0xFFDF in RGB565 and 0x7C00 |
    // 0x3E0 | 0x1F = 0x7FFF otherwise. The format is read at set time.
    image.textColor = static_cast<uint16_t>(FormatOf(image) == DPF_RGB565
                                                ? (ur << 11 | ug << 6 | ub)
                                                : (ur << 10 | ug << 5 | ub));
}

void TextGetColor(const CImage& image, int32_t& r, int32_t& g, int32_t& b) {
    // Splits by the image's current format, the same choice TextSetColor makes when packing.
    DimgSplitColor16(image.textColor, FormatOf(image), r, g, b);
}

DRefPtr<DAACharSet> TextCreateChar(const char* face, int32_t height, int32_t weightClass,
                                 int32_t italic, int32_t fixedPitch, int32_t flags) {
    LOGFONTA lf = {};
    // A positive height is negated, so 16 and −16 both give −16, which GDI reads as the character
    // height rather than the cell height.
    lf.lfHeight = height < 0 ? height : -height;
    lf.lfWeight = KsWeightOfClass(weightClass);
    lf.lfItalic = italic ? TRUE : FALSE;
    lf.lfCharSet = SHIFTJIS_CHARSET;
    lf.lfQuality = PROOF_QUALITY;
    lf.lfPitchAndFamily = fixedPitch ? (FIXED_PITCH | FF_MODERN) : (VARIABLE_PITCH | FF_ROMAN);
    // lf was zeroed and at most LF_FACESIZE − 1 bytes are copied, so the face name stays
    // terminated. A null face leaves the name empty.
    if (face)
        std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
    DRefPtr<DAACharSet> set;
    set.Create(1);
    const bool tss = VmIsTssMode();
    // The texture format is consulted only in TSS mode; in Draw mode tss4444 is false.
    const bool tss4444 = tss && TheTssManager().TextureFormat() == DPF_ARGB4444;
    // A set whose Create fails is dropped, and an empty pointer is returned in its place.
    if (!set->Create(KsCharSetFlags(flags, tss, tss4444), lf))
        return DRefPtr<DAACharSet>();
    return set;
}

void TextDrawChar(CImage& image, int32_t x, int32_t y, const DAACharSet& charSet) {
    DRefPtr<DSpriteImage> sprite = image.GetImage();
    if (!sprite)
        return;
    DRefPtr<uint8_t> plane = sprite->GetAlphaPlane();
    if (!plane)
        return;
    const int32_t w = sprite->GetWidth(), h = sprite->GetHeight();
    charSet.PutAlphaPlane(plane.Get(), x, y, w, h, w);
    // Marked updated only after the plane is written. An image without a sprite or a plane returns
    // before either step.
    sprite->MarkUpdate();
}

namespace {

DRefPtr<CImage> ImageOf(ksHandle handle, const char* function) {
    // Looks the handle up as a cell of the given kind and static-casts the stored object; the
    // function name goes along to HostCellObject. TextOf and CharOf do the same for their kinds.
    return HostCellObject(handle, KS_CELL_IMAGE, function).StaticCast<CImage>();
}
DRefPtr<CText> TextOf(ksHandle handle, const char* function) {
    return HostCellObject(handle, KS_CELL_TEXT, function).StaticCast<CText>();
}
DRefPtr<DAACharSet> CharOf(ksHandle handle, const char* function) {
    return HostCellObject(handle, KS_CELL_CHARSET, function).StaticCast<DAACharSet>();
}

template <class Out>
Out* GlyphOut(Out* out, ksHandle charSet, const char* function, int which) {
    // which picks the glyph vector: 0 is the size, 1 the origin, and anything else the advance.
    // Without an output pointer, a set or a current glyph, out is returned untouched and the
    // caller's buffer keeps its old contents.
    DRefPtr<DAACharSet> s = CharOf(charSet, function);
    if (!out || !s || !s->GetCurrent())
        return out;
    const DAAGlyph& g = *s->GetCurrent();
    const DPoint& p = which == 0 ? g.size : which == 1 ? g.origin : g.advance;
    out[0] = Out{p.x, p.y};
    return out;
}

// The shared default text object. HostCreateDefaultText makes it, HostResetText makes it current,
// and HostReleaseDefaultText drops it.
DRefPtr<CText> g_defaultText;

// ---- built-in slots -------------------------------------------------------------

void CreateText(CVmContext* c) {
    DRefPtr<CText> text = TextCreate(VmArgInt(c, 1), VmArgInt(c, 2));
    // On failure the script gets an error and no result is set. TextCreate always fails in TSS
    // mode, so this path is taken there.
    if (!text) {
        VmBuiltinError(c, "フォントを作成できません。\nメモリが不足しています。");
        return;
    }
    // The result is tagged VALUE_TEXT, with the destroy function VmDestroyFunctionOf gives for
    // that type.
    VmResult(c)->SetObject(DRefPtr<DObject>(text), VALUE_TEXT, VmDestroyFunctionOf(VALUE_TEXT));
}

void SetTextLayout(CVmContext* c) {
    // The layout, position and colour slots act on the VM's current image and do nothing when
    // there is none.
    if (DRefPtr<CImage> image = HostCurrent<CImage>(VALUE_IMAGE))
        image->textFormat = KsTextLayoutFlags(VmArgInt(c, 1));
}

void SetTextPos(CVmContext* c) {
    if (DRefPtr<CImage> image = HostCurrent<CImage>(VALUE_IMAGE))
        image->textPos = DPoint(VmArgInt(c, 1), VmArgInt(c, 2));
}

void GetTextPos(CVmContext* c) {
    DRefPtr<CImage> image = HostCurrent<CImage>(VALUE_IMAGE);
    // Argument 1 is an output array: elements 0 and 1 receive x and y, or 0 and 0 without a
    // current image.
    c->SetArgElementInt(1, 0, image ? image->textPos.x : 0);
    c->SetArgElementInt(1, 1, image ? image->textPos.y : 0);
}

void SetTextColor(CVmContext* c) {
    if (DRefPtr<CImage> image = HostCurrent<CImage>(VALUE_IMAGE))
        TextSetColor(*image, VmArgInt(c, 1), VmArgInt(c, 2), VmArgInt(c, 3));
}

void GetTextColor(CVmContext* c) {
    int32_t r = 0, g = 0, b = 0;
    if (DRefPtr<CImage> image = HostCurrent<CImage>(VALUE_IMAGE))
        TextGetColor(*image, r, g, b);
    c->SetArgElementInt(1, 0, r);
    c->SetArgElementInt(1, 1, g);
    c->SetArgElementInt(1, 2, b);
}

void GetTextExtent(CVmContext* c) {
    // The string is argument 2 because argument 1 is the output array for width and height. The
    // extent comes from the current text object and does not depend on any image.
    VmArgText string(c, 2);
    DRect extent(0, 0, 0, 0);
    if (DRefPtr<CText> text = HostCurrent<CText>(VALUE_TEXT))
        extent = DGetTextRenderer().GetExtent(*text, string);
    c->SetArgElementInt(1, 0, extent.width);
    c->SetArgElementInt(1, 1, extent.height);
}

void GetTextOutSize(CVmContext* c) {
    DRefPtr<CText> text = HostCurrent<CText>(VALUE_TEXT);
    // Reports the size recorded by the last TextOutput with this text object, or zeros when there
    // is no current text.
    c->SetArgElementInt(1, 0, text ? text->lastOutput.width : 0);
    c->SetArgElementInt(1, 1, text ? text->lastOutput.height : 0);
}

void OutputText(CVmContext* c) {
    VmArgText string(c, 1);
    // The text is copied: slot 0 may hold it and is overwritten by the result.
    const std::string copy = string.Get();
    DRefPtr<CImage> image = HostCurrent<CImage>(VALUE_IMAGE);
    DRefPtr<CText> text = HostCurrent<CText>(VALUE_TEXT);
    // Both a current image and a current text are required; otherwise the result is 0.
    VmResult(c)->SetInt(image && text ? TextOutput(*image, *text, copy.c_str()) : 0);
}

void OutputTextPos(CVmContext* c) {
    // The coordinates are read before the string, and the string is copied for the same reason as
    // in OutputText.
    const int32_t x = VmArgInt(c, 1), y = VmArgInt(c, 2);
    VmArgText string(c, 3);
    const std::string copy = string.Get();
    DRefPtr<CImage> image = HostCurrent<CImage>(VALUE_IMAGE);
    DRefPtr<CText> text = HostCurrent<CText>(VALUE_TEXT);
    VmResult(c)->SetInt(image && text ? TextOutputPos(*image, x, y, *text, copy.c_str()) : 0);
}

void CreateChar(CVmContext* c) {
    VmArgText face(c, 1);
    // Arguments 1 to 6 are face, height, weight class, italic, fixed pitch and flags, in
    // TextCreateChar's order.
    DRefPtr<DAACharSet> set = TextCreateChar(face, VmArgInt(c, 2), VmArgInt(c, 3), VmArgInt(c, 4),
                                           VmArgInt(c, 5), VmArgInt(c, 6));
    if (!set) {
        VmBuiltinError(c, "アンチエイリアス文字を作成できません。");
        return;
    }
    VmResult(c)->SetObject(DRefPtr<DObject>(set), VALUE_CHAR, VmDestroyFunctionOf(VALUE_CHAR));
}

void RenderChar(CVmContext* c) {
    DRefPtr<DAACharSet> set = HostCurrent<DAACharSet>(VALUE_CHAR);
    if (!set)
        return;
    VmArgText string(c, 1);
    const unsigned char* s = reinterpret_cast<const unsigned char*>(string.Get());
    // Three zeroed bytes hold at most two character bytes, which keeps the copy terminated for the
    // message.
    char character[3] = {};
    uint16_t code = 0;
    // Only the first character is rendered. A lead byte followed by a non-zero byte forms a
    // two-byte code, high byte first: 0x82 0xA0 gives 0x82A0 when DStrIsLeadByte accepts 0x82.
    // Otherwise the single byte is the code, and an empty string gives 0.
    if (s[0] && DStrIsLeadByte(s[0]) && s[1]) {
        code = static_cast<uint16_t>(s[0] << 8 | s[1]);
        character[0] = static_cast<char>(s[0]);
        character[1] = static_cast<char>(s[1]);
    } else {
        code = s[0];
        character[0] = static_cast<char>(s[0]);
    }
    if (!set->RenderChar(code)) {
        // The message is built to its full length, whatever the character.
        std::string message = "指定されたアンチエイリアス文字 '";
        message += character;
        message += "' は存在しません。";
        VmBuiltinError(c, message.c_str());
    }
}

void DrawChar(CVmContext* c) {
    DRefPtr<DAACharSet> set = HostCurrent<DAACharSet>(VALUE_CHAR);
    DRefPtr<CImage> image = HostCurrent<CImage>(VALUE_IMAGE);
    // Drawing is skipped in TSS mode and when either current object is missing.
    if (set && image && !VmIsTssMode())
        TextDrawChar(*image, VmArgInt(c, 1), VmArgInt(c, 2), *set);
}

template <int Which>
void GlyphVector(CVmContext* c) {
    DRefPtr<DAACharSet> set = HostCurrent<DAACharSet>(VALUE_CHAR);
    if (!set || !set->GetCurrent())
        return;
    const DAAGlyph& g = *set->GetCurrent();
    const DPoint& p = Which == 0 ? g.size : Which == 1 ? g.origin : g.advance;
    c->SetArgElementInt(1, 0, p.x);
    c->SetArgElementInt(1, 1, p.y);
}

void CharHeight(CVmContext* c) {
    DRefPtr<DAACharSet> set = HostCurrent<DAACharSet>(VALUE_CHAR);
    // Without a current set, the VM result is left as it was.
    if (set)
        VmResult(c)->SetInt(set->GetMetrics().tmHeight);
}

// Each entry pairs a slot number with its handler and its script name. The three glyph slots share
// one template.
const VmBuiltinSlot kSlots[] = {
    {151, &CreateText, "CreateText"},
    {159, &SetTextLayout, "SetTextLayout"},
    {147, &SetTextPos, "SetTextPos"},
    {146, &GetTextPos, "GetTextPos"},
    {145, &SetTextColor, "SetTextColor"},
    {144, &GetTextColor, "GetTextColor"},
    {212, &GetTextExtent, "GetTextExtent"},
    {211, &GetTextOutSize, "GetTextOutSize"},
    {143, &OutputText, "OutputText"},
    {160, &OutputTextPos, "OutputTextPos"},
    {317, &CreateChar, "CreateChar"},
    {320, &RenderChar, "RenderChar"},
    {321, &DrawChar, "DrawChar"},
    {322, &GlyphVector<0>, "GetCharBoxSize"},
    {323, &GlyphVector<1>, "GetCharDrawPos"},
    {324, &GlyphVector<2>, "GetCharFeedSize"},
    {325, &CharHeight, "GetCharHeight"},
};

}  // namespace

void HostRegisterTextBuiltins() {
    VmRegisterBuiltins(kSlots);
}

bool HostCreateDefaultText() {
    // Made once, and only after the text renderer is initialized. Later calls keep the existing
    // object and just report whether there is one.
    if (!g_defaultText && DGetTextRenderer().IsInitialized())
        g_defaultText = CText::Create(20, 400);
    return static_cast<bool>(g_defaultText);
}

void HostReleaseDefaultText() { g_defaultText.Release(); }

void HostResetText() {
    // Does nothing when the default object was never made.
    if (g_defaultText)
        VmSetCurrentObject(VALUE_TEXT, DRefPtr<DObject>(g_defaultText));
}

}  // namespace kevra

using namespace kevra;

extern "C" {

ksHandle KSAPI ksCreateText(int32_t height, int32_t weight) {
    return HostGuard("ksCreateText", static_cast<ksHandle>(nullptr), [&] {
        // The text object is empty in TSS mode and is passed to HostNewCell as it is.
        return HostNewCell(KS_CELL_TEXT, DRefPtr<DObject>(TextCreate(height, weight)));
    });
}

void KSAPI ksDestroyText(ksHandle text) {
    HostGuardVoid("ksDestroyText", [&] {
        // In TSS mode the handle is left alone.
        if (!VmIsTssMode())
            HostDestroyCell(text, KS_CELL_TEXT, "ksDestroyText");
    });
}

void KSAPI ksSetTextLayout(ksHandle image, int32_t layout) {
    HostGuardVoid("ksSetTextLayout", [&] {
        // Like the other image setters and getters below, this does nothing in TSS mode or for a
        // handle that does not resolve to an image.
        if (VmIsTssMode())
            return;
        if (DRefPtr<CImage> i = ImageOf(image, "ksSetTextLayout"))
            i->textFormat = KsTextLayoutFlags(layout);
    });
}

void KSAPI ksSetTextMode(ksHandle image, int32_t mode) {
    HostGuardVoid("ksSetTextMode", [&] {
        if (VmIsTssMode())
            return;
        if (DRefPtr<CImage> i = ImageOf(image, "ksSetTextMode"))
            i->textMode = mode;
    });
}

void KSAPI ksSetTextRect(ksHandle image, int32_t x, int32_t y, int32_t width, int32_t height) {
    HostGuardVoid("ksSetTextRect", [&] {
        if (VmIsTssMode())
            return;
        if (DRefPtr<CImage> i = ImageOf(image, "ksSetTextRect"))
            i->textRect = DRect(x, y, width, height);
    });
}

void KSAPI ksGetTextRect(KsRect* out, ksHandle image) {
    HostGuardVoid("ksGetTextRect", [&] {
        // A null output pointer is skipped rather than written.
        if (VmIsTssMode() || !out)
            return;
        if (DRefPtr<CImage> i = ImageOf(image, "ksGetTextRect"))
            *out = KsRect{i->textRect.x, i->textRect.y, i->textRect.width, i->textRect.height};
    });
}

void KSAPI ksSetTextPos(ksHandle image, int32_t x, int32_t y) {
    HostGuardVoid("ksSetTextPos", [&] {
        if (VmIsTssMode())
            return;
        if (DRefPtr<CImage> i = ImageOf(image, "ksSetTextPos"))
            i->textPos = DPoint(x, y);
    });
}

void KSAPI ksGetTextPos(KsPoint* out, ksHandle image) {
    HostGuardVoid("ksGetTextPos", [&] {
        if (VmIsTssMode() || !out)
            return;
        if (DRefPtr<CImage> i = ImageOf(image, "ksGetTextPos"))
            *out = KsPoint{i->textPos.x, i->textPos.y};
    });
}

void KSAPI ksSetTextColor(ksHandle image, int32_t r, int32_t g, int32_t b) {
    HostGuardVoid("ksSetTextColor", [&] {
        if (VmIsTssMode())
            return;
        if (DRefPtr<CImage> i = ImageOf(image, "ksSetTextColor"))
            TextSetColor(*i, r, g, b);
    });
}

void KSAPI ksGetTextColor(KsColor* out, ksHandle image) {
    HostGuardVoid("ksGetTextColor", [&] {
        if (VmIsTssMode() || !out)
            return;
        if (DRefPtr<CImage> i = ImageOf(image, "ksGetTextColor")) {
            int32_t r, g, b;
            TextGetColor(*i, r, g, b);
            *out = KsColor{static_cast<uint8_t>(r), static_cast<uint8_t>(g),
                           static_cast<uint8_t>(b)};
        }
    });
}

void KSAPI ksGetTextExtent(KsSize* out, ksHandle text, const char* string) {
    HostGuardVoid("ksGetTextExtent", [&] {
        // A null string returns before the renderer is called, leaving *out unchanged.
        if (VmIsTssMode() || !out || !string)
            return;
        if (DRefPtr<CText> t = TextOf(text, "ksGetTextExtent")) {
            const DRect e = DGetTextRenderer().GetExtent(*t, string);
            *out = KsSize{e.width, e.height};
        }
    });
}

void KSAPI ksGetTextOutSize(KsSize* out, ksHandle text) {
    HostGuardVoid("ksGetTextOutSize", [&] {
        if (VmIsTssMode() || !out)
            return;
        if (DRefPtr<CText> t = TextOf(text, "ksGetTextOutSize"))
            *out = KsSize{t->lastOutput.width, t->lastOutput.height};
    });
}

int32_t KSAPI ksOutputText(ksHandle image, ksHandle text, const char* string) {
    return HostGuard("ksOutputText", 0, [&] {
        if (VmIsTssMode())
            return 0;
        DRefPtr<CImage> i = ImageOf(image, "ksOutputText");
        DRefPtr<CText> t = TextOf(text, "ksOutputText");
        // Returns 0 when either handle does not resolve; otherwise it returns the drawn height
        // from TextOutput.
        return i && t ? TextOutput(*i, *t, string) : 0;
    });
}

int32_t KSAPI ksOutputTextPos(ksHandle image, int32_t x, int32_t y, ksHandle text,
                              const char* string) {
    return HostGuard("ksOutputTextPos", 0, [&] {
        if (VmIsTssMode())
            return 0;
        DRefPtr<CImage> i = ImageOf(image, "ksOutputTextPos");
        DRefPtr<CText> t = TextOf(text, "ksOutputTextPos");
        return i && t ? TextOutputPos(*i, x, y, *t, string) : 0;
    });
}

ksHandle KSAPI ksCreateChar(const char* face, int32_t height, int32_t weight, int32_t italic,
                            int32_t fixedPitch, int32_t flags) {
    return HostGuard("ksCreateChar", static_cast<ksHandle>(nullptr), [&] {
        // As with ksCreateText, a failed TextCreateChar still goes to HostNewCell as an empty
        // pointer.
        return HostNewCell(KS_CELL_CHARSET, DRefPtr<DObject>(TextCreateChar(
                                                face, height, weight, italic, fixedPitch, flags)));
    });
}

void KSAPI ksDestroyChar(ksHandle charSet) {
    HostGuardVoid("ksDestroyChar",
                  [&] { HostDestroyCell(charSet, KS_CELL_CHARSET, "ksDestroyChar"); });
}

int32_t KSAPI ksRenderChar(ksHandle charSet, int32_t code) {
    return HostGuard("ksRenderChar", 0, [&] {
        DRefPtr<DAACharSet> s = CharOf(charSet, "ksRenderChar");
        // Codes outside 0 to 0xFFFF are refused before narrowing to uint16_t, so 0x10000 gives 0
        // rather than rendering code 0. Unlike ksDrawChar, this runs in TSS mode too.
        if (!s || code < 0 || code > 0xFFFF)
            return 0;
        return s->RenderChar(static_cast<uint16_t>(code)) ? 1 : 0;
    });
}

void KSAPI ksDrawChar(ksHandle image, int32_t x, int32_t y, ksHandle charSet) {
    HostGuardVoid("ksDrawChar", [&] {
        if (VmIsTssMode())
            return;
        DRefPtr<CImage> i = ImageOf(image, "ksDrawChar");
        DRefPtr<DAACharSet> s = CharOf(charSet, "ksDrawChar");
        if (i && s)
            TextDrawChar(*i, x, y, *s);
    });
}

int32_t KSAPI ksGetCharHeight(ksHandle charSet) {
    return HostGuard("ksGetCharHeight", 0, [&] {
        DRefPtr<DAACharSet> s = CharOf(charSet, "ksGetCharHeight");
        // The tmHeight of the set's metrics, or 0 for a handle that does not resolve.
        return s ? static_cast<int32_t>(s->GetMetrics().tmHeight) : 0;
    });
}


KsSize* KSAPI ksGetCharBoxSize(KsSize* out, ksHandle charSet) {
    // out is also the value given to HostGuard, and GlyphOut returns it on every path.
    return HostGuard("ksGetCharBoxSize", out,
                     [&] { return GlyphOut(out, charSet, "ksGetCharBoxSize", 0); });
}

KsPoint* KSAPI ksGetCharDrawPos(KsPoint* out, ksHandle charSet) {
    return HostGuard("ksGetCharDrawPos", out,
                     [&] { return GlyphOut(out, charSet, "ksGetCharDrawPos", 1); });
}

KsPoint* KSAPI ksGetCharFeedSize(KsPoint* out, ksHandle charSet) {
    return HostGuard("ksGetCharFeedSize", out,
                     [&] { return GlyphOut(out, charSet, "ksGetCharFeedSize", 2); });
}

}  // extern "C"
