// Script signals: the handler table, handler registration and raising.
//
// Only signal 0 exists, EVTSIG_CLOSE, the request to close the main window.
// Its handler is a task of list 1, made once at registration and run to its
// end on every raise (started, run, stopped again). Without a handler a
// close request asks "終了しますか？" (Yes requests exit).
//
// Sound behaviour beyond the plain rules:
// - A handler that registers a new handler from inside its own run is ended
//   like any replaced handler, but only marked while it runs: it stops after
//   the registering instruction and its context goes when its run returns.
// - A raise while the handler is already running (a close request arriving in
//   the handler's message pump, or the handler raising its own signal) starts
//   nothing and only beeps, instead of failing the nested start.
#ifndef KS_VM_VMSIGNAL_H
#define KS_VM_VMSIGNAL_H

#include <cstdint>

#include "vm/vmtask.h"

namespace kevra {

constexpr int32_t EVTSIG_CLOSE = 0;
constexpr int32_t VM_SIGNAL_COUNT = 1;

// The registered handler of a signal, or empty.
const VmTask& VmGetSignalHandler(int32_t signal);
// Releases every handler reference (the tasks stay in list 1).
void VmClearSignalTable();

// Registers a task of list 1 on the file (resolved against the running
// task's folder, with the ".mei" retry and its box) or, for an empty file
// name, a second task of the running script, running the named method or the
// export. A signal other than EVTSIG_CLOSE gives the run-time error
// "存在しないイベント [n] です。" with context. A failure leaves the old
// handler; otherwise the old one is ended and the new one takes its place.
void VmRegisterSignalHandler(CVmContext* context, int32_t signal, const char* fileName, int32_t exportIndex,
                             const char* methodName);

// Runs the handler of a signal to its end (see above). Numbers other than
// EVTSIG_CLOSE do nothing.
void VmRaiseSignal(int32_t signal);

}  // namespace kevra

#endif
