// Execution contexts: one running method of a script image.
//
// A context holds the program, the instruction index, the call stack, the
// variable slots and the frame base, and runs the 72 core instructions
// (Run, in vminstr.cpp). Built-in functions (instruction table entries
// 72..355, and instruction 7 with flags bit 0) run through the host-call
// callback: the built-in table plugs in there, and a built-in reaches its
// arguments through GetArg, GetArgCell, SetArgInt, GetArgItem, ValueToText,
// Slot, PoolText, Push and the stack accessors below, and reports errors
// with RaiseError. Run-time errors go to the error callback.
//
// Call-stack entries are 64 bits wide. A plain word is stored shifted left by
// one; a reference to a value cell (an argument pair that names a cell rather
// than a slot) is the cell's address with the low bit set. Only the
// argument-push instruction makes references, so code cannot forge one, and
// an argument pair whose flags say "reference" but whose value entry is a
// plain word is refused (error 1, slot 0). While a reference to an element of
// an array is on the stack, the context keeps a counted reference to that
// array, so the element outlives any release of the array by the code.
//
// Everything a script supplies is checked before it is used: opcodes, code
// indexes (fetches, jump and return targets), built-in indexes, slot indexes
// (against the slot capacity), call-stack positions and counts, and string
// pool offsets. A bad slot index or stack position raises error 1 and the
// instruction goes on with slot 0 (or has no effect); a bad opcode, a fetch
// past the end of the code, a bad jump, call or return target or built-in
// index raises error 1 and ends the method (Step reports the end).
//
// Contexts are used on the main thread only.
#ifndef KS_VM_VMCONTEXT_H
#define KS_VM_VMCONTEXT_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/drefptr.h"
#include "vm/vmformat.h"
#include "vm/vmimage.h"
#include "vm/vmlimits.h"
#include "vm/vmslots.h"
#include "vm/vmvalue.h"

namespace kevra {

class CVmContext;

// Runs built-in function `index` (slot 72 + index) for a context.
using VmHostCallback = void (*)(CVmContext* context, int32_t index);
// Reports run-time error `code` of a context.
using VmErrorCallback = void (*)(CVmContext* context, int32_t code);

// Error code of a bad index (slot, stack position, code index, pool offset).
constexpr int32_t VM_ERROR_MEMORY = 1;
// Size of a context's number buffer.
constexpr size_t VM_NUMBER_BUFFER = 256;
// Words added to the call stack at a time, and the initial size.
constexpr uint32_t VM_STACK_STEP = 2048;

class CVmContext {
public:
    CVmContext();
    ~CVmContext();
    CVmContext(const CVmContext&) = delete;
    CVmContext& operator=(const CVmContext&) = delete;

    // --- creation (from the context pool) ---------------------------------------------
    // A new context on a new program made from a copy of the image bytes; null
    // when the image is refused (no magic, shorter than its header, a section
    // outside the image..., or too large for memory). reason, when given,
    // receives why.
    static CVmContext* Create(const uint8_t* image, size_t length, int32_t growthStep,
                              VmHostCallback hostCall, VmErrorCallback errorCall,
                              std::string* reason = nullptr);
    // A new context sharing the program, callbacks, growth step and global
    // slots of another one.
    static CVmContext* Clone(CVmContext* source);
    // A new context on the same program with global slots of its own.
    static CVmContext* CreateCopy(CVmContext* source);
    // Stops the context when started, destroys it and returns its block.
    static void Destroy(CVmContext* context);

    // --- starting and stopping -------------------------------------------------------
    // False when already started or when entry is outside the code.
    bool StartMethod(int32_t entry);
    bool StartMethodByName(const char* name);
    bool StartMethodByExport(int32_t index);
    // Clears the started flag and lowers the started counter of the contexts
    // sharing the globals; false when not started. Nothing else changes: the
    // call stack (with the arrays kept for element references on it), the
    // slots and the instruction index stay until the next start or the
    // destruction.
    bool Stop();
    bool IsStarted() const { return (flags_ & 1) != 0; }

    bool FindMethod(const char* name, int32_t* entry) const;
    const char* GetSourceFileName(int32_t index) const;
    // Whether the program has source-file names; the current one (cut to
    // size, terminated when size is not 0) and the current line.
    bool GetSourcePos(char* name, size_t size, int32_t* line) const;

