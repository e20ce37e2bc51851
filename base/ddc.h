// Device contexts (Windows only) and the library's Shift-JIS text layout.
//
// DDeviceContext follows the ownership rules of the GDI wrappers (dgdi.h): the
// HDC sits in a shared record; the object that created it (`created`) deletes
// it on Release, on Delete and in its destructor; wrappers of a bare HDC and
// copies only name it. The creating operations refuse (false) while an HDC
// is held. A window's own context (GetDC / ReleaseDC) is DWindowDC of the
// window framework.
//
// A DRect passed to Windows becomes the RECT {x, y, x + width, y + height}.
#ifndef KS_BASE_DDC_H
#define KS_BASE_DDC_H

#include <windows.h>

#include <cstdint>

#include "base/dgdi.h"
#include "base/dhandlerecord.h"
#include "base/dobject.h"
#include "base/drefptr.h"

namespace kevra {

// Flags of DDeviceContext::LayoutText.
enum : uint32_t {
    DLAYOUT_MEASURE_ONLY = 0x1,      // nothing drawn, no measuring pre-pass
    DLAYOUT_RIGHT = 0x4,             // right-align lines that fit the width
    DLAYOUT_CENTER = 0x8,            // centre lines horizontally
    DLAYOUT_BOTTOM = 0x20,           // bottom-align a block that fits the height
    DLAYOUT_VCENTER = 0x40,          // centre a block that fits the height
    DLAYOUT_RIGHT_OVERFLOW = 0x80,   // right-align lines wider than the rectangle
    DLAYOUT_BOTTOM_OVERFLOW = 0x100, // bottom-align a block taller than the rectangle
    DLAYOUT_WRAP = 0x200,            // break lines at the rectangle's width
};

class DDeviceContext : public DObject {
public:
    DDeviceContext() = default;
    DDeviceContext(HDC dc);
    DDeviceContext(const DDeviceContext& other);
    DDeviceContext& operator=(const DDeviceContext& other);
    DDeviceContext& operator=(HDC dc);
    ~DDeviceContext() override;

    virtual bool Create(const char* driver, const char* device, const char* output,
                        const DEVMODEA* mode);
    virtual bool CreateCompatible(const DDeviceContext& other);
    // Compatible with the screen.
    virtual bool CreateCompatible();
    virtual bool CreateInfoContext(const char* driver, const char* device, const char* output,
                                   const DEVMODEA* mode);
    // Deletes the context when this object created it; then drops the record.
    virtual void Release();
    // Frees the context (DeleteDC), clears it in the shared record and drops
    // the record. False without a record.
    virtual bool Delete();
    virtual int GetDeviceCaps(int index);
    virtual int SaveDC();
    virtual bool RestoreDC(int savedState);
    virtual bool ResetDeviceMode(const DEVMODEA* mode);
    // Selects the object; returns a non-owning wrapper of what was selected
    // before.
    virtual DGdiObject SelectObject(const DGdiObject& object);
    // Tenths of a point to logical units along y.
    virtual int PointSizeToLogical(int tenthsOfPoint);
    virtual DPen GetCurrentPen();
    virtual DBrush GetCurrentBrush();
    virtual DPalette GetCurrentPalette();
    virtual DFont GetCurrentFont();
    virtual DBitmap GetCurrentBitmap();
    virtual COLORREF GetTextColor();
    virtual COLORREF SetTextColor(COLORREF colour);
    virtual bool GetFontMetrics(TEXTMETRICA* metrics);
    // Width and height of the first count bytes (0 = the whole text); (0, 0)
    // on failure.
    virtual DPoint GetTextExtent(const char* text, int count);
    virtual bool WriteText(int x, int y, const char* text, int count);
    virtual bool WriteTextWithOptions(int x, int y, UINT options, const DRect& clip,
                                      const char* text, int count, const INT* spacing);
    virtual bool WriteTextWithOptions(int x, int y, UINT options, const DRect& clip,
                                      const char* text, const INT* spacing);
    virtual bool WriteTextWithOptions(int x, int y, UINT options, const char* text, int count,
                                      const INT* spacing);
    virtual bool WriteTextWithOptions(int x, int y, UINT options, const char* text,
                                      const INT* spacing);
    virtual int DrawTextFormatted(const char* text, int count, const DRect& rect, UINT format);
    virtual int DrawTextFormatted(const char* text, const DRect& rect, UINT format);

    // Lays a Shift-JIS text out in the rectangle line by line and draws it
    // (or only measures it with DLAYOUT_MEASURE_ONLY). length is in bytes (0 =
    // the whole text); scroll.x is the first byte column shown of each line,
    // scroll.y the number of leading lines left out; tabSize is the distance
    // of the tab stops in bytes. Returns (0, 0, widest shown line part, sum of
    // the line heights).
    virtual DRect LayoutText(const char* text, uint32_t length, const DRect& rect, DPoint scroll,
                             int32_t tabSize, uint32_t flags);
    virtual DRect LayoutText(const char* text, const DRect& rect, DPoint scroll, int32_t tabSize,
                             uint32_t flags);
    virtual DRect LayoutText(const char* text, const DRect& rect, DPoint scroll, uint32_t flags);
    virtual DRect LayoutText(const char* text, const DRect& rect, uint32_t flags);

    virtual COLORREF GetBkColor();
    virtual COLORREF SetBkColor(COLORREF colour);
    virtual int GetBkMode();
    virtual int SetBkMode(int mode);
    virtual bool PatBlt(int x, int y, int width, int height, DWORD rop);
    virtual bool BitBlt(int x, int y, int width, int height, const DDeviceContext& source,
                        int sourceX, int sourceY, DWORD rop);
    virtual bool MoveTo(int x, int y);
    virtual bool MoveTo(int x, int y, DPoint& previous);
    virtual bool DrawLine(int x1, int y1, int x2, int y2);
    virtual bool LineTo(int x, int y);
    // Top and left edges with topLeft, right and bottom edges with bottomRight
    // (which stays selected). The bottom-right corner pixel is not drawn.
    virtual bool DrawFrame3D(const DRect& rect, const DPen& topLeft, const DPen& bottomRight);
    virtual bool DrawFrame3D(int x, int y, int width, int height, const DPen& topLeft,
                             const DPen& bottomRight);
    virtual bool FrameRect(const DRect& rect);
    virtual bool FrameRect(int x, int y, int width, int height);

    HDC GetHandle() const { return record_.Get(); }
    bool IsCreated() const { return record_.IsCreated(); }

protected:
    // Takes a new HDC as owner; false for null.
    bool Adopt(HDC dc) { return record_.Adopt(dc); }
    // A fresh record holding dc.
    void Bind(HDC dc, bool created) { record_.Bind(dc, created); }
    bool HasRecord() const { return record_.HasRecord(); }
    // Sets the shared record's HDC to null, drops the record, clears created.
    void ClearRecord() { record_.Clear(); }

private:
    DHandleRecord<HDC> record_;
};

}  // namespace kevra

#endif
