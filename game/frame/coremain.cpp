// The script functions of core.vrx: start (ordinal in core.def) and, in test
// builds (KS_TEST_FUNCTIONS), startdemo, coursetest and startrecord (by name
// only), thin wrappers over gamestart.h and coursetest.h that let no
// exception out. The engine's plug-in calls are pluginexports.cpp.
#include <windows.h>

#include "game/frame/plugin.h"
#include "game/startup/gamestart.h"
#ifdef KS_TEST_FUNCTIONS
#include "game/startup/coursetest.h"
#endif

const char* const g_pluginFunctions[] = {"start",
#ifdef KS_TEST_FUNCTIONS
                                         "startdemo", "coursetest", "startrecord",
#endif
                                         nullptr};

extern "C" {

int32_t KSAPI start(int32_t argument) noexcept { return gameStart(argument); }

#ifdef KS_TEST_FUNCTIONS
__declspec(dllexport) int32_t KSAPI startdemo(int32_t argument) noexcept { return gameStartDemo(argument); }
__declspec(dllexport) int32_t KSAPI coursetest(int32_t argument) noexcept { return courseTestStart(argument); }
__declspec(dllexport) int32_t KSAPI startrecord(int32_t argument) noexcept { return courseRecordStart(argument); }
#endif

}  // extern "C"
