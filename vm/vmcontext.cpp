#include "vm/vmcontext.h"

#include <cstring>
#include <new>
#include <string>

#include "base/dpool.h"
#include "base/dstr.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KS_VM_HEAP_CONTEXTS 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define KS_VM_HEAP_CONTEXTS 1
#endif

// Forced inlining of the per-instruction helpers whose bodies GCC would
// otherwise leave out of line: Execute (called from Step only), the operand
// fast path and the integer arithmetic of the compound instructions.
#if defined(__GNUC__)
#define KS_VM_INLINE inline __attribute__((always_inline))
#else
#define KS_VM_INLINE inline
#endif

namespace kevra {

namespace {

#ifdef KS_VM_HEAP_CONTEXTS
constexpr bool kUsePool = false;
#else
constexpr bool kUsePool = true;
#endif

DBlockPool& ContextPool()
{
    static DBlockPool* pool = DBlockPool::Create(32, sizeof(CVmContext));
    return *pool;
}

CVmContext* NewContext()
{
    void* p = kUsePool ? ContextPool().Alloc(sizeof(CVmContext)) : ::operator new(sizeof(CVmContext));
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
    context->~CVmContext();
    if (kUsePool)
        ContextPool().Free(context);
    else
        ::operator delete(context);
}

// Call-stack entries: a plain word shifted left by one (low bit clear), or a
// cell address with the low bit set (cells are at least 8-byte aligned).
static_assert(alignof(CValue) >= 2, "cell addresses need a free low bit");

inline uint64_t PlainEntry(int32_t w) { return static_cast<uint64_t>(static_cast<uint32_t>(w)) << 1; }
inline uint64_t RefEntry(CValue* cell) { return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(cell)) | 1u; }
inline bool IsRefEntry(uint64_t e) { return (e & 1u) != 0; }
inline int32_t EntryWord(uint64_t e) { return static_cast<int32_t>(static_cast<uint32_t>(e >> 1)); }
inline CValue* EntryCell(uint64_t e) { return reinterpret_cast<CValue*>(static_cast<uintptr_t>(e & ~uint64_t(1))); }

constexpr int32_t kOffsetFlags = VM_OPF_OFFSET_IMM | VM_OPF_OFFSET_OP;
constexpr int32_t kKeyFlags = VM_OPF_KEY_POOL | VM_OPF_KEY_OP;

// Integer arithmetic: 32-bit two's complement, wrapping. Division and
// remainder by 0 give 0; the smallest integer divided by -1 gives itself,
// and its remainder 0.
inline int32_t IAdd(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }
inline int32_t ISub(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)); }
inline int32_t IMul(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b)); }
inline int32_t INeg(int32_t a) { return static_cast<int32_t>(0u - static_cast<uint32_t>(a)); }
inline int32_t IDiv(int32_t a, int32_t b)
{
    if (b == 0)
        return 0;
    if (b == -1)
        return INeg(a);
    return a / b;
}
inline int32_t IMod(int32_t a, int32_t b)
{
    if (b == 0 || b == -1)
        return 0;
    return a % b;
}
inline int32_t IShl(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) << (b & 31)); }
inline int32_t IShr(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) >> (b & 31)); }

// Float remainder a - trunc(a / b) * b, both rounded to floats first; 0 for b = 0.
inline float FRem(double a, double b)
{
    float af = static_cast<float>(a);
    float bf = static_cast<float>(b);
    if (bf == 0.0f)
        return 0.0f;
    int32_t q = VmTruncToInt(static_cast<double>(af) / bf);
    return static_cast<float>(static_cast<double>(af) - static_cast<double>(q) * bf);
}

inline float ToF(double x) { return static_cast<float>(x); }

}  // namespace

// --- construction ----------------------------------------------------------------------

CVmContext::CVmContext()
{
    sharing_.Create(1);
    *sharing_ = 0;
    started_.Create(1);
    *started_ = 0;
    numberBuffer_[0] = 0;
}

CVmContext::~CVmContext()
{
    pins_.clear();
    ReleaseSlots();
}

