// The built-in table: which family owns each slot, which slots refuse in TSS
// mode, the dispatch of VmCallBuiltin, and the not-built error. The family
// units register their functions into it.
#include "vm/vmbuiltin.h"

#include <cstdio>
#include <new>

#include "vm/vmbuiltinlang.h"
#include "vm/vmbuiltinregs.h"
#include "vm/vmerror.h"

namespace kevra {

namespace {

// The range is inclusive at both ends, so {72, 72} covers one slot. int16_t is wide enough for
// slots up to 355.
struct SlotRange {
    int16_t first;
    int16_t last;
};

struct FamilySlots {
    int32_t family;
    const SlotRange* ranges;
    size_t count;
};

// Which family builds each slot; every slot 72..355 lies in exactly one range.
constexpr SlotRange kLanguage[] = {{133, 136}, {138, 140}, {152, 152}, {156, 156}, {178, 186},
                                   {234, 237}, {252, 260}, {266, 266}, {268, 273}, {276, 276},
                                   {283, 283}, {295, 295}, {303, 303}, {310, 314}};
constexpr SlotRange kSystem[] = {{72, 72},   {93, 93},   {130, 130}, {174, 174}, {210, 210},
                                 {213, 213}, {240, 243}, {249, 249}, {284, 284}, {302, 302},
                                 {355, 355}};
constexpr SlotRange kTime[] = {{86, 92}, {244, 244}, {248, 248}, {352, 354}};
constexpr SlotRange kEvent[] = {{137, 137}, {175, 176}, {214, 214}, {217, 217}, {230, 230}};
constexpr SlotRange kPlugin[] = {{296, 300}};
constexpr SlotRange kInput[] = {{122, 129}, {131, 132}, {141, 142}, {155, 155}, {157, 158},
                                {245, 245}, {309, 309}, {337, 337}};
constexpr SlotRange kNet[] = {{218, 229}, {231, 233}};
constexpr SlotRange kFile[] = {{187, 191}, {277, 282}, {285, 294}};
constexpr SlotRange kPath[] = {{192, 204}};
constexpr SlotRange kImage[] = {{73, 75},   {82, 84},   {94, 121},  {148, 150}, {161, 161},
                                {177, 177}, {208, 209}, {216, 216}, {238, 239}, {246, 247},
                                {251, 251}, {261, 265}, {267, 267}, {274, 275}, {301, 301},
                                {315, 316}, {326, 336}};
constexpr SlotRange kText[] = {{143, 147}, {151, 151}, {153, 154}, {159, 160}, {211, 212}, {317, 325}};
constexpr SlotRange kSound[] = {{162, 166}, {338, 351}};
constexpr SlotRange kStream[] = {{76, 81}, {85, 85}, {205, 207}, {250, 250}, {304, 308}};
constexpr SlotRange kMovie[] = {{167, 173}, {215, 215}};

// The row count comes from sizeof of the array, so adding a range to a family's array needs no
// other change. This only works on real arrays, not on pointers.
#define KS_FAMILY(f, r) {f, r, sizeof(r) / sizeof(r[0])}
constexpr FamilySlots kFamilies[] = {
    KS_FAMILY(VM_FAMILY_LANGUAGE, kLanguage), KS_FAMILY(VM_FAMILY_SYSTEM, kSystem),
    KS_FAMILY(VM_FAMILY_TIME, kTime),         KS_FAMILY(VM_FAMILY_EVENT, kEvent),
    KS_FAMILY(VM_FAMILY_PLUGIN, kPlugin),     KS_FAMILY(VM_FAMILY_INPUT, kInput),
    KS_FAMILY(VM_FAMILY_NET, kNet),           KS_FAMILY(VM_FAMILY_FILE, kFile),
    KS_FAMILY(VM_FAMILY_PATH, kPath),         KS_FAMILY(VM_FAMILY_IMAGE, kImage),
    KS_FAMILY(VM_FAMILY_TEXT, kText),         KS_FAMILY(VM_FAMILY_SOUND, kSound),
    KS_FAMILY(VM_FAMILY_STREAM, kStream),     KS_FAMILY(VM_FAMILY_MOVIE, kMovie),
};
#undef KS_FAMILY

// The slots that refuse in TSS mode (81 of them).
constexpr SlotRange kTssRefused[] = {{73, 75},   {82, 84},   {94, 121},  {143, 151}, {153, 154},
                                     {159, 161}, {177, 177}, {208, 209}, {211, 212}, {216, 216},
                                     {238, 239}, {246, 247}, {251, 251}, {261, 265}, {267, 267},
                                     {274, 275}, {301, 301}, {315, 316}, {326, 336}};

// The order must follow the VmBuiltinFamily values, because VmBuiltinFamilyName indexes this array
// directly with the family number.
const char* const kFamilyNames[VM_FAMILY_COUNT] = {
    "language", "system", "time", "event", "plugin", "input", "net",
    "file",     "path",   "image", "text", "sound",  "stream", "movie",
};

// Indexed by slot minus VM_BUILTIN_FIRST_SLOT. For example, slot 130 is entry 58 and slot 355 is
// entry 283.
VmBuiltinInfo g_table[VM_BUILTIN_COUNT];
bool g_tableReady = false;
bool g_tss = false;
VmBuiltinErrorHandler g_errorHandler = nullptr;

void MakeTable()
{
    // The flag is set before filling, so a VmRegisterBuiltin made while the table is being filled
    // reaches Table() without starting MakeTable again and wiping the entries.
    g_tableReady = true;
    // Every entry starts as not built, with family language and name "". Any slot the family
    // ranges miss would keep those defaults.
    for (VmBuiltinInfo& e : g_table)
        e = VmBuiltinInfo{nullptr, VM_FAMILY_LANGUAGE, "", false, false};
    for (const FamilySlots& f : kFamilies)
        for (size_t i = 0; i < f.count; ++i)
            for (int32_t s = f.ranges[i].first; s <= f.ranges[i].last; ++s)
                g_table[s - VM_BUILTIN_FIRST_SLOT].family = f.family;
    // The TSS refusal is set separately from the family. A slot keeps its flag whichever family
    // owns it, and registration never clears it.
    for (const SlotRange& r : kTssRefused)
        for (int32_t s = r.first; s <= r.last; ++s)
            g_table[s - VM_BUILTIN_FIRST_SLOT].refusedInTss = true;
    // These run after the default passes, so the functions they register overwrite the cleared
    // entries and are not reset later.
    VmRegisterLanguageBuiltins();
    VmRegisterRegisterBuiltins();
}

// The table, made on first use (registrations may come from static set-up
// of other units, in any order).
VmBuiltinInfo* Table()
{
    if (!g_tableReady)
        MakeTable();
    return g_table;
}

// 64 bytes is the minimum the header gives for VmNotBuiltMessage.
void NotBuilt(CVmContext* context, int32_t slot)
{
    char message[64];
    VmBuiltinError(context, VmNotBuiltMessage(slot, message, sizeof message));
}

}  // namespace

const char* const VM_TSS_REFUSAL_MESSAGE = "TSSモード時はこの関数を使用できません。";

const char* VmBuiltinFamilyName(int32_t family)
{
    return family >= 0 && family < VM_FAMILY_COUNT ? kFamilyNames[family] : "";
}

const VmBuiltinInfo* VmGetBuiltin(int32_t slot)
{
    // Slot numbers below 72 or from 356 up return null instead of indexing outside g_table.
    if (slot < VM_BUILTIN_FIRST_SLOT || slot >= VM_BUILTIN_END_SLOT)
        return nullptr;
    return &Table()[slot - VM_BUILTIN_FIRST_SLOT];
}

bool VmRegisterBuiltin(int32_t slot, VmBuiltinFunction function, const char* name)
{
    if (slot < VM_BUILTIN_FIRST_SLOT || slot >= VM_BUILTIN_END_SLOT || !function)
        return false;
    // Only the function, name and built flag change, so family and TSS refusal survive.
    // Registering a slot again silently replaces the earlier function.
    VmBuiltinInfo& e = Table()[slot - VM_BUILTIN_FIRST_SLOT];
    e.function = function;
    e.name = name ? name : "";
    e.built = true;
    return true;
}

void VmRegisterBuiltins(const VmBuiltinSlot* slots, size_t count)
{
    // The result of each row is ignored, so a row with a bad slot or a null function is skipped
    // while the rest still register.
    for (size_t i = 0; i < count; ++i)
        VmRegisterBuiltin(slots[i].slot, slots[i].function, slots[i].name);
}

void VmUnregisterBuiltin(int32_t slot)
{
    // An out-of-range slot is ignored and nothing changes.
    if (slot < VM_BUILTIN_FIRST_SLOT || slot >= VM_BUILTIN_END_SLOT)
        return;
    VmBuiltinInfo& e = Table()[slot - VM_BUILTIN_FIRST_SLOT];
    e.function = nullptr;
    e.name = "";
    e.built = false;
}

void VmCallBuiltin(CVmContext* context, int32_t index)
{
    // The unsigned cast turns a negative index into a large value, so this one test rejects both
    // -1 and 284.
    if (static_cast<uint32_t>(index) >= static_cast<uint32_t>(VM_BUILTIN_COUNT)) {
        context->RaiseError(VM_ERROR_MEMORY);
        return;
    }
    const VmBuiltinInfo& e = Table()[index];
    // The refusal is checked before the built flag, so in TSS mode a refused slot reports the TSS
    // message even when its family has not registered it.
    if (e.refusedInTss && g_tss) {
        VmBuiltinError(context, VM_TSS_REFUSAL_MESSAGE);
        return;
    }
    if (!e.built) {
        // The index is turned back into the slot number for the message. For example, index 58 is
        // reported as slot 130.
        NotBuilt(context, VM_BUILTIN_FIRST_SLOT + index);
        return;
    }
    // The one exception boundary of built-in calls: an exception (an
    // allocation failure, say) becomes the run-time error, and the script
    // goes on as after any error, with its run left as it was.
    try {
        e.function(context);
    } catch (const std::bad_alloc&) {
        VmBuiltinError(context, VM_BUILTIN_MEMORY_MESSAGE);
    } catch (...) {
        // 96 bytes is the minimum the header gives for VmBuiltinFailedMessage.
        char message[96];
        VmBuiltinError(context, VmBuiltinFailedMessage(VM_BUILTIN_FIRST_SLOT + index, message, sizeof message));
    }
}

DRefPtr<DObject> VmArgObject(CVmContext* context, int32_t n, int32_t kind, bool raise)
{
    const CValue* value = context->GetArg(n);
    // The kind must match exactly. A value of another kind gives an empty reference, whether or
    // not an error is raised.
    if (value->kind != kind) {
        if (raise)
            context->RaiseError(VmTypeMismatchCode(kind));
        return DRefPtr<DObject>();
    }
    return value->data.obj ? value->data.obj->handle : DRefPtr<DObject>();
}

void VmSetTssMode(bool tss) { g_tss = tss; }

bool VmIsTssMode() { return g_tss; }

void VmSetBuiltinErrorHandler(VmBuiltinErrorHandler handler) { g_errorHandler = handler; }

void VmBuiltinError(CVmContext* context, const char* message)
{
    (g_errorHandler ? g_errorHandler : VmRuntimeError)(message, context);
}

const char* VmNotBuiltMessage(int32_t slot, char* buffer, size_t size)
{
    // snprintf truncates to size and always terminates, so a short buffer gives a cut message
    // rather than an overrun.
    std::snprintf(buffer, size, "未実装の組み込み関数 [%d] です。", slot);
    return buffer;
}

const char* const VM_BUILTIN_MEMORY_MESSAGE = "メモリが足りません";

const char* VmBuiltinFailedMessage(int32_t slot, char* buffer, size_t size)
{
    std::snprintf(buffer, size, "組み込み関数 [%d] の実行中にエラーが発生しました。", slot);
    return buffer;
}

}  // namespace kevra
