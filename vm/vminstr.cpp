// Instruction bodies of the execution context: the run loop with the
// common cases of the 72 core instructions read in place, and the general
// body of each instruction (every case, every check) that the run loop falls
// back on for anything else.
#include <cstring>
#include <string>

#include "vm/vmcontext.h"
#include "vm/vminline.h"

namespace kevra {

using namespace vmi;

namespace {

// The binary instruction (19..34) of compound form op (36..45).
constexpr int32_t BinaryOf(int32_t op)
{
    return op >= VMOP_ANDV ? op - VMOP_ANDV + VMOP_AND : op - VMOP_MULV + VMOP_MUL;
}

// The instructions whose operands are value cells.
struct ValueOps {
    CVmContext& c;

    // Whether string a holds the text of b (a string compared by its header).
    bool SameText(const CValue& a, const CValue& b)
    {
        if (b.kind == VALUE_STRING)
            return CValue::SameText(a, b);
        return std::strcmp(a.data.s, c.ValueToText(b)) == 0;
    }

    // Binary instruction op (19..34) on two integers; a comparison gives 0 or 1.
    static int32_t IntOp(int32_t op, int32_t x, int32_t y)
    {
        switch (op) {
        case VMOP_MUL: return IMul(x, y);
        case VMOP_DIV: return IDiv(x, y);
        case VMOP_MOD: return IMod(x, y);
        case VMOP_ADD: return IAdd(x, y);
        case VMOP_SUB: return ISub(x, y);
        case VMOP_SHL: return IShl(x, y);
        case VMOP_SHR: return IShr(x, y);
        case VMOP_LT: return x < y;
        case VMOP_GT: return x > y;
        case VMOP_LE: return x <= y;
        case VMOP_GE: return x >= y;
        case VMOP_EQ: return x == y;
        case VMOP_NE: return x != y;
        case VMOP_AND: return x & y;
        case VMOP_XOR: return x ^ y;
        default: return x | y;
        }
    }

