// The mnemonic table and text quoting shared by the assembler and the
// disassembler.
#include "tools/vm/kvmsyntax.h"

#include <cstdio>

#include "tools/vm/kasm.h"

namespace kvmtool {

using namespace kevra;

// Indexed by opcode.
const Mnemonic kMnemonics[VM_CORE_OPCODES] = {
    {"pushfb", ""},  {"popfb", ""},   {"addfb", "i"},  {"drop", "i"},   {"push", "i"},
    {"pusharg", "o"}, {"end", ""},    {"callx", "iL"}, {"ret", ""},     {"grow", "i"},
    {"settop", "i"}, {"release", "i"}, {"jmp", "L"},   {"jz", "oL"},    {"jnz", "oL"},
    {"val", "oo"},   {"neg", "oo"},   {"not", "oo"},   {"bnot", "oo"},
    {"mul", "ooo"},  {"div", "ooo"},  {"mod", "ooo"},  {"add", "ooo"},  {"sub", "ooo"},
    {"shl", "ooo"},  {"shr", "ooo"},  {"lt", "ooo"},   {"gt", "ooo"},   {"le", "ooo"},
    {"ge", "ooo"},   {"eq", "ooo"},   {"ne", "ooo"},   {"and", "ooo"},  {"xor", "ooo"},
    {"or", "ooo"},
    {"mov", "oo"},   {"mulv", "oo"},  {"divv", "oo"},  {"modv", "oo"},  {"addv", "oo"},
    {"subv", "oo"},  {"shlv", "oo"},  {"shrv", "oo"},  {"andv", "oo"},  {"xorv", "oo"},
    {"orv", "oo"},
    {"movi", "oi"},  {"muli", "oi"},  {"divi", "oi"},  {"modi", "oi"},  {"addi", "oi"},
    {"subi", "oi"},  {"shli", "oi"},  {"shri", "oi"},  {"andi", "oi"},  {"xori", "oi"},
    {"ori", "oi"},
    {"movf", "of"},  {"mulf", "of"},  {"divf", "of"},  {"modf", "of"},  {"addf", "of"},
    {"subf", "of"},
    {"movs", "os"},  {"muls", "os"},  {"divs", "os"},  {"mods", "os"},  {"adds", "os"},
    {"subs", "os"},
    {"clear", "ii"}, {"file", "i"},   {"line", "i"},
};

// Reads each byte as unsigned char, so bytes from 0x80 up fail the printable test and are written
// as hex escapes. For example, the bytes a, ", b and 0x0A come out as "a\"b\x0A", quotes included.
std::string Quote(const std::string& s)
{
    std::string out = "\"";
    for (unsigned char c : s) {
        // The quote and the backslash are checked before the printable range, because both are
        // themselves printable and would otherwise pass through unescaped.
        if (c == '"' || c == '\\') {
            out.push_back('\\');
            out.push_back(static_cast<char>(c));
        } else if (c >= 0x20 && c < 0x7F) {
            out.push_back(static_cast<char>(c));
        } else {
            char buf[8];
            // The escape is at most five characters plus the terminator, because c is at most 255,
            // so %02X always gives exactly two upper-case digits.
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        }
    }
    return out + "\"";
}

// Negative opcodes and opcodes at or above VM_CORE_OPCODES get null rather than reading past
// kMnemonics, so a caller must check for null before printing the result.
const char* OpcodeName(int32_t opcode)
{
    return opcode >= 0 && opcode < VM_CORE_OPCODES ? kMnemonics[opcode].name : nullptr;
}

}  // namespace kvmtool
