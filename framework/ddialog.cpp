#include "framework/ddialog.h"

#include "framework/dapplication.h"

namespace kevra {

namespace {

BOOL CALLBACK SetDefaultGuiFont(HWND child, LPARAM) {
    SendMessageA(child, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), TRUE);
    return TRUE;
}

// Controls of a dialog whose font is not a Shift-JIS font get the default GUI
// font; the dialog keeps its own.
void ApplyFontRule(HWND dialog) {
    HFONT font = reinterpret_cast<HFONT>(SendMessageA(dialog, WM_GETFONT, 0, 0));
    if (!font)
        return;
    LOGFONTA logFont = {};
    if (!GetObjectA(font, sizeof(logFont), &logFont))
        return;
    if (logFont.lfCharSet != SHIFTJIS_CHARSET)
        EnumChildWindows(dialog, &SetDefaultGuiFont, 0);
}

}  // namespace

DDialog::DDialog(const DDialog& other) : DWindow(other), modal_(other.modal_) {}

DDialog& DDialog::operator=(const DDialog& other) {
    if (this != &other) {
        DWindow::operator=(other);
        modal_ = other.modal_;
    }
    return *this;
}

DDialog& DDialog::operator=(HWND hwnd) {
    DWindow::operator=(hwnd);
    return *this;
}

// The dialog is destroyed while the object is still a DDialog: its dialog
// procedure, hooks and handler see the destroy messages. Left to the base
// destructor, the procedure would call dialog handlers of an object that is
// no longer one.
DDialog::~DDialog() { Release(); }

bool DDialog::Create(const char* templateName, DWindow* parent, bool modal) {
    if (GetHandle())
        return false;
    HWND parentHandle = parent ? parent->GetHandle() : nullptr;
    if (modal) {
        modal_ = true;
        INT_PTR result = DialogBoxParamA(ApplicationInstance(), templateName, parentHandle,
                                         &DDialog::DialogProc, reinterpret_cast<LPARAM>(this));
        // A modal dialog's window never outlives the call; when it ended
        // without End, forget the dead handle.
        if (GetHandle() && !::IsWindow(GetHandle())) {
            DetachAllHooks();
            ClearRecord();
            SetCreated(false);
        }
        DwndRethrowPending();
        return result > 0;
    }
    modal_ = false;
    SetCreated(true);
    HWND hwnd = CreateDialogParamA(ApplicationInstance(), templateName, parentHandle,
                                   &DDialog::DialogProc, reinterpret_cast<LPARAM>(this));
    if (hwnd) {
        // Keep the record bound at WM_INITDIALOG with the hooks attached there.
        if (GetHandle() != hwnd)
            Bind(hwnd);
        modal_ = false;
        SetCreated(true);
    } else {
        SetCreated(false);
    }
    DwndRethrowPending();
    return hwnd != nullptr;
}

bool DDialog::CreateById(int templateId, DWindow* parent, bool modal) {
    return Create(MAKEINTRESOURCEA(templateId), parent, modal);
}

bool DDialog::End(bool ok) {
    if (!HasRecord())
        return false;
    if (!modal_)
        return true;
    EndDialog(GetHandle(), ok ? IDOK : -1);
    DetachAllHooks();
    ClearRecord();
    SetCreated(false);
    return true;
}

LRESULT DDialog::WindowProc(UINT message, WPARAM, LPARAM) {
    return message == WM_INITDIALOG ? TRUE : FALSE;
}

bool DDialog::HandleDialogMessage(MSG* msg) { return ::IsDialogMessageA(GetHandle(), msg) != 0; }

bool DDialog::PreTranslateDialogMessage(MSG* msg) {
    if (!modal_)
        TranslateMessage(msg);
    return false;
}

INT_PTR CALLBACK DDialog::DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!hwnd)
        return DefWindowProcA(hwnd, message, wParam, lParam);
    MSG msg = MakeMessageRecord(hwnd, message, wParam, lParam);

    DDialog* dialog = reinterpret_cast<DDialog*>(GetWindowLongPtrA(hwnd, DWLP_USER));
    if (!dialog) {
        if (message != WM_INITDIALOG || !lParam)
            return DefWindowProcA(hwnd, message, wParam, lParam);
        dialog = reinterpret_cast<DDialog*>(lParam);
        dialog->Bind(hwnd);
        dialog->SetCreated(false);
        SetWindowLongPtrA(hwnd, DWLP_USER, reinterpret_cast<LONG_PTR>(dialog));
    }
    try {
        if (message == WM_INITDIALOG)
            ApplyFontRule(hwnd);
        if (dialog->PreTranslateDialogMessage(&msg))
            return FALSE;
        LRESULT result = 0;
        if (dialog->RunHooks(&result, message, wParam, lParam))
            return result;
        return dialog->WindowProc(message, wParam, lParam);
    } catch (...) {
        DwndKeepPendingException();
        return FALSE;
    }
}

}  // namespace kevra
