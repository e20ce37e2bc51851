// The table of the 284 built-in functions (instruction table entries 72 to
// 355) and the calling convention they share.
//
// A script calls built-in slot N with instruction 7 and the index N - 72; the
// context's host-call callback is VmCallBuiltin, which dispatches through one
// table of {function, family, name, refused in TSS mode} per slot. Arguments
// are argument pairs on the call stack, argument 1 nearest the top
// (CVmContext::GetArg); a result goes to variable slot 0 (GetArg(0)).
//
// A slot whose family is not built yet
// raises the run-time error "未実装の組み込み関数 [N] です。" naming slot N, so a
// script never silently gets nothing; a family replaces its slots with
// VmRegisterBuiltin when its unit starts (or at static set-up). The language
// built-ins (math, conversions, texts, types, the date) and the select and get
// slots of the current-object registers (vmbuiltinregs.h) are in the table
// from the start, and so are the task, signal and exit slots of the task
// unit (vmtaskfuncs.h), which the table registers.
//
// In TSS mode (the engine's display-mode setting, VmSetTssMode) the 81 slots
// of the 2D image, sprite and screen functions and of the text functions that
// draw into images refuse centrally, before their function runs: the run-time
// error "TSSモード時はこの関数を使用できません。" and nothing else.
//
// Built-ins report run-time errors with a message of their own through
// VmBuiltinError: the error box and the exit request (VmRuntimeError,
// vmerror.h), or a handler installed with VmSetBuiltinErrorHandler (tests).
//
// The table is used on the main thread only.
#ifndef KS_VM_VMBUILTIN_H
#define KS_VM_VMBUILTIN_H

#include <cstddef>
#include <cstdint>

#include "vm/vmcontext.h"
#include "vm/vmformat.h"
#include "vm/vmvalue.h"

