// The Event unit: timeouts, sources registered once, the handle array's
// growth, the limit of net sources, and the event host functions.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <functional>
#include <vector>

#include "engine/eventmanager.h"
#include "hostapi/hostcell.h"
#include "hostapi/ks_hostapi.h"
#include "tools/vm/kasm.h"
#include "vm/vmtask.h"

using namespace kevra;

namespace {

class FakeNet : public DObject, public CEventNetSource {
public:
    FakeNet() : event_(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {}
    ~FakeNet() override { CloseHandle(event_); }
    HANDLE GetEventHandle() override { return event_; }
    void Signal() { SetEvent(event_); }

private:
    HANDLE event_;
};

class FakeInput : public DObject, public CEventInputSource {
public:
    int polls = 0;
    bool pending = false;
    void PollEvents() override { ++polls; }
    bool HasEvent() override { return pending; }
};

template <class T>
DRefPtr<T> Make()
{
    DRefPtr<T> object;
    object.Create(1);
    return object;
}

// Waits end early once exit is requested, which an empty task list counts
// as: the tests keep one task in list 0 that never runs.
class ScriptRunning {
public:
    ScriptRunning()
    {
        kvmtool::Bytes image = kvmtool::Assemble(
            "        .globals 1 start=__end\n        .method main\nmain:   enter 0\n        leave\n__end:  end\n");
        task_ = VmCreateTask("event_test.mei", image.data(), image.size(), 0, "main", 0, false);
    }
    ~ScriptRunning() { VmEndAllTasks(); }
    bool Ok() const { return static_cast<bool>(task_); }

private:
    VmTask task_;
};

class EventTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(script.Ok());
        ASSERT_TRUE(events.Initialize());
    }
    void TearDown() override { events.Finalize(); }
    ScriptRunning script;
    CEventManager events;
};

}  // namespace

TEST_F(EventTest, ATimeoutOfZeroPollsOnceAndReportsNothing)
{
    // The sources are polled once per round of the wait: one poll shows that
    // a zero timeout returned after its first round, however busy the machine.
    DRefPtr<FakeInput> input = Make<FakeInput>();
    ASSERT_TRUE(events.AddInput(DRefPtr<DObject>(input)));
    EXPECT_FALSE(events.Wait(0));
    EXPECT_EQ(input->polls, 1);
    // A short timeout ends with nothing to report as well.
    EXPECT_FALSE(events.Wait(30));
    EXPECT_GE(input->polls, 2);
}

TEST_F(EventTest, SourcesAreRegisteredOnceAndTheArrayGrowsByEight)
{
    std::vector<DRefPtr<FakeNet>> nets;
    for (int i = 0; i < 9; ++i)
        nets.push_back(Make<FakeNet>());
    for (auto& net : nets) {
        EXPECT_TRUE(events.AddNet(DRefPtr<DObject>(net)));
        EXPECT_TRUE(events.AddNet(DRefPtr<DObject>(net)));
    }
    EXPECT_EQ(events.GetNetCount(), 9u);
    EXPECT_FALSE(events.Wait(0));
    EXPECT_EQ(events.GetHandleCapacity(), 16);
    nets[8]->Signal();
    EXPECT_TRUE(events.Wait(0xFFFFFFFFu));
    // An object that is no source is refused.
    DRefPtr<DObject> plain;
    plain.Create(1);
    EXPECT_FALSE(events.AddNet(plain));
    EXPECT_FALSE(events.AddInput(plain));
}

TEST_F(EventTest, A64thNetSourceIsRefusedAndWaitsStillSleep)
{
    std::vector<DRefPtr<FakeNet>> nets;
    for (int i = 0; i < 64; ++i)
        nets.push_back(Make<FakeNet>());
    for (int i = 0; i < 63; ++i)
        EXPECT_TRUE(events.AddNet(DRefPtr<DObject>(nets[static_cast<size_t>(i)])));
    EXPECT_FALSE(events.AddNet(DRefPtr<DObject>(nets[63])));
    EXPECT_EQ(events.GetNetCount(), 63u);
    // With 63 handles the wait still works: it times out, then sees a signal.
    EXPECT_FALSE(events.Wait(30));
    nets[62]->Signal();
    EXPECT_TRUE(events.Wait(1000));
}

TEST_F(EventTest, InputSourcesArePolledAndEndTheWait)
{
    DRefPtr<FakeInput> input = Make<FakeInput>();
    EXPECT_TRUE(events.AddInput(DRefPtr<DObject>(input)));
    EXPECT_TRUE(events.AddInput(DRefPtr<DObject>(input)));
    EXPECT_EQ(events.GetInputCount(), 1u);
    EXPECT_FALSE(events.Wait(0));
    EXPECT_EQ(input->polls, 1);
    input->pending = true;
    EXPECT_TRUE(events.Wait(0xFFFFFFFFu));
}

