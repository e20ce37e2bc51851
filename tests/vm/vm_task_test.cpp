// Tasks, the scheduler, run-time errors and signals, driven through small
// assembled programs with a test host: slot 130 records a trace text and slot
// 72 runs an action of the test; the task and signal built-ins are the real ones.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "base/dpath.h"
#include "tools/vm/kasm.h"
#include "vm/vmerror.h"
#include "vm/vmhost.h"
#include "vm/vmsched.h"
#include "vm/vmsignal.h"
#include "vm/vmtask.h"
#include "vm/vmtaskfuncs.h"

using namespace kevra;

namespace {

std::vector<std::string> g_trace;
std::function<void(CVmContext*)> g_action;
std::function<void()> g_onPump;
int g_pumps = 0;
int g_resets = 0;

void Host(CVmContext* c, int32_t index)
{
    int32_t slot = index + VM_BUILTIN_BASE;
    if (VmBuiltinFunction f = VmTaskBuiltin(slot))
        f(c);
    else if (slot == 130)
        g_trace.push_back(c->ValueToText(*c->GetArg(1)));
    else if (slot == 72 && g_action)
        g_action(c);
}

bool Pump()
{
    ++g_pumps;
    if (g_onPump)
        g_onPump();
    return true;
}

void SetEnv(const char* name, const char* value)
{
#ifdef _WIN32
    _putenv((std::string(name) + "=" + value).c_str());
#else
    setenv(name, value, 1);
#endif
}

const char kBoxFile[] = "vm_task_test_boxes.txt";

// The recorded message boxes since the last call, one line each.
std::vector<std::string> TakeBoxes()
{
    std::vector<std::string> lines;
    {
        std::ifstream in(kBoxFile, std::ios::binary);
        std::string line;
        while (std::getline(in, line))
            lines.push_back(line);
    }
    std::remove(kBoxFile);
    return lines;
}

// "MessageBox\t0x...\tcaption\ttext\tanswer" -> "caption|text" (escapes kept).
std::string BoxText(const std::string& line)
{
    std::vector<std::string> f;
    std::stringstream ss(line);
    std::string part;
    while (std::getline(ss, part, '\t'))
        f.push_back(part);
    return f.size() >= 4 ? f[2] + "|" + f[3] : line;
}

std::string CurrentFolder()
{
    char buffer[DPATH_BUFFER] = "";
#ifdef _WIN32
    GetCurrentDirectoryA(sizeof(buffer), buffer);
#else
    if (!getcwd(buffer, sizeof(buffer)))
        buffer[0] = 0;
#endif
    DpathConvSlash(buffer);
    std::string out = buffer;
    if (out.empty() || out.back() != '/')
        out += '/';
    return out;
}

void WriteFile(const std::string& path, const kvmtool::Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void MakeFolder(const std::string& path)
{
#ifdef _WIN32
    CreateDirectoryA(path.c_str(), nullptr);
#else
    mkdir(path.c_str(), 0755);
#endif
}

class VmTasks : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetEnv("KESTRUNE_TEST_UI", kBoxFile);
        std::remove(kBoxFile);
        g_trace.clear();
        g_action = nullptr;
        g_onPump = nullptr;
        g_pumps = 0;
        g_resets = 0;
        VmHostHooks hooks;
        hooks.pumpMessages = Pump;
        hooks.reset = [] { ++g_resets; };
        VmSetHostHooks(&hooks);
        VmSetTaskHostCall(Host);
        VmSetProgramFolder("/virtual/");
        VmReset();
    }
    void TearDown() override
    {
        g_action = nullptr;
        g_onPump = nullptr;
        VmFinalize();
        VmSetHostHooks(nullptr);
        std::remove(kBoxFile);
    }

    // A task of list 0 on an assembled image under a name, not started.
    VmTask Make(const std::string& listing, const char* name = "/virtual/main.mei", const char* method = "main",
                int32_t list = 0)
    {
        kvmtool::Bytes image = kvmtool::Assemble(listing);
        return VmCreateTask(name, image.data(), image.size(), 0, method, list, true);
    }
    VmTask Start(const std::string& listing, const char* name = "/virtual/main.mei")
    {
        VmTask task = Make(listing, name);
        EXPECT_TRUE(task && VmStartTask(task));
        return task;
    }
};