    // --- execution ----------------------------------------------------------------------
    // Why Run returned.
    enum RunResult : int32_t {
        RUN_BUDGET = 0,  // the budget of instructions is used up
        RUN_STATUS = 1,  // (*status & statusMask) is not 0
        RUN_END = 2,     // the method ended (instruction 6, or a fault that ends it)
    };
    // Runs up to `budget` instructions (none for 0). When status is given,
    // nothing runs while (*status & statusMask) is not 0, and the run stops
    // after the instruction that made it so (only built-ins and the error
    // callback change a status word, and the run checks it after them).
    // Every way of running a context (a scheduler slice, a run to the end, a
    // single step) goes through Run. While it runs, GetRunDepth() > 0:
    // the owner must not destroy the context from inside a built-in or a
    // callback, only mark it and finish when the outermost Run returns.
    RunResult Run(uint32_t budget, const int32_t* status = nullptr, int32_t statusMask = -1);
    // Runs one instruction; true when the method ends.
    bool Step() { return Run(1) == RUN_END; }
    // Number of Run calls under way on this context (nested through built-ins).
    int GetRunDepth() const { return runDepth_; }
    void RaiseError(int32_t code);

    // --- call stack -----------------------------------------------------------------------
    // Pushes a plain word; returns the old length. False-like behaviour at the
    // stack limit: error 1, the word is dropped and the method ends.
    uint32_t Push(int32_t word);
    uint32_t GetStackLength() const { return stackLength_; }
    // Stack entry access for tests and built-ins.
    bool IsReferenceAt(uint32_t position) const;
    int32_t WordAt(uint32_t position) const;

    // Arrays kept alive for element references on the stack (diagnostics).
    size_t GetPinCount() const { return pins_.size(); }
    CValueArray* GetPinnedArray(size_t i) const { return pins_[i].array.Get(); }

    // --- operands and arguments -----------------------------------------------------------
    CValue* ReadOperand();
    CValue* GetArg(int32_t n);
    CValue* GetArgCell(int32_t n, int32_t offset);
    void SetArgInt(int32_t n, int32_t value);
    void SetArgElementInt(int32_t n, int32_t offset, int32_t value);
    CValue* GetArgItem(int32_t n, const char* key);

    // The text of a value, numbers written into this context's number buffer.
    const char* ValueToText(const CValue& value);

    // --- slots ---------------------------------------------------------------------------------
    CValue* Slot(int32_t index) const { return slots_[static_cast<size_t>(index)]; }
    int32_t GetVariableCount() const { return varCount_; }
    int32_t GetVariableCapacity() const { return static_cast<int32_t>(slots_.size()); }
    int32_t GetFrameBase() const { return frameBase_; }
    uint32_t GetInstructionIndex() const { return ip_; }
    void SetInstructionIndex(uint32_t ip) { ip_ = ip; }

    const DRefPtr<CScriptImage>& GetProgram() const { return program_; }
    uint32_t GetGlobalCount() const { return globalCount_; }
    int32_t GetSourceFile() const { return sourceFile_; }
    int32_t GetSourceLine() const { return sourceLine_; }
    VmHostCallback GetHostCall() const { return hostCall_; }
    VmErrorCallback GetErrorCall() const { return errorCall_; }
    void SetHostCall(VmHostCallback call) { hostCall_ = call; }
    void SetErrorCall(VmErrorCallback call) { errorCall_ = call; }
    // The text at a string-pool offset; "" with error 1 for an offset outside
    // the pool or a text that has no NUL before the pool's end.
    const char* PoolText(int32_t offset);

private:
    friend CVmContext* NewContextLike(CVmContext* source, bool shareGlobals);

    struct Pin {
        uint32_t position;
        VmArrayRef array;
    };

    bool Attach(const DRefPtr<CScriptImage>& program, int32_t growthStep, VmHostCallback hostCall,
                VmErrorCallback errorCall);
    void MakeSlots(CVmContext* shareWith);
    // New cells for the slots from `from` to the capacity, in one block.
    void AddCellBlock(size_t from);
    void ReleaseSlots();
    bool EnsureCapacity(int64_t count);
    void ClearSlotRange(int64_t from, int64_t to);

    // Operands read in place by the run loop, or null for the general path
    // (vminline.h, vmcontext.cpp).
    CValue* FastOperand(uint32_t& at, int32_t frameBase, CValue* const* slots, uint64_t slotCount);
    CValue* ArgumentCell(int32_t a, CValue* const* slots, uint64_t slotCount);
    CValue* ArgumentOperand(int32_t a, CValue* const* slots, uint64_t slotCount);
    CValue* OtherOperand(uint32_t& at, int32_t frameBase, CValue* const* slots, uint64_t slotCount, int depth);
    // Code fetch: the next word, or 0 after a fault past the end of the code.
    int32_t Fetch()
    {
        if (ip_ < codeLength_)
            return code_[ip_++];
        Fault();
        return 0;
    }
    // Ends the running method after error 1 (raised once).
    void Fault();

