// Shared set-up of the framework's Windows tests: one application object for
// the test program, with its settings in a private temporary folder.
#ifndef KS_TESTS_FRAMEWORK_FW_SUPPORT_H
#define KS_TESTS_FRAMEWORK_FW_SUPPORT_H

#include <windows.h>

#include <string>

#include "framework/dapplication.h"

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

}  // namespace fwtest

#endif
