// Script tasks: the task record, the task lists and registers, creation,
// starting, ending, spawning and exit requests.
#include "vm/vmtask.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_set>

#include "base/dstr.h"
#include "vm/vmerror.h"
#include "vm/vmhost.h"
#include "vm/vmimage.h"

namespace kevra {

namespace {

// The machine's task state. Made on first use and never destroyed: tasks and
// contexts use pools that outlive every static object.
struct TaskState {
    // Indexed only through VmTaskLists, which maps every index other than 1 to list 0.
    VmTaskList lists[2];
    VmTask running;
    VmTask designated;
    // Counts only non-empty designations; as a uint32_t it wraps, so callers can only test it for
    // change.
    uint32_t designations = 0;
    VmTask current;
};

TaskState& State()
{
    // Allocated on the heap and never freed, so no destructor runs on it at program exit.
    static TaskState* state = new TaskState;
    return *state;
}

// One %s; VmShowLoadError sizes its buffer from sizeof this array, which counts the terminator and
// the two bytes of "%s".
const char kLoadError[] = "スクリプトを読み込めません。\n\"%s\"";

// Same path: the same byte length and equal ignoring ASCII case.
bool SamePath(const char* a, const char* b)
{
    size_t n = std::strlen(a);
    // The equal-length test is needed because a compare of n bytes alone would accept b when a is
    // its prefix.
    return n == std::strlen(b) && DStrCompareNoCaseN(a, b, static_cast<uint32_t>(n)) == 0;
}

// The first listed task on the path, list 0 first.
VmTask FindTaskOnPath(const char* path)
{
    // List 0 is searched before list 1, so a scheduler task's context is cloned in preference to a
    // handler's.
    for (int32_t l = 0; l < 2; ++l) {
        VmTaskList& list = VmTaskLists(l);
        for (auto it = list.Begin(); it != list.End(); it = it.Next()) {
            VmTask task = it.Get();
            // Null entries are skipped; VmEndAllTasks also expects lists to hold them.
            if (task && SamePath(task->path, path))
                return task;
        }
    }
    return VmTask();
}

void SetMethod(CScriptTask& task, int32_t exportIndex, const char* methodName)
{
    // A non-empty method name wins and exportIndex keeps its default of 0; otherwise methodName
    // stays empty and the export index is used.
    if (methodName && *methodName)
        DStrCopyN(task.methodName, methodName, DPATH_BUFFER);
    else
        task.exportIndex = exportIndex;
}

void Append(const VmTask& task, int32_t listIndex)
{
    // listIndex is stored before the push so that Unlink later erases from the same list
    // VmTaskLists picks.
    task->listIndex = listIndex;
    task->listPosition = VmTaskLists(listIndex).PushBack(task);
}

void Unlink(CScriptTask& task)
{
    // An empty position means the task is in no list, which makes Unlink safe to call twice:
    // VmEndTask unlinks when it marks a running task and again when it ends it.
    if (task.listPosition.IsEmpty())
        return;
    DListIter<CScriptTask> position = task.listPosition;
    // Cleared before Erase, because Erase may drop the list's reference to the task.
    task.listPosition = DListIter<CScriptTask>();
    VmTaskLists(task.listIndex).Erase(position);
}

const char* BaseFolder()
{
    const VmTask& running = VmGetRunningTask();
    // With no running task, for example while the main task is created, names resolve against the
    // program folder.
    return running ? running->folder : VmGetProgramFolder();
}

}  // namespace

void VmShowLoadError(const char* name)
{
    if (!name)
        name = "";
    // The format's "%s" and its terminator leave room for the result; for a 5-byte name the buffer
    // is sizeof(kLoadError) + 5 bytes.
    std::string text(sizeof(kLoadError) + std::strlen(name), '\0');
    int n = std::snprintf(&text[0], text.size(), kLoadError, name);
    // An snprintf error (negative count) leaves an empty text rather than a bad size.
    text.resize(n > 0 ? static_cast<size_t>(n) : 0);
    VmMessageBox(text.c_str(), VM_ERROR_CAPTION, MB_OK | MB_ICONERROR);
    VmRequestExit();
}

// --- the task record -----------------------------------------------------------------------

#ifdef KS_VM_TRACK_ARRAYS
static std::unordered_set<CScriptTask*>& LiveTasks()
{
    // Never freed, like State, so tasks destroyed late can still erase themselves.
    static std::unordered_set<CScriptTask*>* live = new std::unordered_set<CScriptTask*>();
    return *live;
}

// A copy, so a harness can end tasks, which erase themselves from the set, while it walks the
// result.
std::vector<CScriptTask*> VmLiveTasks() { return std::vector<CScriptTask*>(LiveTasks().begin(), LiveTasks().end()); }
#endif

CScriptTask::CScriptTask()
{
    path[0] = 0;
    folder[0] = 0;
    methodName[0] = 0;
#ifdef KS_VM_TRACK_ARRAYS
    LiveTasks().insert(this);
#endif
}

CScriptTask::~CScriptTask()
{
#ifdef KS_VM_TRACK_ARRAYS
    LiveTasks().erase(this);
#endif
    listPosition = DListIter<CScriptTask>();
    // A running context is not destroyed here; the pointer is dropped and the context is left to
    // the run that holds it.
    if (context && !IsRunning())
        CVmContext::Destroy(context);
    context = nullptr;
}

// Any other index, for example 5, selects list 0.
VmTaskList& VmTaskLists(int32_t index) { return State().lists[index == 1 ? 1 : 0]; }

// --- registers -------------------------------------------------------------------------------

const VmTask& VmGetRunningTask() { return State().running; }
void VmSetRunningTask(const VmTask& task) { State().running = task; }

const VmTask& VmGetDesignatedTask() { return State().designated; }
void VmSetDesignatedTask(const VmTask& task)
{
    State().designated = task;
    // Clearing the register is not counted: designating A, clearing, then designating A again
    // gives 2.
    if (task)
        ++State().designations;
}
uint32_t VmGetDesignationCount() { return State().designations; }

const VmTask& VmGetCurrentTask() { return State().current; }
void VmSetCurrentTask(const VmTask& task) { State().current = task; }

VmTask VmTaskOfValue(const CValue& value)
{
    // Any other kind, or a task cell without an object, gives an empty task.
    if (value.kind != VALUE_TASK || !value.data.obj)
        return VmTask();
    return value.data.obj->handle.StaticCast<CScriptTask>();
}

void VmSetTaskValue(CValue& cell, const VmTask& task)
{
    // VmDestroyTask is handed to the cell as its release function.
    if (task)
        cell.SetObject(DRefPtr<DObject>(task), VALUE_TASK, VmDestroyTask);
    else
        cell.SetInt(0);
}

// --- paths -------------------------------------------------------------------------------------

bool VmResolveScriptPath(char* out, const char* name, const char* base)
{
    // Cleared first, so a failing resolve leaves out empty.
    out[0] = 0;
    DString absolute;
    if (!name || !*name)
        absolute = DpathGetAbsolute("", base ? base : "");
    else if (!DpathResolve(name, base ? base : "", &absolute))
        return false;
    // The copy is cut to DPATH_BUFFER, then "\" becomes "/".
    DStrCopyN(out, absolute.GetChars(), DPATH_BUFFER);
    DpathConvSlash(out);
    return true;
}

void VmAppendMeiExtension(char* out, const char* path)
{
    DStrCopyN(out, path, DPATH_BUFFER);
    DStrAppend(out, ".mei");
}

VmTask VmCreateTaskOrMei(const char* path, int32_t exportIndex, const char* methodName, int32_t listIndex,
                         bool retryShowsErrors)
{
    // The first attempt never shows the box, so a missing plain path stays silent; "a" is retried
    // as "a.mei".
    VmTask task = VmCreateTask(path, nullptr, 0, exportIndex, methodName, listIndex, false);
    if (task)
        return task;
    char mei[VM_MEI_BUFFER];
    VmAppendMeiExtension(mei, path);
    return VmCreateTask(mei, nullptr, 0, exportIndex, methodName, listIndex, retryShowsErrors);
}

// --- creation ----------------------------------------------------------------------------------

VmTask VmCreateTask(const char* name, const uint8_t* image, size_t length, int32_t exportIndex,
                    const char* methodName, int32_t listIndex, bool showErrors)
{
    if (!name)
        name = "";
    VmTask task;
    task.Create(1);
    // The task is not listed yet, so on failure it is simply released.
    if (!VmResolveScriptPath(task->path, name, BaseFolder())) {
        if (showErrors)
            VmShowLoadError(name);
        return VmTask();
    }
    DpathSplit(task->path, task->folder, nullptr, nullptr);

    // A matching listed task takes precedence: image and file are both ignored.
    VmTask same = FindTaskOnPath(task->path);
    if (same) {
        // A listed task without a context gives no clone, and the load error follows.
        task->context = same->context ? CVmContext::Clone(same->context) : nullptr;
    } else if (image) {
        // An image shorter than 4 bytes, or one without the little-endian magic, leaves no
        // context.
        if (length >= 4 && ReadLe32(image) == VM_IMAGE_MAGIC)
            task->context = CVmContext::Create(image, length, VM_TASK_GROWTH, VmGetTaskHostCall(), VmReportError);
    } else {
        uint32_t fileLength = 0;
        DRefPtr<uint8_t> bytes = VmLoadScriptFile(task->path, &fileLength);
        if (bytes)
            task->context =
                CVmContext::Create(bytes.Get(), fileLength, VM_TASK_GROWTH, VmGetTaskHostCall(), VmReportError);
    }
    if (!task->context) {
        // With no context and no list position, this only resets endPending.
        VmEndTask(task);
        if (showErrors)
            VmShowLoadError(name);
        return VmTask();
    }
    // The method is set and the task listed only on success, so a failed task never enters a list.
    SetMethod(*task, exportIndex, methodName);
    Append(task, listIndex);
    return task;
}

VmTask VmCreateTaskByExport(int32_t listIndex, const char* name, int32_t exportIndex, bool showErrors)
{
    return VmCreateTask(name, nullptr, 0, exportIndex, nullptr, listIndex, showErrors);
}

VmTask VmCreateTaskByName(int32_t listIndex, const char* name, const char* methodName, bool showErrors)
{
    return VmCreateTask(name, nullptr, 0, 0, methodName, listIndex, showErrors);
}

VmTask VmCloneTask(const VmTask& source, int32_t exportIndex, const char* methodName, int32_t listIndex)
{
    VmTask task;
    task.Create(1);
    if (source) {
        DStrCopy(task->path, source->path);
        DStrCopy(task->folder, source->folder);
        if (source->context)
            task->context = CVmContext::Clone(source->context);
    }
    // A missing source or a source without a context fails here; unlike VmCreateTask, the box is
    // always shown.
    if (!task->context) {
        VmShowLoadError(source ? source->path : "");
        return VmTask();
    }
    SetMethod(*task, exportIndex, methodName);
    Append(task, listIndex);
    return task;
}

VmTask VmCloneTaskByExport(const VmTask& source, int32_t listIndex, int32_t exportIndex)
{
    return VmCloneTask(source, exportIndex, nullptr, listIndex);
}

VmTask VmCloneTaskByName(const VmTask& source, int32_t listIndex, const char* methodName)
{
    return VmCloneTask(source, 0, methodName, listIndex);
}

// --- starting and ending -----------------------------------------------------------------------

bool VmStartTask(const VmTask& task)
{
    if (!task)
        return false;
    CVmContext* context = task->context;
    bool started;
    // The method name takes precedence over the export index, matching SetMethod.
    if (task->methodName[0])
        started = context && context->StartMethodByName(task->methodName);
    else
        started = context && context->StartMethodByExport(task->exportIndex);
    if (started) {
        // Clears both yield and stop bits left from any earlier run.
        task->status = 0;
        return true;
    }
    // Room for a whole method name plus the message text.
    char message[DPATH_BUFFER + 64];
    if (task->methodName[0])
        std::snprintf(message, sizeof(message), "\"%s\"メソッドが見つかりません。", task->methodName);
    else
        std::snprintf(message, sizeof(message), "Export %d 属性のメソッドが見つかりません。", task->exportIndex);
    // context may be null here when the task had none.
    VmRuntimeError(message, context);
    return false;
}

void VmEndTask(const VmTask& taskRef)
{
    if (!taskRef)
        return;
    // The local reference keeps the task alive after Unlink drops the list's one.
    VmTask task = taskRef;  // the list may hold the last other reference
    if (CVmContext* context = task->context) {
        if (task->IsRunning()) {
            // Its run ends it when it returns.
            task->status |= VM_TASK_STOP;
            task->endPending = true;
            Unlink(*task);
            return;
        }
        // Slot 0 is copied before the context is destroyed, so the result outlives it.
        task->result.Assign(*context->Slot(0));
        // Nulled before Destroy, so IsEnding is already true while the context goes away.
        task->context = nullptr;
        CVmContext::Destroy(context);
    }
    task->endPending = false;
    Unlink(*task);
}

void VmEndAllTasks()
{
    for (int32_t l = 0; l < 2; ++l) {
        VmTaskList& list = VmTaskLists(l);
        // Each VmEndTask unlinks the front, running tasks included, so the loop advances.
        while (!list.IsEmpty()) {
            VmTask task = list.Front();
            // VmEndTask would not remove such an entry, and the loop would spin on it.
            if (!task || task->listPosition.IsEmpty()) {
                list.Erase(list.Begin());  // not a task this list knows of
                continue;
            }
            VmEndTask(task);
        }
        list.Clear();
    }
}

VmTask VmSpawnTask(const char* fileName, CVmContext* context, int32_t exportIndex, const char* methodName)
{
    VmTask task;
    if (fileName && *fileName) {
        char path[DPATH_BUFFER];
        if (!VmResolveScriptPath(path, fileName, BaseFolder())) {
            VmShowLoadError(fileName);
            return VmTask();
        }
        // Spawned tasks always go to list 0; only the ".mei" retry may show the box.
        task = VmCreateTaskOrMei(path, exportIndex, methodName, 0, true);
    } else {
        // With no running task, VmCloneTask shows the box with an empty name.
        task = VmCloneTask(VmGetRunningTask(), exportIndex, methodName, 0);
    }
    if (!task)
        return VmTask();
    if (!VmStartTask(task)) {
        // Ends the task so an unstartable one does not stay listed.
        VmEndTask(task);
        return VmTask();
    }
    // The calling context's slot 0 receives the task only once it has started.
    if (context)
        VmSetTaskValue(*context->Slot(0), task);
    return task;
}

// --- exit requests -----------------------------------------------------------------------------

void VmRequestExit()
{
    // Handlers in list 1 get no stop bit.
    VmTaskList& list = VmTaskLists(0);
    for (auto it = list.Begin(); it != list.End(); it = it.Next())
        if (VmTask task = it.Get())
            task->status |= VM_TASK_STOP;
}

bool VmIsExitRequested()
{
    VmTaskList& list = VmTaskLists(0);
    for (auto it = list.Begin(); it != list.End(); it = it.Next()) {
        VmTask task = it.Get();
        // Null entries are skipped, so a list holding only nulls counts as exit requested.
        if (task && !(task->status & VM_TASK_STOP))
            return false;
    }
    return true;
}

}  // namespace kevra
