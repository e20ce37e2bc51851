// The device context of a window (GetDC or GetWindowDC), given back with
// ReleaseDC.
#ifndef KS_FRAMEWORK_DWINDOWDC_H
#define KS_FRAMEWORK_DWINDOWDC_H

#include <windows.h>

#include "base/ddc.h"
#include "framework/dwindow.h"

namespace kevra {

class DWindowDC : public DDeviceContext {
public:
    DWindowDC() = default;
    // Shares both records; neither copy owns the context.
    DWindowDC(const DWindowDC& other);
    DWindowDC& operator=(const DWindowDC& other);
    ~DWindowDC() override;

    // ReleaseDC with the window's HWND, clears the HDC in the shared record,
    // drops it and lets go of the window. False without a record.
    bool Delete() override;
    // The client area's context (client true) or the whole window's. False
    // while a context is held or when Windows gives none.
    virtual bool Get(DWindow& window, bool client);

    const DWindow& GetWindow() const { return window_; }

private:
    DWindow window_;
};

}  // namespace kevra

#endif
