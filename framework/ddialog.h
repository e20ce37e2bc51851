// Dialogs made from dialog templates of the program's resources.
//
// A dialog is bound to its object at WM_INITDIALOG (the object is the creation
// parameter; it is kept in DWLP_USER). Messages go through DDialog::DialogProc
// to PreTranslateDialogMessage (true: the procedure returns FALSE at once),
// then the hooks, then WindowProc, whose result is the dialog-procedure result
// (TRUE = handled). When the template's font is not a Shift-JIS font, every
// control gets the default GUI font before the dialog's own WM_INITDIALOG
// handling runs.
#ifndef KS_FRAMEWORK_DDIALOG_H
#define KS_FRAMEWORK_DDIALOG_H

#include <windows.h>

#include "framework/dwindow.h"

namespace kevra {

class DDialog : public DWindow {
public:
    DDialog() = default;
    DDialog(const DDialog& other);
    // Shares the other dialog's record (created cleared) and copies modal.
    DDialog& operator=(const DDialog& other);
    DDialog& operator=(HWND hwnd);
    ~DDialog() override;

    // Modal: runs the dialog and returns true when it ended with End(true)
    // (any positive result). Modeless: true when the dialog was made; this
    // object then owns it. Refused while the object holds a window.
    bool Create(const char* templateName, DWindow* parent, bool modal);
    bool CreateById(int templateId, DWindow* parent, bool modal);
    // Ends a modal dialog with IDOK (ok) or -1 and lets go of it; leaves a
    // modeless dialog open. False without a record.
    bool End(bool ok);
    bool IsModal() const { return modal_; }

    // TRUE for WM_INITDIALOG, FALSE for every other message.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    virtual bool HandleDialogMessage(MSG* msg);
    // TranslateMessage for a modeless dialog; returns false.
    virtual bool PreTranslateDialogMessage(MSG* msg);

    static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

private:
    bool modal_ = false;
};

}  // namespace kevra

#endif