    // Arithmetic instruction op (19..23) on two floats.
    static float FloatOp(int32_t op, double x, double y)
    {
        switch (op) {
        case VMOP_MUL: return ToF(x * y);
        case VMOP_DIV: return ToF(x / y);
        case VMOP_MOD: return FRem(x, y);
        case VMOP_ADD: return ToF(x + y);
        default: return ToF(x - y);
        }
    }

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
            t->SetInt(IntOp(op, x, y));
            return;
        }
        case VALUE_FLOAT: {
            double x = a->data.f;
            double y = b->ToFloat();
            switch (op) {
            case VMOP_MUL:
            case VMOP_DIV:
            case VMOP_MOD:
            case VMOP_ADD:
            case VMOP_SUB: t->SetFloat(FloatOp(op, x, y)); return;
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
            case VMOP_EQ: t->SetBool(SameText(*a, *b)); return;
            case VMOP_NE: t->SetBool(!SameText(*a, *b)); return;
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

    void IntCompound(int32_t op, CValue* t, int32_t y) { t->SetInt(IntOp(BinaryOf(op), t->data.i, y)); }

    void FloatCompound(int32_t op, CValue* t, double y)
    {
        if (op <= VMOP_SUBV)
            t->SetFloat(FloatOp(BinaryOf(op), t->data.f, y));
        else
            t->SetInt(0);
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

// The general body of a core instruction: every operand read through
// ReadOperand with its checks, every fetch checked against the code end.
bool CVmContext::Execute(int32_t op)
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
    case VMOP_ADDFB:
    case VMOP_DROP:
    case VMOP_PUSH:
    case VMOP_GROW:
    case VMOP_SETTOP:
    case VMOP_RELEASE:
    case VMOP_JMP:
    case VMOP_FILE:
    case VMOP_LINE: {
        // The instructions of one immediate word: nothing runs after a fault.
        int32_t w = Fetch();
        if (fault_)
            return false;
        switch (op) {
        case VMOP_ADDFB: {
            int64_t pos = static_cast<int64_t>(stackLength_) + w;
            if (pos < 0 || pos >= static_cast<int64_t>(stackLength_) ||
                IsRefEntry(stack_[static_cast<size_t>(pos)]))
                RaiseError(VM_ERROR_MEMORY);
            else
                frameBase_ = IAdd(frameBase_, EntryWord(stack_[static_cast<size_t>(pos)]));
            return false;
        }
        case VMOP_DROP:
            if (w < 0 || static_cast<uint32_t>(w) > stackLength_)
                RaiseError(VM_ERROR_MEMORY);
            else
                SetStackLength(stackLength_ - static_cast<uint32_t>(w));
            return false;
        case VMOP_PUSH: Push(w); return false;
        case VMOP_RELEASE: ReleaseTop(w); return false;
        case VMOP_JMP: Jump(w); return false;
        case VMOP_FILE: sourceFile_ = w; return false;
        case VMOP_LINE: sourceLine_ = w; return false;
        default: SetCount(w, op == VMOP_GROW); return false;
        }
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
    // 46..68: a target and an immediate word (an integer, a float's bits or
    // a pool offset).
    CValue* t = Operand();
    int32_t w = Fetch();
    if (fault_)
        return false;
    if (op <= VMOP_ORI) {
        if (op == VMOP_MOVI)
            t->SetInt(w);
        else
            v.CompoundInt(op - VMOP_MOVI + VMOP_MOV, t, w);
    } else if (op <= VMOP_SUBF) {
        float x;
        std::memcpy(&x, &w, sizeof x);
        if (op == VMOP_MOVF)
            t->SetFloat(x);
        else
            v.CompoundFloat(op - VMOP_MOVF + VMOP_MOV, t, x);
    } else {
        const char* s = PoolText(w);
        if (op == VMOP_MOVS)
            t->SetString(s);
        else
            v.CompoundString(op - VMOP_MOVS + VMOP_MOV, t, s);
    }
    return false;
}

// --- the run loop ---------------------------------------------------------------------------

namespace {

// Number stores into a cell known to hold a number (nothing to release).
KS_VM_INLINE void PutInt(CValue* t, int32_t v)
{
    t->kind = VALUE_INT;
    t->data.i = v;
}
KS_VM_INLINE void PutFloat(CValue* t, float v)
{
    t->kind = VALUE_FLOAT;
    t->data.f = v;
}

// The comparisons 26..31 on two integers or two doubles.
template <int OP, class T>
KS_VM_INLINE bool Compare(T x, T y)
{
    if constexpr (OP == VMOP_LT) return x < y;
    else if constexpr (OP == VMOP_GT) return x > y;
    else if constexpr (OP == VMOP_LE) return x <= y;
    else if constexpr (OP == VMOP_GE) return x >= y;
    else if constexpr (OP == VMOP_EQ) return x == y;
    else return x != y;
}

// Instructions 19..34 on numbers: the integer form (both sources integers)
// and the float form (a float first source).
template <int OP>
KS_VM_INLINE void BinaryInt(CValue* t, int32_t x, int32_t y)
{
    if constexpr (OP == VMOP_MUL) PutInt(t, IMul(x, y));
    else if constexpr (OP == VMOP_DIV) PutInt(t, IDiv(x, y));
    else if constexpr (OP == VMOP_MOD) PutInt(t, IMod(x, y));
    else if constexpr (OP == VMOP_ADD) PutInt(t, IAdd(x, y));
    else if constexpr (OP == VMOP_SUB) PutInt(t, ISub(x, y));
    else if constexpr (OP == VMOP_SHL) PutInt(t, IShl(x, y));
    else if constexpr (OP == VMOP_SHR) PutInt(t, IShr(x, y));
    else if constexpr (OP >= VMOP_LT && OP <= VMOP_NE) PutInt(t, Compare<OP>(x, y));
    else if constexpr (OP == VMOP_AND) PutInt(t, x & y);
    else if constexpr (OP == VMOP_XOR) PutInt(t, x ^ y);
    else PutInt(t, x | y);
}
template <int OP>
KS_VM_INLINE void BinaryFloat(CValue* t, double x, double y)
{
    if constexpr (OP == VMOP_MUL) PutFloat(t, ToF(x * y));
    else if constexpr (OP == VMOP_DIV) PutFloat(t, ToF(x / y));
    else if constexpr (OP == VMOP_MOD) PutFloat(t, FRem(x, y));
    else if constexpr (OP == VMOP_ADD) PutFloat(t, ToF(x + y));
    else if constexpr (OP == VMOP_SUB) PutFloat(t, ToF(x - y));
    else if constexpr (OP >= VMOP_LT && OP <= VMOP_NE) PutInt(t, Compare<OP>(x, y));
    else PutInt(t, 0);
}

// The compound forms (36..45, and 47..56 / 58..62 mapped onto them) on a
// number target: the binary form's arithmetic with the target as the first
// source.
template <int OP>
KS_VM_INLINE void CompoundInt(CValue* t, int32_t y)
{
    BinaryInt<BinaryOf(OP)>(t, t->data.i, y);
}
template <int OP>
KS_VM_INLINE void CompoundFloat(CValue* t, double y)
{
    if constexpr (OP <= VMOP_SUBV)
        BinaryFloat<BinaryOf(OP)>(t, t->data.f, y);
    else
        PutInt(t, 0);
}

// The element of an array cell under a key cell, appended when missing
// (what reading the keyed operand does); null when the cell holds no array or
// the key is neither an integer nor a text.
KS_VM_INLINE CValue* KeyedElement(CValue* cell, const CValue* key)
{
    if (cell->kind != VALUE_ARRAY)
        return nullptr;
    CValueArray* array = cell->data.array;  // never null in an array value
    if (key->kind == VALUE_INT)
        return array->FindInt(key->data.i, true);
    if (key->kind == VALUE_STRING)
        return array->FindTextValue(*key, true);
    return nullptr;
}

// The kinds of cells or'ed together: VALUE_INT when all hold integers, at
// most VALUE_FLOAT when all hold numbers (kinds 0 and 1; every other kind has
// a higher bit), so that one test checks several cells.
KS_VM_INLINE uint32_t Kinds(const CValue* a, const CValue* b)
{
    return static_cast<uint32_t>(a->kind) | static_cast<uint32_t>(b->kind);
}
KS_VM_INLINE uint32_t Kinds(const CValue* a, const CValue* b, const CValue* c)
{
    return Kinds(a, b) | static_cast<uint32_t>(c->kind);
}

// A move or compound form (mov..orv) from an element that it takes in place
// as its route's body would: a number moved into a number, an integer
// combined into an integer. False (nothing done) for anything else.
template <int OP>
KS_VM_INLINE bool KeyedInPlace(CValue* t, const CValue* e)
{
    if constexpr (OP == VMOP_MOV) {
        if (Kinds(t, e) > VALUE_FLOAT)
            return false;
        t->CopyNumber(*e);
    } else {
        if (Kinds(t, e) != VALUE_INT)
            return false;
        CompoundInt<OP>(t, e->data.i);
    }
    return true;
}

// A slot released by grow and release: marked integer (a text or object is
// released first).
KS_VM_INLINE void ClearCell(CValue* cell)
{
    if (cell->kind >= VALUE_STRING)
        cell->Release();
    else
        cell->kind = VALUE_INT;
}

// The cells from p to end, any text or object among them released: out of
// line, so that the run loop's clearing of number cells makes no call.
#if defined(__GNUC__)
__attribute__((noinline))
#endif
void ClearCellsFrom(CValue* const* p, CValue* const* end)
{
    for (; p < end; ++p)
        ClearCell(*p);
}

// The cells of the slots from p to end (inside the capacity).
KS_VM_INLINE void ClearCellRange(CValue* const* p, CValue* const* end)
{
    for (; p < end; ++p) {
        if ((*p)->kind >= VALUE_STRING) {
            ClearCellsFrom(p, end);
            return;
        }
        (*p)->kind = VALUE_INT;
    }
}

// The slots from..to (the caller has checked them against the capacity).
KS_VM_INLINE void ClearCells(CValue* const* slots, int64_t from, int64_t to)
{
    ClearCellRange(slots + from, slots + to);
}

// How StoreStepLoop ended.
enum StoreStepExit : int64_t {
    STORE_STEP_STORE,    // nothing done: the move cannot run in place, or the budget is short of a round
    STORE_STEP_STEP,     // the move done: the step cannot run in place
    STORE_STEP_COMPARE,  // the move and the step done: the comparison cannot run in place
    STORE_STEP_DONE,     // a whole round done and the jump not taken
    STORE_STEP_BUDGET,   // the jump taken with the budget used up
};
struct StoreStepResult {
    int64_t exit;  // StoreStepExit
    int64_t left;  // the budget left, as the run loop counts it
};

// The run loop's fused move into a keyed local and loop step, test and jump
// back to the move (H_D_STORE_STEP_COMPARE_JUMP, entry d, the locals' cells
// from frame on): round after round, each instruction in its in-place case
// as the run loop's own routes take them, each round after the jump's
// dispatch has counted it and checked the budget; the exit says where the
// run loop goes on. left is the budget after the move's dispatch, at least
// 3. A function of its own, so that the run loop keeps only a call and the
// compiler lays out and allocates registers for the rounds apart (and, as
// no training listing has such a loop, compiles it without the profile).
//
// c's integer is carried from round to round in a register (cv), so that a
// round does not wait for the last one's store to c: only the element, c and
// t are written, t's kind stays an integer, and an element that is c itself
// is left to the word route; after t's write, cv is t's value when t is c.
template <int OP, bool JUMP_IF>
#if defined(__GNUC__)
__attribute__((noinline))
#endif
StoreStepResult StoreStepLoop(const VmDecoded* d, CValue* const* frame, int64_t left)
{
    const uint32_t store = static_cast<uint32_t>(d->x[2]);
    CValue* const arrayCell = frame[store & 0xFF];
    CValue* const keyCell = frame[(store >> 8) & 0xFF];
    CValue* const source = frame[store >> 16];
    const uint32_t cells = static_cast<uint32_t>(d->x[0]);
    CValue* const c = frame[cells & 0xFF];
    CValue* const t = frame[(cells >> 8) & 0xFF];
    CValue* const b = frame[cells >> 16];
    // addv's source, or c itself for addi (whose kind c's test covers); vmask
    // selects what the step adds: s's integer (addv) or the immediate k.
    const bool stepv = d->count == 5;
    CValue* const s = stepv ? frame[static_cast<uint32_t>(d->x[1])] : c;
    const int32_t k = d->x[1];
    const int32_t vmask = stepv ? -1 : 0;
    const bool keyIsC = keyCell == c;
    const bool bIsC = b == c;
    const bool tIsC = t == c;
    int32_t cv = c->data.i;
    for (;;) {
        if ((arrayCell->kind != VALUE_ARRAY) | (keyCell->kind != VALUE_INT) | (source->kind > VALUE_FLOAT))
            return {STORE_STEP_STORE, left};
        CValue* element = arrayCell->data.array->FindInt(keyIsC ? cv : keyCell->data.i, true);
        if ((element->kind > VALUE_FLOAT) | (element == c))
            return {STORE_STEP_STORE, left};
        element->CopyNumber(*source);
        if (Kinds(c, s) != VALUE_INT)
            return {STORE_STEP_STEP, left};
        const int32_t stepped = IAdd(cv, (s->data.i & vmask) | (k & ~vmask));
        c->data.i = stepped;
        cv = stepped;
        if (Kinds(t, b) != VALUE_INT)
            return {STORE_STEP_COMPARE, left - 1};
        const bool r = Compare<OP>(stepped, bIsC ? stepped : b->data.i);
        t->data.i = r;
        if (tIsC)
            cv = r;
        left -= 3;
        if (r != JUMP_IF)
            return {STORE_STEP_DONE, left};
        // The jump's dispatch back to the move.
        if (--left < 0)
            return {STORE_STEP_BUDGET, left};
        if (left < 3)
            return {STORE_STEP_STORE, left};
    }
}

}  // namespace

bool CVmContext::ExecuteGeneral(int32_t op)
{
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

namespace {

// Routes of the run loop (VmDecoded::handler).
enum : uint8_t {
    H_DECODE = 0,                   // not decoded yet
    H_WORD = 1,                     // + opcode 0..71: read from the code words
    H_BUILTIN = H_WORD + VM_CORE_OPCODES,  // opcode 72..355
    H_GENERAL,                      // a bad opcode
    // Decoded: every operand a plain slot or an argument, so the
    // instruction's length is 1 + 2 words per operand + 1 per immediate.
    H_D_UNARY,
    H_D_BINARY,                     // + opcode - 19
    H_D_MOV = H_D_BINARY + 16,
    H_D_COMPOUND,                   // + opcode - 36
    H_D_MOVI = H_D_COMPOUND + 10,
    H_D_COMPOUND_INT,               // + opcode - 47
    H_D_MOVF = H_D_COMPOUND_INT + 10,
    H_D_COMPOUND_FLOAT,             // + opcode - 58
    H_D_JZ = H_D_COMPOUND_FLOAT + 5,
    H_D_JNZ,
    // The calling convention's fixed sequences, three instructions each:
    H_D_ENTER,   // pushfb; addfb k; grow n            (x: k, n)
    H_D_LEAVE,   // release n; popfb; ret              (x: n)
    // pusharg slot; push w; callx 0, t (frame[0]; x: slot, w, t less the
    // call's index; need: the return index)
    H_D_CALL,
    // The same call to a callee that opens with pushfb; addfb -3; grow n
    // (n below 2^16), all six instructions in one step (count: n).
    H_D_CALL_ENTER,
    H_PAST_END,  // the index behind the last code word
    // A decoded comparison (lt..ne) whose target the next instruction, jz or
    // jnz, tests: + 2 * (opcode - 26) + 1 for jnz (the jump target is checked
    // when decoded and read from the code).
    H_D_COMPARE_JUMP,
    // A decoded move whose target the next instruction, an integer compound
    // form (muli..ori), changes: + opcode - 47 of that form (its immediate
    // in x[2]).
    H_D_MOV_COMPOUND_INT = H_D_COMPARE_JUMP + 12,
    // A move or compound form (mov..orv) whose source is an array slot keyed
    // by a slot, s{k}: + opcode - 35 (x: target, array, key).
    H_D_KEYED_SOURCE = H_D_MOV_COMPOUND_INT + 10,
    // A move whose target is an array slot keyed by a slot, t{k} (x: array,
    // key, source).
    H_D_MOV_KEYED_TARGET = H_D_KEYED_SOURCE + 11,
    // The same forms with a source s{a{k}}: + opcode - 35 (x: target, array,
    // and the inner array's and key's slot indices as two 16-bit halves,
    // frame[2] bit 0 and bit 1 saying whether each is frame-relative).
    H_D_KEYED_KEYED_SOURCE,
    H_D_DROP = H_D_KEYED_KEYED_SOURCE + 11,  // drop n (x: n, 0 or more)
    // movi t, k; then a comparison (lt..ne) of a with t into t; then jz or
    // jnz on t: + 2 * (opcode - 26) + 1 for jnz (x: t, k, a; need: the
    // jump target, checked when decoded). Decoded only for locals or near
    // operands (VmDecoded::reach).
    H_D_MOVI_COMPARE_JUMP,
    // A loop's step, test and jump: addi c, k (or addv c, s); then a
    // comparison (lt..ne) of c with b (either way round) into t; then jz or
    // jnz on t: + 2 * (opcode - 26) + 1 for jnz, of the comparison with c
    // first. Decoded only when every operand is a local below VM_SLOT_TAIL
    // (x[0]: c, t and b a byte each from the lowest; x[1]: k or s; need: the
    // jump target less the entry's index, the target checked when decoded).
    H_D_STEP_COMPARE_JUMP = H_D_MOVI_COMPARE_JUMP + 12,
    H_D_STEPV_COMPARE_JUMP = H_D_STEP_COMPARE_JUMP + 12,
    // An integer compound form (muli..ori) on a local, then a move of that
    // local into another: + opcode - 47 (x: the local, the immediate, the
    // move's target). Decoded only when both are locals below VM_SLOT_TAIL.
    H_D_COMPOUND_INT_MOV = H_D_STEPV_COMPARE_JUMP + 12,
    // A move into an element of a local array keyed by a local, t{k}, s
    // (as H_D_MOV_KEYED_TARGET), then a loop's step, test and jump back to
    // that move (as H_D_STEP_COMPARE_JUMP, addi or addv alike): + 2 *
    // (opcode - 26) + 1 for jnz, of the comparison with the stepped local
    // first. Decoded only when every operand is a local below VM_SLOT_TAIL
    // (x[0]: the step's local, the comparison's target and its other source
    // a byte each from the lowest; x[1]: addi's immediate or addv's source;
    // x[2]: t, k and s a byte each; count: the step's length, 4 for addi and
    // 5 for addv). A loop whose jump goes elsewhere keeps the two routes.
    H_D_STORE_STEP_COMPARE_JUMP = H_D_COMPOUND_INT_MOV + 10,
    H_COUNT = H_D_STORE_STEP_COMPARE_JUMP + 12,
};

// A decoded argument operand keeps its word (-kArgumentBias < a < 0) as
// a - kArgumentBias: with the frame base added or not, no slot index is
// negative enough to meet it, so the routes find it where they check the
// slot index, and only pay for it there.
constexpr int32_t kArgumentBias = 0x40000000;

// The word of the argument operand that names the pair a fused call pushed,
// read at the callee's entry depth: the pair's value entry lies four words
// below the stack top (the pair's value, the call's word, the return address
// and the saved frame base above it).
constexpr int32_t kKeptArgument = -4;

// The slot index of operand k of a decoded instruction.
// fb is the frame base sign-extended.
KS_VM_INLINE int64_t DecodedIndex(const VmDecoded* d, int k, int64_t fb)
{
    // In 64 bits throughout: the masked frame base of a sign-extended base
    // and mask is the sign-extended masked base, with no widening after it.
    return static_cast<int64_t>(d->x[k]) + (fb & static_cast<int64_t>(d->frame[k]));
}

// The cell of a decoded argument operand a (-kArgumentBias < a < 0) whose
// pair names a slot inside the capacity: DecodePair's three tests of the
// pair in one, and the position's upper bound holds for any a < 0; null for
// anything else (a reference, a bad pair, a position below the stack).
KS_VM_INLINE CValue* SlotArgument(const uint64_t* stack, uint32_t length, int32_t a, CValue* const* slots,
                                  uint64_t slotCount)
{
    int64_t position = static_cast<int64_t>(length) + a;
    if (position < 1)
        return nullptr;
    uint64_t flags = stack[position - 1];
    uint64_t value = stack[position];
    uint64_t word = static_cast<uint32_t>(value >> 1);
    if (((flags & 3u) | (value & 1u)) != 0 || word >= slotCount)
        return nullptr;
    return slots[word];
}

}  // namespace

// ArgumentCell out of line, for the decoded routes (which mostly read slots).
#if defined(__GNUC__)
__attribute__((noinline))
#endif
CValue* CVmContext::ArgumentOperand(int32_t a, CValue* const* slots, uint64_t slotCount)
{
    return ArgumentCell(a, slots, slotCount);
}

namespace {

// Whether the operand pair f, a is a global or local slot.
bool PlainSlot(int32_t f) { return (f & ~VM_OPF_FRAME) == 0; }
// Whether the slot f, a (plain or keyed) is a local below VM_SLOT_TAIL, which
// the run loop reads from the frame's cells unchecked (vmslots.h).
bool TailLocal(int32_t f, int32_t a)
{
    return (f & VM_OPF_FRAME) && a >= 0 && static_cast<uint32_t>(a) < VM_SLOT_TAIL;
}
int8_t FrameMask(int32_t f) { return static_cast<int8_t>(f ? -1 : 0); }

// Widens need (VmDecoded::need) for the plain slot f, a: a local of index 0
// or more needs the room up to it, a global below the global count none;
// anything else makes need UINT32_MAX (never enough: each operand checked).
void NeedSlot(int32_t f, int32_t a, uint32_t globalCount, uint64_t* need)
{
    if (a < 0 || (!f && static_cast<uint32_t>(a) >= globalCount))
        *need = UINT32_MAX;
    else if (f && *need < UINT32_MAX && static_cast<uint64_t>(a) + 2 > *need)
        *need = static_cast<uint64_t>(a) + 2;
}

// What the operands of a decoded instruction allow, gathered operand by
// operand (DecodeOperand).
struct DecodedReach {
    // The room the operands need (VmDecoded::need): known only while every
    // operand is a global below the global count or a local of index 0 or
    // more.
    uint64_t need = 1;
    bool locals = true;
    // Every operand a local or a global below VM_SLOT_TAIL, or the argument
    // that a fused call keeps (the pair it pushed, four words below the stack
    // top at the callee's entry depth).
    bool near = true;
    uint8_t Reach() const { return locals ? VM_REACH_LOCALS : near ? VM_REACH_NEAR : VM_REACH_CHECKED; }
};

// Operand k (the words f, a) of a decoded instruction into out: a plain slot
// or an argument; false for anything else.
bool DecodeOperand(int32_t f, int32_t a, uint32_t globalCount, VmDecoded* out, int k, DecodedReach* reach)
{
    if (f == VM_OPF_ARG && a < 0 && a > -kArgumentBias) {
        out->frame[k] = 1;
        reach->near = reach->near && a == kKeptArgument;
        a -= kArgumentBias;
        reach->need = UINT32_MAX;
        reach->locals = false;
    } else if (PlainSlot(f)) {
        out->frame[k] = FrameMask(f);
        NeedSlot(f, a, globalCount, &reach->need);
        bool tailGlobal = !f && static_cast<uint32_t>(a) < VM_SLOT_TAIL && static_cast<uint32_t>(a) < globalCount;
        reach->locals = reach->locals && TailLocal(f, a);
        reach->near = reach->near && (TailLocal(f, a) || tailGlobal);
    } else {
        return false;
    }
    out->x[k] = a;
    return true;
}

// A move or compound form of two operands, one of them an array slot keyed by
// a slot (x{k}) and the other a slot: its keyed route, wholly inside the code
// (seven words). w is the opcode's word, room the words from it to the end.
// The slots' room is known at once (need), as for the other decoded routes.
bool DecodeKeyed(const int32_t* w, uint64_t room, uint32_t globalCount, VmDecoded* d)
{
    int32_t op = w[0];
    if (op < VMOP_MOV || op > VMOP_ORV || room < 7)
        return false;
    constexpr int32_t kKeyed = VM_OPF_KEY_OP;
    uint64_t need = 1;
    if (PlainSlot(w[1]) && (w[3] & ~VM_OPF_FRAME) == kKeyed && PlainSlot(w[5])) {
        *d = VmDecoded{static_cast<uint8_t>(H_D_KEYED_SOURCE + (op - VMOP_MOV)),
                       {FrameMask(w[1]), FrameMask(w[3] & VM_OPF_FRAME), FrameMask(w[5])},
                       {w[2], w[4], w[6]}};
        NeedSlot(w[1], w[2], globalCount, &need);
        NeedSlot(w[3] & VM_OPF_FRAME, w[4], globalCount, &need);
        NeedSlot(w[5], w[6], globalCount, &need);
        d->need = static_cast<uint32_t>(need);
        if (TailLocal(w[1], w[2]) && TailLocal(w[3], w[4]) && TailLocal(w[5], w[6]))
            d->reach = VM_REACH_LOCALS;
        return true;
    }
    // s{a{k}}, its inner indices held in 16 bits each.
    if (room >= 9 && PlainSlot(w[1]) && (w[3] & ~VM_OPF_FRAME) == kKeyed && (w[5] & ~VM_OPF_FRAME) == kKeyed &&
        PlainSlot(w[7]) && w[6] == static_cast<int16_t>(w[6]) && w[8] == static_cast<int16_t>(w[8])) {
        int32_t inner = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint16_t>(w[6])) |
                                             static_cast<uint32_t>(static_cast<uint16_t>(w[8])) << 16);
        *d = VmDecoded{static_cast<uint8_t>(H_D_KEYED_KEYED_SOURCE + (op - VMOP_MOV)),
                       {FrameMask(w[1]), FrameMask(w[3] & VM_OPF_FRAME),
                        static_cast<int8_t>((w[5] & VM_OPF_FRAME) | (w[7] & VM_OPF_FRAME) << 1)},
                       {w[2], w[4], inner}};
        NeedSlot(w[1], w[2], globalCount, &need);
        NeedSlot(w[3] & VM_OPF_FRAME, w[4], globalCount, &need);
        NeedSlot(w[5] & VM_OPF_FRAME, w[6], globalCount, &need);
        NeedSlot(w[7], w[8], globalCount, &need);
        d->need = static_cast<uint32_t>(need);
        if (TailLocal(w[1], w[2]) && TailLocal(w[3], w[4]) && TailLocal(w[5], w[6]) && TailLocal(w[7], w[8]))
            d->reach = VM_REACH_LOCALS;
        return true;
    }
    if (op == VMOP_MOV && (w[1] & ~VM_OPF_FRAME) == kKeyed && PlainSlot(w[3]) && PlainSlot(w[5])) {
        *d = VmDecoded{H_D_MOV_KEYED_TARGET,
                       {FrameMask(w[1] & VM_OPF_FRAME), FrameMask(w[3]), FrameMask(w[5])},
                       {w[2], w[4], w[6]}};
        NeedSlot(w[1] & VM_OPF_FRAME, w[2], globalCount, &need);
        NeedSlot(w[3], w[4], globalCount, &need);
        NeedSlot(w[5], w[6], globalCount, &need);
        d->need = static_cast<uint32_t>(need);
        if (TailLocal(w[1], w[2]) && TailLocal(w[3], w[4]) && TailLocal(w[5], w[6]))
            d->reach = VM_REACH_LOCALS;
        return true;
    }
    return false;
}

// A loop's step, test and jump at w, room words from w to the code's end:
// addi c, k or addv c, s on a local, a comparison (lt..ne) of that local with
// another local (either way round) into a local, then jz or jnz on that
// local, every operand a local below VM_SLOT_TAIL and the jump target inside
// the code. A comparison whose first source is the other local is kept with
// the sources swapped (lt as gt, le as ge).
struct StepCompareJump {
    uint8_t form;     // 2 * (the comparison's opcode - 26) + 1 for jnz
    uint32_t cells;   // c, the comparison's target and its other source, a byte each
    int32_t step;     // k or s
    uint32_t length;  // the step's length: 4 for addi, 5 for addv
    uint32_t target;  // the jump target
};
bool DecodeStepCompareJump(const int32_t* w, uint64_t room, uint32_t codeLength, StepCompareJump* out)
{
    auto local = [](int32_t f, int32_t a) { return PlainSlot(f) && TailLocal(f, a); };
    int32_t op = w[0];
    if ((op != VMOP_ADDI && op != VMOP_ADDV) || room < 5 || !local(w[1], w[2]) ||
        (op == VMOP_ADDV && !local(w[3], w[4])))
        return false;
    uint32_t length = op == VMOP_ADDI ? 4 : 5;
    const int32_t* j = w + length;
    if (room < length + 11 || j[0] < VMOP_LT || j[0] > VMOP_NE || !local(j[1], j[2]) || !local(j[3], j[4]) ||
        !local(j[5], j[6]) || !((j[3] == w[1] && j[4] == w[2]) || (j[5] == w[1] && j[6] == w[2])) ||
        (j[7] != VMOP_JZ && j[7] != VMOP_JNZ) || j[8] != j[1] || j[9] != j[2] || j[10] < 0 ||
        static_cast<uint32_t>(j[10]) >= codeLength)
        return false;
    bool stepFirst = j[3] == w[1] && j[4] == w[2];
    int32_t compare = j[0];
    if (!stepFirst && compare <= VMOP_GE)
        compare ^= 1;  // lt <-> gt, le <-> ge (VMOP_LT is even)
    int32_t other = stepFirst ? j[6] : j[4];
    out->form = static_cast<uint8_t>(2 * (compare - VMOP_LT) + (j[7] == VMOP_JNZ));
    out->cells = static_cast<uint32_t>(w[2]) | static_cast<uint32_t>(j[2]) << 8 | static_cast<uint32_t>(other) << 16;
    out->step = op == VMOP_ADDI ? w[3] : w[4];
    out->length = length;
    out->target = static_cast<uint32_t>(j[10]);
    return true;
}

}  // namespace

// Decodes the instruction at ip (inside the code) once: its route, and for
// the instructions with plain slot or argument operands and that lie wholly
// inside the code, the words the decoded route needs.
void CVmContext::Decode(uint32_t ip)
{
    VmDecoded& d = decoded_[ip];
    d = VmDecoded{H_WORD, {0, 0, 0}, {0, 0, 0}};
    if (ip >= codeLength_) {
        d.handler = H_PAST_END;
        return;
    }
    int32_t op = code_[ip];
    if (op < 0 || op >= VM_OPCODE_COUNT) {
        d.handler = H_GENERAL;
        return;
    }
    if (op >= VM_BUILTIN_BASE) {
        d.handler = H_BUILTIN;
        return;
    }
    d.handler = static_cast<uint8_t>(H_WORD + op);
    // The calling convention's sequences, when they lie wholly inside the code.
    const int32_t* w = code_ + ip;
    uint64_t room = codeLength_ - static_cast<uint64_t>(ip);
    // A grow by a count below 0 is left to the word routes, so that the
    // decoded enter sequences make a frame of 0 or more variables.
    if (op == VMOP_PUSHFB && room >= 5 && w[1] == VMOP_ADDFB && w[3] == VMOP_GROW && w[4] >= 0) {
        d = VmDecoded{H_D_ENTER, {0, 0, 0}, {w[2], w[4], 0}};
        return;
    }
    if (op == VMOP_DROP && room >= 2 && w[1] >= 0) {
        d = VmDecoded{H_D_DROP, {0, 0, 0}, {w[1], 0, 0}};
        return;
    }
    if (op == VMOP_RELEASE && room >= 4 && w[1] >= 0 && w[2] == VMOP_POPFB && w[3] == VMOP_RET) {
        d = VmDecoded{H_D_LEAVE, {0, 0, 0}, {w[1], 0, 0}};
        return;
    }
    // A call's target is checked here, once, and so is the shape of the
    // callee's enter sequence (the code does not change).
    if (op == VMOP_PUSHARG && room >= 8 && (w[1] & ~VM_OPF_FRAME) == 0 && w[3] == VMOP_PUSH &&
        w[5] == VMOP_CALL && w[6] == 0 && static_cast<uint32_t>(w[7]) < codeLength_) {
        int32_t offset = w[7] - static_cast<int32_t>(ip);
        d = VmDecoded{H_D_CALL, {static_cast<int8_t>(w[1] ? -1 : 0), 0, 0}, {w[2], w[4], offset},
                      ip + 8};
        const int32_t* e = code_ + w[7];
        if (codeLength_ - static_cast<uint32_t>(w[7]) >= 5 && e[0] == VMOP_PUSHFB && e[1] == VMOP_ADDFB &&
            e[2] == -3 && e[3] == VMOP_GROW && e[4] >= 0 && e[4] <= UINT16_MAX) {
            d.handler = H_D_CALL_ENTER;
            d.count = static_cast<uint16_t>(e[4]);
        }
        return;
    }
    if (DecodeKeyed(w, room, globalCount_, &d)) {
        // A move into a keyed local and a loop's step, test and jump back to it.
        StepCompareJump step;
        if (d.handler == H_D_MOV_KEYED_TARGET && d.reach == VM_REACH_LOCALS && room > 7 &&
            DecodeStepCompareJump(w + 7, room - 7, codeLength_, &step) && step.target == ip) {
            d = VmDecoded{static_cast<uint8_t>(H_D_STORE_STEP_COMPARE_JUMP + step.form),
                          {0, 0, 0},
                          {static_cast<int32_t>(step.cells), step.step,
                           static_cast<int32_t>(static_cast<uint32_t>(w[2]) | static_cast<uint32_t>(w[4]) << 8 |
                                                static_cast<uint32_t>(w[6]) << 16)},
                          0};
            d.reach = VM_REACH_LOCALS;
            d.count = static_cast<uint16_t>(step.length);
        }
        return;
    }
    int operands = 0;
    int immediates = 0;
    uint8_t route;
    if (op >= VMOP_VAL && op <= VMOP_BNOT) {
        operands = 2;
        route = H_D_UNARY;
    } else if (op >= VMOP_MUL && op <= VMOP_OR) {
        operands = 3;
        route = static_cast<uint8_t>(H_D_BINARY + (op - VMOP_MUL));
    } else if (op == VMOP_MOV) {
        operands = 2;
        route = H_D_MOV;
    } else if (op >= VMOP_MULV && op <= VMOP_ORV) {
        operands = 2;
        route = static_cast<uint8_t>(H_D_COMPOUND + (op - VMOP_MULV));
    } else if (op == VMOP_MOVI) {
        operands = immediates = 1;
        route = H_D_MOVI;
    } else if (op >= VMOP_MULI && op <= VMOP_ORI) {
        operands = immediates = 1;
        route = static_cast<uint8_t>(H_D_COMPOUND_INT + (op - VMOP_MULI));
    } else if (op == VMOP_MOVF) {
        operands = immediates = 1;
        route = H_D_MOVF;
    } else if (op >= VMOP_MULF && op <= VMOP_SUBF) {
        operands = immediates = 1;
        route = static_cast<uint8_t>(H_D_COMPOUND_FLOAT + (op - VMOP_MULF));
    } else if (op == VMOP_JZ || op == VMOP_JNZ) {
        operands = immediates = 1;
        route = op == VMOP_JZ ? H_D_JZ : H_D_JNZ;
    } else {
        return;
    }
    uint64_t at = static_cast<uint64_t>(ip) + 1;
    VmDecoded out{route, {0, 0, 0}, {0, 0, 0}};
    DecodedReach reach;
    for (int k = 0; k < operands; ++k) {
        if (at + 2 > codeLength_ || !DecodeOperand(code_[at], code_[at + 1], globalCount_, &out, k, &reach))
            return;
        at += 2;
    }
    out.need = static_cast<uint32_t>(reach.need);
    out.reach = reach.Reach();
    for (int k = 0; k < immediates; ++k) {
        if (at + 1 > codeLength_)
            return;
        out.x[operands + k] = code_[at];
        at += 1;
    }
    // A jump's target is checked here, once.
    if ((op == VMOP_JZ || op == VMOP_JNZ) && static_cast<uint32_t>(out.x[1]) >= codeLength_)
        return;
    // A comparison followed by jz or jnz on the comparison's target.
    const int32_t* j = code_ + at;
    if (op >= VMOP_LT && op <= VMOP_NE && at + 4 <= codeLength_ && (j[0] == VMOP_JZ || j[0] == VMOP_JNZ) &&
        j[1] == w[1] && j[2] == w[2] && j[3] >= 0 && static_cast<uint32_t>(j[3]) < codeLength_)
        out.handler = static_cast<uint8_t>(H_D_COMPARE_JUMP + 2 * (op - VMOP_LT) + (j[0] == VMOP_JNZ));
    // A move followed by an integer compound form on the move's target.
    if (op == VMOP_MOV && at + 4 <= codeLength_ && j[0] >= VMOP_MULI && j[0] <= VMOP_ORI && j[1] == w[1] &&
        j[2] == w[2]) {
        out.x[2] = j[3];
        out.handler = static_cast<uint8_t>(H_D_MOV_COMPOUND_INT + (j[0] - VMOP_MULI));
    }
    // A movi, a comparison of a source with the movi's target into that
    // target, and jz or jnz on it, when the two cells are locals or near.
    if (op == VMOP_MOVI && at + 11 <= codeLength_ && j[0] >= VMOP_LT && j[0] <= VMOP_NE && j[1] == w[1] &&
        j[2] == w[2] && j[5] == w[1] && j[6] == w[2] && (j[7] == VMOP_JZ || j[7] == VMOP_JNZ) && j[8] == w[1] &&
        j[9] == w[2] && j[10] >= 0 && static_cast<uint32_t>(j[10]) < codeLength_) {
        VmDecoded fused = out;
        DecodedReach both = reach;
        if (DecodeOperand(j[3], j[4], globalCount_, &fused, 2, &both) && both.Reach() != VM_REACH_CHECKED) {
            // Its routes read no room (the cells are locals or near), so
            // need holds the jump target.
            fused.need = static_cast<uint32_t>(j[10]);
            fused.reach = both.Reach();
            fused.handler = static_cast<uint8_t>(H_D_MOVI_COMPARE_JUMP + 2 * (j[0] - VMOP_LT) + (j[7] == VMOP_JNZ));
            out = fused;
        }
    }
    // addi or addv on a local, a comparison of that local with another into
    // a local, and jz or jnz on that local.
    StepCompareJump step;
    if (DecodeStepCompareJump(w, room, codeLength_, &step)) {
        uint8_t first = op == VMOP_ADDI ? H_D_STEP_COMPARE_JUMP : H_D_STEPV_COMPARE_JUMP;
        VmDecoded fused{static_cast<uint8_t>(first + step.form),
                        {0, 0, 0},
                        {static_cast<int32_t>(step.cells), step.step, 0},
                        step.target - ip};
        fused.reach = VM_REACH_LOCALS;
        out = fused;
    }
    auto local = [](int32_t f, int32_t a) { return PlainSlot(f) && TailLocal(f, a); };
    // An integer compound form on a local, then a move of it into a local.
    if (op >= VMOP_MULI && op <= VMOP_ORI && out.reach == VM_REACH_LOCALS && at + 5 <= codeLength_ &&
        j[0] == VMOP_MOV && local(j[1], j[2]) && j[3] == w[1] && j[4] == w[2]) {
        out.x[2] = j[2];
        out.handler = static_cast<uint8_t>(H_D_COMPOUND_INT_MOV + (op - VMOP_MULI));
    }
    d = out;
}

// The run loop. The position (as the instruction's decoded entry, d), the
// frame base and the slot array are kept in locals and written back before
// anything out of line runs (the general bodies, built-ins, callbacks) and
// read again after it. Dispatch is one indirect jump per instruction to the
// address its decoded entry holds (an undecoded entry's leads to the
// decoder).
//
// Each core instruction first tries its common case in place: every operand
// plain (see PlainOperand), the values numbers, nothing to grow and no error
// to raise. One check of the instruction index against the code end per
// dispatch is enough for the words that follow the opcode: the program
// carries guard words behind its code (VM_CODE_GUARD words of instruction 6),
// so an instruction that runs past the end reads guard words, and its end
// index is checked before it has any effect. Anything else - a run past the
// end, an operand with an offset or a key, a text or an array, a bad index -
// rewinds to the opcode and runs the general body, which raises the errors;
// so the in-place cases are only a faster route to the same results.
//
// While a route runs, d stays at its instruction's opcode until the route
// moves it on (to dispatch) or falls back on another route or the general
// body, which start from the opcode again.
//
// The status word changes only inside built-ins and the error callback, so
// it is checked after a built-in call and after a general body.
#if defined(__GNUC__) && !defined(__clang__)
// GCC would otherwise merge the dispatch copies back into one jump.
__attribute__((optimize("no-crossjumping")))
#endif
CVmContext::RunResult CVmContext::Run(uint32_t budget, const int32_t* status, int32_t statusMask)
{
    if (status && (*status & statusMask) != 0)
        return RUN_STATUS;
    // Counted for the run, and uncounted on any way out, an exception
    // included (a context left counted looks busy for good).
    struct DepthScope {
        int& depth;
        explicit DepthScope(int& d) : depth(d) { ++depth; }
        ~DepthScope() { --depth; }
    } depthScope(runDepth_);
    RunResult result = RUN_BUDGET;
    // The instructions the budget still allows after the one under way (a
    // signed count, so that the dispatch takes one off and tests the sign).
    // GCC on x86-64 otherwise keeps the count in memory once the loop runs
    // short of registers, and every instruction then waits on the store of
    // the one before it; a register of its own breaks that chain.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
    register int64_t left asm("r12") = budget;
#else
    int64_t left = budget;
#endif
    const int32_t* const code = code_;
    const uint32_t codeLength = codeLength_;
    // The frame base (a 32-bit word) held sign-extended, so that an operand's
    // index needs no widening.
    int64_t fb = frameBase_;
    CValue* const* slots = slots_.data();
    uint64_t slotCount = slots_.size();
    // One past the last slot index that decoded operands may use without a
    // check each (VmDecoded::need): slotCount + 1, or 0 (nothing) while the
    // slots do not hold the globals. An instruction's operands fit when the
    // frame base (as an unsigned word: a negative one lies beyond any slot)
    // plus its need is at most roomTop (KS_FITS). Set again wherever the
    // slots change.
    const uint64_t globalCount = globalCount_;
    uint64_t roomTop = 0;
    // The largest variable count that grow takes in place.
    uint64_t countLimit = 0;
    // The cells from the frame base on, for a frame base inside the slots (at
    // most the capacity), else the trap cells behind the last slot: either
    // way VM_SLOT_TAIL entries at least, so that a local below VM_SLOT_TAIL
    // reads its cell or the trap cell (vmslots.h).
    // In a register of its own on GCC for x86-64, as left is: every route for
    // locals reads it.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
    register CValue* const* frameSlots asm("r14") = slots + slotCount;
#else
    CValue* const* frameSlots = slots + slotCount;
#endif
    // The global slots, for the routes of near operands (VM_REACH_NEAR): the
    // slots while they hold the globals, else the trap cells behind the last
    // slot, so that a global below VM_SLOT_TAIL reads its cell or the trap
    // cell. Set again wherever the slots change.
    CValue* const* globalSlots = nullptr;
    VmDecoded* const decoded = decoded_;
    // The position: the decoded entry of the instruction under way (its code
    // index is d - decoded, KS_IP), so that a route steps to the next
    // instruction by adding to it. Set from the saved index at the first
    // dispatch, which checks it first. In a register of its own on GCC for
    // x86-64, as left is: GCC otherwise spills the next entry of some routes.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
    register const VmDecoded* d asm("rbx") = decoded;
#else
    const VmDecoded* d = decoded;
#endif
    // The code index behind the instruction in the operand reads of the
    // undecoded routes, and the entry behind it in the bodies they share with
    // the decoded ones.
    uint32_t at = 0;
    const VmDecoded* next = nullptr;
    int32_t op = 0;
    int32_t imm = 0;
    int64_t frameCount = 0;
    uint32_t pastIndex = 0;
    // The argument pair the last fused call pushed (H_D_CALL_ENTER): the
    // stack length at which the argument word kKeptArgument names it (its
    // value entry's position less kKeptArgument) and the cell of the slot it
    // names, kept until the stack next gets shorter or anything out of line
    // runs (only then can the pair change). kNoArgument lies outside every
    // length an operand can meet (the stack length plus a word above -2^30
    // less kKeptArgument), so no operand matches it; -2^31 is stored as
    // an immediate word.
    constexpr int64_t kNoArgument = INT32_MIN;
    int64_t argLength = kNoArgument;
    CValue* argCell = nullptr;
    CValue* t;
    CValue* a;
    CValue* b;
    CValue* c;

#define KS_OPERAND() FastOperand(at, static_cast<int32_t>(fb), slots, slotCount)
// cell = operand k of a decoded instruction: a slot, or an argument's cell
// (whose biased word always gives an index outside the slots: a slot pair
// read in place, a reference out of line); anything else (outside the
// capacity, a bad pair), the general body.
#define KS_DSLOT(cell, k)                                                               \
    do {                                                                                \
        int64_t slotIndex = DecodedIndex(d, k, fb);                                     \
        if (static_cast<uint64_t>(slotIndex) < slotCount)                               \
            cell = slots[slotIndex];                                                    \
        else if (d->frame[k] <= 0)                                                      \
            goto general;                                                               \
        else if (static_cast<int64_t>(stackLength_) + (d->x[k] + (kArgumentBias - kKeptArgument)) == argLength) \
            cell = argCell;                                                             \
        else if (!(cell = SlotArgument(stack_.data(), stackLength_, d->x[k] + kArgumentBias, \
                                       slots, slotCount)) &&                            \
                 !(cell = ArgumentOperand(d->x[k] + kArgumentBias, slots, slotCount)))  \
            goto general;                                                               \
    } while (0)
// Operand k of a decoded instruction whose room fits (no check of its own),
// and of one whose operands are all locals.
#define KS_DCELL(k) slots[DecodedIndex(d, k, fb)]
#define KS_LCELL(k) frameSlots[d->x[k]]
// The operands of a route for locals (VmDecoded::reach): read unchecked,
// a local past the capacity reads the trap cell (vmslots.h).
#define KS_LCELLS1(c0) c0 = KS_LCELL(0);
#define KS_LCELLS2(c0, c1) \
    KS_LCELLS1(c0)         \
    c1 = KS_LCELL(1);
#define KS_LCELLS3(c0, c1, c2) \
    KS_LCELLS2(c0, c1)         \
    c2 = KS_LCELL(2);
// Operand k of a route for near operands (VmDecoded::reach): a local or a
// global read unchecked (one past the capacity reads the trap cell), the kept
// argument from its kept cell while the stack still holds the pair there
// (a near argument operand is always the word kKeptArgument); else the
// instruction's checked route, fallback.
#define KS_NCELL(c, k, fallback)                                                                    \
    if (d->frame[k] <= 0)                                                                           \
        c = (d->frame[k] ? frameSlots : globalSlots)[d->x[k]];                                      \
    else if (static_cast<int64_t>(stackLength_) == argLength)                                      \
        c = argCell;                                                                                \
    else                                                                                            \
        goto fallback;
#define KS_NCELLS1(c0, fallback) KS_NCELL(c0, 0, fallback)
#define KS_NCELLS2(c0, c1, fallback) \
    KS_NCELLS1(c0, fallback)         \
    KS_NCELL(c1, 1, fallback)
#define KS_NCELLS3(c0, c1, c2, fallback) \
    KS_NCELLS2(c0, c1, fallback)         \
    KS_NCELL(c2, 2, fallback)
// The operands of a decoded instruction: with the room it needs (KS_FITS), read at
// once; else each on its own, checked (KS_DSLOT).
#define KS_DCELLS1(c0)                  \
    if (KS_FITS()) {                    \
        c0 = KS_DCELL(0);               \
    } else {                            \
        KS_DSLOT(c0, 0);                \
    }
#define KS_DCELLS2(c0, c1)              \
    if (KS_FITS()) {                    \
        c0 = KS_DCELL(0);               \
        c1 = KS_DCELL(1);               \
    } else {                            \
        KS_DSLOT(c0, 0);                \
        KS_DSLOT(c1, 1);                \
    }
#define KS_DCELLS3(c0, c1, c2)          \
    if (KS_FITS()) {                    \
        c0 = KS_DCELL(0);               \
        c1 = KS_DCELL(1);               \
        c2 = KS_DCELL(2);               \
    } else {                            \
        KS_DSLOT(c0, 0);                \
        KS_DSLOT(c1, 1);                \
        KS_DSLOT(c2, 2);                \
    }
#define KS_FITS() (static_cast<uint64_t>(static_cast<uint32_t>(fb)) + d->need <= roomTop)
#define KS_ROOM() \
    (frameSlots = slots + (static_cast<uint64_t>(fb) <= slotCount ? static_cast<uint64_t>(fb) : slotCount))
#define KS_IP() static_cast<uint32_t>(d - decoded)
#define KS_SAVE() (ip_ = KS_IP(), frameBase_ = static_cast<int32_t>(fb))
// The bounds that follow from the slots (roomTop, countLimit, globalSlots).
#define KS_BOUNDS()                                                   \
    (roomTop = slotCount >= globalCount ? slotCount + 1 : 0,          \
     countLimit = slotCount < VM_MAX_SLOTS ? slotCount : VM_MAX_SLOTS, \
     globalSlots = slots + (roomTop ? 0 : slotCount))
#define KS_LOAD()                                                                 \
    (fb = frameBase_, slots = slots_.data(), slotCount = slots_.size(), \
     KS_BOUNDS(), KS_ROOM(), argLength = kNoArgument)
// The dispatch, repeated at the end of every in-place route so that each
// has an indirect jump of its own (better predicted than one shared jump).
// The in-place routes leave d at most at the code end, whose decoded entry
// routes to past_end; an index from anywhere else (the saved one, after
// anything out of line) is checked first, before d is set from it.
#define KS_DISPATCH()   \
    do {                \
        if (--left < 0) \
            goto out;   \
        goto* d->route; \
    } while (0)
#define KS_DISPATCH_SAVED()        \
    do {                           \
        if (--left < 0)            \
            goto out_saved;        \
        if (ip_ >= codeLength)     \
            goto past_end_saved;   \
        d = decoded + ip_;         \
        goto* d->route;            \
    } while (0)
// To the entry behind the instruction (next), k entries on, or to a code
// index inside the code.
#define KS_NEXT()      \
    do {               \
        d = next;      \
        KS_DISPATCH(); \
    } while (0)
#define KS_STEP(k)     \
    do {               \
        d += (k);      \
        KS_DISPATCH(); \
    } while (0)
#define KS_GOTO(index)                              \
    do {                                            \
        d = decoded + static_cast<uint32_t>(index); \
        KS_DISPATCH();                              \
    } while (0)
// The routes of an instruction and the body they share: op_<name> reads the
// operands from the code words (a case it cannot take goes to the general
// body), loc_, near_ and dec_<name> from the decoded entry (VmDecoded::reach).
// Each decoded route runs a copy of the body of its own, so that its cells
// live only while it runs (a body that all of them jump to keeps them
// spilled); body_<name>, the copy for the word route and the keyed routes,
// takes the run loop's t, a, b and imm. A body leaves by KS_NEXT (to next,
// the entry behind the instruction) or by the general body. The forms:
// target and source cells t, a (TA); target and two source cells t, a, b
// (TAB); a target cell t and an immediate word imm (TI).
// The three decoded routes and body_<name>, each with its copy of the body:
// LOCAL_CELLS, NEAR_CELLS(fallback) and CELLS declare and read the cells
// (the near form falls back on the checked route), size is the
// instruction's length in words.
#define KS_DECODED_ROUTES(name, size, LOCAL_CELLS, NEAR_CELLS, CELLS, ...) \
    loc_##name: {                                                          \
        LOCAL_CELLS                                                        \
        next = d + (size);                                                 \
        __VA_ARGS__                                                        \
    }                                                                      \
    near_##name: {                                                         \
        NEAR_CELLS(dec_##name)                                             \
        next = d + (size);                                                 \
        __VA_ARGS__                                                        \
    }                                                                      \
    dec_##name: {                                                          \
        CELLS                                                              \
        next = d + (size);                                                 \
        __VA_ARGS__                                                        \
    }                                                                      \
    body_##name: {                                                         \
        __VA_ARGS__                                                        \
    }
#define KS_TA_LOCAL_CELLS            \
    CValue* t = KS_LCELL(0);         \
    CValue* a = KS_LCELL(1);
#define KS_TA_NEAR_CELLS(fallback)   \
    CValue* t;                       \
    CValue* a;                       \
    KS_NCELLS2(t, a, fallback)
#define KS_TA_CELLS                  \
    CValue* t;                       \
    CValue* a;                       \
    KS_DCELLS2(t, a)
#define KS_TAB_LOCAL_CELLS           \
    KS_TA_LOCAL_CELLS                \
    CValue* b = KS_LCELL(2);
#define KS_TAB_NEAR_CELLS(fallback)  \
    CValue* t;                       \
    CValue* a;                       \
    CValue* b;                       \
    KS_NCELLS3(t, a, b, fallback)
#define KS_TAB_CELLS                 \
    CValue* t;                       \
    CValue* a;                       \
    CValue* b;                       \
    KS_DCELLS3(t, a, b)
#define KS_TI_LOCAL_CELLS            \
    CValue* t = KS_LCELL(0);         \
    int32_t imm = d->x[1];
#define KS_TI_NEAR_CELLS(fallback)   \
    CValue* t;                       \
    KS_NCELLS1(t, fallback)          \
    int32_t imm = d->x[1];
#define KS_TI_CELLS                  \
    CValue* t;                       \
    KS_DCELLS1(t)                    \
    int32_t imm = d->x[1];
#define KS_ROUTES_TA(name, ...)                                                              \
    op_##name:                                                                               \
    at = KS_IP() + 1;                                                                        \
    if (!(t = KS_OPERAND()) || !(a = KS_OPERAND()) || at > codeLength)                       \
        goto general;                                                                        \
    next = decoded + at;                                                                     \
    goto body_##name;                                                                        \
    KS_DECODED_ROUTES(name, 5, KS_TA_LOCAL_CELLS, KS_TA_NEAR_CELLS, KS_TA_CELLS, __VA_ARGS__)
#define KS_ROUTES_TAB(name, ...)                                                                  \
    op_##name:                                                                                    \
    at = KS_IP() + 1;                                                                             \
    if (!(t = KS_OPERAND()) || !(a = KS_OPERAND()) || !(b = KS_OPERAND()) || at > codeLength)     \
        goto general;                                                                             \
    next = decoded + at;                                                                          \
    goto body_##name;                                                                             \
    KS_DECODED_ROUTES(name, 7, KS_TAB_LOCAL_CELLS, KS_TAB_NEAR_CELLS, KS_TAB_CELLS, __VA_ARGS__)
#define KS_ROUTES_TI(name, ...)                                                              \
    op_##name:                                                                               \
    at = KS_IP() + 1;                                                                        \
    if (!(t = KS_OPERAND()) || at >= codeLength)                                             \
        goto general;                                                                        \
    imm = code[at++];                                                                        \
    next = decoded + at;                                                                     \
    goto body_##name;                                                                        \
    KS_DECODED_ROUTES(name, 4, KS_TI_LOCAL_CELLS, KS_TI_NEAR_CELLS, KS_TI_CELLS, __VA_ARGS__)
// A jump to a code word: one outside the code goes to the general body.
#define KS_JUMP(target)                                                      \
    do {                                                                     \
        if ((target) < 0 || static_cast<uint32_t>(target) >= codeLength)     \
            goto general;                                                    \
        KS_GOTO(target);                                                     \
    } while (0)

