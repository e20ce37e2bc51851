// The current-object registers and their select and get slots.
#include "vm/vmbuiltinregs.h"

#include "vm/vmbuiltin.h"

namespace kevra {

namespace {

struct RegisterSlots {
    int32_t kind;
    int32_t selectSlot;
    int32_t getSlot;
    bool emptyGetsInt;      // an empty register gets the integer 0 (else an object-less value)
    bool selectRaises;      // selecting another kind raises the kind's type-mismatch code
    const char* selectName;
    const char* getName;
};

constexpr RegisterSlots kRegisters[] = {
    {VALUE_IMAGE, 149, 148, false, true, "select image", "current image"},
    {VALUE_INPUT, 131, 142, false, true, "select input device", "current input device"},
    {VALUE_TEXT, 154, 153, false, true, "select text", "current text"},
    {VALUE_SOUND, 164, 163, true, false, "select sound", "current sound"},
    {VALUE_MOVIE, 169, 168, true, false, "select movie", "current movie"},
    {VALUE_PROFILE, 189, 188, true, false, "select profile", "current profile"},
    {VALUE_FILE, 279, 278, true, false, "select file", "current file"},
    {VALUE_NET, 220, 219, true, false, "select net", "current net"},
    {VALUE_PLUGIN, 299, 298, true, false, "select plug-in function", "current plug-in function"},
    {VALUE_STREAM, 304, 250, true, false, "select stream", "current stream"},
    {VALUE_CHAR, 319, 318, false, false, "select char set", "current char set"},
};

const RegisterSlots* Find(int32_t kind)
{
    for (const RegisterSlots& r : kRegisters)
        if (r.kind == kind)
            return &r;
    return nullptr;
}

// The registers, indexed by kind; made on first use and never destroyed, so
// that no reference is released during the program's static destruction.
DRefPtr<DObject>* Registers()
{
    static DRefPtr<DObject>* registers = new DRefPtr<DObject>[VALUE_KIND_COUNT];
    return registers;
}

// One select and one get function per kind (the table's functions take only
// the context).
template <int32_t K>
void Select(CVmContext* context) { VmSelectCurrentObject(context, K); }
template <int32_t K>
void Get(CVmContext* context) { VmGetCurrentObject(context, K); }

struct RegisterFunctions {
    int32_t kind;
    VmBuiltinFunction select;
    VmBuiltinFunction get;
};

constexpr RegisterFunctions kFunctions[] = {
    {VALUE_IMAGE, Select<VALUE_IMAGE>, Get<VALUE_IMAGE>},
    {VALUE_INPUT, Select<VALUE_INPUT>, Get<VALUE_INPUT>},
    {VALUE_TEXT, Select<VALUE_TEXT>, Get<VALUE_TEXT>},
    {VALUE_SOUND, Select<VALUE_SOUND>, Get<VALUE_SOUND>},
    {VALUE_MOVIE, Select<VALUE_MOVIE>, Get<VALUE_MOVIE>},
    {VALUE_PROFILE, Select<VALUE_PROFILE>, Get<VALUE_PROFILE>},
    {VALUE_FILE, Select<VALUE_FILE>, Get<VALUE_FILE>},
    {VALUE_NET, Select<VALUE_NET>, Get<VALUE_NET>},
    {VALUE_PLUGIN, Select<VALUE_PLUGIN>, Get<VALUE_PLUGIN>},
    {VALUE_STREAM, Select<VALUE_STREAM>, Get<VALUE_STREAM>},
    {VALUE_CHAR, Select<VALUE_CHAR>, Get<VALUE_CHAR>},
};

}  // namespace

bool VmHasRegister(int32_t kind) { return Find(kind) != nullptr; }

DRefPtr<DObject>* VmCurrentObject(int32_t kind)
{
    return Find(kind) ? &Registers()[kind] : nullptr;
}

bool VmSetCurrentObject(int32_t kind, const DRefPtr<DObject>& object)
{
    DRefPtr<DObject>* r = VmCurrentObject(kind);
    if (!r)
        return false;
    *r = object;
    return true;
}

void VmClearRegisters()
{
    for (const RegisterSlots& r : kRegisters)
        Registers()[r.kind].Release();
}

void VmResetRegisters()
{
    for (const RegisterSlots& r : kRegisters)
        if (r.kind != VALUE_IMAGE && r.kind != VALUE_INPUT && r.kind != VALUE_TEXT)
            Registers()[r.kind].Release();
}

void VmSelectCurrentObject(CVmContext* context, int32_t kind)
{
    const RegisterSlots* slots = Find(kind);
    if (!slots)
        return;
    DRefPtr<DObject>& reg = Registers()[kind];
    // Releasing the old object may run arbitrary destructors; the argument is
    // read after that, so read it through the context again.
    reg.Release();
    const CValue* arg = context->GetArg(1);
    if (arg->kind == kind) {
        if (arg->data.obj)
            reg = arg->data.obj->handle;
        return;
    }
    if (slots->selectRaises)
        context->RaiseError(VmTypeMismatchCode(kind));
}

void VmGetCurrentObject(CVmContext* context, int32_t kind)
{
    const RegisterSlots* slots = Find(kind);
    if (!slots)
        return;
    const DRefPtr<DObject>& reg = Registers()[kind];
    CValue* result = VmResult(context);
    if (reg.IsEmpty() && slots->emptyGetsInt)
        result->SetInt(0);
    else
        result->SetObject(reg, kind, VmDestroyFunctionOf(kind));
}

void VmRegisterRegisterBuiltins()
{
    for (const RegisterFunctions& f : kFunctions) {
        const RegisterSlots* slots = Find(f.kind);
        VmRegisterBuiltin(slots->selectSlot, f.select, slots->selectName);
        VmRegisterBuiltin(slots->getSlot, f.get, slots->getName);
    }
}

}  // namespace kevra