bool CVmContext::Attach(const DRefPtr<CScriptImage>& program, int32_t growthStep, VmHostCallback hostCall,
                        VmErrorCallback errorCall)
{
    program_ = program;
    poolBase_ = program_->pool.data();
    poolLength_ = program_->poolLength;
    code_ = program_->code.data();
    codeLength_ = static_cast<uint32_t>(program_->code.size());
    globalCount_ = program_->globalCount;
    startWord_ = program_->startWord;
    // At least one slot step, so that slot 0 always exists.
    growthStep_ = growthStep < 1 ? 1 : (growthStep > static_cast<int32_t>(VM_MAX_SLOTS) ? static_cast<int32_t>(VM_MAX_SLOTS) : growthStep);
    hostCall_ = hostCall;
    errorCall_ = errorCall;
    if (stack_.empty())
        stack_.resize(VM_STACK_STEP);
    return true;
}

void CVmContext::MakeSlots(CVmContext* shareWith)
{
    size_t capacity = static_cast<size_t>(globalCount_) + static_cast<size_t>(growthStep_);
    slots_.assign(capacity, nullptr);
    size_t from = 0;
    if (shareWith) {
        sharing_ = shareWith->sharing_;
        started_ = shareWith->started_;
        for (; from < globalCount_; ++from)
            slots_[from] = shareWith->slots_[from];
    }
    for (size_t i = from; i < capacity; ++i)
        slots_[i] = CValue::NewCell();
    ++*sharing_;
}

void CVmContext::ReleaseSlots()
{
    if (slots_.empty())
        return;
    size_t globals = globalCount_ < slots_.size() ? globalCount_ : slots_.size();
    if (--*sharing_ == 0) {
        for (size_t i = 0; i < globals; ++i)
            CValue::DeleteCell(slots_[i]);
    }
    for (size_t i = globals; i < slots_.size(); ++i)
        CValue::DeleteCell(slots_[i]);
    slots_.clear();
}

CVmContext* CVmContext::Create(const uint8_t* image, size_t length, int32_t growthStep, VmHostCallback hostCall,
                               VmErrorCallback errorCall, std::string* reason)
{
    if (!image || length < 4 || VmReadU32(image) != VM_IMAGE_MAGIC) {
        if (reason)
            *reason = "no \"QaVn\" magic";
        return nullptr;
    }
    DRefPtr<CScriptImage> program;
    program.Create(1);
    if (!program->Load(image, length, reason))
        return nullptr;
    CVmContext* context = NewContext();
    try {
        context->Attach(program, growthStep, hostCall, errorCall);
        context->MakeSlots(nullptr);
    } catch (...) {
        DeleteContext(context);
        throw;
    }
    return context;
}

// A new context on the program of source; shareGlobals chooses between its
// global cells and new ones.
CVmContext* NewContextLike(CVmContext* source, bool shareGlobals);

CVmContext* CVmContext::Clone(CVmContext* source) { return NewContextLike(source, true); }

CVmContext* CVmContext::CreateCopy(CVmContext* source) { return NewContextLike(source, false); }

CVmContext* NewContextLike(CVmContext* source, bool shareGlobals)
{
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
    context->Stop();
    DeleteContext(context);
}

// --- starting and stopping ---------------------------------------------------------------

bool CVmContext::StartMethod(int32_t entry)
{
    if (IsStarted() || entry < 0 || static_cast<uint32_t>(entry) >= codeLength_)
        return false;
    flags_ |= 1;
    fault_ = false;
    nesting_ = 0;
    varCount_ = 0;
    SetStackLength(0);
    frameBase_ = 0;
    // Globals start: the first started context of a sharing group resets them.
    varCount_ = static_cast<int32_t>(globalCount_);
    if (++*started_ == 1) {
        for (uint32_t i = 0; i < globalCount_; ++i)
            slots_[i]->SetInt(0);
    }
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
    if (!IsStarted())
        return false;
    flags_ &= ~1u;
    --*started_;
    SetStackLength(0);
    return true;
}

bool CVmContext::FindMethod(const char* name, int32_t* entry) const
{
    return program_ && program_->FindMethod(name, entry);
}

const char* CVmContext::GetSourceFileName(int32_t index) const
{
    return program_ ? program_->GetSourceFileName(index) : "(error)";
}

bool CVmContext::GetSourcePos(char* name, size_t size, int32_t* line) const
{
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
    if (!fault_) {
        RaiseError(VM_ERROR_MEMORY);
        fault_ = true;
    }
}

const char* CVmContext::PoolText(int32_t offset)
{
    if (offset < 0 || static_cast<uint32_t>(offset) >= poolLength_) {
        RaiseError(VM_ERROR_MEMORY);
        return "";
    }
    return poolBase_ + offset;
}