    // The routes by handler (VmDecoded::handler); D, CJ and MC name the
    // routes of the decoded operand forms, the compare-and-jump pairs and
    // the move-and-compound pairs: dec_, cj_ and mc_ in general; loc_, lcj_
    // and lmc_ for an entry whose operands are all locals, near_, ncj_ and
    // nmc_ for one whose operands are near (VmDecoded::reach).
#define KS_ROUTE_TABLE(D, CJ, MC, K, MCJ, SCJ, CM, SSCJ)                                            \
    {                                                                                      \
        &&route_decode,                                                                    \
        &&op_pushfb, &&op_popfb, &&op_addfb, &&op_drop, &&op_push, &&op_pusharg,           \
        &&op_end, &&op_call, &&op_ret, &&op_grow, &&op_grow, &&op_release,                 \
        &&op_jmp, &&op_jz, &&op_jz,                                                        \
        &&op_unary, &&op_unary, &&op_unary, &&op_unary,                                    \
        &&op_mul, &&op_div, &&op_mod, &&op_add, &&op_sub, &&op_shl, &&op_shr,              \
        &&op_lt, &&op_gt, &&op_le, &&op_ge, &&op_eq, &&op_ne, &&op_and, &&op_xor, &&op_or, \
        &&op_mov, &&op_mulv, &&op_divv, &&op_modv, &&op_addv, &&op_subv,                   \
        &&op_shlv, &&op_shrv, &&op_andv, &&op_xorv, &&op_orv,                              \
        &&op_movi, &&op_muli, &&op_divi, &&op_modi, &&op_addi, &&op_subi,                  \
        &&op_shli, &&op_shri, &&op_andi, &&op_xori, &&op_ori,                              \
        &&op_movf, &&op_mulf, &&op_divf, &&op_modf, &&op_addf, &&op_subf,                  \
        &&general, &&general, &&general, &&general, &&general, &&general,                  \
        &&general, &&op_file, &&op_line,                                                   \
        &&word_builtin, &&general,                                                         \
        &&D##unary,                                                                        \
        &&D##mul, &&D##div, &&D##mod, &&D##add, &&D##sub, &&D##shl, &&D##shr,              \
        &&D##lt, &&D##gt, &&D##le, &&D##ge, &&D##eq, &&D##ne, &&D##and, &&D##xor, &&D##or, \
        &&D##mov, &&D##mulv, &&D##divv, &&D##modv, &&D##addv, &&D##subv,                   \
        &&D##shlv, &&D##shrv, &&D##andv, &&D##xorv, &&D##orv,                              \
        &&D##movi, &&D##muli, &&D##divi, &&D##modi, &&D##addi, &&D##subi,                  \
        &&D##shli, &&D##shri, &&D##andi, &&D##xori, &&D##ori,                              \
        &&D##movf, &&D##mulf, &&D##divf, &&D##modf, &&D##addf, &&D##subf,                  \
        &&D##jz, &&D##jnz,                                                                 \
        &&dec_enter, &&dec_leave, &&dec_call, &&dec_call_enter,                            \
        &&past_end,                                                                        \
        &&CJ##lt_z, &&CJ##lt_nz, &&CJ##gt_z, &&CJ##gt_nz, &&CJ##le_z, &&CJ##le_nz,         \
        &&CJ##ge_z, &&CJ##ge_nz, &&CJ##eq_z, &&CJ##eq_nz, &&CJ##ne_z, &&CJ##ne_nz,         \
        &&MC##muli, &&MC##divi, &&MC##modi, &&MC##addi, &&MC##subi,                        \
        &&MC##shli, &&MC##shri, &&MC##andi, &&MC##xori, &&MC##ori,                         \
        &&K##kd_mov, &&K##kd_mulv, &&K##kd_divv, &&K##kd_modv, &&K##kd_addv, &&K##kd_subv, \
        &&K##kd_shlv, &&K##kd_shrv, &&K##kd_andv, &&K##kd_xorv, &&K##kd_orv,               \
        &&K##kt_mov,                                                                       \
        &&K##kk_mov, &&K##kk_mulv, &&K##kk_divv, &&K##kk_modv, &&K##kk_addv, &&K##kk_subv, \
        &&K##kk_shlv, &&K##kk_shrv, &&K##kk_andv, &&K##kk_xorv, &&K##kk_orv,               \
        &&dec_drop,                                                                        \
        &&MCJ##lt_z, &&MCJ##lt_nz, &&MCJ##gt_z, &&MCJ##gt_nz, &&MCJ##le_z, &&MCJ##le_nz,   \
        &&MCJ##ge_z, &&MCJ##ge_nz, &&MCJ##eq_z, &&MCJ##eq_nz, &&MCJ##ne_z, &&MCJ##ne_nz,   \
        &&SCJ##lt_z, &&SCJ##lt_nz, &&SCJ##gt_z, &&SCJ##gt_nz, &&SCJ##le_z, &&SCJ##le_nz,   \
        &&SCJ##ge_z, &&SCJ##ge_nz, &&SCJ##eq_z, &&SCJ##eq_nz, &&SCJ##ne_z, &&SCJ##ne_nz,   \
        &&SCJ##v_lt_z, &&SCJ##v_lt_nz, &&SCJ##v_gt_z, &&SCJ##v_gt_nz, &&SCJ##v_le_z,        \
        &&SCJ##v_le_nz, &&SCJ##v_ge_z, &&SCJ##v_ge_nz, &&SCJ##v_eq_z, &&SCJ##v_eq_nz,       \
        &&SCJ##v_ne_z, &&SCJ##v_ne_nz,                                                     \
        &&CM##muli, &&CM##divi, &&CM##modi, &&CM##addi, &&CM##subi,                        \
        &&CM##shli, &&CM##shri, &&CM##andi, &&CM##xori, &&CM##ori,                         \
        &&SSCJ##lt_z, &&SSCJ##lt_nz, &&SSCJ##gt_z, &&SSCJ##gt_nz, &&SSCJ##le_z,            \
        &&SSCJ##le_nz, &&SSCJ##ge_z, &&SSCJ##ge_nz, &&SSCJ##eq_z, &&SSCJ##eq_nz,           \
        &&SSCJ##ne_z, &&SSCJ##ne_nz,                                                       \
    }
    static const void* const kRoutes[H_COUNT] = KS_ROUTE_TABLE(dec_, cj_, mc_, , mcj_, scj_, cm_, sscj_);
    static const void* const kLocalRoutes[H_COUNT] =
        KS_ROUTE_TABLE(loc_, lcj_, lmc_, l, lmcj_, lscj_, lcm_, lsscj_);
    static const void* const kNearRoutes[H_COUNT] = KS_ROUTE_TABLE(near_, ncj_, nmc_, , nmcj_, scj_, cm_, sscj_);
    static const void* const* const kReachRoutes[] = {kRoutes, kLocalRoutes, kNearRoutes};

