// The About box.
#include "engine/aboutdialog.h"

#include <shellapi.h>

#include "engine/resource.h"
#include "framework/dapplication.h"

namespace kevra {

namespace {
// Set at WM_INITDIALOG; the mail address is opened through its mailto: form, while the web text is
// opened as shown.
const char* const kVersionText = "Kestrune script engine\r\nversion 1.0 (x64)";
const char* const kMailText = "kestrune@example.org";
const char* const kMailLink = "mailto:kestrune@example.org";
const char* const kWebText = "https://example.org/kestrune/";
}  // namespace

// The window goes first, while this object can still answer its messages;
// the font it drew with is deleted after.
CAboutDialog::~CAboutDialog()
{
    Release();
    // Close may already have deleted the font and nulled the handle, so the font is never deleted
    // twice.
    if (linkFont_)
        DeleteObject(linkFont_);
}

bool CAboutDialog::Run(DWindow* owner, const char* message)
{
    if (GetHandle())
        return false;
    LOGFONTA font = {};
    // A negative height asks GDI for that character height; -12 is kept only when the icon-title
    // font cannot be read.
    LONG height = -12;
    LOGFONTA iconFont = {};
    if (SystemParametersInfoA(SPI_GETICONTITLELOGFONT, sizeof iconFont, &iconFont, 0))
        height = iconFont.lfHeight;
    font.lfHeight = height;
    font.lfWeight = FW_BOLD;
    font.lfUnderline = TRUE;
    font.lfCharSet = DEFAULT_CHARSET;
    lstrcpynA(font.lfFaceName, "ＭＳ Ｐゴシック", LF_FACESIZE);
    linkFont_ = CreateFontIndirectA(&font);
    // The second face name is tried only when the first yields no font.
    if (!linkFont_) {
        lstrcpynA(font.lfFaceName, "ＭＳ ゴシック", LF_FACESIZE);
        linkFont_ = CreateFontIndirectA(&font);
    }
    // A null message becomes empty, so WM_INITDIALOG always has text to set.
    message_ = message ? message : "";
    hand_ = LoadCursorA(ApplicationInstance(), MAKEINTRESOURCEA(IDC_HANDCURSOR));
    return CreateById(IDD_ABOUT, owner, true);
}

void CAboutDialog::Close()
{
    // With the font gone, WM_CTLCOLORSTATIC skips selecting it for the links.
    if (linkFont_) {
        DeleteObject(linkFont_);
        linkFont_ = nullptr;
    }
    if (GetHandle() && IsModal())
        End(true);
}

LRESULT CAboutDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        SetDlgItemTextA(GetHandle(), IDC_ABOUT_VERSION, kVersionText);
        SetDlgItemTextA(GetHandle(), IDC_ABOUT_MAIL, kMailText);
        SetDlgItemTextA(GetHandle(), IDC_ABOUT_WEB, kWebText);
        SetDlgItemTextA(GetHandle(), IDC_ABOUT_MESSAGE, message_.GetChars());
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK:
            Close();
            break;
        case IDC_ABOUT_MAIL:
            ShellExecuteA(GetHandle(), "open", kMailLink, nullptr, nullptr, SW_SHOWNORMAL);
            break;
        case IDC_ABOUT_WEB:
            ShellExecuteA(GetHandle(), "open", kWebText, nullptr, nullptr, SW_SHOWNORMAL);
            break;
        default:
            break;  // IDCANCEL (Escape) does nothing
        }
        return TRUE;
    case WM_SETCURSOR: {
        HWND over = reinterpret_cast<HWND>(wParam);
        int id = over ? GetDlgCtrlID(over) : 0;
        if (id == IDC_ABOUT_MAIL || id == IDC_ABOUT_WEB) {
            SetCursor(hand_);
            // TRUE in DWLP_MSGRESULT says the cursor was set, so the dialog manager does not put
            // the class cursor back over the hand.
            SetWindowLongPtrA(GetHandle(), DWLP_MSGRESULT, TRUE);
            return TRUE;
        }
        return FALSE;
    }
    case WM_CTLCOLORSTATIC: {
        HWND control = reinterpret_cast<HWND>(lParam);
        int id = GetDlgCtrlID(control);
        // Only the two link statics are restyled; FALSE leaves every other static to the default
        // colors.
        if (id != IDC_ABOUT_MAIL && id != IDC_ABOUT_WEB)
            return FALSE;
        HDC dc = reinterpret_cast<HDC>(wParam);
        if (linkFont_)
            SelectObject(dc, linkFont_);
        SetTextColor(dc, RGB(0, 0, 255));
        SetBkMode(dc, TRANSPARENT);
        char text[128];
        // The control is resized to its text's extent in the link font, so hover and clicks match
        // the drawn text; text beyond 127 characters is measured cut.
        int n = GetWindowTextA(control, text, sizeof text);
        SIZE extent;
        if (n > 0 && GetTextExtentPoint32A(dc, text, n, &extent))
            SetWindowPos(control, nullptr, 0, 0, extent.cx, extent.cy,
                         SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        // The null brush leaves the dialog's own background under the transparent text.
        return reinterpret_cast<LRESULT>(GetStockObject(NULL_BRUSH));
    }
    case WM_CLOSE:
        // The close box ends the box the same way OK does, while Escape (IDCANCEL) is ignored
        // above.
        Close();
        return TRUE;
    default:
        return FALSE;
    }
}

}  // namespace kevra