// main: m plain instructions, a loop of 2k, then the yield built-in (push and
// call): it yields at instruction m + 2k + 2; a second turn traces "after".
std::string CountedYield(int m, int k)
{
    std::string s = ".globals 3 start=__end\n.export main\n.method main\nmain:\n";
    for (int i = 0; i < m - 1; ++i)
        s += " movi g2, 0\n";
    s += " movi g1, " + std::to_string(k) + "\n";
    s += "loop: subi g1, 1\n jnz g1, loop\n call @234\n movs g2, \"after\"\n call @130 (g2)\n end\n__end: end\n";
    return s;
}

TEST_F(VmTasks, TurnPumpsAfterEvery100InstructionsWithoutAStatusBit)
{
    struct Row { int m, k, pumps; } rows[] = {
        {2, 48, 0},    // yields at instruction 100: no pump
        {3, 48, 1},    // 101
        {2, 123, 2},   // 250
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.m * 1000 + r.k);
        VmReset();
        g_pumps = 0;
        VmTask task = Start(CountedYield(r.m, r.k));
        VmRunTaskSlice(task);
        EXPECT_EQ(g_pumps, r.pumps);
        EXPECT_EQ(task->status, 0);          // cleared after the turn
        EXPECT_TRUE(task->context);          // yielded, not ended
        EXPECT_TRUE(g_trace.empty());
        VmRunTaskSlice(task);                // resumes after the yield
        EXPECT_EQ(g_trace, std::vector<std::string>{"after"});
        EXPECT_FALSE(task->context);         // ended by its end instruction
        EXPECT_TRUE(task->listPosition.IsEmpty());
        g_trace.clear();
    }
}

TEST_F(VmTasks, ExitRequests)
{
    EXPECT_TRUE(VmIsExitRequested());  // list 0 empty
    VmTask a = Start(CountedYield(1, 5));
    VmTask handler = Make(CountedYield(1, 5), "/virtual/h.mei", "main", 1);
    EXPECT_FALSE(VmIsExitRequested());
    VmRequestExit();
    EXPECT_TRUE(VmIsExitRequested());
    EXPECT_EQ(a->status, VM_TASK_STOP);
    EXPECT_EQ(handler->status, 0);  // list 1 is not asked
    VmRunScheduler();               // a ends at its next turn without running
    EXPECT_TRUE(g_trace.empty());
    EXPECT_TRUE(VmTaskLists(0).IsEmpty());
}

TEST_F(VmTasks, TasksOfOneFileShareProgramAndGlobals)
{
    const std::string program = ".globals 2 start=__end\n.export main\n.method main\nmain: addi g1, 1\n end\n__end: end\n";
    VmTask a = Start(program, "/virtual/dir/a.mei");
    VmTask sameCase = Make(program, "/VIRTUAL/dir/A.MEI");
    VmTask relative = Make(program, "dir/a.mei");  // against the program folder
    VmTask copy = Make(program, "/virtual/copy/a.mei");
    ASSERT_TRUE(a && sameCase && relative && copy);
    EXPECT_STREQ(relative->path, "/virtual/dir/a.mei");
    EXPECT_STREQ(relative->folder, "/virtual/dir/");
    EXPECT_EQ(sameCase->context->GetProgram().Get(), a->context->GetProgram().Get());
    EXPECT_EQ(relative->context->Slot(1), a->context->Slot(1));
    EXPECT_NE(copy->context->GetProgram().Get(), a->context->GetProgram().Get());
    EXPECT_NE(copy->context->Slot(1), a->context->Slot(1));
}

TEST_F(VmTasks, EndingTheRunningTaskOnlyMarksIt)
{
    // The stop-every-task path and a direct end from inside the task's own
    // turn: the context survives until the turn returns.
    const std::string program =
        ".globals 2 start=__end\n.export main\n.method main\n"
        "main: movi g0, 5\n call @72\n movs g1, \"ran on\"\n call @130 (g1)\n end\n__end: end\n";
    for (int variant = 0; variant < 2; ++variant) {
        SCOPED_TRACE(variant);
        VmReset();
        g_trace.clear();
        VmTask task = Start(program);
        g_action = [variant](CVmContext*) {
            if (variant == 0)
                VmEndAllTasks();
            else
                VmEndTask(VmGetRunningTask());
            VmTask running = VmGetRunningTask();
            EXPECT_TRUE(running->context);  // still there
            EXPECT_TRUE(running->endPending);
            EXPECT_TRUE(running->listPosition.IsEmpty());
        };
        VmRunTaskSlice(task);
        EXPECT_TRUE(g_trace.empty());  // stopped right after the built-in
        EXPECT_FALSE(task->context);
        EXPECT_FALSE(task->endPending);
        EXPECT_EQ(task->result.ToInt(), 5);
        EXPECT_TRUE(VmTaskLists(0).IsEmpty());
    }
}

