// GDI object wrappers (Windows only): pens, fonts, brushes, bitmaps, palettes.
//
// The handle sits in a shared counted record. The object that created or
// loaded it (`created`) deletes it on Release, on Delete and in its
// destructor; wrappers made from a bare handle, copies, stock objects and the
// previous selections a device context hands back only name it. Delete clears
// the handle in the shared record, so every copy sees it gone.
//
// Create and load operations follow one rule: refused (false, no GDI call)
// while a non-null handle is held; false when GDI gives null; otherwise the
// object takes a fresh record and becomes its owner. Query operations read
// the object's record with GetObjectA and are true when it returned non-zero.
#ifndef KS_BASE_DGDI_H
#define KS_BASE_DGDI_H

#include <windows.h>

#include <cstdint>

#include "base/dhandlerecord.h"
#include "base/dobject.h"
#include "base/drefptr.h"

namespace kevra {

class DDeviceContext;
class DModule;

// The module that bitmaps named without a module are loaded from. The
// application object sets it to the program's instance; until then it is the
// program file's module.
void DSetResourceInstance(HINSTANCE instance);
HINSTANCE DGetResourceInstance();

// The system rectangle {x, y, x + width, y + height} of a DRect.
inline RECT ToRect(const DRect& r) {
    RECT rect = {r.x, r.y, r.x + r.width, r.y + r.height};
    return rect;
}

// The description of a top-down 16-bit DIB section with bit fields: RGB565
// when rgb565, otherwise RGB555. Get() is what CreateDIBSection takes.
struct DDib16Info {
    BITMAPINFOHEADER header;
    DWORD masks[3];
    const BITMAPINFO* Get() const { return reinterpret_cast<const BITMAPINFO*>(this); }
};
DDib16Info DMakeDib16Info(int32_t width, int32_t height, bool rgb565);

class DGdiObject : public DObject {
public:
    DGdiObject() = default;
    DGdiObject(HGDIOBJ handle);
    DGdiObject(const DGdiObject& other);
    DGdiObject& operator=(const DGdiObject& other);
    DGdiObject& operator=(HGDIOBJ handle);
    ~DGdiObject() override;

    // Deletes the handle when this object owns it; then drops the record.
    virtual void Release();
    // Deletes the handle (whoever made it), clears it in the shared record and
    // drops the record. False without a record.
    virtual bool Delete();
    virtual int QueryObject(int size, void* buffer);
    // Names a stock object (never deleted); whatever was held is dropped
    // without being deleted. False when the index names no stock object.
    virtual bool SetStock(int index);
    virtual DWORD GetObjectType();

    HGDIOBJ GetHandle() const { return record_.Get(); }
    bool IsCreated() const { return record_.IsCreated(); }

protected:
    // Steps 1 to 3 of the creation rule around one GDI call: true when no
    // handle is held (the call may go ahead).
    bool CanCreate() const { return GetHandle() == nullptr; }
    // Takes a new handle as owner; false for null.
    bool Adopt(HGDIOBJ handle) { return record_.Adopt(handle); }
    // The query rule: GetObjectA(handle, size, buffer) != 0.
    bool GetInfo(int size, void* buffer);

private:
    DHandleRecord<HGDIOBJ> record_;
};

// Constructors and assignments of a derived class: the same as the base's.
#define KS_DGDI_WRAPPER_COMMON(Class)                                   \
    Class() = default;                                                  \
    Class(HGDIOBJ handle) : DGdiObject(handle) {}                       \
    Class(const Class& other) : DGdiObject(other) {}                    \
    Class& operator=(const Class& other) {                              \
        DGdiObject::operator=(other);                                   \
        return *this;                                                   \
    }                                                                   \
    Class& operator=(HGDIOBJ handle) {                                  \
        DGdiObject::operator=(handle);                                  \
        return *this;                                                   \
    }                                                                   \
    ~Class() override;

class DPen : public DGdiObject {
public:
    KS_DGDI_WRAPPER_COMMON(DPen)

    virtual bool CreateIndirect(const LOGPEN* logPen);
    virtual bool Create(int style, int width, COLORREF colour);
    virtual bool ExtCreate(DWORD style, DWORD width, const LOGBRUSH* brush, DWORD styleCount,
                           const DWORD* styles);
    // EXTLOGPEN with room for one style entry.
    virtual bool GetExtLogPen(EXTLOGPEN* buffer);
    virtual bool GetLogPen(LOGPEN* buffer);
};

class DFont : public DGdiObject {
public:
    KS_DGDI_WRAPPER_COMMON(DFont)

    virtual bool CreateIndirect(const LOGFONTA* logFont);
    // The face name is cut to its first 31 bytes; null or "" leaves it empty.
    virtual bool Create(int height, int width, int escapement, int orientation, int weight,
                        BYTE italic, BYTE underline, BYTE strikeOut, BYTE charSet,
                        BYTE outPrecision, BYTE clipPrecision, BYTE quality,
                        BYTE pitchAndFamily, const char* faceName);
    // A Shift-JIS font, fixed pitch and modern family (FIXED_PITCH | FF_MODERN).
    virtual bool CreateFixed(int height, int weight, const char* faceName);
    // The same with VARIABLE_PITCH | FF_DONTCARE.
    virtual bool CreateVariable(int height, int weight, const char* faceName);
    virtual bool GetLogFont(LOGFONTA* buffer);
};

class DBrush : public DGdiObject {
public:
    KS_DGDI_WRAPPER_COMMON(DBrush)

    virtual bool CreateSolid(COLORREF colour);
    virtual bool CreateHatch(int hatchStyle, COLORREF colour);
    virtual bool GetLogBrush(LOGBRUSH* buffer);
};

class DBitmap : public DGdiObject {
public:
    KS_DGDI_WRAPPER_COMMON(DBitmap)

    virtual bool CreateIndirect(const BITMAP* bitmap);
    virtual bool Create(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits);
    virtual bool CreateCompatible(const DDeviceContext& dc, int width, int height);
    virtual bool CreateDIBitmap(const DDeviceContext& dc, const BITMAPINFOHEADER* header,
                                DWORD init, const void* bits, const BITMAPINFO* info, UINT usage);
    virtual bool CreateDIBitmap(const DDeviceContext& dc, const BITMAPINFOHEADER* header);
    // The pixel pointer of the new DIB section, or null when refused or failed.
    virtual void* CreateDIBSection(const DDeviceContext& dc, const BITMAPINFO* info, UINT usage);
    virtual bool Load(const DModule& module, const char* name);
    virtual bool Load(const DModule& module, int id);
    // From the resource instance (DGetResourceInstance).
    virtual bool Load(const char* name);
    virtual bool Load(int id);
    virtual bool GetDIBSection(DIBSECTION* buffer);
    virtual bool GetBitmap(BITMAP* buffer);
};

class DPalette : public DGdiObject {
public:
    KS_DGDI_WRAPPER_COMMON(DPalette)

    virtual bool Create(const LOGPALETTE* palette);
    // The palette's entry count (a WORD) into buffer.
    virtual bool GetEntryCount(WORD* buffer);
};

#undef KS_DGDI_WRAPPER_COMMON

}  // namespace kevra

#endif