const char* CVmContext::ValueToText(const CValue& value) { return value.ToText(numberBuffer_); }

// --- call stack ----------------------------------------------------------------------------

inline bool CVmContext::PushEntry(uint64_t entry)
{
    if (stackLength_ == stack_.size()) {
        if (stack_.size() >= VM_MAX_STACK) {
            Fault();
            return false;
        }
        stack_.resize(stack_.size() + VM_STACK_STEP);
    }
    stack_[stackLength_++] = entry;
    return true;
}

uint32_t CVmContext::Push(int32_t word)
{
    uint32_t old = stackLength_;
    PushEntry(PlainEntry(word));
    return old;
}

bool CVmContext::PushRef(CValue* cell, DRefPtr<DObject>* pin)
{
    if (!PushEntry(RefEntry(cell)))
        return false;
    if (pin && *pin)
        pins_.push_back(Pin{stackLength_ - 1, std::move(*pin)});
    return true;
}

inline void CVmContext::SetStackLength(uint32_t length)
{
    stackLength_ = length;
    while (!pins_.empty() && pins_.back().position >= length)
        pins_.pop_back();
}

bool CVmContext::IsReferenceAt(uint32_t position) const
{
    return position < stackLength_ && IsRefEntry(stack_[position]);
}

int32_t CVmContext::WordAt(uint32_t position) const
{
    return position < stackLength_ && !IsRefEntry(stack_[position]) ? EntryWord(stack_[position]) : 0;
}

bool CVmContext::PairAt(int64_t valuePosition, bool* isRef, CValue** ref, int32_t* word)
{
    if (valuePosition - 1 < 0 || valuePosition >= static_cast<int64_t>(stackLength_)) {
        RaiseError(VM_ERROR_MEMORY);
        return false;
    }
    uint64_t flags = stack_[static_cast<size_t>(valuePosition - 1)];
    uint64_t value = stack_[static_cast<size_t>(valuePosition)];
    if (IsRefEntry(flags)) {
        RaiseError(VM_ERROR_MEMORY);
        return false;
    }
    if (EntryWord(flags) & 1) {
        // A reference pair: only the argument push makes tagged entries.
        if (!IsRefEntry(value)) {
            RaiseError(VM_ERROR_MEMORY);
            return false;
        }
        *isRef = true;
        *ref = EntryCell(value);
        return true;
    }
    if (IsRefEntry(value)) {
        RaiseError(VM_ERROR_MEMORY);
        return false;
    }
    *isRef = false;
    *word = EntryWord(value);
    return true;
}

bool CVmContext::Jump(int64_t target)
{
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
    if (index < 0 || index >= static_cast<int64_t>(slots_.size())) {
        RaiseError(VM_ERROR_MEMORY);
        return nullptr;
    }
    return slots_[static_cast<size_t>(index)];
}

// ReadOperand for the instructions. Read in place: a plain global or local
// slot (flags 0 or VM_OPF_FRAME), or an argument (flags VM_OPF_ARG) whose
// pair on the stack holds a plain slot index; in both cases with the two
// words inside the code and the slot inside the capacity. Everything else,
// and every case that raises an error, takes the general ReadOperand.
KS_VM_INLINE CValue* CVmContext::Operand()
{
    if (static_cast<uint64_t>(ip_) + 2 <= codeLength_ && nesting_ < VM_MAX_OPERAND_NESTING) {
        int32_t f = code_[ip_];
        int64_t index = -1;
        if ((f & ~VM_OPF_FRAME) == 0) {
            index = static_cast<int64_t>(code_[ip_ + 1]) + (f ? frameBase_ : 0);
        } else if (f == VM_OPF_ARG) {
            int64_t position = static_cast<int64_t>(stackLength_) + code_[ip_ + 1];
            if (position >= 1 && position < static_cast<int64_t>(stackLength_)) {
                uint64_t flags = stack_[static_cast<size_t>(position - 1)];
                uint64_t value = stack_[static_cast<size_t>(position)];
                if (!IsRefEntry(flags) && (EntryWord(flags) & 1) == 0 && !IsRefEntry(value))
                    index = EntryWord(value);
            }
        }
        if (index >= 0 && index < static_cast<int64_t>(slots_.size())) {
            ip_ += 2;
            return slots_[static_cast<size_t>(index)];
        }
    }
    return ReadOperand();
}