    // The first run on a program points every entry at its route (all
    // undecoded then: only a run decodes).
    if (!decoded[0].route) {
        for (uint32_t i = 0; i <= codeLength; ++i)
            decoded[i].route = kRoutes[decoded[i].handler];
    }
    KS_BOUNDS();
    KS_ROOM();
    KS_DISPATCH_SAVED();

past_end:
    // A fetch past the end of the code: error 1, and the method ends at the
    // index of the fetch (kept through the error callback).
    KS_SAVE();
past_end_saved:
    pastIndex = ip_;
    Fault();
    fault_ = false;
    ip_ = pastIndex;
    frameBase_ = static_cast<int32_t>(fb);
    result = RUN_END;
    goto out_saved;

route_decode:
    Decode(KS_IP());
    decoded[KS_IP()].route = kReachRoutes[d->reach][d->handler];
    goto* d->route;

word_builtin:
    op = code[KS_IP()];
    d += 1;
    goto builtin;

general:
    op = code[KS_IP()];
    ip_ = KS_IP() + 1;
    frameBase_ = static_cast<int32_t>(fb);
    {
        bool end = ExecuteGeneral(op);
        KS_LOAD();
        if (end) {
            result = RUN_END;
            goto out_saved;
        }
    }
    goto check_status;

builtin:
    // op is the opcode (72..355); d stands behind the instruction.
    KS_SAVE();
    if (hostCall_)
        hostCall_(this, op - VM_BUILTIN_BASE);
    KS_LOAD();
    if (fault_) {
        fault_ = false;
        nesting_ = 0;
        result = RUN_END;
        goto out_saved;
    }
check_status:
    // After a general body or a built-in, the only places that change it
    // (the position and frame base are saved: the context's own).
    if (status && (*status & statusMask) != 0) {
        result = RUN_STATUS;
        goto out_saved;
    }
    KS_DISPATCH_SAVED();