TEST_F(VmTasks, EndingEveryTaskFromANestedHandler)
{
    // The main task's turn pumps; the pump raises the close signal; the
    // handler, running to its end inside that turn, ends every task. Both
    // the handler and the main task run at that moment: each is only marked,
    // stops after the current instruction and ends when its own run returns.
    const std::string program =
        ".globals 2 start=__end\n.export main\n.method main\n.method onclose\n"
        "main: movi g0, 4\nloop: addi g1, 1\n jmp loop\n"
        "onclose: call @72\n movs g1, \"after\"\n call @130 (g1)\n end\n__end: end\n";
    VmTask main = Start(program);
    VmSetRunningTask(main);
    VmRegisterSignalHandler(main->context, EVTSIG_CLOSE, "", 0, "onclose");
    VmSetRunningTask(VmTask());
    VmTask handler = VmGetSignalHandler(EVTSIG_CLOSE);
    g_onPump = [] {
        if (g_pumps == 2)
            VmRaiseSignal(EVTSIG_CLOSE);
    };
    g_action = [](CVmContext*) {
        VmEndAllTasks();
        EXPECT_TRUE(VmTaskLists(0).IsEmpty() && VmTaskLists(1).IsEmpty());
    };
    VmRunScheduler();
    EXPECT_TRUE(g_trace.empty());
    EXPECT_FALSE(main->context);
    EXPECT_FALSE(handler->context);
    EXPECT_EQ(main->result.ToInt(), 4);
    EXPECT_FALSE(VmGetRunningTask());
}

TEST_F(VmTasks, ShutDownFromInsideATurn)
{
    const std::string program =
        ".globals 2 start=__end\n.export main\n.method main\n"
        "main: movi g0, 6\n call @72\n movs g1, \"after\"\n call @130 (g1)\n end\n__end: end\n";
    VmTask main = Start(program);
    VmTask second = Start(program, "/virtual/second.mei");
    g_action = [](CVmContext*) { VmFinalize(); };
    VmRunScheduler();  // returns: the walk ends on the destroyed list
    EXPECT_TRUE(g_trace.empty());
    EXPECT_FALSE(main->context);
    EXPECT_FALSE(second->context);
    EXPECT_EQ(main->result.ToInt(), 6);
}

TEST_F(VmTasks, RunToEndPumpsAfterEveryInstructionAndCanRunAgain)
{
    const std::string program =
        ".globals 2 start=__end\n.export main\n.method main\n.method h\n"
        "main: end\nh: addi g1, 1\n addi g1, 1\n addi g1, 1\n movs g0, \"h\"\n call @130 (g0)\n end\n__end: end\n";
    VmTask h = Make(program, "/virtual/h.mei", "h", 1);
    ASSERT_TRUE(h);
    EXPECT_TRUE(VmRunTaskToEnd(h));
    // 4, then the call (argument, frame word, call, drop), then the end
    // instruction: a pump after each of the first 8.
    EXPECT_EQ(g_pumps, 8);
    EXPECT_TRUE(h->context && !h->context->IsStarted());
    EXPECT_FALSE(h->listPosition.IsEmpty());
    EXPECT_TRUE(VmRunTaskToEnd(h));
    EXPECT_EQ(g_trace.size(), 2u);
    EXPECT_FALSE(VmGetRunningTask());
}

