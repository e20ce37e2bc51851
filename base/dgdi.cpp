/*
 * Implements the GDI wrappers over a shared DHandleRecord. Creators check CanCreate, make one GDI
 * call and hand the handle to Adopt; queries go through GetInfo to GetObjectA. Copies share the
 * record. Release calls Delete only when the record reports IsCreated, so other holders just drop
 * the record. Also keeps the module that the Load overloads without a module read from, and builds
 * headers for 16-bit DIB sections.
 */
#include "base/dgdi.h"

#include <cstring>

#include "base/ddc.h"
#include "base/dstr.h"
#include "base/dthread.h"

namespace kevra {

namespace {
// Null until DSetResourceInstance is called.
HINSTANCE g_resourceInstance = nullptr;
}

void DSetResourceInstance(HINSTANCE instance) { g_resourceInstance = instance; }

HINSTANCE DGetResourceInstance() {
    // GetModuleHandleA(nullptr) gives the module of the program file itself.
    return g_resourceInstance ? g_resourceInstance : GetModuleHandleA(nullptr);
}

DDib16Info DMakeDib16Info(int32_t width, int32_t height, bool rgb565) {
    DDib16Info info = {};
    info.header.biSize = sizeof(BITMAPINFOHEADER);
    info.header.biWidth = width;
    // A negative height makes the DIB top-down: row 0 is the top row.
    info.header.biHeight = -height;
    info.header.biPlanes = 1;
    info.header.biBitCount = 16;
    // BI_BITFIELDS makes GDI read the three masks right after the header, which is why DDib16Info
    // keeps the masks there. RGB565 gives red bits 11-15, green bits 5-10 and blue bits 0-4.
    // RGB555 gives five bits each and leaves bit 15 unused.
    info.header.biCompression = BI_BITFIELDS;
    info.masks[0] = rgb565 ? 0xF800 : 0x7C00;
    info.masks[1] = rgb565 ? 0x07E0 : 0x03E0;
    info.masks[2] = 0x001F;
    return info;
}

// ---- DGdiObject ----

DGdiObject::DGdiObject(HGDIOBJ handle) : record_(handle) {}

// The copy shares the record, so only the object that created the handle deletes it.
DGdiObject::DGdiObject(const DGdiObject& other) : DObject(other), record_(other.record_) {}

DGdiObject& DGdiObject::operator=(const DGdiObject& other) {
    // Release is passed as the way to let go of whatever this object held before it names the
    // other's record.
    record_.Assign(other.record_, [this] { Release(); });
    return *this;
}

DGdiObject& DGdiObject::operator=(HGDIOBJ handle) {
    record_.Assign(handle, [this] { Release(); });
    return *this;
}

// The qualified call names the base Release; during destruction a derived override would not run
// anyway.
DGdiObject::~DGdiObject() { DGdiObject::Release(); }

bool DGdiObject::GetInfo(int size, void* buffer) {
    return ::GetObjectA(GetHandle(), size, buffer) != 0;
}

void DGdiObject::Release() {
    // Only an owning object deletes the handle; any other just drops the record.
    if (record_.IsCreated())
        Delete();
    record_.Drop();
}

bool DGdiObject::Delete() {
    // DeleteObject's own result is not checked; the answer is Free's.
    return record_.Free([](HGDIOBJ handle) { DeleteObject(handle); });
}

int DGdiObject::QueryObject(int size, void* buffer) {
    // Unlike GetInfo, this returns GetObjectA's byte count, which is 0 on failure.
    return ::GetObjectA(GetHandle(), size, buffer);
}

bool DGdiObject::SetStock(int index) {
    HGDIOBJ stock = GetStockObject(index);
    if (!stock)
        return false;
    // Binding with false marks the stock handle as not created here, so Release never deletes it.
    record_.Bind(stock, false);
    return true;
}

DWORD DGdiObject::GetObjectType() { return ::GetObjectType(GetHandle()); }

// ---- DPen ----

DPen::~DPen() = default;

bool DPen::CreateIndirect(const LOGPEN* logPen) {
    return CanCreate() && Adopt(CreatePenIndirect(logPen));
}

bool DPen::Create(int style, int width, COLORREF colour) {
    LOGPEN pen = {};
    pen.lopnStyle = static_cast<UINT>(style);
    pen.lopnWidth.x = width;
    // Only the x member carries the pen width.
    pen.lopnWidth.y = 0;
    pen.lopnColor = colour;
    return CreateIndirect(&pen);
}

bool DPen::ExtCreate(DWORD style, DWORD width, const LOGBRUSH* brush, DWORD styleCount,
                     const DWORD* styles) {
    return CanCreate() && Adopt(ExtCreatePen(style, width, brush, styleCount, styles));
}

bool DPen::GetExtLogPen(EXTLOGPEN* buffer) { return GetInfo(sizeof(EXTLOGPEN), buffer); }

bool DPen::GetLogPen(LOGPEN* buffer) { return GetInfo(sizeof(LOGPEN), buffer); }

// ---- DFont ----

DFont::~DFont() = default;

bool DFont::CreateIndirect(const LOGFONTA* logFont) {
    return CanCreate() && Adopt(CreateFontIndirectA(logFont));
}

bool DFont::Create(int height, int width, int escapement, int orientation, int weight,
                   BYTE italic, BYTE underline, BYTE strikeOut, BYTE charSet, BYTE outPrecision,
                   BYTE clipPrecision, BYTE quality, BYTE pitchAndFamily, const char* faceName) {
    LOGFONTA font;
    // Zeroing first leaves every field not set below at 0, including the face name.
    std::memset(&font, 0, sizeof(font));
    font.lfHeight = height;
    font.lfWidth = width;
    font.lfEscapement = escapement;
    font.lfOrientation = orientation;
    font.lfWeight = weight;
    font.lfItalic = italic;
    font.lfUnderline = underline;
    font.lfStrikeOut = strikeOut;
    font.lfCharSet = charSet;
    font.lfOutPrecision = outPrecision;
    font.lfClipPrecision = clipPrecision;
    font.lfQuality = quality;
    font.lfPitchAndFamily = pitchAndFamily;
    // Without a name the face stays empty and GDI chooses one.
    if (faceName)
        DStrCopyN(font.lfFaceName, faceName, sizeof(font.lfFaceName));
    return CreateIndirect(&font);
}

bool DFont::CreateFixed(int height, int weight, const char* faceName) {
    // Width, angles, style flags, precisions and quality are all 0; only height, weight and face
    // name vary.
    return Create(height, 0, 0, 0, weight, 0, 0, 0, SHIFTJIS_CHARSET, 0, 0, 0,
                  FIXED_PITCH | FF_MODERN, faceName);
}

bool DFont::CreateVariable(int height, int weight, const char* faceName) {
    return Create(height, 0, 0, 0, weight, 0, 0, 0, SHIFTJIS_CHARSET, 0, 0, 0,
                  VARIABLE_PITCH | FF_DONTCARE, faceName);
}

bool DFont::GetLogFont(LOGFONTA* buffer) { return GetInfo(sizeof(LOGFONTA), buffer); }

// ---- DBrush ----

DBrush::~DBrush() = default;

bool DBrush::CreateSolid(COLORREF colour) { return CanCreate() && Adopt(CreateSolidBrush(colour)); }

bool DBrush::CreateHatch(int hatchStyle, COLORREF colour) {
    return CanCreate() && Adopt(CreateHatchBrush(hatchStyle, colour));
}

bool DBrush::GetLogBrush(LOGBRUSH* buffer) { return GetInfo(sizeof(LOGBRUSH), buffer); }

// ---- DBitmap ----

DBitmap::~DBitmap() = default;

bool DBitmap::CreateIndirect(const BITMAP* bitmap) {
    return CanCreate() && Adopt(CreateBitmapIndirect(bitmap));
}

bool DBitmap::Create(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits) {
    return CanCreate() && Adopt(CreateBitmap(width, height, planes, bitsPerPixel, bits));
}

bool DBitmap::CreateCompatible(const DDeviceContext& dc, int width, int height) {
    // The bitmap takes the pixel format of dc's device.
    return CanCreate() && Adopt(CreateCompatibleBitmap(dc.GetHandle(), width, height));
}

bool DBitmap::CreateDIBitmap(const DDeviceContext& dc, const BITMAPINFOHEADER* header, DWORD init,
                             const void* bits, const BITMAPINFO* info, UINT usage) {
    return CanCreate() && Adopt(::CreateDIBitmap(dc.GetHandle(), header, init, bits, info, usage));
}

bool DBitmap::CreateDIBitmap(const DDeviceContext& dc, const BITMAPINFOHEADER* header) {
    // With init 0 and no bits, the pixels are left uninitialised.
    return CreateDIBitmap(dc, header, 0, nullptr, nullptr, DIB_RGB_COLORS);
}

void* DBitmap::CreateDIBSection(const DDeviceContext& dc, const BITMAPINFO* info, UINT usage) {
    if (!CanCreate())
        return nullptr;
    void* bits = nullptr;
    HBITMAP bitmap = ::CreateDIBSection(dc.GetHandle(), info, usage, &bits, nullptr, 0);
    // The pixel pointer is returned only when Adopt took the handle; the pixel memory lasts as
    // long as the bitmap.
    if (!Adopt(bitmap))
        return nullptr;
    return bits;
}

bool DBitmap::Load(const DModule& module, const char* name) {
    return CanCreate() && Adopt(LoadBitmapA(module.GetHandle(), name));
}

bool DBitmap::Load(const DModule& module, int id) {
    return Load(module, MAKEINTRESOURCEA(id));
}

// Names resolve in the module from DGetResourceInstance, so resources in an instance set by
// DSetResourceInstance are found.
bool DBitmap::Load(const char* name) { return Load(DModule(DGetResourceInstance()), name); }

// MAKEINTRESOURCEA turns a numeric id into the name form that LoadBitmapA takes.
bool DBitmap::Load(int id) { return Load(MAKEINTRESOURCEA(id)); }

bool DBitmap::GetDIBSection(DIBSECTION* buffer) { return GetInfo(sizeof(DIBSECTION), buffer); }

bool DBitmap::GetBitmap(BITMAP* buffer) { return GetInfo(sizeof(BITMAP), buffer); }

// ---- DPalette ----

DPalette::~DPalette() = default;

bool DPalette::Create(const LOGPALETTE* palette) { return CanCreate() && Adopt(CreatePalette(palette)); }

// For a palette, GetObjectA stores the number of entries as one WORD.
bool DPalette::GetEntryCount(WORD* buffer) { return GetInfo(sizeof(WORD), buffer); }

}  // namespace kevra