    // --- stack and frame ---
op_pushfb:
    if (stackLength_ < stackCapacity_) {
        stack_[stackLength_++] = PlainEntry(static_cast<int32_t>(fb));
        KS_STEP(1);
    }
    goto general;
op_popfb: {
    uint32_t n = stackLength_;
    if (n > 0 && !IsRefEntry(stack_[n - 1])) {
        fb = EntryWord(stack_[n - 1]);
        KS_ROOM();
        argLength = kNoArgument;
        SetStackLength(n - 1);
        KS_STEP(1);
    }
    goto general;
}
op_addfb: {
    if (KS_IP() + 2 > codeLength)
        goto general;
    int64_t position = static_cast<int64_t>(stackLength_) + code[KS_IP() + 1];
    if (position < 0 || position >= static_cast<int64_t>(stackLength_) ||
        IsRefEntry(stack_[static_cast<size_t>(position)]))
        goto general;
    fb = IAdd(static_cast<int32_t>(fb), EntryWord(stack_[static_cast<size_t>(position)]));
    KS_ROOM();
    KS_STEP(2);
}
op_drop: {
    if (KS_IP() + 2 > codeLength)
        goto general;
    int32_t n = code[KS_IP() + 1];
    if (n < 0 || static_cast<uint32_t>(n) > stackLength_)
        goto general;
    argLength = kNoArgument;
    SetStackLength(stackLength_ - static_cast<uint32_t>(n));
    KS_STEP(2);
}
op_push:
    if (KS_IP() + 2 > codeLength || stackLength_ >= stackCapacity_)
        goto general;
    stack_[stackLength_++] = PlainEntry(code[KS_IP() + 1]);
    KS_STEP(2);
op_pusharg: {
    // A global or local slot: the pair {0, slot index}, unchecked as in the
    // general body (its user checks the index).
    int32_t f = code[KS_IP() + 1];
    if (KS_IP() + 3 > codeLength || (f & ~VM_OPF_FRAME) != 0 || stackLength_ + 2 > stackCapacity_)
        goto general;
    int64_t index = static_cast<int64_t>(code[KS_IP() + 2]) + (f ? fb : 0);
    stack_[stackLength_] = PlainEntry(0);
    stack_[stackLength_ + 1] = PlainEntry(static_cast<int32_t>(index));
    stackLength_ += 2;
    KS_STEP(3);
}
op_end:
    d += 1;
    result = RUN_END;
    goto out;
op_call: {
    if (KS_IP() + 3 > codeLength)
        goto general;
    int32_t flags = code[KS_IP() + 1];
    int32_t target = code[KS_IP() + 2];
    if (flags & VM_CALL_BUILTIN) {
        if (target < 0 || target >= VM_BUILTIN_COUNT)
            goto general;
        d += 3;
        op = VM_BUILTIN_BASE + target;
        goto builtin;
    }
    if (target < 0 || static_cast<uint32_t>(target) >= codeLength || stackLength_ >= stackCapacity_)
        goto general;
    stack_[stackLength_++] = PlainEntry(static_cast<int32_t>(KS_IP() + 3));
    KS_GOTO(target);
}
op_ret: {
    uint32_t n = stackLength_;
    if (n == 0)
        goto general;
    uint64_t e = stack_[n - 1];
    if (IsRefEntry(e) || static_cast<uint32_t>(EntryWord(e)) >= codeLength)
        goto general;
    argLength = kNoArgument;
    SetStackLength(n - 1);
    KS_GOTO(EntryWord(e));
}
op_grow: {
    // grow (9) and set top (10) inside the capacity.
    op = code[KS_IP()];
    if (KS_IP() + 2 > codeLength)
        goto general;
    int64_t count = fb + code[KS_IP() + 1];
    if (static_cast<uint64_t>(count) > countLimit)
        goto general;
    varCount_ = static_cast<int32_t>(count);
    if (op == VMOP_GROW)
        ClearCells(slots, fb < 0 ? 0 : fb, count);
    KS_STEP(2);
}
op_release: {
    if (KS_IP() + 2 > codeLength)
        goto general;
    int32_t n = code[KS_IP() + 1];
    int64_t count = static_cast<int64_t>(varCount_) - n;
    int64_t to = fb + n;
    if (n < 0 || count < 0 || fb < 0 || static_cast<uint64_t>(to) > slotCount)
        goto general;
    varCount_ = static_cast<int32_t>(count);
    ClearCells(slots, fb, to);
    KS_STEP(2);
}