TEST_F(VmTasks, SchedulerWalkOrderAndDesignation)
{
    // Three tasks of one script; the first spawns a fourth, which runs in the
    // same walk after the second and the third.
    const std::string program =
        ".globals 2 start=__end\n.export main\n.method main\n.method t\n.method spawned\n"
        "main: movs g1, \"a\"\n call @130 (g1)\n movs g1, \"\"\n movs g0, \"spawned\"\n call @156 (g1, g0)\n"
        " call @234\n movs g1, \"a2\"\n call @130 (g1)\n end\n"
        "t: call @254\n call @130 (g0)\n end\n"
        "spawned: movs g1, \"d\"\n call @130 (g1)\n end\n__end: end\n";
    VmTask a = Start(program);
    VmTask b = VmCloneTaskByName(a, 0, "t");
    VmTask c = VmCloneTaskByName(a, 0, "t");
    ASSERT_TRUE(VmStartTask(b) && VmStartTask(c));
    VmRunScheduler();
    EXPECT_EQ(g_trace, (std::vector<std::string>{"a", "(error)", "(error)", "d", "a2"}));

    // A designation of a task outside list 0 is dropped after one walk that
    // did not meet it.
    g_trace.clear();
    VmReset();
    VmTask main = Start(CountedYield(1, 3));
    VmTask outside = Make(CountedYield(1, 3), "/virtual/o.mei", "main", 1);
    VmSetDesignatedTask(outside);
    VmRunScheduler();
    EXPECT_EQ(g_trace, std::vector<std::string>{"after"});
    EXPECT_FALSE(VmGetDesignatedTask());
}

TEST_F(VmTasks, CurrentTaskBuiltins)
{
    const std::string program =
        ".globals 6 start=__end\n.export main\n.method main\n.method worker\n"
        "main: movs g1, \"\"\n movs g2, \"worker\"\n call @156 (g1, g2)\n mov g5, g0\n"
        " call @255 (g5)\n call @253\n mov g3, g0\n"      // g3: the current task
        " movi g1, 77\n call @270 (g1)\n call @268\n mov g4, g0\n"  // argument cell round trip
        " call @258\n mov g1, g0\n"                          // 0: it has not ended
        " movi g2, 9\n call @256 (g2)\n call @258\n mov g2, g0\n"  // ended with 9: 1
        " call @259\n"                                        // its result
        " end\nworker: end\n__end: end\n";
    VmTask main = Start(program);
    VmRunTaskSlice(main);
    ASSERT_FALSE(main->context);  // main ended; its globals live on in the worker
    EXPECT_EQ(main->result.ToInt(), 9);
    VmTask worker = VmGetCurrentTask();
    ASSERT_TRUE(worker);
    EXPECT_EQ(worker->argument.ToInt(), 77);
    EXPECT_EQ(worker->result.ToInt(), 9);
    EXPECT_TRUE(worker->IsEnding());
    CVmContext* w = worker->context;
    ASSERT_TRUE(w);
    EXPECT_EQ(VmTaskOfValue(*w->Slot(3)).Get(), worker.Get());
    EXPECT_EQ(w->Slot(4)->ToInt(), 77);
    EXPECT_EQ(w->Slot(1)->ToInt(), 0);
    EXPECT_EQ(w->Slot(2)->ToInt(), 1);
    VmRunScheduler();  // the worker ends at its first turn without running
    EXPECT_FALSE(worker->context);

    // Selecting a non-task empties the register.
    CValue number;
    number.SetInt(3);
    VmSetCurrentTask(VmTaskOfValue(number));
    EXPECT_FALSE(VmGetCurrentTask());
}

TEST_F(VmTasks, ErrorTexts)
{
    EXPECT_EQ(VmErrorMessage(1), "メモリアクセスエラー");
    EXPECT_EQ(VmErrorMessage(508), "指定された変数はタスクではありません。");
    EXPECT_EQ(VmErrorMessage(512), "指定された変数はアンチエイリアス文字ではありません。");
    EXPECT_EQ(VmErrorMessage(499), "未知のエラー[499]");
    EXPECT_EQ(VmErrorMessage(513), "未知のエラー[513]");

    VmTask bare = Start(".globals 1 start=__end\n.export main\n.method main\nmain: end\n__end: end\n");
    EXPECT_EQ(VmRuntimeErrorText("m", bare->context), "m");
    VmTask named = Start(
        ".globals 1 start=__end\n.file \"x.src\"\n.file \"a.src\"\n.export main\n.method main\n"
        "main: file 1\n line 12\n end\n__end: end\n", "/virtual/named.mei");
    named->context->Step();
    named->context->Step();
    std::string text = VmRuntimeErrorText("m", named->context);
    EXPECT_EQ(text, "m\n　a.src内の12行目で発生");
    EXPECT_EQ(text.substr(1, 3), "\n\x81\x40");  // the full-width space in Shift-JIS

    VmRuntimeError("boom", named->context);
    EXPECT_TRUE(VmIsExitRequested());
    std::vector<std::string> boxes = TakeBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], std::string("MessageBox\t0x00000010\t実行エラー\tboom\\n　a.src内の12行目で発生\t1"));
}

