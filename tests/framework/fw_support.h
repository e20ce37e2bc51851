// Shared set-up of the Windows tests of the framework and the units over it:
// one application object for the test program, with its settings in a
// private temporary folder; a window for a test suite; the message pump that
// waits for a condition; file names of the test process in the temporary
// folder.
#ifndef KS_TESTS_FRAMEWORK_FW_SUPPORT_H
#define KS_TESTS_FRAMEWORK_FW_SUPPORT_H

#include <windows.h>

#include <functional>
#include <string>

#include "framework/dapplication.h"
#include "framework/dwindow.h"

namespace fwtest {

// Initialises the application object once (classes, COM) and points its
// settings at a fresh temporary folder; returns it.
kevra::DApplication& App();

// The folder the settings ini file lives in ("/" form, ends in "/").
const std::string& SettingsFolder();

// The settings ini file of App() (Windows form).
std::string SettingsIniPath();

// Reads a value of the settings ini file directly.
std::string ReadIni(const char* section, const char* key);

// Writes a value of the settings ini file directly.
void WriteIni(const char* section, const char* key, const char* value);

// Runs the thread's queue until it is empty (posted and sent messages,
// paints and timers that are due).
void Drain();

// Runs the thread's queue until it is empty, translating and dispatching
// every message.
void Pump();

// Pumps (as Pump) and then asks done(), every 10 ms for about five seconds,
// until it holds; false when it never did. seen, when given, is shown every
// message before it is dispatched.
bool PumpUntil(const std::function<bool()>& done,
               const std::function<void(const MSG&)>& seen = nullptr);

// A window for a test suite, made after App(): title, style and extended
// style as given, at (0, 0) with the given size; null when it cannot be made.
kevra::DWindow* CreateSuiteWindow(const char* title, DWORD style, DWORD exStyle, int width,
                                  int height);

// Destroys and deletes a window of CreateSuiteWindow (null: nothing) and
// clears the pointer.
void DestroySuiteWindow(kevra::DWindow*& window);

// "<temp>ks_<process id>_<leaf>": a file name of this test process in the
// temporary folder.
std::string TempPath(const std::string& leaf);

}  // namespace fwtest

#endif
