// One workload of the script machine: assembled once, run to its end.
#include "tests/vm/bench/vmworkload.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "vm/vmbuiltin.h"
#include "vm/vmcontext.h"
#include "vm/vmhost.h"
#include "vm/vmsched.h"
#include "vm/vmtask.h"
#include "vm/vmtaskfuncs.h"

namespace kevra {

namespace {

// Turns the host's index back into a slot number by adding VM_BUILTIN_BASE; a slot with no task
// built-in raises VM_ERROR_MEMORY in the calling context.
void TaskBuiltins(CVmContext* context, int32_t index)
{
    if (VmBuiltinFunction f = VmTaskBuiltin(index + VM_BUILTIN_BASE))
        f(context);
    else
        context->RaiseError(VM_ERROR_MEMORY);
}

// The context's error callback has no user word: errors are counted here
// and taken by the workload that ran.
int g_errors = 0;

void OnVmError(CVmContext* context, int32_t code)
{
    // Every workload in the process shares this count; TakeErrors reads it and sets it back to
    // zero.
    ++g_errors;
    std::fprintf(stderr, "script error %d at code index %u\n", code, context->GetInstructionIndex());
}

}  // namespace

std::string ReadBenchText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    std::ostringstream text;
    // Streams the whole file buffer in one step, so the bytes pass through unchanged.
    text << in.rdbuf();
    return text.str();
}

std::string ChecksumText(const std::vector<double>& sums)
{
    std::string text;
    for (double x : sums) {
        char one[32];
        // Each sum gets ten significant digits and a space before all but the first. For example,
        // {1.5, 2} gives "1.5 2", and an empty list gives "".
        std::snprintf(one, sizeof one, "%s%.10g", text.empty() ? "" : " ", x);
        text += one;
    }
    return text;
}

VmWorkload::VmWorkload(const std::string& path, bool scheduled) : result_(NAN)
{
    kvmtool::Bytes image;
    try {
        // A BuildError leaves the constructor as std::runtime_error with the same message.
        image = kvmtool::Assemble(ReadBenchText(path), path);
    } catch (const kvmtool::BuildError& e) {
        throw std::runtime_error(e.what());
    }
    std::string reason;
    context_ = CVmContext::Create(image.data(), image.size(), 1024, VmCallBuiltin, OnVmError, &reason);
    if (!context_)
        throw std::runtime_error(path + ": " + reason);
    // A non-empty image_ is what Run and Results later test to treat the workload as scheduled.
    if (scheduled) {
        image_ = image;
        VmSetTaskHostCall(TaskBuiltins);
    }
}

VmWorkload::~VmWorkload() { CVmContext::Destroy(context_); }

void VmWorkload::Run()
{
    if (!image_.empty()) {
        RunScheduled();
        return;
    }
    if (!context_->StartMethodByName("main"))
        throw std::runtime_error("no method main");
    // Runs in slices of the largest budget until the method reaches its end, then stops the
    // context.
    while (context_->Run(0xFFFFFFFFu) != CVmContext::RUN_END) {
    }
    context_->Stop();
}

// The main task on the image (a new program each time), then the scheduler
// until every task has ended.
void VmWorkload::RunScheduled()
{
    // Resets the scheduler so each run starts a new program from the stored image.
    VmReset();
    VmTask main = VmCreateTask("/bench/main.mei", image_.data(), image_.size(), 0, "main", 0, false);
    if (!main || !VmStartTask(main))
        throw std::runtime_error("the main task does not start");
    VmRunScheduler();
    // Only an integer result counts; any other kind, a float included, gives NaN.
    result_ = main->result.kind == VALUE_INT ? static_cast<double>(main->result.data.i) : NAN;
}

int VmWorkload::TakeErrors()
{
    int errors = g_errors;
    g_errors = 0;
    return errors;
}

std::vector<double> VmWorkload::Results() const
{
    if (!image_.empty())
        return {result_};
    std::vector<double> r;
    // One checksum per global slot: floats as they are, integers widened to double, any other kind
    // NaN.
    for (uint32_t i = 0; i < context_->GetGlobalCount(); ++i) {
        const CValue& v = *context_->Slot(static_cast<int32_t>(i));
        r.push_back(v.kind == VALUE_FLOAT ? v.data.f : v.kind == VALUE_INT ? v.data.i : NAN);
    }
    return r;
}

}  // namespace kevra