TEST_F(VmTasks, LoadAndStartFailures)
{
    const uint8_t notAnImage[] = {'M', 'Z', 0, 0, 0, 0};
    EXPECT_FALSE(VmStartMain(notAnImage, sizeof(notAnImage), "game.exe"));
    std::vector<std::string> boxes = TakeBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(BoxText(boxes[0]), "実行エラー|スクリプトを読み込めません。\\n\"game.exe\"");
    EXPECT_TRUE(VmTaskLists(0).IsEmpty());

    VmTask t = Make(".globals 1 start=__end\n.export main\n.method main\nmain: end\n__end: end\n",
                    "/virtual/m.mei", "nosuch");
    ASSERT_TRUE(t);
    EXPECT_FALSE(VmStartTask(t));
    t->methodName[0] = 0;
    t->exportIndex = 1;
    EXPECT_FALSE(VmStartTask(t));
    t->exportIndex = 0;
    EXPECT_TRUE(VmStartTask(t));
    EXPECT_FALSE(VmStartTask(t));  // still started
    boxes = TakeBoxes();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(BoxText(boxes[0]), "実行エラー|\"nosuch\"メソッドが見つかりません。");
    EXPECT_EQ(BoxText(boxes[1]), "実行エラー|Export 1 属性のメソッドが見つかりません。");
    EXPECT_EQ(BoxText(boxes[2]), "実行エラー|Export 0 属性のメソッドが見つかりません。");
}

TEST_F(VmTasks, ExecuteScriptFromFilesWithTheMeiRetry)
{
    std::string folder = CurrentFolder() + "vm_task_test_files/";
    MakeFolder(folder);
    WriteFile(folder + "sub.mei", kvmtool::Assemble(
        ".globals 1 start=__end\n.export main\n.method main\nmain: movs g0, \"sub ran\"\n call @130 (g0)\n end\n__end: end\n"));
    VmSetProgramFolder(folder.c_str());
    EXPECT_EQ(VmExecuteScript("sub", 0, ""), 1);
    EXPECT_EQ(g_trace, std::vector<std::string>{"sub ran"});
    EXPECT_TRUE(VmTaskLists(0).IsEmpty());  // ended after its run
    EXPECT_TRUE(TakeBoxes().empty());
    EXPECT_EQ(VmExecuteScript("sub.mei", 0, "nosuch"), 0);
    std::vector<std::string> boxes = TakeBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(BoxText(boxes[0]), "実行エラー|\"nosuch\"メソッドが見つかりません。");
    EXPECT_EQ(VmExecuteScript("absent", 0, ""), 0);
    EXPECT_TRUE(TakeBoxes().empty());  // no load box
    std::remove((folder + "sub.mei").c_str());
}

TEST_F(VmTasks, ScriptNamesThatDoNotFitAreNotLoadedCut)
{
    std::string folder = CurrentFolder() + "vm_task_test_files/";
    MakeFolder(folder);
    const kvmtool::Bytes image = kvmtool::Assemble(
        ".globals 1 start=__end\n.export main\n.method main\nmain: movs g0, \"wrong script\"\n call @130 (g0)\n end\n__end: end\n");
    WriteFile(folder + "ww.mei", image);
    // A 260-byte path that the ".mei" retry, cut, would reach.
    ASSERT_LT(folder.size() + 10, 255u);
    const std::string stem = std::string(260 - folder.size() - 3, 'm');
    WriteFile(folder + stem + ".me", image);
    VmSetProgramFolder(folder.c_str());
    // "./" steps ending a 260-byte start at "ww.mei": cut there, the name
    // would load that script.
    std::string steps;
    for (int i = 0; i < 127; ++i)
        steps += "./";
    const std::string names[] = {
        steps + "ww.mei" + "-and-more",
        stem,
        std::string(300, 'w'),
    };
    for (const std::string& name : names) {
        EXPECT_EQ(VmExecuteScript(name.c_str(), 0, ""), 0) << name.size() << " bytes";
        EXPECT_TRUE(g_trace.empty()) << name.size() << " bytes";
        EXPECT_EQ(VmCreateTaskByName(0, name.c_str(), "main", false), VmTask()) << name.size() << " bytes";
    }
    EXPECT_TRUE(VmTaskLists(0).IsEmpty());
    // One that fits still loads.
    EXPECT_EQ(VmExecuteScript((steps.substr(0, 60) + "ww").c_str(), 0, ""), 1);
    EXPECT_EQ(g_trace, std::vector<std::string>{"wrong script"});
    std::remove((folder + "ww.mei").c_str());
    std::remove((folder + stem + ".me").c_str());
}

