// The text built-ins: byte length, character count, character ranges from
// the start and from the end (a Shift-JIS double-byte character counts as one
// character), equality ignoring ASCII case, and padding to a width.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/dstr.h"
#include "vm/vmbuiltin.h"
#include "vm/vmbuiltinlang.h"

namespace kevra {

namespace {

void ByteLength(CVmContext* context)
{
    VmArgText text(context, 1);
    VmResult(context)->SetInt(static_cast<int32_t>(std::strlen(text)));
}

void CharCount(CVmContext* context)
{
    VmArgText text(context, 1);
    VmResult(context)->SetInt(static_cast<int32_t>(DStrCharCount(text)));
}

// Arguments (text, start, count). A negative start finds no character; a
// negative count takes the rest of the text.
void CharRange(CVmContext* context, bool fromEnd)
{
    VmArgText text(context, 1);
    uint32_t start = static_cast<uint32_t>(VmArgInt(context, 2));
    uint32_t count = static_cast<uint32_t>(VmArgInt(context, 3));
    uint32_t offset = 0;
    uint32_t length = 0;
    if (fromEnd)
        DStrCharRangeFromEnd(text, &offset, &length, start, count);
    else
        DStrCharRange(text, &offset, &length, start, count);
    // The copy is made before slot 0 is released, so the text may be slot 0's.
    VmResult(context)->SetString(text.Get() + offset, length);
}

void CharRangeFromStart(CVmContext* context) { CharRange(context, false); }

void CharRangeFromEnd(CVmContext* context) { CharRange(context, true); }

// 1 when the texts have the same byte length and are equal ignoring ASCII
// letter case. Each argument is converted into its own buffer.
void EqualNoCase(CVmContext* context)
{
    VmArgText a(context, 1);
    VmArgText b(context, 2);
    VmResult(context)->SetBool(DStrCompareNoCase(a, b) == 0);
}

// A float in fixed notation with six decimals ("%f"); infinities and NaNs in
// the Windows C library's spelling, so that both builds agree.
void FormatFixed(float x, std::string* out)
{
    if (std::isnan(x)) {
        *out = std::signbit(x) ? "-1.#QNAN0" : "1.#QNAN0";
        return;
    }
    if (std::isinf(x)) {
        *out = x < 0 ? "-1.#INF00" : "1.#INF00";
        return;
    }
    char buffer[64];  // the largest float has 39 digits before the point
    std::snprintf(buffer, sizeof buffer, "%f", static_cast<double>(x));
    *out = buffer;
}

// Arguments (value, fill, width). The value's text ("%d", "%f", the string,
// or "(error)") cut to width bytes, then the fill repeated from its first
// byte until the result is width bytes long. A double-byte fill character
// that would end beyond the width is not written and the padding stops there.
// A negative width gives the empty string; a width beyond the longest text a
// value may hold gives error 1 and the empty string.
void Pad(CVmContext* context)
{
    const CValue* value = context->GetArg(1);
    std::string own;
    switch (value->kind) {
    case VALUE_INT: own = std::to_string(value->data.i); break;
    case VALUE_FLOAT: FormatFixed(value->data.f, &own); break;
    case VALUE_STRING: own = value->data.s; break;
    default: own = "(error)"; break;
    }
    // The fill: its first 255 bytes.
    char fill[256];
    DStrCopyN(fill, VmArgText(context, 2), sizeof fill);
    int32_t width = VmArgInt(context, 3);
    if (width <= 0) {
        VmResult(context)->SetString("");
        return;
    }
    if (static_cast<uint32_t>(width) > VM_MAX_TEXT) {
        context->RaiseError(VM_ERROR_MEMORY);
        VmResult(context)->SetString("");
        return;
    }
    size_t w = static_cast<size_t>(width);
    if (own.size() > w)
        own.resize(w);
    const size_t fillLength = std::strlen(fill);
    if (fillLength > 0) {
        own.reserve(w);
        size_t i = 0;
        while (own.size() < w) {
            if (fill[i] == 0)
                i = 0;
            size_t n = DStrCharBytes(fill + i);
            if (own.size() + n > w)
                break;
            own.append(fill + i, n);
            i += n;
        }
    }
    VmResult(context)->SetString(own.c_str(), own.size());
}

}  // namespace

void VmRegisterTextBuiltins()
{
    VmRegisterBuiltin(303, ByteLength, "length");
    VmRegisterBuiltin(180, CharCount, "char count");
    VmRegisterBuiltin(178, CharRangeFromStart, "mid");
    VmRegisterBuiltin(179, CharRangeFromEnd, "mid from end");
    VmRegisterBuiltin(181, EqualNoCase, "equal no case");
    VmRegisterBuiltin(186, Pad, "pad");
}

}  // namespace kevra
