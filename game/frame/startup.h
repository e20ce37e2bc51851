// The plug-in's library start-up: core carries its own copy of the base
// library, which it initialises as a program entry does (locale, allocation
// failure handler, math and colour tables, image plug-ins, the application
// object with core's own name and folder), then seeds the game's random
// numbers and reads the skin. sysLibraryExit undoes it at shut-down.
#ifndef KS_GAME_FRAME_STARTUP_H
#define KS_GAME_FRAME_STARTUP_H

// The start-up above, with the skin file path ("data/sys/prop.txt"). A failed
// application object aborts without a message; a bad skin is fatal.
void sysStartup(const char* skinPath);

// Deletes the application object, closes the log file and unloads the image
// plug-ins; each step skips what was never made.
void sysLibraryExit();

// The platform half (startup_win.cpp; natively there is no application
// object): loads the image plug-ins, makes the application object for core
// and sets its program name and folder from core's file; false when its
// initialisation fails. The folder of core is written to folder (ending in
// "/"; "" natively). _sysAppExit deletes the object, _sysSusieExit unloads
// the plug-ins.
bool _sysAppStart(char* folder, int size);
void _sysAppExit();
void _sysSusieExit();

#endif
