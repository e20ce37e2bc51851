#include "framework/dwindowdc.h"

namespace kevra {

DWindowDC::DWindowDC(const DWindowDC& other) : DDeviceContext(other), window_(other.window_) {}

DWindowDC& DWindowDC::operator=(const DWindowDC& other) {
    if (this != &other) {
        DDeviceContext::operator=(other);
        window_ = other.window_;
    }
    return *this;
}

// The base destructor would free the context with DeleteDC; a window's
// context goes back with ReleaseDC, so it is released here.
DWindowDC::~DWindowDC() { Release(); }

bool DWindowDC::Delete() {
    if (!HasRecord())
        return false;
    if (GetHandle())
        ReleaseDC(window_.GetHandle(), GetHandle());
    ClearRecord();
    window_.Release();
    return true;
}

bool DWindowDC::Get(DWindow& window, bool client) {
    if (GetHandle())
        return false;
    HDC dc = client ? ::GetDC(window.GetHandle()) : ::GetWindowDC(window.GetHandle());
    if (!dc)
        return false;
    Bind(dc, true);
    window_ = window;
    return true;
}

}  // namespace kevra
