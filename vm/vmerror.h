// Run-time errors of scripts: the message of an error code, and the error box
// that names the script position and then asks every task of list 0 to stop.
//
// A script error is fatal: one box titled "実行エラー" (error icon) shows the
// message and, when the program has source-file names, a second line with the
// current source file and line; then VmRequestExit. The instruction or
// built-in that raised the error still finishes its work, and the tasks of
// list 0 end at their next turn. Signal handlers (list 1) are not stopped.
#ifndef KS_VM_VMERROR_H
#define KS_VM_VMERROR_H

#include <cstdint>
#include <string>

#include "vm/vmcontext.h"

namespace kevra {

// The caption of every error box of the machine.
extern const char* const VM_ERROR_CAPTION;

// The message of an error code: 1 and the type mismatches 500..512 have
// their own; any other code gives "未知のエラー[code]".
std::string VmErrorMessage(int32_t code);

// The error callback of every context made by task creation.
void VmReportError(CVmContext* context, int32_t code);

// The error box and the exit request. context may be null (no position).
void VmRuntimeError(const char* message, CVmContext* context);

// The text VmRuntimeError shows: the message, then for a context whose
// program has source-file names a line feed, a full-width space, the file
// name, "内の", the line in decimal and "行目で発生".
std::string VmRuntimeErrorText(const char* message, CVmContext* context);

}  // namespace kevra

#endif