    // --- the calling convention's sequences ---
    // Each stands for three instructions: with fewer left in the budget, or
    // when any of the three would not take its in-place case, only the first
    // one runs, by its own route. Every check is made before anything changes.
dec_enter: {
    // pushfb; addfb k; grow n
    if (left < 2)
        goto op_pushfb;
    uint32_t length = stackLength_;
    if (length >= stackCapacity_)
        goto op_pushfb;
    int64_t position = static_cast<int64_t>(length) + 1 + d->x[0];
    if (position < 0 || position > static_cast<int64_t>(length))
        goto op_pushfb;
    uint64_t entry = position == static_cast<int64_t>(length) ? PlainEntry(static_cast<int32_t>(fb))
                                                               : stack_[static_cast<size_t>(position)];
    if (IsRefEntry(entry))
        goto op_pushfb;
    int32_t newBase = IAdd(static_cast<int32_t>(fb), EntryWord(entry));
    // A new base below 0, as an unsigned word, lies beyond the count limit.
    uint64_t count = static_cast<uint64_t>(static_cast<uint32_t>(newBase)) + static_cast<uint32_t>(d->x[1]);
    if (count > countLimit)
        goto op_pushfb;
    left -= 2;
    stack_[length] = PlainEntry(static_cast<int32_t>(fb));
    stackLength_ = length + 1;
    frameCount = count;
    fb = newBase;
    d += 5;
    goto enter_frame;
}
dec_leave: {
    // release n; popfb; ret
    if (left < 2)
        goto op_release;
    // Checks merged into few branches, each still made: n is 0 or more (when
    // decoded); a negative frame base, as an unsigned word, lies beyond any
    // slot count.
    int32_t n = d->x[0];
    int64_t count = static_cast<int64_t>(varCount_) - n;
    int64_t to = static_cast<int64_t>(static_cast<uint32_t>(fb)) + n;
    uint32_t length = stackLength_;
    if ((count < 0) | (static_cast<uint64_t>(to) > slotCount) | (length < 2))
        goto op_release;
    uint64_t savedBase = stack_[length - 1];
    uint64_t back = stack_[length - 2];
    if (IsRefEntry(savedBase | back) | (static_cast<uint32_t>(EntryWord(back)) >= codeLength))
        goto op_release;
    left -= 2;
    varCount_ = static_cast<int32_t>(count);
    // The caller's frame and the return, taken before the cells are cleared
    // so that nothing but the cell range lives through the clearing.
    CValue* const* from = slots + static_cast<uint32_t>(fb);
    CValue* const* end = slots + to;
    int64_t base = EntryWord(savedBase);
    uint64_t window = static_cast<uint64_t>(base) <= slotCount ? static_cast<uint64_t>(base) : slotCount;
    fb = base;
    frameSlots = slots + window;
    length -= 2;
    d = decoded + static_cast<uint32_t>(EntryWord(back));
    // The caller's drop of the call's pairs, once decoded, in the same step
    // when the budget allows it and the stack holds the pairs (else it runs
    // by its own route).
    if ((d->handler == H_D_DROP) & (left > 0) && static_cast<uint32_t>(d->x[0]) <= length) {
        --left;
        length -= static_cast<uint32_t>(d->x[0]);
        d += 2;
    }
    // Cleared before the stack gets shorter, as release runs before ret.
    ClearCellRange(from, end);
    argLength = kNoArgument;
    SetStackLength(length);
    KS_DISPATCH();
}
dec_drop: {
    // drop n, n 0 or more (checked when decoded)
    uint32_t n = static_cast<uint32_t>(d->x[0]);
    if (n > stackLength_)
        goto op_drop;
    argLength = kNoArgument;
    SetStackLength(stackLength_ - n);
    KS_STEP(2);
}
dec_call: {
    // pusharg slot; push w; callx 0, target (the target lies inside the
    // code: checked when decoded)
    if (left < 2)
        goto op_pusharg;
    uint32_t length = stackLength_;
    if (static_cast<uint64_t>(length) + 4 > stackCapacity_)
        goto op_pusharg;
    uint64_t* stack = stack_.data() + length;
    stack[0] = PlainEntry(0);
    stack[1] = PlainEntry(IAdd(d->x[0], static_cast<int32_t>(fb) & d->frame[0]));
    stack[2] = PlainEntry(d->x[1]);
    stack[3] = PlainEntry(static_cast<int32_t>(d->need));
    left -= 2;
    stackLength_ = length + 4;
    d += d->x[2];
    KS_DISPATCH();
}
dec_call_enter: {
    // The call and the callee's pushfb; addfb -3; grow n in one step: the
    // frame base steps over the caller's frame (addfb -3 reads the word
    // pushed above, a plain word), when the budget allows and the stack and
    // the slots have room; else the call alone.
    uint32_t length = stackLength_;
    int32_t newBase = IAdd(static_cast<int32_t>(fb), d->x[1]);
    // A new base below 0, as an unsigned word, lies beyond the count limit.
    uint64_t count = static_cast<uint64_t>(static_cast<uint32_t>(newBase)) + d->count;
    if ((left < 5) | (static_cast<uint64_t>(length) + 5 > stackCapacity_) | (count > countLimit))
        goto dec_call;
    left -= 5;
    uint64_t* stack = stack_.data() + length;
    int32_t argSlot = IAdd(d->x[0], static_cast<int32_t>(fb) & d->frame[0]);
    stack[0] = PlainEntry(0);
    stack[1] = PlainEntry(argSlot);
    stack[2] = PlainEntry(d->x[1]);
    stack[3] = PlainEntry(static_cast<int32_t>(d->need));
    stack[4] = PlainEntry(static_cast<int32_t>(fb));
    stackLength_ = length + 5;
    // The callee reads its argument through the pair just pushed: a slot
    // inside the slots is kept with its cell (one outside them, as before,
    // is checked at each read).
    if (static_cast<uint32_t>(argSlot) < slotCount) {
        argLength = static_cast<int64_t>(length) + 1 - kKeptArgument;
        argCell = slots[argSlot];
    } else {
        argLength = kNoArgument;
    }
    frameCount = count;
    fb = newBase;
    d += d->x[2] + 5;
    goto enter_frame;
}
enter_frame:
    // The end of an enter sequence: fb is the new frame base and frameCount
    // the variable count, 0 <= fb <= frameCount <= countLimit (so inside the
    // slots); the new locals are cleared.
    frameSlots = slots + fb;
    varCount_ = static_cast<int32_t>(frameCount);
    ClearCells(slots, fb, frameCount);
    KS_DISPATCH();

    // --- jumps ---
op_jmp: {
    if (KS_IP() + 2 > codeLength)
        goto general;
    int32_t target = code[KS_IP() + 1];
    KS_JUMP(target);
}
op_jz: {
    // jz (13) and jnz (14) on a number.
    op = code[KS_IP()];
    at = KS_IP() + 1;
    if (!(t = KS_OPERAND()) || at >= codeLength || t->kind > VALUE_FLOAT)
        goto general;
    bool zero = t->ToInt() == 0;
    if (zero != (op == VMOP_JZ))
        KS_GOTO(at + 1);
    int32_t target = code[at];
    KS_JUMP(target);
}

    // --- values ---
    KS_ROUTES_TA(unary,
        if (a->kind > VALUE_FLOAT || t->kind > VALUE_FLOAT)
            goto general;
        ValueOps{*this}.Unary(code[KS_IP()], t, a);
        KS_NEXT();)

    // jz and jnz with a plain slot (the target lies inside the code: checked
    // when decoded), each route with its copy of the body.
#define KS_JZ_BODY()                                                                          \
    bool zero;                                                                                \
    if (t->kind == VALUE_INT)                                                                 \
        zero = t->data.i == 0;                                                                \
    else if (t->kind == VALUE_FLOAT)                                                          \
        zero = t->ToInt() == 0;                                                               \
    else                                                                                      \
        goto general;                                                                         \
    d = zero == (d->handler == H_D_JZ) ? decoded + static_cast<uint32_t>(d->x[1]) : d + 4;    \
    KS_DISPATCH();
loc_jz:
loc_jnz: {
    CValue* t = KS_LCELL(0);
    KS_JZ_BODY()
}
near_jz:
near_jnz: {
    CValue* t;
    KS_NCELLS1(t, dec_jz)
    KS_JZ_BODY()
}
dec_jz:
dec_jnz: {
    CValue* t;
    KS_DCELLS1(t)
    KS_JZ_BODY()
}

#define KS_BINARY(name, OP)                                 \
    KS_ROUTES_TAB(name,                                     \
        if (Kinds(t, a, b) == VALUE_INT)                    \
            BinaryInt<OP>(t, a->data.i, b->data.i);         \
        else if (Kinds(t, b) > VALUE_FLOAT)                 \
            goto general;                                   \
        else if (a->kind == VALUE_INT)                      \
            BinaryInt<OP>(t, a->data.i, b->ToInt());        \
        else if (a->kind == VALUE_FLOAT)                    \
            BinaryFloat<OP>(t, a->data.f, b->ToFloat());    \
        else                                                \
            goto general;                                   \
        KS_NEXT();)

    KS_BINARY(mul, VMOP_MUL)
    KS_BINARY(div, VMOP_DIV)
    KS_BINARY(mod, VMOP_MOD)
    KS_BINARY(add, VMOP_ADD)
    KS_BINARY(sub, VMOP_SUB)
    KS_BINARY(shl, VMOP_SHL)
    KS_BINARY(shr, VMOP_SHR)
    KS_BINARY(lt, VMOP_LT)
    KS_BINARY(gt, VMOP_GT)
    KS_BINARY(le, VMOP_LE)
    KS_BINARY(ge, VMOP_GE)
    KS_BINARY(eq, VMOP_EQ)
    KS_BINARY(ne, VMOP_NE)

