// The one function that shows the program's message boxes (Windows only).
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
//                             to 3 of the type's buttons).
//
// A recorded line is
//   MessageBox<TAB>type<TAB>caption<TAB>text<TAB>answer<LF>
// with the type in hexadecimal ("0x00000024") and the answer in decimal. The
// caption and text are the Shift-JIS bytes given, with "\" written "\\", tab,
// CR and LF written "\t", "\r", "\n" and other bytes below 0x20 as "\xNN";
// double-byte characters are copied whole (a trail byte 0x5C stays as it is).
// A missing caption or text is recorded as empty.
#ifndef KS_BASE_DMSGBOX_H
#define KS_BASE_DMSGBOX_H

#include <windows.h>

namespace kevra {

// Shows (or, under the test seam, records) a message box owned by owner (may
// be null) and returns the answer (IDOK, IDYES, ...).
int DMessageBox(HWND owner, const char* text, const char* caption, UINT type);

}  // namespace kevra

#endif