int32_t CVmContext::ReadOffset(int32_t flags)
{
    if (flags & VM_OPF_OFFSET_IMM)
        return Fetch();
    return Operand()->ToInt();
}

void CVmContext::SkipOffset(int32_t flags)
{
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

CValue* CVmContext::ApplyKey(CValue* cell, int32_t flags, DRefPtr<DObject>* pin)
{
    const char* key;
    size_t length;
    if (flags & VM_OPF_KEY_POOL) {
        key = PoolText(Fetch());
        length = std::strlen(key);
    } else if (flags & VM_OPF_KEY_OP) {
        const CValue* k = Operand();
        if (k->kind == VALUE_INT) {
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
    if (pin)
        *pin = cell->data.obj->handle;
    return element;
}

CValue* CVmContext::ReadOperand()
{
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
        bool isRef = false;
        CValue* ref = nullptr;
        int32_t word = 0;
        if (!PairAt(static_cast<int64_t>(stackLength_) + a, &isRef, &ref, &word)) {
            if (f & kOffsetFlags)
                SkipOffset(f);
            else
                SkipKey(f);
            return Slot0();
        }
        if (isRef) {
            if (f & kOffsetFlags) {
                if (ReadOffset(f) > 0) {
                    RaiseError(VM_ERROR_MEMORY);
                    return Slot0();
                }
            }
            return ApplyKey(ref, f, nullptr);
        }
        index = word;
    } else {
        index = a;
        if (f & VM_OPF_FRAME)
            index += frameBase_;
    }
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
        bool isRef = false;
        CValue* ref = nullptr;
        int32_t word = 0;
        if (!PairAt(static_cast<int64_t>(stackLength_) + a, &isRef, &ref, &word)) {
            if (hasKey)
                SkipKey(f);
            else
                SkipOffset(f);
            Push(0);
            Push(0);
            return;
        }
        if (isRef) {
            if (hasOffset && ReadOffset(f) > 0) {
                RaiseError(VM_ERROR_MEMORY);
                Push(0);
                Push(0);
                return;
            }
            Push(1);
            if (hasKey) {
                DRefPtr<DObject> pin;
                CValue* element = ApplyKey(ref, f, &pin);
                PushRef(element, &pin);
            } else {
                PushRef(ref, nullptr);
            }
            return;
        }
        index = word;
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
            if (stackLength_ > 0)
                stack_[stackLength_ - 1] = PlainEntry(0);
            Push(0);
            return;
        }
        DRefPtr<DObject> pin;
        CValue* element = ApplyKey(cell, f, &pin);
        PushRef(element, &pin);
        return;
    }
    if (hasOffset) {
        int64_t k = index + ReadOffset(f);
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

CValue* CVmContext::GetArg(int32_t n)
{
    if (n == 0)
        return Slot0();
    bool isRef = false;
    CValue* ref = nullptr;
    int32_t word = 0;
    if (!PairAt(static_cast<int64_t>(stackLength_) - 2 * static_cast<int64_t>(n), &isRef, &ref, &word))
        return Slot0();
    if (isRef)
        return ref;
    CValue* cell = SlotChecked(word);
    return cell ? cell : Slot0();
}

CValue* CVmContext::GetArgCell(int32_t n, int32_t offset)
{
    if (n == 0)
        return Slot0();
    bool isRef = false;
    CValue* ref = nullptr;
    int32_t word = 0;
    if (!PairAt(static_cast<int64_t>(stackLength_) - 2 * static_cast<int64_t>(n), &isRef, &ref, &word))
        return Slot0();
    if (isRef) {
        if (offset <= 0)
            return ref;
        RaiseError(VM_ERROR_MEMORY);
        return Slot0();
    }
    int64_t k = static_cast<int64_t>(word) + offset;
    if (k < 0 || k >= varCount_) {
        RaiseError(VM_ERROR_MEMORY);
        return Slot0();
    }
    return slots_[static_cast<size_t>(k)];
}

void CVmContext::SetArgInt(int32_t n, int32_t value) { GetArg(n)->SetInt(value); }

void CVmContext::SetArgElementInt(int32_t n, int32_t offset, int32_t value) { GetArgCell(n, offset)->SetInt(value); }

CValue* CVmContext::GetArgItem(int32_t n, const char* key) { return GetArg(n)->GetArrayItem(key); }

// --- slots -----------------------------------------------------------------------------------

bool CVmContext::EnsureCapacity(int64_t count)
{
    if (count <= static_cast<int64_t>(slots_.size()))
        return true;
    int64_t capacity = static_cast<int64_t>(slots_.size());
    while (capacity < count)
        capacity += growthStep_;
    size_t old = slots_.size();
    slots_.resize(static_cast<size_t>(capacity), nullptr);
    for (size_t i = old; i < slots_.size(); ++i)
        slots_[i] = CValue::NewCell();
    return true;
}

void CVmContext::ClearSlotRange(int64_t from, int64_t to)
{
    // The caller has checked the range against the capacity.
    for (int64_t i = from; i < to; ++i)
        slots_[static_cast<size_t>(i)]->Release();
}

void CVmContext::SetCount(int32_t n, bool clear)
{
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
    int64_t from = static_cast<int64_t>(frameBase_) + a;
    int64_t to = from + n;
    if (n < 0 || from < 0 || to > static_cast<int64_t>(slots_.size())) {
        RaiseError(VM_ERROR_MEMORY);
        return;
    }
    ClearSlotRange(from, to);
}

// --- instructions ------------------------------------------------------------------------------

namespace {

// The instructions whose operands are value cells.
struct ValueOps {
    CVmContext& c;

    // 15..18: target, source.
    void Unary(int32_t op, CValue* t, CValue* s)
    {
        switch (s->kind) {
        case VALUE_INT: {
            int32_t v = s->data.i;
            switch (op) {
            case VMOP_VAL: t->SetInt(v); return;
            case VMOP_NEG: t->SetInt(INeg(v)); return;
            case VMOP_NOT: t->SetBool(v == 0); return;
            default: t->SetInt(~v); return;
            }
        }
        case VALUE_FLOAT: {
            float v = s->data.f;
            switch (op) {
            case VMOP_VAL: t->SetFloat(v); return;
            case VMOP_NEG: t->SetFloat(-v); return;
            case VMOP_NOT: t->SetBool(v == 0.0f); return;
            default: t->SetInt(0); return;
            }
        }
        case VALUE_STRING: {
            int32_t v = s->ToInt();
            switch (op) {
            case VMOP_VAL: t->SetInt(v); return;
            case VMOP_NEG: t->SetInt(INeg(v)); return;
            case VMOP_NOT: t->SetBool(v == 0); return;
            default: t->SetInt(0); return;
            }
        }
        default: t->Assign(*s); return;
        }
    }

    // 19..34: target, a, b; the kind of a decides.
    void Binary(int32_t op, CValue* t, CValue* a, CValue* b)
    {
        switch (a->kind) {
        case VALUE_INT: {
            int32_t x = a->data.i;
            int32_t y = b->ToInt();
            switch (op) {
            case VMOP_MUL: t->SetInt(IMul(x, y)); return;
            case VMOP_DIV: t->SetInt(IDiv(x, y)); return;
            case VMOP_MOD: t->SetInt(IMod(x, y)); return;
            case VMOP_ADD: t->SetInt(IAdd(x, y)); return;
            case VMOP_SUB: t->SetInt(ISub(x, y)); return;
            case VMOP_SHL: t->SetInt(IShl(x, y)); return;
            case VMOP_SHR: t->SetInt(IShr(x, y)); return;
            case VMOP_LT: t->SetBool(x < y); return;
            case VMOP_GT: t->SetBool(x > y); return;
            case VMOP_LE: t->SetBool(x <= y); return;
            case VMOP_GE: t->SetBool(x >= y); return;
            case VMOP_EQ: t->SetBool(x == y); return;
            case VMOP_NE: t->SetBool(x != y); return;
            case VMOP_AND: t->SetInt(x & y); return;
            case VMOP_XOR: t->SetInt(x ^ y); return;
            default: t->SetInt(x | y); return;
            }
        }
        case VALUE_FLOAT: {
            double x = a->data.f;
            double y = b->ToFloat();
            switch (op) {
            case VMOP_MUL: t->SetFloat(ToF(x * y)); return;
            case VMOP_DIV: t->SetFloat(ToF(x / y)); return;
            case VMOP_MOD: t->SetFloat(FRem(x, y)); return;
            case VMOP_ADD: t->SetFloat(ToF(x + y)); return;
            case VMOP_SUB: t->SetFloat(ToF(x - y)); return;
            case VMOP_LT: t->SetBool(x < y); return;
            case VMOP_GT: t->SetBool(x > y); return;
            case VMOP_LE: t->SetBool(x <= y); return;
            case VMOP_GE: t->SetBool(x >= y); return;
            case VMOP_EQ: t->SetBool(x == y); return;
            case VMOP_NE: t->SetBool(x != y); return;
            default: t->SetInt(0); return;
            }
        }
        case VALUE_STRING:
            switch (op) {
            case VMOP_MUL: t->SetInt(IMul(a->ToInt(), b->ToInt())); return;
            case VMOP_DIV: {
                std::string set = c.ValueToText(*b);
                VmStrSplitLast(*a, *t, set.c_str());
                return;
            }
            case VMOP_MOD: t->SetInt(IMod(a->ToInt(), b->ToInt())); return;
            case VMOP_ADD:
                if (!t->Concat(*a, c.ValueToText(*b)))
                    c.RaiseError(VM_ERROR_MEMORY);
                return;
            case VMOP_SUB: {
                std::string set = c.ValueToText(*b);
                VmStrSplitFirst(*t, *a, set.c_str());
                return;
            }
            case VMOP_LT: t->SetBool(a->ToInt() < b->ToInt()); return;
            case VMOP_GT: t->SetBool(a->ToInt() > b->ToInt()); return;
            case VMOP_LE: t->SetBool(a->ToInt() <= b->ToInt()); return;
            case VMOP_GE: t->SetBool(a->ToInt() >= b->ToInt()); return;
            case VMOP_EQ: t->SetBool(std::strcmp(a->data.s, c.ValueToText(*b)) == 0); return;
            case VMOP_NE: t->SetBool(std::strcmp(a->data.s, c.ValueToText(*b)) != 0); return;
            default: t->SetInt(0); return;
            }
        default:
            switch (op) {
            case VMOP_LT:
            case VMOP_GT: t->SetInt(0); return;
            case VMOP_LE:
            case VMOP_GE:
            case VMOP_EQ: t->SetBool(a->SameObject(*b)); return;
            case VMOP_NE: t->SetBool(!a->SameObject(*b)); return;
            default: t->Assign(*a); return;
            }
        }
    }

    // The string column of the compound forms: op is the operand form's
    // opcode (36..45); text is the source's text.
    void StringCompound(int32_t op, CValue* t, int32_t sourceInt, const char* text)
    {
        switch (op) {
        case VMOP_MULV: t->SetInt(IMul(t->ToInt(), sourceInt)); return;
        case VMOP_DIVV: VmStrDropThrough(*t, text); return;
        case VMOP_MODV: t->SetInt(IMod(t->ToInt(), sourceInt)); return;
        case VMOP_ADDV:
            if (!t->Concat(*t, text))
                c.RaiseError(VM_ERROR_MEMORY);
            return;
        case VMOP_SUBV: VmStrCutAt(*t, text); return;
        default: t->SetInt(0); return;
        }
    }

    KS_VM_INLINE void IntCompound(int32_t op, CValue* t, int32_t y)
    {
        int32_t x = t->data.i;
        switch (op) {
        case VMOP_MULV: t->SetInt(IMul(x, y)); return;
        case VMOP_DIVV: t->SetInt(IDiv(x, y)); return;
        case VMOP_MODV: t->SetInt(IMod(x, y)); return;
        case VMOP_ADDV: t->SetInt(IAdd(x, y)); return;
        case VMOP_SUBV: t->SetInt(ISub(x, y)); return;
        case VMOP_SHLV: t->SetInt(IShl(x, y)); return;
        case VMOP_SHRV: t->SetInt(IShr(x, y)); return;
        case VMOP_ANDV: t->SetInt(x & y); return;
        case VMOP_XORV: t->SetInt(x ^ y); return;
        default: t->SetInt(x | y); return;
        }
    }

    void FloatCompound(int32_t op, CValue* t, double y)
    {
        double x = t->data.f;
        switch (op) {
        case VMOP_MULV: t->SetFloat(ToF(x * y)); return;
        case VMOP_DIVV: t->SetFloat(ToF(x / y)); return;
        case VMOP_MODV: t->SetFloat(FRem(x, y)); return;
        case VMOP_ADDV: t->SetFloat(ToF(x + y)); return;
        case VMOP_SUBV: t->SetFloat(ToF(x - y)); return;
        default: t->SetInt(0); return;
        }
    }

    // 36..45: target, source operand.
    void CompoundValue(int32_t op, CValue* t, CValue* s)
    {
        switch (t->kind) {
        case VALUE_INT: IntCompound(op, t, s->ToInt()); return;
        case VALUE_FLOAT: FloatCompound(op, t, s->ToFloat()); return;
        case VALUE_STRING: {
            if (op == VMOP_MULV || op == VMOP_MODV) {
                StringCompound(op, t, s->ToInt(), nullptr);
            } else if (op == VMOP_DIVV || op == VMOP_ADDV || op == VMOP_SUBV) {
                std::string text = c.ValueToText(*s);
                StringCompound(op, t, 0, text.c_str());
            } else {
                t->SetInt(0);
            }
            return;
        }
        default: t->SetInt(0); return;
        }
    }

    // 47..56: target, immediate integer (op mapped onto 36..45).
    void CompoundInt(int32_t op, CValue* t, int32_t n)
    {
        switch (t->kind) {
        case VALUE_INT: IntCompound(op, t, n); return;
        case VALUE_FLOAT: FloatCompound(op, t, n); return;
        case VALUE_STRING: {
            char text[VM_NUMBER_TEXT_MAX];
            VmFormatInt(n, text);
            StringCompound(op, t, n, text);
            return;
        }
        default: t->SetInt(0); return;
        }
    }

    // 58..62: target, immediate float (op mapped onto 36..40).
    void CompoundFloat(int32_t op, CValue* t, float x)
    {
        switch (t->kind) {
        case VALUE_INT: IntCompound(op, t, VmTruncToInt(x)); return;
        case VALUE_FLOAT: FloatCompound(op, t, x); return;
        case VALUE_STRING: {
            char text[VM_NUMBER_TEXT_MAX];
            VmFormatFloat(x, text);
            StringCompound(op, t, VmTruncToInt(x), text);
            return;
        }
        default: t->SetInt(0); return;
        }
    }

    // 64..68: target, pool text (op mapped onto 36..40).
    void CompoundString(int32_t op, CValue* t, const char* s)
    {
        switch (t->kind) {
        case VALUE_INT: IntCompound(op, t, VmStrToInt(s)); return;
        case VALUE_FLOAT: FloatCompound(op, t, VmStrToDouble(s)); return;
        case VALUE_STRING: StringCompound(op, t, VmStrToInt(s), s); return;
        default: t->SetInt(0); return;
        }
    }
};

}  // namespace

KS_VM_INLINE bool CVmContext::Execute(int32_t op)
{
    ValueOps v{*this};
    switch (op) {
    case VMOP_PUSHFB:
        Push(frameBase_);
        return false;
    case VMOP_POPFB:
        if (stackLength_ == 0) {
            RaiseError(VM_ERROR_MEMORY);
        } else {
            uint64_t e = stack_[stackLength_ - 1];
            SetStackLength(stackLength_ - 1);
            if (IsRefEntry(e))
                RaiseError(VM_ERROR_MEMORY);
            else
                frameBase_ = EntryWord(e);
        }
        return false;
    case VMOP_ADDFB: {
        int32_t k = Fetch();
        if (fault_)
            return false;
        int64_t pos = static_cast<int64_t>(stackLength_) + k;
        if (pos < 0 || pos >= static_cast<int64_t>(stackLength_) || IsRefEntry(stack_[static_cast<size_t>(pos)]))
            RaiseError(VM_ERROR_MEMORY);
        else
            frameBase_ = IAdd(frameBase_, EntryWord(stack_[static_cast<size_t>(pos)]));
        return false;
    }
    case VMOP_DROP: {
        int32_t n = Fetch();
        if (fault_)
            return false;
        if (n < 0 || static_cast<uint32_t>(n) > stackLength_)
            RaiseError(VM_ERROR_MEMORY);
        else
            SetStackLength(stackLength_ - static_cast<uint32_t>(n));
        return false;
    }
    case VMOP_PUSH: {
        int32_t w = Fetch();
        if (!fault_)
            Push(w);
        return false;
    }
    case VMOP_PUSHARG:
        PushArgument();
        return false;
    case VMOP_END:
        return true;
    case VMOP_CALL: {
        int32_t flags = Fetch();
        int32_t t = Fetch();
        if (fault_)
            return false;
        if (flags & VM_CALL_BUILTIN) {
            if (t < 0 || t >= VM_BUILTIN_COUNT)
                Fault();
            else if (hostCall_)
                hostCall_(this, t);
        } else if (t < 0 || static_cast<uint32_t>(t) >= codeLength_) {
            Fault();
        } else {
            Push(static_cast<int32_t>(ip_));
            ip_ = static_cast<uint32_t>(t);
        }
        return false;
    }
    case VMOP_RET: {
        if (stackLength_ == 0) {
            Fault();
            return false;
        }
        uint64_t e = stack_[stackLength_ - 1];
        SetStackLength(stackLength_ - 1);
        if (IsRefEntry(e))
            Fault();
        else
            Jump(static_cast<uint32_t>(EntryWord(e)));
        return false;
    }
    case VMOP_GROW:
    case VMOP_SETTOP:
    case VMOP_RELEASE: {
        int32_t n = Fetch();
        if (fault_)
            return false;
        if (op == VMOP_RELEASE)
            ReleaseTop(n);
        else
            SetCount(n, op == VMOP_GROW);
        return false;
    }
    case VMOP_JMP: {
        int32_t t = Fetch();
        if (!fault_)
            Jump(t);
        return false;
    }
    case VMOP_JZ:
    case VMOP_JNZ: {
        CValue* cond = Operand();
        int32_t t = Fetch();
        if (fault_)
            return false;
        bool zero = cond->ToInt() == 0;
        if (zero == (op == VMOP_JZ))
            Jump(t);
        return false;
    }
    case VMOP_CLEAR: {
        int32_t a = Fetch();
        int32_t n = Fetch();
        if (!fault_)
            ClearRange(a, n);
        return false;
    }
    case VMOP_FILE: {
        int32_t f = Fetch();
        if (!fault_)
            sourceFile_ = f;
        return false;
    }
    case VMOP_LINE: {
        int32_t l = Fetch();
        if (!fault_)
            sourceLine_ = l;
        return false;
    }
    default:
        break;
    }

    if (op >= VMOP_VAL && op <= VMOP_BNOT) {
        CValue* t = Operand();
        CValue* s = Operand();
        if (!fault_)
            v.Unary(op, t, s);
        return false;
    }
    if (op >= VMOP_MUL && op <= VMOP_OR) {
        CValue* t = Operand();
        CValue* a = Operand();
        CValue* b = Operand();
        if (!fault_)
            v.Binary(op, t, a, b);
        return false;
    }
    if (op >= VMOP_MOV && op <= VMOP_ORV) {
        CValue* t = Operand();
        CValue* s = Operand();
        if (fault_)
            return false;
        if (op == VMOP_MOV)
            t->Assign(*s);
        else
            v.CompoundValue(op, t, s);
        return false;
    }
    if (op >= VMOP_MOVI && op <= VMOP_ORI) {
        CValue* t = Operand();
        int32_t n = Fetch();
        if (fault_)
            return false;
        if (op == VMOP_MOVI)
            t->SetInt(n);
        else
            v.CompoundInt(op - VMOP_MOVI + VMOP_MOV, t, n);
        return false;
    }
    if (op >= VMOP_MOVF && op <= VMOP_SUBF) {
        CValue* t = Operand();
        int32_t w = Fetch();
        if (fault_)
            return false;
        float x;
        std::memcpy(&x, &w, sizeof x);
        if (op == VMOP_MOVF)
            t->SetFloat(x);
        else
            v.CompoundFloat(op - VMOP_MOVF + VMOP_MOV, t, x);
        return false;
    }
    // 63..68
    CValue* t = Operand();
    int32_t offset = Fetch();
    if (fault_)
        return false;
    const char* s = PoolText(offset);
    if (op == VMOP_MOVS)
        t->SetString(s);
    else
        v.CompoundString(op - VMOP_MOVS + VMOP_MOV, t, s);
    return false;
}

bool CVmContext::Step()
{
    if (ip_ >= codeLength_) {
        Fault();
        fault_ = false;
        return true;
    }
    int32_t op = code_[ip_++];
    bool end;
    if (op >= 0 && op < VM_CORE_OPCODES) {
        end = Execute(op);
    } else if (op >= VM_BUILTIN_BASE && op < VM_OPCODE_COUNT) {
        if (hostCall_)
            hostCall_(this, op - VM_BUILTIN_BASE);
        end = false;
    } else {
        Fault();
        end = true;
    }
    if (fault_) {
        fault_ = false;
        nesting_ = 0;
        return true;
    }
    return end;
}

}  // namespace kevra
