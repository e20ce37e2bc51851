/*
 * These helpers support the VM tests. Harness construction installs its Recorder as
 * Recorder::current, so RecordError and RecordBuiltin, which are passed to every context it
 * creates, land there. Load and Assemble first Reset the previous context, breaking array cycles
 * with BreakCycles before destroying it, so TestObject::live counts only real leaks. StartBody
 * wraps test lines in a main method that ends by setting a marker global, and FinishBody checks
 * that marker after Run. Describe turns values into short comparable text.
 */
#include "tests/vm/vm_support.h"

#include <functional>

#include "vm/vmbuiltin.h"

namespace vmtest {

int TestObject::live = 0;
int TestObject::nextId = 0;
Recorder* Recorder::current = nullptr;

std::string Describe(const CValue& v)
{
    char buf[VM_NUMBER_TEXT_MAX];
    switch (v.kind) {
    case VALUE_INT: VmFormatInt(v.data.i, buf); return std::string("i:") + buf;
    case VALUE_FLOAT: VmFormatFloat(v.data.f, buf); return std::string("f:") + buf;
    case VALUE_STRING: return std::string("s:") + v.data.s;
    case VALUE_ARRAY: {
        std::string out = "arr:[";
        CValueArray* a = v.GetArray();
        bool first = true;
        for (int32_t i = 0; i < a->GetCount(); ++i) {
            const CArrayEntry& e = a->Entry(i);
            // Keys are built from key and keyLength, not read as null-terminated text. Array
            // entries are described recursively.
            out += (first ? "" : ",") + std::string(e.key, e.keyLength) + "=" + Describe(e.value);
            first = false;
        }
        return out + "]";
    }
    default: {
        // Other kinds print their kind number and, when the object is a TestObject, its id. Any
        // other object prints "?".
        auto* o = dynamic_cast<TestObject*>(v.Object());
        return "k" + std::to_string(v.kind) + ":#" + (o ? std::to_string(o->id) : std::string("?"));
    }
    }
}

void RecordError(CVmContext*, int32_t code)
{
    if (Recorder::current)
        Recorder::current->errors.push_back(code);
}

void RecordBuiltin(CVmContext* context, int32_t index)
{
    if (!Recorder::current)
        return;
    // The index is recorded before onBuiltin runs, so a callback already sees its own call in
    // builtins.
    Recorder::current->builtins.push_back(index);
    if (Recorder::current->onBuiltin)
        Recorder::current->onBuiltin(context, index);
}

void BreakCycles(CVmContext* context)
{
    if (!context)
        return;
    // Phase 1: every element that refers to an object gives its reference to
    // `keep` and becomes an integer; while `keep` holds them nothing is
    // destroyed, so the walk stays valid. Phase 2 drops `keep`.
    std::vector<CValueArray*> arrays;
#ifdef KS_VM_TRACK_ARRAYS
    arrays = VmLiveArrays();
#else
    // Without tracking, arrays are gathered from the variable slots and pinned arrays. Arrays are
    // then added while walking; the seen set keeps a cyclic array from being queued twice.
    std::set<CValueArray*> seen;
    auto visit = [&](const CValue& v) {
        if (CValueArray* a = v.GetArray())
            if (seen.insert(a).second)
                arrays.push_back(a);
    };
    for (int i = 0; i < context->GetVariableCapacity(); ++i)
        visit(*context->Slot(i));
    for (size_t i = 0; i < context->GetPinCount(); ++i)
        if (seen.insert(context->GetPinnedArray(i)).second)
            arrays.push_back(context->GetPinnedArray(i));
    // Indexing rather than iterators is used here because visit can push_back onto arrays while
    // the loop runs.
    for (size_t k = 0; k < arrays.size(); ++k)
        for (int32_t i = 0; i < arrays[k]->GetCount(); ++i)
            visit(arrays[k]->Entry(i).value);
#endif
    ReferenceKeeper keep;
    for (CValueArray* a : arrays)
        for (int32_t i = 0; i < a->GetCount(); ++i)
            keep.Take(a->Entry(i).value);
    keep.Clear();
}

bool Harness::Load(const kvmtool::Bytes& image, int32_t growth)
{
    // Resetting first means a second Load never leaks the previous context.
    Reset();
    ctx = CVmContext::Create(image.data(), image.size(), growth, RecordBuiltin, RecordError);
    return ctx != nullptr;
}

bool Harness::Assemble(const std::string& listing, int32_t growth)
{
    return Load(kvmtool::Assemble(listing, "test"), growth);
}

void Harness::Reset()
{
    if (ctx) {
        BreakCycles(ctx);
        CVmContext::Destroy(ctx);
        ctx = nullptr;
    }
}

bool Harness::StartBody(const std::string& body, int globals, int marker)
{
    Reset();
    marker_ = marker;
    // For example, globals 4 and marker 3 give ".globals 4 start=__end" and end the body with
    // "movi g3, 1", so the marker is set only when control reaches the end of the body.
    const std::string listing = ".globals " + std::to_string(globals) + " start=__end\n.method main\nmain: enter 0\n" +
                                body + "\n  movi g" + std::to_string(marker) + ", 1\n  leave\n__end: end\n";
    if (!Assemble(listing))
        return false;
    ctx->SetHostCall(VmCallBuiltin);
    return Start();
}

bool Harness::FinishBody(long max)
{
    // This fails when Run runs out of steps, and also when the method ends early without reaching
    // the marker line.
    return Run(max) && G(marker_).kind == VALUE_INT && G(marker_).data.i == 1;
}

std::string CallLines(int32_t slot, const std::vector<std::string>& args)
{
    std::string list, sets;
    for (size_t k = 0; k < args.size(); ++k) {
        // Arguments are always named g1, g2, …, whatever the lines in args set. For example, two
        // lines and slot 200 end with "  call @200 (g1, g2)".
        list += (k ? ", g" : "g") + std::to_string(k + 1);
        sets += "  " + args[k] + "\n";
    }
    return sets + "  call @" + std::to_string(slot) + " (" + list + ")";
}

bool Harness::Run(long max)
{
    // Step returning true means the method ended; false after max steps means it is still running.
    for (long i = 0; i < max; ++i)
        if (ctx->Step())
            return true;
    return false;
}

int Harness::StepN(int n)
{
    int i = 0;
    while (i < n) {
        ++i;
        // The step that ends the method is counted: with n = 5 and an end at the third step, the
        // result is 3.
        if (ctx->Step())
            break;
    }
    return i;
}

}  // namespace vmtest
