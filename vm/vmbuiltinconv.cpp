// The conversion built-ins: integer, float and text of any value, rounding to
// the nearest integer (halves to even), the hexadecimal text of a data word,
// and the type code of a value.
#include <cmath>
#include <cstring>

#include "base/dmath.h"
#include "vm/vmbuiltin.h"
#include "vm/vmbuiltinlang.h"

namespace kevra {

namespace {

void ToInt(CVmContext* context) { VmResult(context)->SetInt(VmArgInt(context, 1)); }

void ToFloat(CVmContext* context) { VmResult(context)->SetFloat(static_cast<float>(VmArgFloat(context, 1))); }

void ToText(CVmContext* context)
{
    VmArgText text(context, 1);
    VmResult(context)->SetString(text);
}

// Round to nearest, halves to even, of the argument first rounded to a
// 32-bit float; the smallest integer outside the 32-bit range or for NaN.
void Round(CVmContext* context)
{
    VmResult(context)->SetInt(DRoundToInt(static_cast<float>(VmArgFloat(context, 1))));
}

// Lower-case hexadecimal without leading zeros ("%x").
void FormatHex(uint32_t word, char* buffer)
{
    char digits[8];
    int n = 0;
    do {
        digits[n++] = "0123456789abcdef"[word & 15u];
        word >>= 4;
    } while (word != 0);
    for (int i = 0; i < n; ++i)
        buffer[i] = digits[n - 1 - i];
    buffer[n] = 0;
}

// The data word of a number in hexadecimal (a float's bit pattern), a copy
// of a string, "(error)" for any other kind.
void ToHex(CVmContext* context)
{
    const CValue* v = context->GetArg(1);
    char text[16];
    uint32_t word;
    switch (v->kind) {
    case VALUE_INT: word = static_cast<uint32_t>(v->data.i); break;
    case VALUE_FLOAT: std::memcpy(&word, &v->data.f, sizeof word); break;
    case VALUE_STRING: VmResult(context)->SetString(v->data.s); return;
    default: VmResult(context)->SetString("(error)"); return;
    }
    FormatHex(word, text);
    VmResult(context)->SetString(text);
}

void TypeOf(CVmContext* context) { VmResult(context)->SetInt(VmTypeCode(context->GetArg(1)->kind)); }

}  // namespace

int32_t VmTypeCode(int32_t kind)
{
    // Kinds 0..9 keep their number; net, task and plug-in function move down
    // one to 10..12, and file, stream, wipe and char set follow as 13..16.
    switch (kind) {
    case VALUE_FILE: return 13;
    case VALUE_NET: return 10;
    case VALUE_TASK: return 11;
    case VALUE_PLUGIN: return 12;
    case VALUE_STREAM: return 14;
    case VALUE_WIPE: return 15;
    case VALUE_CHAR: return 16;
    default: return kind;
    }
}

void VmRegisterConvBuiltins()
{
    VmRegisterBuiltin(182, ToInt, "int");
    VmRegisterBuiltin(183, ToFloat, "float");
    VmRegisterBuiltin(184, ToText, "text");
    VmRegisterBuiltin(185, ToHex, "hex");
    VmRegisterBuiltin(295, Round, "round");
    VmRegisterBuiltin(266, TypeOf, "type");
}

}  // namespace kevra