namespace kevra {

// First and one past the last built-in slot number.
constexpr int32_t VM_BUILTIN_FIRST_SLOT = VM_BUILTIN_BASE;
constexpr int32_t VM_BUILTIN_END_SLOT = VM_BUILTIN_BASE + VM_BUILTIN_COUNT;

// A built-in function: reads its arguments from the context and stores its
// result (if any) into slot 0.
using VmBuiltinFunction = void (*)(CVmContext* context);

// The families of built-in slots (the unit that builds each).
enum VmBuiltinFamily : int32_t {
    VM_FAMILY_LANGUAGE = 0,  // math, texts, conversions, types, date, tasks, signals, exit
    VM_FAMILY_SYSTEM,        // window, application and system
    VM_FAMILY_TIME,
    VM_FAMILY_EVENT,
    VM_FAMILY_PLUGIN,
    VM_FAMILY_INPUT,         // input devices and mouse
    VM_FAMILY_NET,
    VM_FAMILY_FILE,          // script files and profiles
    VM_FAMILY_PATH,
    VM_FAMILY_IMAGE,         // 2D images, drawing, alpha and wipes, attributes, sprite screen
    VM_FAMILY_TEXT,          // text and anti-aliased characters
    VM_FAMILY_SOUND,         // sound and 3D sound
    VM_FAMILY_STREAM,        // streams and MIDI
    VM_FAMILY_MOVIE,
    VM_FAMILY_COUNT,
};

// A short name of a family ("language", "image", ...).
const char* VmBuiltinFamilyName(int32_t family);

struct VmBuiltinInfo {
    VmBuiltinFunction function;  // null while the slot is not built
    int32_t family;              // VmBuiltinFamily
    const char* name;            // static text; "" while the slot is not built
    bool built;                  // false: a call raises the not-built error
    bool refusedInTss;           // refused in TSS mode before the function runs
};

// The entry of a slot (72..355), or null for any other number.
const VmBuiltinInfo* VmGetBuiltin(int32_t slot);

// Replaces the function of a slot; name is a static text. False (nothing
// changed) for a slot outside 72..355 or a null function. The family and the
// TSS refusal of a slot are fixed.
bool VmRegisterBuiltin(int32_t slot, VmBuiltinFunction function, const char* name);
// Makes a slot raise the not-built error again (tests; a family that stops).
void VmUnregisterBuiltin(int32_t slot);

// One row of a family's slot table.
struct VmBuiltinSlot {
    int32_t slot;  // 72..355
    VmBuiltinFunction function;
    const char* name;  // static text
};

// Registers every row of a family's slot table with VmRegisterBuiltin.
void VmRegisterBuiltins(const VmBuiltinSlot* slots, size_t count);
template <size_t N>
void VmRegisterBuiltins(const VmBuiltinSlot (&slots)[N])
{
    VmRegisterBuiltins(slots, N);
}

// The host-call callback of every context: runs built-in slot 72 + index.
// An index outside 0..283 raises error 1 (memory access) and runs nothing.
// An exception thrown inside the built-in is caught here and becomes a
// run-time error (VmBuiltinError with one of the messages below).
void VmCallBuiltin(CVmContext* context, int32_t index);

// The display mode: true in TSS mode (the start-up option "tss"); false (Draw
// mode) until the engine sets it.
void VmSetTssMode(bool tss);
bool VmIsTssMode();

// --- run-time errors with a message --------------------------------------------------

// Shows the error box for a message raised in a context (or with no context)
// and requests the exit.
using VmBuiltinErrorHandler = void (*)(const char* message, CVmContext* context);
// Installs the handler; null restores the default, VmRuntimeError.
void VmSetBuiltinErrorHandler(VmBuiltinErrorHandler handler);
void VmBuiltinError(CVmContext* context, const char* message);

// The message of the not-built error of a slot ("未実装の組み込み関数 [N] です。"),
// written into buffer (at least 64 bytes).
const char* VmNotBuiltMessage(int32_t slot, char* buffer, size_t size);
// The message of the TSS refusal.
extern const char* const VM_TSS_REFUSAL_MESSAGE;
// The messages of an exception thrown inside a built-in: an allocation
// failure, and anything else (naming slot N, "組み込み関数 [N] の実行中に
// エラーが発生しました。", written into buffer, at least 96 bytes).
extern const char* const VM_BUILTIN_MEMORY_MESSAGE;
const char* VmBuiltinFailedMessage(int32_t slot, char* buffer, size_t size);

// --- argument reading ---------------------------------------------------------------------

// Integer, float and string arguments (CValue::ToInt, ToFloat, ToText). A
// float argument keeps the exact value of an integer.
inline int32_t VmArgInt(CVmContext* context, int32_t n) { return context->GetArg(n)->ToInt(); }
inline double VmArgFloat(CVmContext* context, int32_t n) { return context->GetArg(n)->ToFloat(); }

// The text of an argument with a number buffer of its own, so that two
// arguments converted at once never share a buffer. The text of a string
// argument is the value's own text: read it before anything changes that
// value (slot 0 included).
class VmArgText {
public:
    VmArgText(CVmContext* context, int32_t n) : text_(context->GetArg(n)->ToText(buffer_)) {}
    VmArgText(const VmArgText&) = delete;
    VmArgText& operator=(const VmArgText&) = delete;
    const char* Get() const { return text_; }
    operator const char*() const { return text_; }

private:
    char buffer_[VM_NUMBER_TEXT_MAX];
    const char* text_;
};

// The object of argument n when it is a value of `kind` (4..16); empty for
// such a value that holds no object. A value of another kind gives an empty
// reference and, when `raise` is set, raises the kind's type-mismatch code
// (500 + kind - 4) through RaiseError, for the built-ins that check the kind.
// The reference keeps the object alive while the built-in changes slot 0.
DRefPtr<DObject> VmArgObject(CVmContext* context, int32_t n, int32_t kind, bool raise);

// The result slot (slot 0).
inline CValue* VmResult(CVmContext* context) { return context->GetArg(0); }

}  // namespace kevra

#endif
