// The About box: version and credit text, two link texts and the about
// message that ksSetCopyright sets.
#ifndef KS_ENGINE_ABOUTDIALOG_H
#define KS_ENGINE_ABOUTDIALOG_H

#include <windows.h>

#include "base/dstring.h"
#include "framework/ddialog.h"

namespace kevra {

class CAboutDialog : public DDialog {
public:
    CAboutDialog() = default;
    ~CAboutDialog() override;

    // Runs the box modally over owner with the about message.
    bool Run(DWindow* owner, const char* message);
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void Close();

    HFONT linkFont_ = nullptr;
    HCURSOR hand_ = nullptr;
    DString message_;
};

}  // namespace kevra

#endif