    // A comparison and the jz or jnz that tests its target (two instructions,
    // eleven words): with no budget left for the jump, or anything but
    // numbers, only the comparison runs, by its own route.
#define KS_COMPARE_JUMP_BODY(OP, JUMP_IF)                                              \
    bool r;                                                                            \
    if (Kinds(t, a, b) == VALUE_INT) {                                                 \
        r = Compare<OP>(a->data.i, b->data.i);                                         \
    } else if (Kinds(t, b) > VALUE_FLOAT) {                                            \
        goto general;                                                                  \
    } else if (a->kind == VALUE_INT) {                                                 \
        int32_t x = a->data.i;                                                         \
        int32_t y = b->ToInt();                                                        \
        r = Compare<OP>(x, y);                                                         \
    } else if (a->kind == VALUE_FLOAT) {                                               \
        double x = a->data.f;                                                          \
        double y = b->ToFloat();                                                       \
        r = Compare<OP>(x, y);                                                         \
    } else {                                                                           \
        goto general;                                                                  \
    }                                                                                  \
    PutInt(t, r);                                                                      \
    left -= 1;                                                                         \
    d = r == JUMP_IF ? decoded + static_cast<uint32_t>(code[KS_IP() + 10]) : d + 11;   \
    KS_DISPATCH();
#define KS_COMPARE_JUMP(name, test, OP, JUMP_IF)  \
    lcj_##name: {                                 \
        if (left < 1)                             \
            goto cj_##name;                       \
        KS_TAB_LOCAL_CELLS                        \
        KS_COMPARE_JUMP_BODY(OP, JUMP_IF)         \
    }                                             \
    ncj_##name: {                                 \
        if (left < 1)                             \
            goto cj_##name;                       \
        KS_TAB_NEAR_CELLS(cj_##name)              \
        KS_COMPARE_JUMP_BODY(OP, JUMP_IF)         \
    }                                             \
    cj_##name: {                                  \
        if (left < 1)                             \
            goto dec_##test;                      \
        KS_TAB_CELLS                              \
        KS_COMPARE_JUMP_BODY(OP, JUMP_IF)         \
    }

    KS_COMPARE_JUMP(lt_z, lt, VMOP_LT, false)
    KS_COMPARE_JUMP(lt_nz, lt, VMOP_LT, true)
    KS_COMPARE_JUMP(gt_z, gt, VMOP_GT, false)
    KS_COMPARE_JUMP(gt_nz, gt, VMOP_GT, true)
    KS_COMPARE_JUMP(le_z, le, VMOP_LE, false)
    KS_COMPARE_JUMP(le_nz, le, VMOP_LE, true)
    KS_COMPARE_JUMP(ge_z, ge, VMOP_GE, false)
    KS_COMPARE_JUMP(ge_nz, ge, VMOP_GE, true)
    KS_COMPARE_JUMP(eq_z, eq, VMOP_EQ, false)
    KS_COMPARE_JUMP(eq_nz, eq, VMOP_EQ, true)
    KS_COMPARE_JUMP(ne_z, ne, VMOP_NE, false)
    KS_COMPARE_JUMP(ne_nz, ne, VMOP_NE, true)
    KS_BINARY(and, VMOP_AND)
    KS_BINARY(xor, VMOP_XOR)
    KS_BINARY(or, VMOP_OR)

    KS_ROUTES_TA(mov,
        if (Kinds(t, a) > VALUE_FLOAT)
            goto general;
        t->CopyNumber(*a);
        KS_NEXT();)

    // Compound forms: an integer target takes the source's integer, a float
    // target (multiply to subtract only) its float.
#define KS_COMPOUND(name, OP)                                   \
    KS_ROUTES_TA(name,                                          \
        if (Kinds(t, a) == VALUE_INT)                           \
            CompoundInt<OP>(t, a->data.i);                      \
        else if (a->kind > VALUE_FLOAT)                         \
            goto general;                                       \
        else if (t->kind == VALUE_INT)                          \
            CompoundInt<OP>(t, a->ToInt());                     \
        else if (t->kind == VALUE_FLOAT && OP <= VMOP_SUBV)     \
            CompoundFloat<OP>(t, a->ToFloat());                 \
        else                                                    \
            goto general;                                       \
        KS_NEXT();)

    KS_COMPOUND(mulv, VMOP_MULV)
    KS_COMPOUND(divv, VMOP_DIVV)
    KS_COMPOUND(modv, VMOP_MODV)
    KS_COMPOUND(addv, VMOP_ADDV)
    KS_COMPOUND(subv, VMOP_SUBV)
    KS_COMPOUND(shlv, VMOP_SHLV)
    KS_COMPOUND(shrv, VMOP_SHRV)
    KS_COMPOUND(andv, VMOP_ANDV)
    KS_COMPOUND(xorv, VMOP_XORV)
    KS_COMPOUND(orv, VMOP_ORV)

    KS_ROUTES_TI(movi,
        if (t->kind > VALUE_FLOAT)
            goto general;
        PutInt(t, imm);
        KS_NEXT();)

#define KS_COMPOUND_INT(name, OP)                               \
    KS_ROUTES_TI(name,                                          \
        if (t->kind == VALUE_INT)                               \
            CompoundInt<OP>(t, imm);                            \
        else if (t->kind == VALUE_FLOAT && OP <= VMOP_SUBV)     \
            CompoundFloat<OP>(t, imm);                          \
        else                                                    \
            goto general;                                       \
        KS_NEXT();)

    // A move and the integer compound form that changes its target (two
    // instructions, nine words): with no budget left for the second, or a
    // source the compound form would not take in place, only the move runs,
    // by its own route.
#define KS_MOV_COMPOUND_BODY(OP)                  \
    if (Kinds(t, a) > VALUE_FLOAT)                \
        goto general;                             \
    if (a->kind == VALUE_INT) {                   \
        PutInt(t, a->data.i);                     \
        CompoundInt<OP>(t, d->x[2]);              \
    } else if (OP <= VMOP_SUBV) {                 \
        PutFloat(t, a->data.f);                   \
        CompoundFloat<OP>(t, d->x[2]);            \
    } else {                                      \
        goto dec_mov;                             \
    }                                             \
    left -= 1;                                    \
    KS_STEP(9);
#define KS_MOV_COMPOUND_INT(name, OP)             \
    lmc_##name: {                                 \
        if (left < 1)                             \
            goto mc_##name;                       \
        KS_TA_LOCAL_CELLS                         \
        KS_MOV_COMPOUND_BODY(OP)                  \
    }                                             \
    nmc_##name: {                                 \
        if (left < 1)                             \
            goto mc_##name;                       \
        KS_TA_NEAR_CELLS(mc_##name)               \
        KS_MOV_COMPOUND_BODY(OP)                  \
    }                                             \
    mc_##name: {                                  \
        if (left < 1)                             \
            goto dec_mov;                         \
        KS_TA_CELLS                               \
        KS_MOV_COMPOUND_BODY(OP)                  \
    }

    KS_MOV_COMPOUND_INT(muli, VMOP_MULV)
    KS_MOV_COMPOUND_INT(divi, VMOP_DIVV)
    KS_MOV_COMPOUND_INT(modi, VMOP_MODV)
    KS_MOV_COMPOUND_INT(addi, VMOP_ADDV)
    KS_MOV_COMPOUND_INT(subi, VMOP_SUBV)
    KS_MOV_COMPOUND_INT(shli, VMOP_SHLV)
    KS_MOV_COMPOUND_INT(shri, VMOP_SHRV)
    KS_MOV_COMPOUND_INT(andi, VMOP_ANDV)
    KS_MOV_COMPOUND_INT(xori, VMOP_XORV)
    KS_MOV_COMPOUND_INT(ori, VMOP_ORV)

    // A movi into a cell, a comparison of a cell with it into it, and the jz
    // or jnz that tests it (three instructions, fifteen words): with less
    // budget left, or anything but numbers in the two cells, only the movi
    // runs, by its word route (need holds the jump target, not the room).
    // The comparison reads its source after the movi wrote, so a source that
    // is the movi's cell too reads the immediate.
#define KS_MOVI_COMPARE_JUMP_BODY(OP, JUMP_IF)                                         \
    if (Kinds(t, a) > VALUE_FLOAT)                                                     \
        goto op_movi;                                                                  \
    const int32_t k = d->x[1];                                                         \
    PutInt(t, k);                                                                      \
    const bool r = a->kind == VALUE_INT ? Compare<OP>(a->data.i, k)                    \
                                        : Compare<OP>(static_cast<double>(a->data.f),   \
                                                      static_cast<double>(k));      \
    PutInt(t, r);                                                                      \
    left -= 2;                                                                         \
    d = r == JUMP_IF ? decoded + d->need : d + 15;                                     \
    KS_DISPATCH();
#define KS_MOVI_COMPARE_JUMP(name, OP, JUMP_IF)   \
    lmcj_##name: {                                \
        if (left < 2)                             \
            goto op_movi;                         \
        CValue* t = KS_LCELL(0);                  \
        CValue* a = KS_LCELL(2);                  \
        KS_MOVI_COMPARE_JUMP_BODY(OP, JUMP_IF)    \
    }                                             \
    nmcj_##name: {                                \
        if (left < 2)                             \
            goto op_movi;                         \
        CValue* t;                                \
        CValue* a;                                \
        KS_NCELL(t, 0, op_movi)                   \
        KS_NCELL(a, 2, op_movi)                   \
        KS_MOVI_COMPARE_JUMP_BODY(OP, JUMP_IF)    \
    }                                             \
    mcj_##name:                                   \
    goto op_movi;

    KS_MOVI_COMPARE_JUMP(lt_z, VMOP_LT, false)
    KS_MOVI_COMPARE_JUMP(lt_nz, VMOP_LT, true)
    KS_MOVI_COMPARE_JUMP(gt_z, VMOP_GT, false)
    KS_MOVI_COMPARE_JUMP(gt_nz, VMOP_GT, true)
    KS_MOVI_COMPARE_JUMP(le_z, VMOP_LE, false)
    KS_MOVI_COMPARE_JUMP(le_nz, VMOP_LE, true)
    KS_MOVI_COMPARE_JUMP(ge_z, VMOP_GE, false)
    KS_MOVI_COMPARE_JUMP(ge_nz, VMOP_GE, true)
    KS_MOVI_COMPARE_JUMP(eq_z, VMOP_EQ, false)
    KS_MOVI_COMPARE_JUMP(eq_nz, VMOP_EQ, true)
    KS_MOVI_COMPARE_JUMP(ne_z, VMOP_NE, false)
    KS_MOVI_COMPARE_JUMP(ne_nz, VMOP_NE, true)

    // A loop's step, test and jump (three instructions, 15 or 16 words),
    // decoded only for locals (read unchecked: a local past the capacity
    // reads the trap cell). With less budget than the three take, or a step
    // the integer form does not take, the step runs by its word route; once
    // the step is done, a comparison of cells that are not all integers runs
    // by its own route. The comparison takes the stepped value as computed,
    // b after the step's write (b may be c).
#define KS_STEP_COMPARE_JUMP_TAIL(OP, JUMP_IF, size)                                   \
    CValue* t = frameSlots[(cells >> 8) & 0xFF];                                       \
    CValue* b = frameSlots[cells >> 16];                                               \
    if (Kinds(t, b) != VALUE_INT)                                                      \
        KS_STEP(size);                                                                 \
    const bool r = Compare<OP>(stepped, b->data.i);                                    \
    t->data.i = r;                                                                     \
    left -= 2;                                                                         \
    d = r == JUMP_IF ? d + static_cast<int32_t>(d->need) : d + ((size) + 11);          \
    KS_DISPATCH();
#define KS_STEP_COMPARE_JUMP(name, OP, JUMP_IF)                 \
    lscj_##name: {                                              \
        if (left < 2)                                           \
            goto op_addi;                                       \
        const uint32_t cells = static_cast<uint32_t>(d->x[0]);  \
        CValue* c = frameSlots[cells & 0xFF];                   \
        if (c->kind != VALUE_INT)                               \
            goto op_addi;                                       \
        const int32_t stepped = IAdd(c->data.i, d->x[1]);       \
        c->data.i = stepped;                                    \
        KS_STEP_COMPARE_JUMP_TAIL(OP, JUMP_IF, 4)               \
    }                                                           \
    lscj_v_##name: {                                            \
        if (left < 2)                                           \
            goto op_addv;                                       \
        const uint32_t cells = static_cast<uint32_t>(d->x[0]);  \
        CValue* c = frameSlots[cells & 0xFF];                   \
        CValue* s = frameSlots[d->x[1]];                        \
        if (Kinds(c, s) != VALUE_INT)                           \
            goto op_addv;                                       \
        const int32_t stepped = IAdd(c->data.i, s->data.i);     \
        c->data.i = stepped;                                    \
        KS_STEP_COMPARE_JUMP_TAIL(OP, JUMP_IF, 5)               \
    }                                                           \
    scj_##name:                                                 \
    goto op_addi;                                               \
    scj_v_##name:                                               \
    goto op_addv;

    KS_STEP_COMPARE_JUMP(lt_z, VMOP_LT, false)
    KS_STEP_COMPARE_JUMP(lt_nz, VMOP_LT, true)
    KS_STEP_COMPARE_JUMP(gt_z, VMOP_GT, false)
    KS_STEP_COMPARE_JUMP(gt_nz, VMOP_GT, true)
    KS_STEP_COMPARE_JUMP(le_z, VMOP_LE, false)
    KS_STEP_COMPARE_JUMP(le_nz, VMOP_LE, true)
    KS_STEP_COMPARE_JUMP(ge_z, VMOP_GE, false)
    KS_STEP_COMPARE_JUMP(ge_nz, VMOP_GE, true)
    KS_STEP_COMPARE_JUMP(eq_z, VMOP_EQ, false)
    KS_STEP_COMPARE_JUMP(eq_nz, VMOP_EQ, true)
    KS_STEP_COMPARE_JUMP(ne_z, VMOP_NE, false)
    KS_STEP_COMPARE_JUMP(ne_nz, VMOP_NE, true)

    // A move into a keyed local and a loop's step, test and jump back to it
    // (four instructions, 29 or 30 words), decoded only for locals (read
    // unchecked). Each instruction takes its case of the routes above, in
    // turn: a move that the keyed route would not take in place runs by its
    // word route, and so does the move when the budget is less than the four
    // take; a step or a comparison that would not take its case, by its own
    // route once the instructions before it are done (StoreStepLoop).
