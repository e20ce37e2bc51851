// Shared helpers of the virtual-machine tests: a counted test object for the
// engine-object kinds, value descriptions, an error and built-in recorder, and
// a harness that loads an image into one context and runs it.
#ifndef KS_TESTS_VM_VM_SUPPORT_H
#define KS_TESTS_VM_VM_SUPPORT_H

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tools/vm/image_builder.h"
#include "tools/vm/kasm.h"
#include "vm/vmcontext.h"

namespace vmtest {

using namespace kevra;

// An engine object for kinds 4..16: counts the live instances.
class TestObject : public DObject {
public:
    static int live;
    int id;
    TestObject() : id(++nextId) { ++live; }
    ~TestObject() override { --live; }

private:
    static int nextId;
};

inline DRefPtr<DObject> NewObject()
{
    DRefPtr<TestObject> o;
    o.Create(1);
    return DRefPtr<DObject>(o);
}

inline void SetNewObject(CValue& v, int32_t kind)
{
    v.SetObject(NewObject(), kind, VmDestroyFunctionOf(kind));
}

// "i:3", "f:1.5", "s:abc", "k4:#2" (kind and object id), "arr:[k=i:0,...]".
std::string Describe(const CValue& v);

// Records errors and built-in calls of every context made by the harness.
struct Recorder {
    std::vector<int32_t> errors;
    std::vector<int32_t> builtins;
    std::function<void(CVmContext*, int32_t)> onBuiltin;
    static Recorder* current;
};

void RecordError(CVmContext* context, int32_t code);
void RecordBuiltin(CVmContext* context, int32_t index);

// References moved out of their cells to break reference cycles: Take moves
// a value of kind 3 or above here (its cell becomes the integer 0), and
// nothing is destroyed until the keeper is cleared or goes.
class ReferenceKeeper {
public:
    void Take(CValue& v)
    {
        if (v.kind < VALUE_ARRAY)
            return;
        values_.push_back(std::make_unique<CValue>());
        values_.back()->Assign(v);
        v.SetInt(0);
    }
    void Clear() { values_.clear(); }

private:
    std::vector<std::unique_ptr<CValue>> values_;
};

// Breaks reference cycles among the arrays reachable from a context's slots,
// so that leak checks see only real leaks.
void BreakCycles(CVmContext* context);

class Harness {
public:
    Harness() { Recorder::current = &rec; }
    ~Harness() { Reset(); Recorder::current = nullptr; }

    // Loads an image; false when refused.
    bool Load(const kvmtool::Bytes& image, int32_t growth = 1024);
    bool Assemble(const std::string& listing, int32_t growth = 1024);
    void Reset();

    bool Start(const char* method = "main") { return ctx->StartMethodByName(method); }
    // Steps until the method ends; false when it did not end within max steps.
    bool Run(long max = 1000000);
    // Runs exactly n instructions (or fewer when the method ends).
    int StepN(int n);

    CValue& G(int i) { return *ctx->Slot(i); }

    // A script of the built-ins: assembles a main method of `globals` globals
    // that runs the lines of body and then sets global `marker` to 1, makes
    // the built-in table its host call and starts it; false when refused.
    bool StartBody(const std::string& body, int globals, int marker);
    // Runs the started body; true when it got to its end within max steps.
    bool FinishBody(long max);
    bool RunBody(const std::string& body, int globals, int marker, long max)
    {
        return StartBody(body, globals, marker) && FinishBody(max);
    }

    CVmContext* ctx = nullptr;
    Recorder rec;

private:
    int marker_ = 0;
};

// The lines that set g1, g2, ... to args (one instruction each) and call
// built-in slot with them.
std::string CallLines(int32_t slot, const std::vector<std::string>& args);

}  // namespace vmtest

#endif