TEST_F(VmTasks, HandlerRegistration)
{
    const std::string program =
        ".globals 1 start=__end\n.export main\n.method main\n.method h1\n.method h2\n"
        "main: end\nh1: movs g0, \"h1\"\n call @130 (g0)\n end\nh2: movs g0, \"h2\"\n call @130 (g0)\n end\n__end: end\n";
    VmTask main = Start(program);
    VmSetRunningTask(main);
    VmRegisterSignalHandler(main->context, EVTSIG_CLOSE, "", 0, "h1");
    VmTask first = VmGetSignalHandler(EVTSIG_CLOSE);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->listIndex, 1);
    EXPECT_TRUE(first->context && !first->context->IsStarted());  // made, not started
    VmRegisterSignalHandler(main->context, EVTSIG_CLOSE, "", 0, "h2");
    VmTask second = VmGetSignalHandler(EVTSIG_CLOSE);
    EXPECT_NE(second.Get(), first.Get());
    EXPECT_FALSE(first->context);  // the replaced handler was ended
    EXPECT_EQ(VmTaskLists(1).GetCount(), 1);
    // A failing registration keeps the handler.
    VmRegisterSignalHandler(main->context, EVTSIG_CLOSE, "absent.mei", 0, "h1");
    EXPECT_EQ(VmGetSignalHandler(EVTSIG_CLOSE).Get(), second.Get());
    std::vector<std::string> boxes = TakeBoxes();
    ASSERT_EQ(boxes.size(), 1u);  // the load box of the ".mei" retry
    for (int32_t bad : {1, -1}) {
        VmRegisterSignalHandler(main->context, bad, "", 0, "h1");
        boxes = TakeBoxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(BoxText(boxes[0]), "実行エラー|存在しないイベント [" + std::to_string(bad) + "] です。");
    }
    EXPECT_EQ(VmGetSignalHandler(EVTSIG_CLOSE).Get(), second.Get());
    VmSetRunningTask(VmTask());

    VmRaiseSignal(EVTSIG_CLOSE);
    VmRaiseSignal(7);  // no such signal: nothing
    EXPECT_EQ(g_trace, std::vector<std::string>{"h2"});
}

TEST_F(VmTasks, CloseWithoutHandlerAsks)
{
    VmTask main = Start(CountedYield(1, 3));
    VmRaiseSignal(EVTSIG_CLOSE);  // the default answer is Yes
    std::vector<std::string> boxes = TakeBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "MessageBox\t0x00000004\tKestrune\t終了しますか？\t6");
    EXPECT_TRUE(VmIsExitRequested());
}

TEST_F(VmTasks, ResetEndsEverythingAndRunsTheHostReset)
{
    VmTask main = Start(CountedYield(1, 3));
    VmTask handler = Make(CountedYield(1, 3), "/virtual/h.mei", "main", 1);
    VmSetCurrentTask(main);
    VmSetDesignatedTask(main);
    g_resets = 0;
    VmReset();
    EXPECT_EQ(g_resets, 1);
    EXPECT_FALSE(main->context);
    EXPECT_FALSE(handler->context);
    EXPECT_TRUE(VmTaskLists(0).IsEmpty() && VmTaskLists(1).IsEmpty());
    EXPECT_FALSE(VmGetCurrentTask());
    EXPECT_FALSE(VmGetDesignatedTask());
    EXPECT_FALSE(VmGetRunningTask());
}

TEST_F(VmTasks, TaskValues)
{
    VmTask main = Start(CountedYield(1, 3));
    CValue v;
    VmSetTaskValue(v, main);
    EXPECT_EQ(v.kind, VALUE_TASK);
    EXPECT_EQ(VmTaskOfValue(v).Get(), main.Get());
    CValue copy;
    copy.Assign(v);
    EXPECT_EQ(VmTaskOfValue(copy).Get(), main.Get());
    VmSetTaskValue(v, VmTask());
    EXPECT_EQ(v.kind, VALUE_INT);
    EXPECT_FALSE(VmTaskOfValue(v));
}

}  // namespace
