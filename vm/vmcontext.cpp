/*
 * Runs one loaded script image. Create checks and loads an image, then Attach caches pointers into
 * the program's pool and code, and MakeSlots builds the slot table. Global cells can be shared
 * with other contexts through the sharing_ and started_ counters; all other cells live in blocks
 * this context owns. StartMethod must come before the interpreter runs, and Stop before starting
 * again. While running, the read and push functions turn an instruction's flags word and argument
 * word into a cell, and built-ins read their arguments back from the stack pairs that PushArgument
 * left. Every out-of-range access reports VM_ERROR_MEMORY and falls back to slot 0.
 */
#include "vm/vmcontext.h"

#include <cstring>
#include <new>
#include <string>

#include "base/dpool.h"
#include "base/dstr.h"
#include "vm/vminline.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// Under AddressSanitizer, each context is allocated on its own with operator new instead of coming
// from the block pool.
#define KS_VM_HEAP_CONTEXTS 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define KS_VM_HEAP_CONTEXTS 1
#endif


namespace kevra {

using namespace vmi;

namespace {

#ifdef KS_VM_HEAP_CONTEXTS
constexpr bool kUsePool = false;
#else
constexpr bool kUsePool = true;
#endif

DBlockPool& ContextPool()
{
    // Made on first use and never deleted, so it is still there when a context is freed during
    // static destruction.
    static DBlockPool* pool = DBlockPool::Create(32, sizeof(CVmContext));
    return *pool;
}

CVmContext* NewContext()
{
    void* p = kUsePool ? ContextPool().Alloc(sizeof(CVmContext)) : ::operator new(sizeof(CVmContext));
    // If the constructor throws, the raw memory goes back to the allocator it came from and the
    // exception travels on to Create or NewContextLike.
    try {
        return ::new (p) CVmContext();
    } catch (...) {
        if (kUsePool)
            ContextPool().Free(p);
        else
            ::operator delete(p);
        throw;
    }
}

void DeleteContext(CVmContext* context)
{
    // The destructor is run by hand because the object was built with placement new. Since
    // kUsePool is a constant, the free always matches the allocation.
    context->~CVmContext();
    if (kUsePool)
        ContextPool().Free(context);
    else
        ::operator delete(context);
}


}  // namespace

// --- construction ----------------------------------------------------------------------

CVmContext::CVmContext()
{
    // Each context starts with counters of its own. MakeSlots replaces them with those of the
    // context whose globals it shares, so every member of a group counts on the same two integers.
    sharing_.Create(1);
    *sharing_ = 0;
    started_.Create(1);
    *started_ = 0;
    // Both ValueToText and ApplyKey's integer keys write into this buffer.
    numberBuffer_[0] = 0;
}

CVmContext::~CVmContext()
{
    // The pins hold the arrays that stack references point into. They are dropped first, and only
    // then are the cells released.
    pins_.clear();
    ReleaseSlots();
}

bool CVmContext::Attach(const DRefPtr<CScriptImage>& program, int32_t growthStep, VmHostCallback hostCall,
                        VmErrorCallback errorCall)
{
    // The program reference keeps the pool, code and decoded buffers alive for as long as the
    // cached raw pointers below are in use.
    program_ = program;
    poolBase_ = program_->pool.data();
    poolLength_ = program_->poolLength;
    poolTerminated_ = program_->poolTerminated;
    code_ = program_->code.data();
    codeLength_ = program_->codeLength;
    decoded_ = program_->decoded.data();
    globalCount_ = program_->globalCount;
    startWord_ = program_->startWord;
    // At least one slot step, so that slot 0 always exists.
    growthStep_ = growthStep < 1 ? 1 : (growthStep > static_cast<int32_t>(VM_MAX_SLOTS) ? static_cast<int32_t>(VM_MAX_SLOTS) : growthStep);
    hostCall_ = hostCall;
    errorCall_ = errorCall;
    // Only an empty stack gets its first VM_STACK_STEP entries. stackCapacity_ always mirrors the
    // vector's size.
    if (stack_.empty())
        stack_.resize(VM_STACK_STEP);
    stackCapacity_ = static_cast<uint32_t>(stack_.size());
    return true;
}

void CVmContext::MakeSlots(CVmContext* shareWith)
{
    // For example, 3 globals with a growth step of 16 give 19 slots: cells 0..2 are globals, and
    // 3..18 come from one block.
    size_t capacity = static_cast<size_t>(globalCount_) + static_cast<size_t>(growthStep_);
    slots_.assign(capacity, nullptr);
    size_t from = 0;
    if (shareWith) {
        // When sharing, the slots take the other context's global cell pointers and its counters.
        // The loop then leaves from at globalCount_, so the next loop makes no new global cells.
        sharing_ = shareWith->sharing_;
        started_ = shareWith->started_;
        for (; from < globalCount_; ++from)
            slots_[from] = shareWith->slots_[from];
    }
    // Global cells one by one (the contexts sharing them may outlive this
    // one), the others in one block of this context's own.
    for (; from < globalCount_; ++from)
        slots_[from] = CValue::NewCell();
    AddCellBlock(from);
    // The group now counts this context as a holder of the global cells. A context that shares
    // with nothing goes from 0 to 1.
    ++*sharing_;
}

void CVmContext::AddCellBlock(size_t from)
{
    if (from >= slots_.size())
        return;
    // Cells are reached through pointers into a block. A later growth adds a new block instead of
    // moving cells, so references to existing cells stay valid.
    cellBlocks_.emplace_back(new CValue[slots_.size() - from]);
    CValue* cell = cellBlocks_.back().get();
    for (size_t i = from; i < slots_.size(); ++i)
        slots_[i] = cell++;
}

void CVmContext::ReleaseSlots()
{
    if (slots_.empty())
        return;
    size_t globals = globalCount_ < slots_.size() ? globalCount_ : slots_.size();
    // Only the last holder deletes the global cells. With two sharing contexts, the first
    // destroyed takes the count from 2 to 1 and leaves them; the second takes it to 0 and deletes
    // them.
    if (--*sharing_ == 0) {
        for (size_t i = 0; i < globals; ++i)
            CValue::DeleteCell(slots_[i]);
    }
    // The other cells released in slot order, then their blocks freed.
    for (size_t i = globals; i < slots_.size(); ++i) {
        // Values are released while their blocks still exist; the blocks are freed just after.
        if (slots_[i])
            slots_[i]->Release();
    }
    cellBlocks_.clear();
    slots_.clear();
}

CVmContext* CVmContext::Create(const uint8_t* image, size_t length, int32_t growthStep, VmHostCallback hostCall,
                               VmErrorCallback errorCall, std::string* reason)
{
    // The first four bytes must be the magic word, read little-endian.
    if (!image || length < 4 || ReadLe32(image) != VM_IMAGE_MAGIC) {
        if (reason)
            *reason = "no \"QaVn\" magic";
        return nullptr;
    }
    // An image too large for memory is refused like any image that does not
    // load.
    try {
        DRefPtr<CScriptImage> program;
        program.Create(1);
        if (!program->Load(image, length, reason))
            return nullptr;
        // The inner try frees a context whose Attach or MakeSlots throws before the exception
        // reaches the out-of-memory handler. Any other exception goes on to the caller.
        CVmContext* context = NewContext();
        try {
            context->Attach(program, growthStep, hostCall, errorCall);
            context->MakeSlots(nullptr);
        } catch (...) {
            DeleteContext(context);
            throw;
        }
        return context;
    } catch (const std::bad_alloc&) {
        if (reason)
            *reason = "not enough memory for the image";
        return nullptr;
    }
}

// A new context on the program of source; shareGlobals chooses between its
// global cells and new ones.
CVmContext* NewContextLike(CVmContext* source, bool shareGlobals);

// Clone shares the source's global cells. CreateCopy makes new ones. Both take the source's
// program, growth step and callbacks.
CVmContext* CVmContext::Clone(CVmContext* source) { return NewContextLike(source, true); }

CVmContext* CVmContext::CreateCopy(CVmContext* source) { return NewContextLike(source, false); }

CVmContext* NewContextLike(CVmContext* source, bool shareGlobals)
{
    // Null for a missing source or for one with no program.
    if (!source || !source->GetProgram())
        return nullptr;
    CVmContext* context = NewContext();
    try {
        context->Attach(source->GetProgram(), source->growthStep_, source->GetHostCall(), source->GetErrorCall());
        context->MakeSlots(shareGlobals ? source : nullptr);
    } catch (...) {
        DeleteContext(context);
        throw;
    }
    return context;
}

void CVmContext::Destroy(CVmContext* context)
{
    if (!context)
        return;
    // Stopping first takes this context out of the started count, which may be shared. The
    // destructor then gives up its hold on the global cells.
    context->Stop();
    DeleteContext(context);
}

// --- starting and stopping ---------------------------------------------------------------

bool CVmContext::StartMethod(int32_t entry)
{
    // Refused when already started or when the entry lies outside the code.
    if (IsStarted() || entry < 0 || static_cast<uint32_t>(entry) >= codeLength_)
        return false;
    // Bit 0 of flags_ marks the context as started; Stop clears it. Clearing fault_ lets errors be
    // reported again.
    flags_ |= 1;
    fault_ = false;
    nesting_ = 0;
    varCount_ = 0;
    SetStackLength(0);
    frameBase_ = 0;
    // Globals start: the first started context of a sharing group resets them.
    varCount_ = static_cast<int32_t>(globalCount_);
    // With contexts A and B sharing globals, starting A takes the count from 0 to 1 and zeroes the
    // globals. Starting B while A still runs takes it to 2 and leaves them as they are.
    if (++*started_ == 1) {
        for (uint32_t i = 0; i < globalCount_; ++i)
            slots_[i]->SetInt(0);
    }
    // The stack starts with two plain words: the global count, then the program's start word.
    Push(static_cast<int32_t>(globalCount_));
    Push(static_cast<int32_t>(startWord_));
    ip_ = static_cast<uint32_t>(entry);
    return true;
}

bool CVmContext::StartMethodByName(const char* name)
{
    int32_t entry;
    return FindMethod(name, &entry) && StartMethod(entry);
}

bool CVmContext::StartMethodByExport(int32_t index)
{
    int32_t entry;
    return program_ && program_->FindExport(index, &entry) && StartMethod(entry);
}

bool CVmContext::Stop()
{
    // A second Stop returns false and leaves started_ alone, so Destroy after Stop does not count
    // twice.
    if (!IsStarted())
        return false;
    flags_ &= ~1u;
    --*started_;
    return true;
}

bool CVmContext::FindMethod(const char* name, int32_t* entry) const
{
    return program_ && program_->FindMethod(name, entry);
}

const char* CVmContext::GetSourceFileName(int32_t index) const
{
    // Falls back to "(error)" when there is no program.
    return program_ ? program_->GetSourceFileName(index) : "(error)";
}

bool CVmContext::GetSourcePos(char* name, size_t size, int32_t* line) const
{
    // False without a program or without source files. The name is copied cut to size, with size
    // capped at 32 bits for DStrCopyN.
    if (!program_ || program_->sourceFileCount == 0)
        return false;
    if (name && size)
        DStrCopyN(name, GetSourceFileName(sourceFile_), static_cast<uint32_t>(size > 0xFFFFFFFFu ? 0xFFFFFFFFu : size));
    if (line)
        *line = sourceLine_;
    return true;
}

void CVmContext::RaiseError(int32_t code)
{
    // After a fault the instruction only winds down: one error is enough.
    if (errorCall_ && !fault_)
        errorCall_(this, code);
}

void CVmContext::Fault()
{
    // Only the first fault is reported. Because RaiseError checks fault_, every later error stays
    // silent until StartMethod clears it.
    if (!fault_) {
        RaiseError(VM_ERROR_MEMORY);
        fault_ = true;
    }
}

const char* CVmContext::PoolText(int32_t offset)
{
    // Only an offset below the pool's last NUL has its end inside the pool.
    if (offset < 0 || static_cast<uint32_t>(offset) >= poolTerminated_) {
        // For example, with poolTerminated_ at 10, offset 9 is read, while 10 or -1 reports the
        // error and gives "".
        RaiseError(VM_ERROR_MEMORY);
        return "";
    }
    return poolBase_ + offset;
}

const char* CVmContext::ValueToText(const CValue& value) { return value.ToText(numberBuffer_); }

// --- call stack ----------------------------------------------------------------------------

inline bool CVmContext::PushEntry(uint64_t entry)
{
    // The stack grows by VM_STACK_STEP entries at a time. At VM_MAX_STACK the entry is dropped and
    // the context faults.
    if (stackLength_ == stack_.size()) {
        if (stack_.size() >= VM_MAX_STACK) {
            Fault();
            return false;
        }
        stack_.resize(stack_.size() + VM_STACK_STEP);
        stackCapacity_ = static_cast<uint32_t>(stack_.size());
    }
    stack_[stackLength_++] = entry;
    return true;
}

uint32_t CVmContext::Push(int32_t word)
{
    // Gives the length before the push, which is the position of the new entry.
    uint32_t old = stackLength_;
    PushEntry(PlainEntry(word));
    return old;
}

bool CVmContext::PushRef(CValue* cell, VmArrayRef* pin)
{
    if (!PushEntry(RefEntry(cell)))
        return false;
    // A pin is recorded only when there is a non-empty one. It keeps the array alive while the
    // stack holds a reference to one of its elements; pinTop_ sits one past the last pin's
    // position.
    if (pin && *pin) {
        pins_.push_back(Pin{stackLength_ - 1, std::move(*pin)});
        pinTop_ = stackLength_;
    }
    return true;
}

// The pins at positions the stack no longer holds (length and above).
void CVmContext::DropPins(uint32_t length)
{
    // For example, with pins at 4 and 9, DropPins(6) removes the one at 9 and sets pinTop_ to 5.
    while (!pins_.empty() && pins_.back().position >= length)
        pins_.pop_back();
    pinTop_ = pins_.empty() ? 0 : pins_.back().position + 1;
}

bool CVmContext::IsReferenceAt(uint32_t position) const
{
    return position < stackLength_ && IsRefEntry(stack_[position]);
}

int32_t CVmContext::WordAt(uint32_t position) const
{
    // Gives 0 for a reference entry or for a position at or past the length.
    return position < stackLength_ && !IsRefEntry(stack_[position]) ? EntryWord(stack_[position]) : 0;
}

bool CVmContext::PairAt(int64_t valuePosition, bool* isRef, CValue** ref, int32_t* word)
{
    // A pair is two entries, valuePosition - 1 and valuePosition, and both must lie inside the
    // stack.
    if (valuePosition - 1 < 0 || valuePosition >= static_cast<int64_t>(stackLength_)) {
        RaiseError(VM_ERROR_MEMORY);
        return false;
    }
    PairKind kind = DecodePair(stack_[static_cast<size_t>(valuePosition - 1)],
                               stack_[static_cast<size_t>(valuePosition)], ref, word);
    if (kind == PAIR_BAD) {
        RaiseError(VM_ERROR_MEMORY);
        return false;
    }
    *isRef = kind == PAIR_REF;
    return true;
}

CVmContext::ArgPair CVmContext::ArgumentPair(int32_t a)
{
    ArgPair pair;
    // a counts back from the top. With a length of 10 and a = -1, the pair is entries 8 and 9.
    pair.found = PairAt(static_cast<int64_t>(stackLength_) + a, &pair.isRef, &pair.ref, &pair.word);
    return pair;
}

bool CVmContext::Jump(int64_t target)
{
    // An out-of-code target faults and leaves ip_ where it was.
    if (target < 0 || target >= static_cast<int64_t>(codeLength_)) {
        Fault();
        return false;
    }
    ip_ = static_cast<uint32_t>(target);
    return true;
}

// --- operands -------------------------------------------------------------------------------

CValue* CVmContext::SlotChecked(int64_t index)
{
    // Checked against the capacity, not against varCount_.
    if (index < 0 || index >= static_cast<int64_t>(slots_.size())) {
        RaiseError(VM_ERROR_MEMORY);
        return nullptr;
    }
    return slots_[static_cast<size_t>(index)];
}

// The operands FastOperand leaves to this function, read in place when they
// can be: an argument whose pair holds a slot index or a reference, and a
// slot or argument with a key (a pool text, or the integer or text of a
// nested operand read the same way) on a cell that already holds an array,
// nested at most VM_FAST_OPERAND_DEPTH deep. Every word is checked against
// the code end. A key lookup adds a missing element as the general path
// does; when a later operand of the same instruction then needs the general
// path, reading this one again finds that element, so the outcome is the same.
CValue* CVmContext::OtherOperand(uint32_t& at, int32_t frameBase, CValue* const* slots, uint64_t slotCount,
                                 int depth)
{
    // A null result tells the caller to use the general path.
    if (static_cast<uint64_t>(at) + 2 > codeLength_)
        return nullptr;
    int32_t f = code_[at];
    int32_t a = code_[at + 1];
    int32_t base = f & (VM_OPF_FRAME | VM_OPF_ARG);
    int32_t key = f & ~(VM_OPF_FRAME | VM_OPF_ARG);
    // Offset flags and every other key flag go to the general path.
    if (key != 0 && key != VM_OPF_KEY_POOL && key != VM_OPF_KEY_OP)
        return nullptr;
    CValue* cell;
    if (base == VM_OPF_ARG) {
        int64_t position = static_cast<int64_t>(stackLength_) + a;
        if (position < 1 || position >= static_cast<int64_t>(stackLength_))
            return nullptr;
        CValue* ref = nullptr;
        int32_t word = 0;
        switch (DecodePair(stack_[static_cast<size_t>(position - 1)], stack_[static_cast<size_t>(position)], &ref,
                           &word)) {
        case PAIR_REF: cell = ref; break;
        case PAIR_SLOT:
            if (static_cast<uint32_t>(word) >= slotCount)
                return nullptr;
            cell = slots[word];
            break;
        default: return nullptr;
        }
    } else if (base == VM_OPF_ARG + VM_OPF_FRAME) {
        // A frame-relative argument is always left to the general path.
        return nullptr;
    } else {
        // A negative index turns into a huge unsigned value, so the capacity check rejects it too.
        int64_t index = static_cast<int64_t>(a) + (base ? frameBase : 0);
        if (static_cast<uint64_t>(index) >= slotCount)
            return nullptr;
        cell = slots[index];
    }
    at += 2;
    if (key == 0)
        return cell;
    CValueArray* array = cell->GetArray();
    if (!array)
        return nullptr;
    if (key == VM_OPF_KEY_POOL) {
        if (at >= codeLength_)
            return nullptr;
        int32_t offset = code_[at];
        if (offset < 0 || static_cast<uint32_t>(offset) >= poolTerminated_)
            return nullptr;
        ++at;
        return array->FindKey(poolBase_ + offset, true);
    }
    if (depth >= VM_FAST_OPERAND_DEPTH || at >= codeLength_)
        return nullptr;
    CValue* k;
    int32_t kf = code_[at];
    // A key operand that is a plain or frame-relative slot with no other flags is read directly;
    // anything else recurses one level deeper.
    if ((kf & ~VM_OPF_FRAME) == 0) {
        if (static_cast<uint64_t>(at) + 2 > codeLength_)
            return nullptr;
        int64_t index = static_cast<int64_t>(code_[at + 1]) + (kf ? frameBase : 0);
        if (static_cast<uint64_t>(index) >= slotCount)
            return nullptr;
        k = slots[index];
        at += 2;
    } else if (!(k = OtherOperand(at, frameBase, slots, slotCount, depth + 1))) {
        return nullptr;
    }
    // The key's read only adds elements, but take the array again all the same.
    if (!(array = cell->GetArray()))
        return nullptr;
    // Integer keys look up by number and text keys by text. Any other kind goes to the general
    // path.
    if (k->kind == VALUE_INT)
        return array->FindInt(k->data.i, true);
    if (k->kind == VALUE_STRING)
        return array->FindTextValue(*k, true);
    return nullptr;
}

int32_t CVmContext::ReadOffset(int32_t flags)
{
    // An offset is either an immediate word or the integer of a nested operand.
    if (flags & VM_OPF_OFFSET_IMM)
        return Fetch();
    return Operand()->ToInt();
}

void CVmContext::SkipOffset(int32_t flags)
{
    // The skip functions still read the words of an abandoned operand, so that ip_ reaches the
    // next instruction correctly.
    if (flags & kOffsetFlags)
        ReadOffset(flags);
}

void CVmContext::SkipKey(int32_t flags)
{
    if (flags & VM_OPF_KEY_POOL)
        Fetch();
    else if (flags & VM_OPF_KEY_OP)
        Operand();
}

CValue* CVmContext::ApplyKey(CValue* cell, int32_t flags, VmArrayRef* pin)
{
    const char* key;
    size_t length;
    if (flags & VM_OPF_KEY_POOL) {
        key = PoolText(Fetch());
        length = std::strlen(key);
    } else if (flags & VM_OPF_KEY_OP) {
        const CValue* k = Operand();
        // An integer key on an array is looked up by number. On anything else, the number is
        // formatted into numberBuffer_ and used as a text key.
        if (k->kind == VALUE_INT) {
            if (CValueArray* array = cell->GetArray()) {
                if (pin)
                    *pin = VmArrayRef(array);
                return array->FindInt(k->data.i, true);
            }
            key = numberBuffer_;
            length = VmFormatInt(k->data.i, numberBuffer_);
        } else {
            key = ValueToText(*k);
            length = std::strlen(key);
        }
    } else {
        return cell;
    }
    CValue* element = cell->GetArrayItem(key, length);
    // The pin takes the cell's array after the lookup.
    if (pin)
        *pin = VmArrayRef(cell->GetArray());
    return element;
}

CValue* CVmContext::ReadOperand()
{
    // Keys and offsets that are operands nest through this function. Past VM_MAX_OPERAND_NESTING
    // levels the context faults and slot 0 stands in.
    if (nesting_ >= VM_MAX_OPERAND_NESTING) {
        Fault();
        return Slot0();
    }
    ++nesting_;
    CValue* result = ReadOperandInner();
    --nesting_;
    return result;
}

CValue* CVmContext::ReadOperandInner()
{
    int32_t f = Fetch();
    int32_t a = Fetch();
    int64_t index;
    if (f & VM_OPF_ARG) {
        ArgPair pair = ArgumentPair(a);
        // A missing argument still has its offset or key words read, and gives slot 0.
        if (!pair.found) {
            if (f & kOffsetFlags)
                SkipOffset(f);
            else
                SkipKey(f);
            return Slot0();
        }
        if (pair.isRef) {
            // A reference names a single cell, so a positive offset is refused; an offset of 0 or
            // less is read and ignored.
            if (f & kOffsetFlags) {
                if (ReadOffset(f) > 0) {
                    RaiseError(VM_ERROR_MEMORY);
                    return Slot0();
                }
            }
            return ApplyKey(pair.ref, f, nullptr);
        }
        index = pair.word;
    } else {
        index = a;
        if (f & VM_OPF_FRAME)
            index += frameBase_;
    }
    // Without an offset, the slot is checked against the capacity and then the key is applied.
    // With one, the target must be below varCount_: index 5 plus offset 2 with 6 variables gives 7
    // and an error.
    if (!(f & kOffsetFlags)) {
        CValue* cell = SlotChecked(index);
        if (!cell) {
            SkipKey(f);
            return Slot0();
        }
        return ApplyKey(cell, f, nullptr);
    }
    int64_t k = index + ReadOffset(f);
    if (k < 0 || k >= varCount_) {
        RaiseError(VM_ERROR_MEMORY);
        return Slot0();
    }
    return slots_[static_cast<size_t>(k)];
}

void CVmContext::PushArgument()
{
    int32_t f = Fetch();
    int32_t a = Fetch();
    bool hasKey = (f & kKeyFlags) != 0;
    bool hasOffset = (f & kOffsetFlags) != 0;
    int64_t index;
    if (f & VM_OPF_ARG) {
        ArgPair pair = ArgumentPair(a);
        // A missing argument becomes the pair 0, 0, which names slot 0.
        if (!pair.found) {
            if (hasKey)
                SkipKey(f);
            else
                SkipOffset(f);
            Push(0);
            Push(0);
            return;
        }
        if (pair.isRef) {
            if (hasOffset && ReadOffset(f) > 0) {
                RaiseError(VM_ERROR_MEMORY);
                Push(0);
                Push(0);
                return;
            }
            // A reference pair is the word 1 followed by the reference entry.
            Push(1);
            if (hasKey) {
                VmArrayRef pin;
                CValue* element = ApplyKey(pair.ref, f, &pin);
                PushRef(element, &pin);
            } else {
                PushRef(pair.ref, nullptr);
            }
            return;
        }
        index = pair.word;
    } else {
        index = a;
        if (f & VM_OPF_FRAME)
            index += frameBase_;
    }
    if (hasKey) {
        // The flags word goes first; a nested key counts positions with it.
        Push(1);
        CValue* cell = SlotChecked(index);
        if (!cell) {
            SkipKey(f);
            // The 1 already pushed is turned into 0, so that the pair becomes 0, 0 and names slot
            // 0.
            if (stackLength_ > 0)
                stack_[stackLength_ - 1] = PlainEntry(0);
            Push(0);
            return;
        }
        VmArrayRef pin;
        CValue* element = ApplyKey(cell, f, &pin);
        PushRef(element, &pin);
        return;
    }
    if (hasOffset) {
        int64_t k = index + ReadOffset(f);
        // An offset target must lie below varCount_, as in ReadOperandInner.
        if (k >= 0 && k < varCount_) {
            Push(0);
            Push(static_cast<int32_t>(k));
        } else {
            RaiseError(VM_ERROR_MEMORY);
            Push(0);
            Push(0);
        }
        return;
    }
    Push(0);
    Push(static_cast<int32_t>(index));
}

// --- arguments of built-ins --------------------------------------------------------------

// Built-in argument n (1 up; 0 is slot 0): a reference's cell (with offset 0
// or less), or the slot of its pair, plus offset within the variable count
// when inCount, else checked against the capacity; slot 0 with error 1 for
// anything else.
KS_VM_INLINE CValue* CVmContext::ArgCell(int32_t n, int32_t offset, bool inCount)
{
    if (n == 0)
        return Slot0();
    bool isRef = false;
    CValue* ref = nullptr;
    int32_t word = 0;
    // Argument n's pair ends at length - 2n, so one entry sits above argument 1. With a length of
    // 9, argument 1 is entries 6 and 7, and argument 2 is entries 4 and 5.
    if (!PairAt(static_cast<int64_t>(stackLength_) - 2 * static_cast<int64_t>(n), &isRef, &ref, &word))
        return Slot0();
    if (isRef) {
        if (offset <= 0)
            return ref;
        RaiseError(VM_ERROR_MEMORY);
        return Slot0();
    }
    if (!inCount) {
        CValue* cell = SlotChecked(word);
        return cell ? cell : Slot0();
    }
    int64_t k = static_cast<int64_t>(word) + offset;
    if (k < 0 || k >= varCount_) {
        RaiseError(VM_ERROR_MEMORY);
        return Slot0();
    }
    return slots_[static_cast<size_t>(k)];
}

// GetArg checks the slot against the capacity. GetArgCell adds the offset and checks against
// varCount_.
CValue* CVmContext::GetArg(int32_t n) { return ArgCell(n, 0, false); }

CValue* CVmContext::GetArgCell(int32_t n, int32_t offset) { return ArgCell(n, offset, true); }

void CVmContext::SetArgInt(int32_t n, int32_t value) { GetArg(n)->SetInt(value); }

void CVmContext::SetArgElementInt(int32_t n, int32_t offset, int32_t value) { GetArgCell(n, offset)->SetInt(value); }

CValue* CVmContext::GetArgItem(int32_t n, const char* key) { return GetArg(n)->GetArrayItem(key); }

// --- slots -----------------------------------------------------------------------------------

bool CVmContext::EnsureCapacity(int64_t count)
{
    // Growth comes in whole growth steps. For example, size 19, step 16 and count 40 grow to 35
    // and then 51, with the 32 new cells in one new block.
    if (count <= static_cast<int64_t>(slots_.size()))
        return true;
    int64_t capacity = static_cast<int64_t>(slots_.size());
    while (capacity < count)
        capacity += growthStep_;
    size_t old = slots_.size();
    slots_.resize(static_cast<size_t>(capacity), nullptr);
    AddCellBlock(old);
    return true;
}

// Only the values are released; the cells themselves stay in their blocks.
void CVmContext::ClearSlotRange(int64_t from, int64_t to)
{
    // The caller has checked the range against the capacity.
    for (int64_t i = from; i < to; ++i)
        slots_[static_cast<size_t>(i)]->Release();
}

void CVmContext::SetCount(int32_t n, bool clear)
{
    // n counts from the frame base. With a frame base of 10 and n = 5 the count is 15, and any
    // count above VM_MAX_SLOTS is refused.
    int64_t count = static_cast<int64_t>(frameBase_) + n;
    if (count < 0 || count > static_cast<int64_t>(VM_MAX_SLOTS)) {
        RaiseError(VM_ERROR_MEMORY);
        return;
    }
    // The count never exceeds the capacity: offset checks rely on it.
    EnsureCapacity(count);
    varCount_ = static_cast<int32_t>(count);
    if (clear)
        ClearSlotRange(frameBase_ < 0 ? 0 : frameBase_, count);
}

void CVmContext::ReleaseTop(int32_t n)
{
    // For example, a count of 20, a frame base of 15 and n = 5 give a count of 15 and clear slots
    // 15..19.
    int64_t count = static_cast<int64_t>(varCount_) - n;
    int64_t from = frameBase_;
    int64_t to = from + n;
    if (n < 0 || count < 0 || from < 0 || to > static_cast<int64_t>(slots_.size())) {
        RaiseError(VM_ERROR_MEMORY);
        return;
    }
    varCount_ = static_cast<int32_t>(count);
    ClearSlotRange(from, to);
}

void CVmContext::ClearRange(int32_t a, int32_t n)
{
    // a is relative to the frame base, and the range is checked against the capacity, not against
    // varCount_.
    int64_t from = static_cast<int64_t>(frameBase_) + a;
    int64_t to = from + n;
    if (n < 0 || from < 0 || to > static_cast<int64_t>(slots_.size())) {
        RaiseError(VM_ERROR_MEMORY);
        return;
    }
    ClearSlotRange(from, to);
}

}  // namespace kevra
