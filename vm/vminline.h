// Inline helpers shared by the context (vmcontext.cpp) and the instruction
// bodies (vminstr.cpp): call-stack entry encoding, the 32-bit integer
// arithmetic of the instructions, and the operand fast path. Private to vm/.
#ifndef KS_VM_VMINLINE_H
#define KS_VM_VMINLINE_H

#include <cstdint>

#include "vm/vmcontext.h"

namespace kevra {

// Nesting depth up to which OtherOperand reads an operand in place.
constexpr int VM_FAST_OPERAND_DEPTH = 4;

namespace vmi {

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
// (One test finds both divisors 0 and -1: b + 1 is then 0 or 1.)
inline int32_t IDiv(int32_t a, int32_t b)
{
    if (static_cast<uint32_t>(b) + 1u <= 1u)
        return b == 0 ? 0 : INeg(a);
    return a / b;
}
inline int32_t IMod(int32_t a, int32_t b)
{
    if (static_cast<uint32_t>(b) + 1u <= 1u)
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

// An argument pair's two stack entries: PAIR_SLOT (a plain flags word with
// bit 0 clear and a plain slot index), PAIR_REF (bit 0 set and a cell made by
// the argument push) or PAIR_BAD (anything else: a forged or mixed pair).
enum PairKind { PAIR_BAD, PAIR_SLOT, PAIR_REF };
KS_VM_INLINE PairKind DecodePair(uint64_t flags, uint64_t value, CValue** ref, int32_t* word)
{
    if (IsRefEntry(flags))
        return PAIR_BAD;
    if (EntryWord(flags) & 1) {
        if (!IsRefEntry(value))
            return PAIR_BAD;
        *ref = EntryCell(value);
        return PAIR_REF;
    }
    if (IsRefEntry(value))
        return PAIR_BAD;
    *word = EntryWord(value);
    return PAIR_SLOT;
}

}  // namespace vmi

KS_VM_INLINE void CVmContext::SetStackLength(uint32_t length)
{
    stackLength_ = length;
    if (length < pinTop_)
        DropPins(length);
}

// The cell of argument operand a (an argument pair counted from the stack
// top): a reference's cell, or a slot inside the capacity; null for anything
// else (the general path raises the error).
KS_VM_INLINE CValue* CVmContext::ArgumentCell(int32_t a, CValue* const* slots, uint64_t slotCount)
{
    int64_t position = static_cast<int64_t>(stackLength_) + a;
    if (position < 1 || position >= static_cast<int64_t>(stackLength_))
        return nullptr;
    const uint64_t* stack = stack_.data();
    CValue* ref = nullptr;
    int32_t word = 0;
    switch (vmi::DecodePair(stack[position - 1], stack[position], &ref, &word)) {
    case vmi::PAIR_REF: return ref;
    case vmi::PAIR_SLOT: return static_cast<uint32_t>(word) < slotCount ? slots[word] : nullptr;
    default: return nullptr;
    }
}

// The cell of an operand read in place, with at advanced past it; null for
// anything that needs the general path (which then reads the operand again
// from its start, raising the errors). In place: a global or local slot
// (flags 0 or VM_OPF_FRAME) or an argument (VM_OPF_ARG) whose pair holds a
// reference or a slot index inside the capacity, else what OtherOperand
// takes. For the plain slot the caller checks later that the words lay
// inside the code (the guard words make the reads safe).
KS_VM_INLINE CValue* CVmContext::FastOperand(uint32_t& at, int32_t frameBase, CValue* const* slots,
                                             uint64_t slotCount)
{
    const int32_t* w = code_ + at;
    int32_t f = w[0];
    if ((f & ~VM_OPF_FRAME) == 0) {
        int64_t index = static_cast<int64_t>(w[1]) + (frameBase & -(f & VM_OPF_FRAME));
        at += 2;
        return static_cast<uint64_t>(index) < slotCount ? slots[index] : nullptr;
    }
    if (f == VM_OPF_ARG) {
        CValue* cell = ArgumentCell(w[1], slots, slotCount);
        if (cell)
            at += 2;
        return cell;
    }
    // A copy, so that the caller's index need not live in memory.
    uint32_t next = at;
    CValue* cell = OtherOperand(next, frameBase, slots, slotCount, 1);
    at = next;
    return cell;
}

// ReadOperand for the instructions: an operand read in place when it can
// be, else the general ReadOperand.
KS_VM_INLINE CValue* CVmContext::Operand()
{
    if (static_cast<uint64_t>(ip_) + 2 <= codeLength_ &&
        nesting_ <= VM_MAX_OPERAND_NESTING - VM_FAST_OPERAND_DEPTH) {
        uint32_t at = ip_;
        CValue* cell = FastOperand(at, frameBase_, slots_.data(), slots_.size());
        if (cell && at <= codeLength_) {
            ip_ = at;
            return cell;
        }
    }
    return ReadOperand();
}

}  // namespace kevra

#endif
