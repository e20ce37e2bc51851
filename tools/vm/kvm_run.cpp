// kvm-run: runs one method of a script image in a single execution context
// (no tasks, no scheduler, no built-in functions) and prints global slot 0.
//   kvm-run [-m method | -e export] [-n max-steps] [-g] image.mei|program.exe
// Run-time errors are printed to stderr with the source position; the exit
// status is 0 when the method ended normally, 1 on an error, 2 on bad usage.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "vm/vmcontext.h"
#include "vm/vmimage.h"

using namespace kevra;

static int g_errors = 0;

static void OnError(CVmContext* context, int32_t code)
{
    ++g_errors;
    char name[261];
    int32_t line = 0;
    if (context->GetSourcePos(name, sizeof name, &line))
        std::fprintf(stderr, "kvm-run: error %d at %s line %d (code index %u)\n", code, name, line,
                     context->GetInstructionIndex());
    else
        std::fprintf(stderr, "kvm-run: error %d (code index %u)\n", code, context->GetInstructionIndex());
}

static void OnBuiltin(CVmContext*, int32_t index)
{
    std::fprintf(stderr, "kvm-run: built-in slot %d is not available here\n", index + VM_BUILTIN_BASE);
}

int main(int argc, char** argv)
{
    std::string method = "main";
    int32_t exportIndex = -1;
    long long maxSteps = 1000000000LL;
    bool allGlobals = false;
    const char* path = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "-m") && i + 1 < argc)
            method = argv[++i];
        else if (!std::strcmp(argv[i], "-e") && i + 1 < argc)
            exportIndex = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "-n") && i + 1 < argc)
            maxSteps = std::atoll(argv[++i]);
        else if (!std::strcmp(argv[i], "-g"))
            allGlobals = true;
        else if (!path && argv[i][0] != '-')
            path = argv[i];
        else
            path = nullptr, i = argc;
    }
    if (!path) {
        std::fprintf(stderr, "usage: kvm-run [-m method | -e export] [-n max-steps] [-g] image.mei\n");
        return 2;
    }
    uint32_t length = 0;
    DRefPtr<uint8_t> image = VmLoadScriptFile(path, &length);
    std::string reason = "no script image";
    CVmContext* context =
        image ? CVmContext::Create(image.Get(), length, 1024, OnBuiltin, OnError, &reason) : nullptr;
    if (!context) {
        std::fprintf(stderr, "kvm-run: cannot load %s: %s\n", path, reason.c_str());
        return 1;
    }
    bool started = exportIndex >= 0 ? context->StartMethodByExport(exportIndex)
                                    : context->StartMethodByName(method.c_str());
    if (!started) {
        std::fprintf(stderr, "kvm-run: method not found\n");
        CVmContext::Destroy(context);
        return 1;
    }
    long long steps = 0;
    bool ended = false;
    while (steps < maxSteps && !ended) {
        ended = context->Step();
        ++steps;
    }
    if (!ended)
        std::fprintf(stderr, "kvm-run: stopped after %lld steps\n", steps);
    uint32_t shown = allGlobals ? context->GetGlobalCount() : 1;
    if (shown == 0)
        shown = 1;
    for (uint32_t i = 0; i < shown; ++i) {
        const char* text = context->ValueToText(*context->Slot(static_cast<int32_t>(i)));
        if (allGlobals)
            std::printf("g%u = %s\n", i, text);
        else
            std::printf("%s\n", text);
    }
    CVmContext::Destroy(context);
    return (ended && g_errors == 0) ? 0 : 1;
}