#define KS_STORE_STEP_COMPARE_JUMP(name, OP, JUMP_IF)                                   \
    lsscj_##name: {                                                                     \
        if (left < 3)                                                                   \
            goto op_mov;                                                                \
        const StoreStepResult done = StoreStepLoop<OP, JUMP_IF>(d, frameSlots, left);   \
        left = done.left;                                                               \
        switch (done.exit) {                                                            \
        case STORE_STEP_STORE: goto op_mov;                                             \
        case STORE_STEP_STEP: KS_STEP(7);                                               \
        case STORE_STEP_COMPARE: KS_STEP(7 + d->count);                                 \
        case STORE_STEP_DONE: KS_STEP(7 + d->count + 11);                               \
        default: goto out;                                                              \
        }                                                                               \
    }                                                                                   \
    sscj_##name:                                                                        \
    goto op_mov;

    KS_STORE_STEP_COMPARE_JUMP(lt_z, VMOP_LT, false)
    KS_STORE_STEP_COMPARE_JUMP(lt_nz, VMOP_LT, true)
    KS_STORE_STEP_COMPARE_JUMP(gt_z, VMOP_GT, false)
    KS_STORE_STEP_COMPARE_JUMP(gt_nz, VMOP_GT, true)
    KS_STORE_STEP_COMPARE_JUMP(le_z, VMOP_LE, false)
    KS_STORE_STEP_COMPARE_JUMP(le_nz, VMOP_LE, true)
    KS_STORE_STEP_COMPARE_JUMP(ge_z, VMOP_GE, false)
    KS_STORE_STEP_COMPARE_JUMP(ge_nz, VMOP_GE, true)
    KS_STORE_STEP_COMPARE_JUMP(eq_z, VMOP_EQ, false)
    KS_STORE_STEP_COMPARE_JUMP(eq_nz, VMOP_EQ, true)
    KS_STORE_STEP_COMPARE_JUMP(ne_z, VMOP_NE, false)
    KS_STORE_STEP_COMPARE_JUMP(ne_nz, VMOP_NE, true)

    // An integer compound form on a local and the move of it into another
    // (two instructions, nine words), for locals (read unchecked). With no
    // budget for the second, or a local that is not an integer, the compound
    // form runs by its word route; a move target that is not a number, by
    // the move's own route.
#define KS_COMPOUND_INT_MOV(name, OP)              \
    lcm_##name: {                                  \
        if (left < 1)                              \
            goto op_##name;                        \
        CValue* target = KS_LCELL(0);              \
        CValue* moved = KS_LCELL(2);               \
        if (target->kind != VALUE_INT)             \
            goto op_##name;                        \
        CompoundInt<OP>(target, d->x[1]);          \
        if (moved->kind > VALUE_FLOAT)             \
            KS_STEP(4);                            \
        moved->CopyNumber(*target);                \
        left -= 1;                                 \
        KS_STEP(9);                                \
    }                                              \
    cm_##name:                                     \
    goto op_##name;

    KS_COMPOUND_INT_MOV(muli, VMOP_MULV)
    KS_COMPOUND_INT_MOV(divi, VMOP_DIVV)
    KS_COMPOUND_INT_MOV(modi, VMOP_MODV)
    KS_COMPOUND_INT_MOV(addi, VMOP_ADDV)
    KS_COMPOUND_INT_MOV(subi, VMOP_SUBV)
    KS_COMPOUND_INT_MOV(shli, VMOP_SHLV)
    KS_COMPOUND_INT_MOV(shri, VMOP_SHRV)
    KS_COMPOUND_INT_MOV(andi, VMOP_ANDV)
    KS_COMPOUND_INT_MOV(xori, VMOP_XORV)
    KS_COMPOUND_INT_MOV(ori, VMOP_ORV)

    // A move or compound form with a keyed operand: the element found (or
    // appended) as the operand read does it, then the form's body; a source
    // that is not an array or a key that is neither an integer nor a text goes
    // to the general body, which reads the operands again.
#define KS_KEYED_SOURCE(name, OP)                                                   \
    lkd_##name: {                                                                   \
        /* Locals: an integer key into an array, and numbers on both sides, */      \
        /* in place with cells of the route's own; anything else as below, */       \
        /* from the element found on. */                                            \
        CValue* target = KS_LCELL(0);                                               \
        CValue* arrayCell = KS_LCELL(1);                                            \
        CValue* keyCell = KS_LCELL(2);                                              \
        if ((arrayCell->kind != VALUE_ARRAY) | (keyCell->kind != VALUE_INT)) {      \
            t = target;                                                             \
            a = arrayCell;                                                          \
            b = keyCell;                                                            \
            goto kdbody_##name;                                                     \
        }                                                                           \
        CValue* element = arrayCell->data.array->FindInt(keyCell->data.i, true);    \
        if (KeyedInPlace<OP>(target, element))                                      \
            KS_STEP(7);                                                             \
        t = target;                                                                 \
        a = element;                                                                \
        next = d + 7;                                                               \
        goto body_##name;                                                           \
    }                                                                               \
    kd_##name:                                                                      \
    KS_DCELLS3(t, a, b)                                                             \
    kdbody_##name:                                                                  \
    if (!(a = KeyedElement(a, b)))                                                  \
        goto general;                                                               \
    next = d + 7;                                                                   \
    goto body_##name;

    // s{a{k}}: the source's array is taken first, as the operand read does
    // before it reads the key. With the room the four slots need, all are
    // read at once; else each is checked. b and c are the inner array's and
    // key's cells.
#define KS_KEYED_KEYED_SOURCE(name)                                                 \
    lkk_##name:                                                                     \
    KS_LCELLS2(t, a)                                                                \
    b = frameSlots[d->x[2] & 0xFFFF];                                               \
    c = frameSlots[static_cast<uint32_t>(d->x[2]) >> 16];                           \
    goto kkbody_##name;                                                             \
    kk_##name: {                                                                    \
        int32_t inner = d->x[2];                                                    \
        int64_t arrayIndex = static_cast<int64_t>(static_cast<int16_t>(inner & 0xFFFF)) + (fb & -(d->frame[2] & 1)); \
        int64_t keyIndex = static_cast<int64_t>(static_cast<int16_t>(inner >> 16)) + (fb & -((d->frame[2] >> 1) & 1)); \
        if (KS_FITS()) {                                                            \
            t = KS_DCELL(0);                                                        \
            a = KS_DCELL(1);                                                        \
        } else {                                                                    \
            KS_DSLOT(t, 0);                                                         \
            KS_DSLOT(a, 1);                                                         \
            if ((static_cast<uint64_t>(arrayIndex) >= slotCount) | (static_cast<uint64_t>(keyIndex) >= slotCount)) \
                goto general;                                                       \
        }                                                                           \
        b = slots[arrayIndex];                                                      \
        c = slots[keyIndex];                                                        \
    }                                                                               \
    kkbody_##name:                                                                  \
    if (a->kind != VALUE_ARRAY)                                                     \
        goto general;                                                               \
    if (!(b = KeyedElement(b, c)) || !(a = KeyedElement(a, b)))                     \
        goto general;                                                               \
    next = d + 9;                                                                  \
    goto body_##name;

    KS_KEYED_KEYED_SOURCE(mov)
    KS_KEYED_KEYED_SOURCE(mulv)
    KS_KEYED_KEYED_SOURCE(divv)
    KS_KEYED_KEYED_SOURCE(modv)
    KS_KEYED_KEYED_SOURCE(addv)
    KS_KEYED_KEYED_SOURCE(subv)
    KS_KEYED_KEYED_SOURCE(shlv)
    KS_KEYED_KEYED_SOURCE(shrv)
    KS_KEYED_KEYED_SOURCE(andv)
    KS_KEYED_KEYED_SOURCE(xorv)
    KS_KEYED_KEYED_SOURCE(orv)

    KS_KEYED_SOURCE(mov, VMOP_MOV)
    KS_KEYED_SOURCE(mulv, VMOP_MULV)
    KS_KEYED_SOURCE(divv, VMOP_DIVV)
    KS_KEYED_SOURCE(modv, VMOP_MODV)
    KS_KEYED_SOURCE(addv, VMOP_ADDV)
    KS_KEYED_SOURCE(subv, VMOP_SUBV)
    KS_KEYED_SOURCE(shlv, VMOP_SHLV)
    KS_KEYED_SOURCE(shrv, VMOP_SHRV)
    KS_KEYED_SOURCE(andv, VMOP_ANDV)
    KS_KEYED_SOURCE(xorv, VMOP_XORV)
    KS_KEYED_SOURCE(orv, VMOP_ORV)
lkt_mov: {
    // A number or a text into the element in place (nothing is released but
    // a number or a text); anything else by the general body. For locals,
    // read unchecked (an array, key or source cell that is the trap cell goes
    // to the checked route before any element is appended), and a number
    // under an integer key with cells of the route's own.
    CValue* arrayCell = KS_LCELL(0);
    CValue* keyCell = KS_LCELL(1);
    CValue* source = KS_LCELL(2);
    if ((arrayCell->kind != VALUE_ARRAY) | (keyCell->kind != VALUE_INT) | (source->kind > VALUE_FLOAT))
        goto kt_mov;
    CValue* element = arrayCell->data.array->FindInt(keyCell->data.i, true);
    if (element->kind > VALUE_FLOAT)
        goto kt_mov;
    element->CopyNumber(*source);
    KS_STEP(7);
}
kt_mov:
    KS_DCELLS3(t, b, a)
    if (!(t = KeyedElement(t, b)))
        goto general;
    next = d + 7;
    if (Kinds(t, a) <= VALUE_FLOAT)
        goto body_mov;
    if ((t->kind > VALUE_STRING) | (a->kind > VALUE_STRING))
        goto general;
    t->Assign(*a);
    KS_NEXT();

    KS_COMPOUND_INT(muli, VMOP_MULV)
    KS_COMPOUND_INT(divi, VMOP_DIVV)
    KS_COMPOUND_INT(modi, VMOP_MODV)
    KS_COMPOUND_INT(addi, VMOP_ADDV)
    KS_COMPOUND_INT(subi, VMOP_SUBV)
    KS_COMPOUND_INT(shli, VMOP_SHLV)
    KS_COMPOUND_INT(shri, VMOP_SHRV)
    KS_COMPOUND_INT(andi, VMOP_ANDV)
    KS_COMPOUND_INT(xori, VMOP_XORV)
    KS_COMPOUND_INT(ori, VMOP_ORV)

    KS_ROUTES_TI(movf,
        if (t->kind > VALUE_FLOAT)
            goto general;
        float x;
        std::memcpy(&x, &imm, sizeof x);
        PutFloat(t, x);
        KS_NEXT();)

#define KS_COMPOUND_FLOAT(name, OP)                         \
    KS_ROUTES_TI(name,                                      \
        float x;                                            \
        std::memcpy(&x, &imm, sizeof x);                    \
        if (t->kind == VALUE_FLOAT)                         \
            CompoundFloat<OP>(t, x);                        \
        else if (t->kind == VALUE_INT)                      \
            CompoundInt<OP>(t, VmTruncToInt(x));            \
        else                                                \
            goto general;                                   \
        KS_NEXT();)

    KS_COMPOUND_FLOAT(mulf, VMOP_MULV)
    KS_COMPOUND_FLOAT(divf, VMOP_DIVV)
    KS_COMPOUND_FLOAT(modf, VMOP_MODV)
    KS_COMPOUND_FLOAT(addf, VMOP_ADDV)
    KS_COMPOUND_FLOAT(subf, VMOP_SUBV)

    // --- source positions ---
op_file:
    if (KS_IP() + 2 > codeLength)
        goto general;
    sourceFile_ = code[KS_IP() + 1];
    KS_STEP(2);
op_line:
    if (KS_IP() + 2 > codeLength)
        goto general;
    sourceLine_ = code[KS_IP() + 1];
    KS_STEP(2);

out:
    KS_SAVE();
out_saved:
    return result;

#undef KS_OPERAND
#undef KS_DSLOT
#undef KS_DCELL
#undef KS_LCELL
#undef KS_LCELLS1
#undef KS_LCELLS2
#undef KS_LCELLS3
#undef KS_NCELL
#undef KS_NCELLS1
#undef KS_NCELLS2
#undef KS_NCELLS3
#undef KS_ROUTE_TABLE
#undef KS_DCELLS1
#undef KS_DCELLS2
#undef KS_DCELLS3
#undef KS_ROOM
#undef KS_FITS
#undef KS_BOUNDS
#undef KS_SAVE
#undef KS_LOAD
#undef KS_NEXT
#undef KS_STEP
#undef KS_GOTO
#undef KS_IP
#undef KS_DISPATCH_SAVED
#undef KS_ROUTES_TA
#undef KS_ROUTES_TAB
#undef KS_ROUTES_TI
#undef KS_DECODED_ROUTES
#undef KS_TA_LOCAL_CELLS
#undef KS_TA_NEAR_CELLS
#undef KS_TA_CELLS
#undef KS_TAB_LOCAL_CELLS
#undef KS_TAB_NEAR_CELLS
#undef KS_TAB_CELLS
#undef KS_TI_LOCAL_CELLS
#undef KS_TI_NEAR_CELLS
#undef KS_TI_CELLS
#undef KS_JZ_BODY
#undef KS_COMPARE_JUMP_BODY
#undef KS_MOV_COMPOUND_BODY
#undef KS_MOVI_COMPARE_JUMP_BODY
#undef KS_MOVI_COMPARE_JUMP
#undef KS_JUMP
#undef KS_DISPATCH
#undef KS_BINARY
#undef KS_COMPARE_JUMP
#undef KS_COMPOUND
#undef KS_COMPOUND_INT
#undef KS_MOV_COMPOUND_INT
#undef KS_COMPOUND_FLOAT
#undef KS_KEYED_SOURCE
#undef KS_KEYED_KEYED_SOURCE
#undef KS_STORE_STEP_COMPARE_JUMP
}
}  // namespace kevra
