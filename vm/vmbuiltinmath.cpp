// The math built-ins: sine, cosine and tangent from the 4096-step angle table,
// the C library's arc functions, the table square root, degrees and radians,
// and the one-step normalisation of an angle variable. Every result is a
// 32-bit float in slot 0, except for the normalisations (235, 135), which
// store into their variable argument and leave slot 0 alone.
#include <cmath>

#include "base/dmath.h"
#include "vm/vmbuiltin.h"
#include "vm/vmbuiltinlang.h"

namespace kevra {

namespace {

// 4096 / 2pi.
constexpr double kStepsPerRadian = 651.8986469044033;

// The angle tables are filled at start-up; a machine used without the
// engine's start-up (tools, tests) fills them on first use.
void EnsureTables()
{
    static bool ready = false;
    if (!ready) {
        if (DSinTable[1024] == 0.0f)
            DmathInit();
        ready = true;
    }
}

void SetFloat(CVmContext* context, double x) { VmResult(context)->SetFloat(static_cast<float>(x)); }

void Sin(CVmContext* context)
{
    EnsureTables();
    SetFloat(context, DSinTable[VmAngleStep(VmArgFloat(context, 1))]);
}

void Cos(CVmContext* context)
{
    EnsureTables();
    SetFloat(context, DSinTable[VmAngleStep(VmArgFloat(context, 1)) + 1024]);
}

// The quotient of the two table entries; 0 where the cosine entry is nearly 0.
void Tan(CVmContext* context)
{
    EnsureTables();
    int32_t k = VmAngleStep(VmArgFloat(context, 1));
    float s = DSinTable[k];
    float c = DSinTable[k + 1024];
    SetFloat(context, std::fabs(c) < 1e-6f ? 0.0f : s / c);
}

void Asin(CVmContext* context) { SetFloat(context, std::asin(VmArgFloat(context, 1))); }

void Acos(CVmContext* context) { SetFloat(context, std::acos(VmArgFloat(context, 1))); }

void Atan(CVmContext* context) { SetFloat(context, std::atan2(VmArgFloat(context, 1), 1.0)); }

// Arguments (y, x).
void Atan2(CVmContext* context)
{
    double y = VmArgFloat(context, 1);
    double x = VmArgFloat(context, 2);
    SetFloat(context, std::atan2(y, x));
}

// The table square root; a negative argument (whose root the table cannot
// give) gives 0, as 0 does.
void Sqrt(CVmContext* context)
{
    EnsureTables();
    SetFloat(context, DSqrtLookup(static_cast<float>(VmArgFloat(context, 1))));
}

void Radians(CVmContext* context) { SetFloat(context, VmArgFloat(context, 1) * static_cast<double>(0.017453292f)); }

void Degrees(CVmContext* context) { SetFloat(context, VmArgFloat(context, 1) * static_cast<double>(57.29578f)); }

// One step of the variable of argument 1 toward [0, limit]: the variable
// becomes a float whatever it held; values further out stay out.
void Normalise(CVmContext* context, float limit)
{
    CValue* v = context->GetArg(1);
    float x = static_cast<float>(v->ToFloat());
    if (x < 0.0f)
        x = x + limit;
    else if (x > limit)
        x = x - limit;
    v->SetFloat(x);
}

void Normalise2Pi(CVmContext* context) { Normalise(context, 6.2831855f); }

void NormalisePi(CVmContext* context) { Normalise(context, 3.1415927f); }

}  // namespace

int32_t VmAngleStep(double radians)
{
    return static_cast<int32_t>(static_cast<uint32_t>(VmTruncToInt(radians * kStepsPerRadian)) & 4095u);
}

void VmRegisterMathBuiltins()
{
    VmRegisterBuiltin(133, Sin, "sin");
    VmRegisterBuiltin(134, Cos, "cos");
    VmRegisterBuiltin(310, Tan, "tan");
    VmRegisterBuiltin(311, Asin, "asin");
    VmRegisterBuiltin(312, Acos, "acos");
    VmRegisterBuiltin(313, Atan, "atan");
    VmRegisterBuiltin(314, Atan2, "atan2");
    VmRegisterBuiltin(252, Sqrt, "sqrt");
    VmRegisterBuiltin(236, Radians, "radians");
    VmRegisterBuiltin(237, Degrees, "degrees");
    VmRegisterBuiltin(235, Normalise2Pi, "normalise 2pi");
    VmRegisterBuiltin(135, NormalisePi, "normalise pi");
}

}  // namespace kevra
