// Upper bounds of what a script may ask of the machine. A request beyond
// them (a call stack, slot count or text longer than the bound) raises error
// 1 instead of exhausting memory. The fuzz build uses smaller bounds, so that
// every input stays quick while the same checks run.
#ifndef KS_VM_VMLIMITS_H
#define KS_VM_VMLIMITS_H

#include <cstdint>

namespace kevra {

#ifdef KS_VM_FUZZ_LIMITS
constexpr uint32_t VM_MAX_STACK = 1u << 14;    // call-stack entries
constexpr uint32_t VM_MAX_SLOTS = 1u << 14;    // variable slots of a context
constexpr uint32_t VM_MAX_GLOBALS = 1u << 12;  // global slots an image may declare
constexpr uint32_t VM_MAX_TEXT = 1u << 16;     // bytes of one string value
#else
constexpr uint32_t VM_MAX_STACK = 1u << 20;
constexpr uint32_t VM_MAX_SLOTS = 1u << 20;
constexpr uint32_t VM_MAX_GLOBALS = 1u << 20;
constexpr uint32_t VM_MAX_TEXT = 1u << 24;
#endif

// Nesting limit of operand references inside one operand: a deeper operand
// ends the method with error 1.
constexpr int VM_MAX_OPERAND_NESTING = 64;

}  // namespace kevra

#endif
