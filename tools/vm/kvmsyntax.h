// What the assembler and the disassembler share: the mnemonic and operand
// signature of each core opcode, and the quoting of texts.
#ifndef KS_TOOLS_VM_KVMSYNTAX_H
#define KS_TOOLS_VM_KVMSYNTAX_H

#include <string>

#include "vm/vmformat.h"

namespace kvmtool {

struct Mnemonic {
    const char* name;
    const char* sig;  // i: integer, L: label or integer, o: operand, f: float, s: string
};

// Indexed by opcode.
extern const Mnemonic kMnemonics[kevra::VM_CORE_OPCODES];

// A text in double quotes: '"' and '\\' escaped, bytes outside printable
// ASCII as \xHH.
std::string Quote(const std::string& s);

}  // namespace kvmtool

#endif
