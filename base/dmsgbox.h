// The one function that shows the program's message boxes.
//
// Every message box of the engine, the framework and the game goes through
// DMessageBox, so that tests can run without anyone to press a button:
//
//   KESTRUNE_TEST_UI          unset or empty: MessageBoxA is shown as usual.
//                             "stdout": no box; each call is recorded as one
//                             line on standard output.
//                             anything else: no box; each call is appended as
//                             one line to the file of that name.
//   KESTRUNE_TEST_UI_ANSWERS  the answers of the recorded boxes, one per call in
//                             order, separated by commas: ok, cancel, abort,
//                             retry, ignore, yes, no, tryagain, continue, or a
//                             decimal number. When it is unset or used up, a
//                             box answers with its default button (MB_DEFBUTTON1
//                             to 3 of the type's buttons). A new list (the
//                             variable set to another text, or unset) starts
//                             again at its first answer. A new list (the
//                             variable set to another text, or unset) starts
//                             again at its first answer.
//
// A recorded line is
//   MessageBox<TAB>type<TAB>caption<TAB>text<TAB>answer<LF>
// with the type in hexadecimal ("0x00000024") and the answer in decimal. The
// caption and text are the Shift-JIS bytes given, with "\" written "\\", tab,
// CR and LF written "\t", "\r", "\n" and other bytes below 0x20 as "\xNN";
// double-byte characters are copied whole (a trail byte 0x5C stays as it is).
// A missing caption or text is recorded as empty.
//
// The native build has no windows: there the function records as above when
// KESTRUNE_TEST_UI is set, and otherwise writes the line to standard error and
// takes the default answer. The few Win32 names a caller needs are defined
// here for it.
#ifndef KS_BASE_DMSGBOX_H
#define KS_BASE_DMSGBOX_H

#ifdef _WIN32
#include <windows.h>
#else
using HWND = struct HWND__*;
using UINT = unsigned int;
enum : UINT {
    MB_OK = 0x0, MB_OKCANCEL = 0x1, MB_ABORTRETRYIGNORE = 0x2, MB_YESNOCANCEL = 0x3,
    MB_YESNO = 0x4, MB_RETRYCANCEL = 0x5, MB_CANCELTRYCONTINUE = 0x6,
    MB_ICONHAND = 0x10, MB_ICONERROR = 0x10, MB_ICONQUESTION = 0x20, MB_ICONEXCLAMATION = 0x30,
    MB_ICONWARNING = 0x30, MB_ICONASTERISK = 0x40, MB_ICONINFORMATION = 0x40,
    MB_DEFBUTTON1 = 0x0, MB_DEFBUTTON2 = 0x100, MB_DEFBUTTON3 = 0x200,
    MB_TYPEMASK = 0xF, MB_ICONMASK = 0xF0, MB_DEFMASK = 0xF00,
};
enum : int {
    IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7,
    IDTRYAGAIN = 10, IDCONTINUE = 11,
};
#endif

namespace kevra {

// Shows (or, under the test seam, records) a message box owned by owner (may
// be null) and returns the answer (IDOK, IDYES, ...).
int DMessageBox(HWND owner, const char* text, const char* caption, UINT type);

}  // namespace kevra

#endif
