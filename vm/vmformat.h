// Script image format: header words, section layout, opcode numbers and the
// operand flag bits. Shared by the virtual machine and by the test-side image
// builder, assembler and disassembler; needs nothing but the C++ library.
//
// An image starts with seven little-endian u32 words: the magic "QaVn" and the
// byte offsets of the export table, the method table, the string pool, the
// globals block, the code and the source-file names. Offsets count from the
// first byte of the image; the sections may lie in any order.
#ifndef KS_VM_VMFORMAT_H
#define KS_VM_VMFORMAT_H

#include <cstdint>
#include <cstring>

#include "base/dlittleendian.h"

namespace kevra {

// "QaVn" read as one little-endian u32.
constexpr uint32_t VM_IMAGE_MAGIC = 0x6E566151u;

enum VmHeaderWord : int {
    VM_HDR_MAGIC = 0,
    VM_HDR_EXPORTS = 1,
    VM_HDR_METHODS = 2,
    VM_HDR_POOL = 3,
    VM_HDR_GLOBALS = 4,
    VM_HDR_CODE = 5,
    VM_HDR_FILES = 6,
    VM_HDR_WORDS = 7,
};
constexpr uint32_t VM_HEADER_BYTES = VM_HDR_WORDS * 4;

// Operand reference flag bits (first word of an operand).
enum VmOperandFlag : int32_t {
    VM_OPF_FRAME = 0x01,       // A is added to the frame base
    VM_OPF_ARG = 0x02,         // A counts from the top of the call stack
    VM_OPF_OFFSET_IMM = 0x04,  // element offset in the next word
    VM_OPF_OFFSET_OP = 0x08,   // element offset = int of a nested operand
    VM_OPF_KEY_POOL = 0x10,    // key text at a string-pool offset (next word)
    VM_OPF_KEY_OP = 0x20,      // key text = text of a nested operand
};

// The 72 core instructions. Entries 72..355 of the opcode table are the
// built-in functions, reached through VMOP_CALL with flags bit 0.
enum VmOpcode : int32_t {
    VMOP_PUSHFB = 0, VMOP_POPFB, VMOP_ADDFB, VMOP_DROP, VMOP_PUSH, VMOP_PUSHARG,
    VMOP_END, VMOP_CALL, VMOP_RET, VMOP_GROW, VMOP_SETTOP, VMOP_RELEASE,
    VMOP_JMP, VMOP_JZ, VMOP_JNZ,
    VMOP_VAL = 15, VMOP_NEG, VMOP_NOT, VMOP_BNOT,
    VMOP_MUL = 19, VMOP_DIV, VMOP_MOD, VMOP_ADD, VMOP_SUB, VMOP_SHL, VMOP_SHR,
    VMOP_LT, VMOP_GT, VMOP_LE, VMOP_GE, VMOP_EQ, VMOP_NE, VMOP_AND, VMOP_XOR, VMOP_OR,
    VMOP_MOV = 35, VMOP_MULV, VMOP_DIVV, VMOP_MODV, VMOP_ADDV, VMOP_SUBV,
    VMOP_SHLV, VMOP_SHRV, VMOP_ANDV, VMOP_XORV, VMOP_ORV,
    VMOP_MOVI = 46, VMOP_MULI, VMOP_DIVI, VMOP_MODI, VMOP_ADDI, VMOP_SUBI,
    VMOP_SHLI, VMOP_SHRI, VMOP_ANDI, VMOP_XORI, VMOP_ORI,
    VMOP_MOVF = 57, VMOP_MULF, VMOP_DIVF, VMOP_MODF, VMOP_ADDF, VMOP_SUBF,
    VMOP_MOVS = 63, VMOP_MULS, VMOP_DIVS, VMOP_MODS, VMOP_ADDS, VMOP_SUBS,
    VMOP_CLEAR = 69, VMOP_FILE, VMOP_LINE,
    VM_CORE_OPCODES = 72,
};
constexpr int32_t VM_BUILTIN_BASE = 72;
constexpr int32_t VM_BUILTIN_COUNT = 284;
constexpr int32_t VM_OPCODE_COUNT = VM_BUILTIN_BASE + VM_BUILTIN_COUNT;  // 356

// Flags bit 0 of VMOP_CALL: built-in call.
constexpr int32_t VM_CALL_BUILTIN = 0x01;

// String-pool bytes are stored scrambled: in each bit pair the two bits swap
// places and the bit that moves up is inverted. A fixed permutation of byte
// values, not a protection of any kind.
inline uint8_t VmDescrambleByte(uint8_t b)
{
    unsigned v = b;
    return static_cast<uint8_t>(((v >> 1) & 0x55u) | ((~v << 1) & 0xAAu));
}
inline uint8_t VmScrambleByte(uint8_t d)
{
    unsigned v = d;
    return static_cast<uint8_t>(((~v >> 1) & 0x55u) | ((v << 1) & 0xAAu));
}

inline void VmWriteU32(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

}  // namespace kevra

#endif
