// What the script machine needs from the program that hosts it.
//
// The machine itself is portable: the window-message pump, the way its
// message boxes are shown, the warning beep and the host's own parts of start-up,
// reset and shut-down (screen image, default input and text objects, key map)
// come from one table of functions, a seam (base/dseam.h) that the host sets
// when it starts the machine and clears when it stops it (the engine's VM
// unit on Windows, kvm-run or a test elsewhere). Every entry may be null:
// nothing to pump, no owner window, no sound, nothing of the host's own to
// set up.
//
// Message boxes always go through DMessageBox (base/dmsgbox.h), so its
// recording mode (KESTRUNE_TEST_UI) covers every box of the machine.
#ifndef KS_VM_VMHOST_H
#define KS_VM_VMHOST_H

#include <cstdint>

#include "base/dmsgbox.h"
#include "base/dseam.h"
#include "vm/vmcontext.h"

namespace kevra {

struct VmHostHooks {
    // Pumps the window messages once; the result (false on a quit message)
    // is not used. Runs inside task turns, so it may raise signals.
    bool (*pumpMessages)() = nullptr;
    // Shows one of the machine's message boxes (run-time errors, load
    // errors, the close question) as the host's main window shows its own:
    // owned by it, with the display switched to GDI around the box so that a
    // full-screen display cannot hide it. Null: DMessageBox with no owner.
    int (*messageBox)(const char* text, const char* caption, UINT type) = nullptr;
    // A short warning sound.
    void (*beep)() = nullptr;
    // The host's part of VmInitialize (false fails it), of VmReset (after the
    // tasks have ended) and of VmFinalize (after VmReset).
    bool (*initialize)() = nullptr;
    void (*reset)() = nullptr;
    void (*finalize)() = nullptr;
};

// Replaces the whole table; null clears it.
void VmSetHostHooks(const VmHostHooks* hooks);
const VmHostHooks& VmGetHostHooks();

// The program folder ("/" separators, ending in "/"): the base of relative
// script names when no task runs. Cut to 260 bytes.
void VmSetProgramFolder(const char* folder);
const char* VmGetProgramFolder();

// The host-call callback of every context that task creation makes: the
// built-in table (VmCallBuiltin, vmbuiltin.h) unless a tool or test sets
// another; null restores it.
void VmSetTaskHostCall(VmHostCallback call);
VmHostCallback VmGetTaskHostCall();

// The hooks, called safely.
void VmPumpMessages();
void VmBeep();
// A message box through the host's messageBox hook, else DMessageBox.
int VmMessageBox(const char* text, const char* caption, UINT type);

}  // namespace kevra

#endif
