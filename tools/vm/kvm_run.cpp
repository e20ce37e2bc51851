// kvm-run: runs a script image, in one of two modes.
//
// Single context (default): one method of the image in one execution context
// (no tasks, no scheduler, no built-in functions); prints global slot 0.
//   kvm-run [-m method | -e export] [-n max-steps] [-g] image.mei|program.exe
// Run-time errors are printed to stderr with the source position; the exit
// status is 0 when the method ended normally, 1 on an error, 2 on bad usage.
//
// Scheduler (-s): the image's "main" runs as the main task under the
// scheduler, with every message box recorded (KESTRUNE_TEST_UI=stdout unless
// the variable is already set), so the output of a whole program is text:
//   kvm-run -s [--close-at N,...] [-n max-pumps] image.mei
// Output lines, in the order they happen:
//   MessageBox<TAB>...        every box (DMessageBox's recording format): the
//                             error boxes, the close question, and slot 130
//                             (the message built-in: text, caption, yes/no)
//   Close<TAB>N               a close request delivered by the N-th message
//                             pump (--close-at), which raises EVTSIG_CLOSE
//   Beep                      the warning beep
//   Result<TAB>text           the main task's result when the scheduler returns
// Every built-in of the built-in table runs (the language built-ins, tasks and
// signals included); a slot whose family is not built yet is the run-time
// error naming it. Relative script names resolve against the
// image's folder. The exit status is 0 when the main task started, 1 when not.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include "base/dpath.h"
#include "base/dstr.h"
#include "vm/vmbuiltin.h"
#include "vm/vmcontext.h"
#include "vm/vmerror.h"
#include "vm/vmhost.h"
#include "vm/vmimage.h"
#include "vm/vmsched.h"
#include "vm/vmsignal.h"

using namespace kevra;

namespace {

// --- single context -------------------------------------------------------------------------

int g_errors = 0;

void OnError(CVmContext* context, int32_t code)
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

void OnBuiltin(CVmContext*, int32_t index)
{
    std::fprintf(stderr, "kvm-run: built-in slot %d is not available here\n", index + VM_BUILTIN_BASE);
}

int RunSingle(const char* path, const std::string& method, int32_t exportIndex, long long maxSteps,
              bool allGlobals)
{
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

// --- scheduler ------------------------------------------------------------------------------

std::set<long long> g_closeAt;
long long g_pumps = 0;
long long g_maxPumps = 0;

bool Pump()
{
    ++g_pumps;
    if (g_maxPumps > 0 && g_pumps == g_maxPumps) {
        std::printf("kvm-run: stopped after %lld pumps\n", g_pumps);
        VmRequestExit();
    }
    if (g_closeAt.count(g_pumps)) {
        std::printf("Close\t%lld\n", g_pumps);
        VmRaiseSignal(EVTSIG_CLOSE);
    }
    return true;
}

void Beep() { std::printf("Beep\n"); }

// Slot 130, the message built-in (text, caption, yes/no): a box with OK, or
// Yes and No; the result is 1 exactly when the answer is No.
void MessageBuiltin(CVmContext* c)
{
    char caption[256];
    DStrCopyN(caption, c->ValueToText(*c->GetArg(2)), sizeof(caption));
    std::string text = c->ValueToText(*c->GetArg(1));
    UINT type = c->GetArg(3)->ToInt() != 0 ? MB_YESNO : MB_OK;
    c->GetArg(0)->SetBool(VmMessageBox(text.c_str(), caption, type) == IDNO);
}

void HostCall(CVmContext* c, int32_t index)
{
    int32_t slot = index + VM_BUILTIN_BASE;
    if (slot == 130) {
        MessageBuiltin(c);
        return;
    }
    // Everything else through the built-in table: the language, task and
    // register slots run, a slot not built yet raises the error naming it.
    VmCallBuiltin(c, index);
}

// The absolute form of a path, "/" separators.
std::string AbsolutePath(const char* path)
{
    char out[DPATH_BUFFER];
#ifdef _WIN32
    char full[MAX_PATH];
    DWORD n = GetFullPathNameA(path, sizeof(full), full, nullptr);
    DStrCopyN(out, (n > 0 && n < sizeof(full)) ? full : path, DPATH_BUFFER);
#else
    if (path[0] == '/') {
        DStrCopyN(out, path, DPATH_BUFFER);
    } else {
        char cwd[DPATH_BUFFER];
        std::string joined = path;
        if (getcwd(cwd, sizeof(cwd)))
            joined = std::string(cwd) + "/" + path;
        DStrCopyN(out, joined.c_str(), DPATH_BUFFER);
    }
#endif
    DpathConvSlash(out);
    return out;
}

int RunScheduled(const char* path)
{
    const char* ui = std::getenv("KESTRUNE_TEST_UI");
    if (!ui || !*ui) {
#ifdef _WIN32
        _putenv("KESTRUNE_TEST_UI=stdout");
#else
        setenv("KESTRUNE_TEST_UI", "stdout", 1);
#endif
    }
    std::string absolute = AbsolutePath(path);
    char folder[DPATH_BUFFER];
    DpathSplit(absolute.c_str(), folder, nullptr, nullptr);
    VmSetProgramFolder(folder);
    VmHostHooks hooks;
    hooks.pumpMessages = Pump;
    hooks.beep = Beep;
    VmSetHostHooks(&hooks);
    VmSetTaskHostCall(HostCall);
    if (!VmInitialize())
        return 1;

    uint32_t length = 0;
    DRefPtr<uint8_t> image = VmLoadScriptFile(absolute.c_str(), &length);
    bool started = VmStartMain(image.Get(), image ? length : 0, absolute.c_str());
    VmTask main = VmTaskLists(0).Front();
    if (started) {
        VmRunScheduler();
        char text[VM_NUMBER_BUFFER];
        if (main)
            std::printf("Result\t%s\n", main->result.ToText(text));
    }
    std::fflush(stdout);
    main.Release();
    VmFinalize();
    return started ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string method = "main";
    int32_t exportIndex = -1;
    long long maxSteps = -1;
    bool allGlobals = false;
    bool scheduled = false;
    const char* path = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "-m") && i + 1 < argc) {
            method = argv[++i];
        } else if (!std::strcmp(argv[i], "-e") && i + 1 < argc) {
            exportIndex = std::atoi(argv[++i]);
        } else if (!std::strcmp(argv[i], "-n") && i + 1 < argc) {
            maxSteps = std::atoll(argv[++i]);
        } else if (!std::strcmp(argv[i], "-g")) {
            allGlobals = true;
        } else if (!std::strcmp(argv[i], "-s")) {
            scheduled = true;
        } else if (!std::strcmp(argv[i], "--close-at") && i + 1 < argc) {
            for (const char* p = argv[++i]; *p;) {
                g_closeAt.insert(std::atoll(p));
                const char* comma = std::strchr(p, ',');
                p = comma ? comma + 1 : p + std::strlen(p);
            }
        } else if (!path && argv[i][0] != '-') {
            path = argv[i];
        } else {
            path = nullptr;
            break;
        }
    }
    if (!path) {
        std::fprintf(stderr,
                     "usage: kvm-run [-m method | -e export] [-n max-steps] [-g] image.mei\n"
                     "       kvm-run -s [--close-at N,...] [-n max-pumps] image.mei\n");
        return 2;
    }
    if (scheduled) {
        g_maxPumps = maxSteps;
        return RunScheduled(path);
    }
    return RunSingle(path, method, exportIndex, maxSteps < 0 ? 1000000000LL : maxSteps, allGlobals);
}