TEST_F(EventTest, ClearSwitchesKeyAndMouseOffAndDropsTheSources)
{
    events.SetKeyEvents(true);
    events.SetMouseEvents(true);
    EXPECT_EQ(events.GetFlags() & (EVENT_KEY | EVENT_MOUSE), EVENT_KEY | EVENT_MOUSE);
    events.AddInput(DRefPtr<DObject>(Make<FakeInput>()));
    events.Clear();
    EXPECT_EQ(events.GetFlags(), static_cast<uint32_t>(EVENT_REBUILD));
    EXPECT_EQ(events.GetInputCount(), 0u);
}

TEST_F(EventTest, AnExitRequestEndsAnEndlessWait)
{
    VmRequestExit();
    EXPECT_TRUE(events.Wait(0xFFFFFFFFu));
}

TEST(EventFunctions, HandlesThatAreNoInputOrNetCellsAreRefused)
{
    ScriptRunning script;
    ASSERT_TRUE(TheEventManager().Initialize());
    ksWaitInputEvent(nullptr);
    ksWaitNetEvent(nullptr);
    int notACell = 0;
    ksWaitInputEvent(reinterpret_cast<ksHandle>(&notACell));
    // A live cell of another family.
    DRefPtr<FakeInput> input = Make<FakeInput>();
    ksHandle cell = HostNewCell(KS_CELL_FILE, DRefPtr<DObject>(input));
    ksWaitInputEvent(cell);
    EXPECT_EQ(TheEventManager().GetInputCount(), 0u);
    ksHandle right = HostNewCell(KS_CELL_INPUT, DRefPtr<DObject>(input));
    ksWaitInputEvent(right);
    EXPECT_EQ(TheEventManager().GetInputCount(), 1u);
    HostDestroyCell(right, KS_CELL_INPUT, "test");
    ksWaitInputEvent(right);  // destroyed
    EXPECT_EQ(TheEventManager().GetInputCount(), 1u);
    HostDestroyCell(cell, KS_CELL_FILE, "test");
    EXPECT_EQ(ksWaitEvent(0), 0);
    ksClearEvent();
    EXPECT_EQ(TheEventManager().GetInputCount(), 0u);
    TheEventManager().Finalize();
}

namespace {

// A message-only window whose messages run an action of the test, so that an
// action happens inside the wait's own message pump, as a close handler does.
class PumpAction {
public:
    PumpAction()
    {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = &Proc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "ks_event_test_pump";
        RegisterClassA(&wc);
        hwnd_ = CreateWindowA("ks_event_test_pump", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
    }
    ~PumpAction() { DestroyWindow(hwnd_); }
    // Runs the action at the wait's first pump.
    void Post(std::function<void()> action)
    {
        action_ = std::move(action);
        PostMessageA(hwnd_, WM_APP, 0, reinterpret_cast<LPARAM>(this));
    }

private:
    static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (message == WM_APP) {
            auto* self = reinterpret_cast<PumpAction*>(lParam);
            std::function<void()> action = std::move(self->action_);
            if (action)
                action();
            return 0;
        }
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
    HWND hwnd_ = nullptr;
    std::function<void()> action_;
};

}  // namespace

TEST_F(EventTest, SourcesClearedDuringThePumpAreNoLongerWatched)
{
    // A close handler clears the sources inside the wait's pump and drops the
    // last reference to the connection, which closes its event handle. The
    // next pass must not wait on the closed handle (it fails at once, every
    // pass: a spin), nor on a new object that was given the same handle value.
    struct Case {
        const char* name;
        bool reuse;  // a signalled event takes the freed handle value
    } cases[] = {{"handle closed", false}, {"handle value reused", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DRefPtr<FakeNet> net = Make<FakeNet>();
        HANDLE closed = net->GetEventHandle();
        ASSERT_TRUE(events.AddNet(DRefPtr<DObject>(net)));
        net.Release();
        EXPECT_FALSE(events.Wait(0));  // the handle array is built
        DRefPtr<FakeInput> counter = Make<FakeInput>();
        HANDLE reused = nullptr;
        PumpAction pump;
        pump.Post([&] {
            events.Clear();  // the connection goes, its handle is closed
            if (c.reuse)
                reused = CreateEventA(nullptr, TRUE, TRUE, nullptr);
            // A new source counts the passes of the wait.
            events.AddInput(DRefPtr<DObject>(counter));
        });
        // 200 ms in slices of 25 ms is about 8 passes; a failing wait loops
        // without sleeping and makes thousands.
        EXPECT_FALSE(events.Wait(200));
        EXPECT_LT(counter->polls, 40);
        if (c.reuse) {
            if (reused != closed)
                std::printf("note: the handle value was not reused here\n");
            CloseHandle(reused);
        }
        events.Clear();
    }
}