    CValue* Slot0() const { return slots_[0]; }
    CValue* SlotChecked(int64_t index);
    // ReadOperand with the common cases read in place (vmcontext.cpp).
    CValue* Operand();
    CValue* ReadOperandInner();
    CValue* ApplyKey(CValue* cell, int32_t flags, VmArrayRef* pin);
    void SkipOffset(int32_t flags);
    void SkipKey(int32_t flags);
    int32_t ReadOffset(int32_t flags);

    bool PushEntry(uint64_t entry);
    bool PushRef(CValue* cell, VmArrayRef* pin);
    void SetStackLength(uint32_t length);
    void DropPins(uint32_t length);
    bool Jump(int64_t target);

    // Argument pairs on the stack.
    bool PairAt(int64_t valuePosition, bool* isRef, CValue** ref, int32_t* word);
    // The pair an argument operand names, its word a counted from the stack
    // top; found false (error 3 raised) when there is none.
    struct ArgPair {
        bool found = false;
        bool isRef = false;
        CValue* ref = nullptr;
        int32_t word = 0;
    };
    ArgPair ArgumentPair(int32_t a);
    // GetArg (inCount false, offset 0) and GetArgCell.
    CValue* ArgCell(int32_t n, int32_t offset, bool inCount);
    void PushArgument();

    // Slot operations of instructions 9, 10, 11 and 69.
    void SetCount(int32_t n, bool clear);  // grow (clear) and set top
    void ReleaseTop(int32_t n);
    void ClearRange(int32_t a, int32_t n);

    // The general body of a core instruction (ip_ stands behind the opcode),
    // and of any opcode with the fault handling of a step; true when the
    // method ends.
    bool Execute(int32_t opcode);
    bool ExecuteGeneral(int32_t opcode);
    // Fills decoded_[ip] (vminstr.cpp).
    void Decode(uint32_t ip);

    DRefPtr<CScriptImage> program_;
    const char* poolBase_ = nullptr;
    uint32_t poolLength_ = 0;
    uint32_t poolTerminated_ = 0;
    const int32_t* code_ = nullptr;
    uint32_t codeLength_ = 0;
    VmDecoded* decoded_ = nullptr;
    uint32_t ip_ = 0;
    int32_t frameBase_ = 0;
    uint32_t stackLength_ = 0;
    // stack_.size(), kept as a word that the run loop reads in one load.
    uint32_t stackCapacity_ = 0;
    int32_t growthStep_ = 1;
    int32_t varCount_ = 0;
    VmSlotTable slots_;
    std::vector<std::unique_ptr<CValue[]>> cellBlocks_;  // the non-global cells
    DRefPtr<int32_t> sharing_;   // contexts sharing the global cells
    DRefPtr<int32_t> started_;   // started contexts among them
    std::vector<uint64_t> stack_;
    uint32_t flags_ = 0;
    char numberBuffer_[VM_NUMBER_BUFFER];
    VmHostCallback hostCall_ = nullptr;
    VmErrorCallback errorCall_ = nullptr;
    int32_t sourceFile_ = 0;
    int32_t sourceLine_ = 0;

    uint32_t globalCount_ = 0;
    uint32_t startWord_ = 0;
    std::vector<Pin> pins_;
    // One past the last pin's position (0 without a pin): a stack that gets
    // no shorter than this drops no pin.
    uint32_t pinTop_ = 0;
    bool fault_ = false;
    int nesting_ = 0;
    int runDepth_ = 0;
};

// The creation functions under their names in the rest of the system.
inline CVmContext* VmCreateContext(const uint8_t* image, size_t length, int32_t growthStep,
                                   VmHostCallback hostCall, VmErrorCallback errorCall)
{
    return CVmContext::Create(image, length, growthStep, hostCall, errorCall);
}
inline CVmContext* VmCloneContext(CVmContext* context) { return CVmContext::Clone(context); }
inline CVmContext* VmCreateContextCopy(CVmContext* context) { return CVmContext::CreateCopy(context); }
inline void VmDestroyContext(CVmContext* context) { CVmContext::Destroy(context); }

}  // namespace kevra

#endif
