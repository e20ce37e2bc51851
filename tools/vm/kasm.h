// The .kasm text assembler and the disassembler of script images.
//
// Syntax (one statement per line, ';' starts a comment):
//
//   .globals 2 start=__end        ; G and the start word S (label or number)
//   .export main                  ; export entry (label or number)
//   .method main                  ; method record: name and label (default: the name)
//   .method "Main" entry2         ; quoted names may hold any bytes (\xHH escapes)
//   .file "a.src"                 ; source-file name
//   .string "abc"                 ; puts a text into the pool now (pool order)
//   .pool "abc"                   ; adds a text even when an equal one exists
//   .poolbytes "ab\x00c"          ; raw pool bytes, no NUL added
//   .noscramble                   ; pool written as is (malformed images)
//   .order code pool globals methods exports files
//   .header 5 0x1234              ; overrides a header word
//   .count methods 99             ; overrides the count word of a table (exports, methods, files, pool)
//   .word 1 2 label               ; raw code words
//   .locals 3                     ; frame size for call/leave without a prologue
//   .depth 2                      ; words pushed since the prologue (for aK)
//   label:  instruction
//
// Instructions use the mnemonics of tools/vm/README.md; operands are gN (global
// slot), lN (local slot), aK (argument K), sN (argument flag with A = N),
// raw(F, A, items...), each followed by [#n] or [operand] for an element
// offset and {"key"}, {$offset} or {operand} for a key. Immediates are numbers
// ('#' optional), floats (2.5, inf, nan, bits(0x7FC00000)) and strings ("..."
// or $poolOffset). Macros: enter N, leave, call target (args...), call @slot (args...).
#ifndef KS_TOOLS_VM_KASM_H
#define KS_TOOLS_VM_KASM_H

#include <string>

#include "tools/vm/image_builder.h"

namespace kvmtool {

// Assembles a listing into `builder` (which may already hold code). Throws
// BuildError("name:line: message") on the first error.
void AssembleInto(ImageBuilder& builder, const std::string& source, const std::string& name = "<input>");

// Assembles a listing into image bytes.
Bytes Assemble(const std::string& source, const std::string& name = "<input>");

// A listing of an image in the assembler's syntax. Images made by the builder
// round-trip to the same bytes. Throws BuildError when the header is unreadable;
// tables or code running past the image end are reported in comments.
std::string Disassemble(const Bytes& image);

// Mnemonic of a core opcode (0..71), or null.
const char* OpcodeName(int32_t opcode);

}  // namespace kvmtool

#endif
