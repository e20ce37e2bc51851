// The Input unit over a scripted DirectInput (pads the machine does not
// have), the keyboard adapter, the mouse queues, the input host functions,
// and the real DirectInput of the test process.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/inputmanager.h"
#include "fake_dinput.h"
#include "hostapi/hostcell.h"
#include "hostapi/ks_builtins.h"
#include "hostapi/ks_hostapi.h"
#include "tests/vm/vm_support.h"
#include "tools/vm/kasm.h"
#include "vm/vmbuiltin.h"
#include "vm/vmbuiltinregs.h"
#include "vm/vmtask.h"
#include "vm/vmvalue.h"

using namespace kevra;

namespace {

// Start installs the fake DirectInput before initializing with no window, and keeps the
// installation alive until the fixture ends; TearDown finalizes whatever was started.
class InputTest : public ::testing::Test {
protected:
    void SetUp() override {}
    void TearDown() override { manager.Finalize(); }
    bool Start()
    {
        installed = std::make_unique<fakedi::Installed>(&fake);
        return manager.Initialize(nullptr);
    }
    fakedi::Input fake;
    std::unique_ptr<fakedi::Installed> installed;
    CInputManager manager;
};

struct Event {
    int32_t button;
    int32_t state;
};

// Drains the device's event queue into a list; the -1 start values mark slots that GetEvent never
// wrote.
std::vector<Event> Events(CInputDevice& device)
{
    std::vector<Event> out;
    int32_t b = -1, s = -1;
    while (device.GetEvent(&b, &s))
        out.push_back({b, s});
    return out;
}

}  // namespace

// Device 0 is always the keyboard and pads follow it. The 300-character name comes back as its
// first 260 characters, and indices out of range give an empty name and no device.
TEST_F(InputTest, PadsAreListedAfterTheKeyboardInEnumerationOrderWithNamesCut)
{
    fake.AddPad("first pad");
    fake.AddPad(std::string(300, 'p'));  // a name that fills the whole field
    ASSERT_TRUE(Start());
    ASSERT_EQ(manager.GetDeviceCount(), 3);
    EXPECT_STREQ(manager.GetDeviceName(0), "キーボード");
    EXPECT_STREQ(manager.GetDeviceName(1), "first pad");
    EXPECT_EQ(std::string(manager.GetDeviceName(2)), std::string(260, 'p'));
    EXPECT_STREQ(manager.GetDeviceName(3), "");
    EXPECT_STREQ(manager.GetDeviceName(-1), "");
    EXPECT_FALSE(manager.GetDevice(3));
    EXPECT_FALSE(manager.GetDevice(-1));
    // Names never open a pad.
    EXPECT_EQ(fake.pads[0].device.stateReads, 0);
}

// Start installs the fake once; later Initialize calls reuse it with one failure flag set at a
// time. Finalize succeeds once and then returns false, since nothing is left to finalize.
TEST_F(InputTest, StartFailsWhenDirectInputTheKeyboardOrTheEnumerationFails)
{
    fake.createFails = true;
    EXPECT_FALSE(Start());
    fake.createFails = false;
    fake.keyboardFails = true;
    EXPECT_FALSE(manager.Initialize(nullptr));
    fake.keyboardFails = false;
    fake.enumFails = true;
    EXPECT_FALSE(manager.Initialize(nullptr));
    fake.enumFails = false;
    EXPECT_TRUE(manager.Initialize(nullptr));
    EXPECT_TRUE(manager.Finalize());
    EXPECT_FALSE(manager.Finalize());
}

TEST_F(InputTest, AxisThresholdsSitAThirdOfTheWayFromTheCentre)
{
    struct Case {
        LONG min, max;
        int32_t low, high;
    };
    // The expected values are the centre plus or minus a third of the half-span. For 0..65535 the
    // centre is 32767 and a third of the half-span is 10922, so the thresholds are 21845 and
    // 43689; for -1000..1000 they are -333 and 333.
    const Case cases[] = {
        {0, 65535, 21845, 43689},
        {-1000, 1000, -333, 333},
        {INT32_MIN, INT32_MAX, -715827882, 715827882},  // overflows 32-bit sums
        {5, 5, 5, 5},
    };
    for (const Case& c : cases) {
        // Each case has its own fake and manager, so a range set for one case cannot reach
        // another.
        fakedi::Input local;
        fakedi::Pad& pad = local.AddPad("pad");
        pad.device.rangeMin = c.min;
        pad.device.rangeMax = c.max;
        fakedi::Installed in(&local);
        CInputManager m;
        ASSERT_TRUE(m.Initialize(nullptr));
        DRefPtr<CInputDevice> d = m.GetDevice(1);
        ASSERT_TRUE(d);
        EXPECT_EQ(d->xLow, c.low) << c.min << ".." << c.max;
        EXPECT_EQ(d->xHigh, c.high) << c.min << ".." << c.max;
        EXPECT_EQ(d->yLow, c.low);
        EXPECT_EQ(d->yHigh, c.high);
        m.Finalize();
    }
    // A range that cannot be read gives thresholds of 0.
    fakedi::Pad& pad = fake.AddPad("pad");
    pad.device.rangeFails = true;
    ASSERT_TRUE(Start());
    DRefPtr<CInputDevice> d = manager.GetDevice(1);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->xLow, 0);
    EXPECT_EQ(d->yHigh, 0);
}

TEST_F(InputTest, AScriptedPadGivesDirectionsButtonsAndOneEventPerChange)
{
    fakedi::Pad& pad = fake.AddPad("pad");
    // Both axes start at 32767, between the thresholds, so the first poll sees no direction and
    // queues no event.
    pad.device.joy.lX = pad.device.joy.lY = 32767;
    ASSERT_TRUE(Start());
    DRefPtr<CInputDevice> d = manager.GetDevice(1);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->buttonCount, 12);
    d->Poll();
    EXPECT_TRUE(Events(*d).empty());

    // Pad button 0 reads as logical button 4. Later pad buttons 2, 3 and 5 read as 6, 7 and 9, so
    // pad button n is logical n + 4.
    pad.device.Button(0, true);
    d->Poll();
    std::vector<Event> e = Events(*d);
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].button, 4);
    EXPECT_EQ(e[0].state, 1);
    EXPECT_TRUE(d->GetState(4));
    d->Poll();
    EXPECT_TRUE(Events(*d).empty());  // still held: no change

    pad.device.Button(0, false);
    pad.device.joy.lX = 21844;  // left
    pad.device.joy.lY = 43690;  // down
    d->Poll();
    e = Events(*d);
    // The events come in logical-button order: down (1) and left (2) as presses (state 1), then
    // button 4's release (state 2). Indices 36 and -1 are out of range and read as released.
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(e[0].button, 1);
    EXPECT_EQ(e[0].state, 1);
    EXPECT_EQ(e[1].button, 2);
    EXPECT_EQ(e[1].state, 1);
    EXPECT_EQ(e[2].button, 4);
    EXPECT_EQ(e[2].state, 2);
    EXPECT_FALSE(d->GetState(36));
    EXPECT_FALSE(d->GetState(-1));
    // The thresholds themselves are not past them.
    pad.device.joy.lX = 21845;
    pad.device.joy.lY = 43689;
    d->Poll();
    EXPECT_FALSE(d->GetState(1));
    EXPECT_FALSE(d->GetState(2));
}

TEST_F(InputTest, ARawPadEventSkipsSlidersAndPovsAndAnOverflowStillDelivers)
{
    fakedi::Pad& pad = fake.AddPad("pad");
    ASSERT_TRUE(Start());
    DRefPtr<CInputDevice> d = manager.GetDevice(1);
    ASSERT_TRUE(d);
    auto* raw = static_cast<DJoystickDevice*>(d->device.Get());
    // Polling first fixes the buffer; the records added after it are what GetEvent returns.
    raw->Poll();  // the records after this poll are what queries see
    pad.device.overflow = true;
    // Slider and POV records produce no event. The Y axis arrives as code 1 with its value 100,
    // and button 31 arrives as code 37, even with the overflow flag set.
    pad.device.Record(DIJOFS_SLIDER(0), 7);
    pad.device.Record(DIJOFS_POV(1), 9000);
    pad.device.Record(DIJOFS_Y, 100);
    pad.device.Record(DIJOFS_BUTTON(31), 0x80);
    int32_t code = 0, data = 0;
    ASSERT_TRUE(raw->GetEvent(&code, &data));
    EXPECT_EQ(code, 1);
    EXPECT_EQ(data, 100);
    EXPECT_TRUE(raw->HasEvent());
    ASSERT_TRUE(raw->GetEvent(&code, &data));
    EXPECT_EQ(code, 37);
    EXPECT_FALSE(raw->HasEvent());
    EXPECT_FALSE(raw->GetEvent(&code, &data));
}

TEST_F(InputTest, AFailedFetchIsRetriedOnceAfterAcquireAndAPersistentFailureReadsAsReleased)
{
    fakedi::Pad& pad = fake.AddPad("pad");
    pad.device.capsFlags = DIDC_POLLEDDATAFORMAT;
    pad.device.joy.lX = pad.device.joy.lY = 32767;
    ASSERT_TRUE(Start());
    DRefPtr<CInputDevice> d = manager.GetDevice(1);
    ASSERT_TRUE(d);
    pad.device.Button(2, true);
    // Poll, state fetch and buffered-data fetch each fail once. Each failure costs one acquire and
    // a retry, giving 3 acquires, and the button still reads as held.
    pad.device.pollFailures = 1;
    pad.device.stateFailures = 1;
    pad.device.dataFailures = 1;
    int acquires = pad.device.acquires;
    d->Poll();
    EXPECT_EQ(pad.device.acquires - acquires, 3);
    EXPECT_TRUE(d->GetState(6));

    // A persistent loss makes every button read as released. The one release event is queued on
    // that poll, and the next poll queues nothing because the state is unchanged.
    pad.device.lost = true;
    d->Poll();
    EXPECT_FALSE(d->GetState(6));
    std::vector<Event> e = Events(*d);
    ASSERT_EQ(e.size(), 1u);  // the release as seen through the failure
    EXPECT_EQ(e[0].state, 2);
    d->Poll();
    EXPECT_TRUE(Events(*d).empty());
}

TEST_F(InputTest, APadThatCannotBeOpenedGivesNothingAndIsTriedAgain)
{
    fake.AddPad("pad");
    // The first open fails and is not remembered as a failure, so the next GetDevice opens the
    // pad.
    fake.padCreateFailures = 1;
    ASSERT_TRUE(Start());
    EXPECT_FALSE(manager.GetDevice(1));
    EXPECT_TRUE(manager.GetDevice(1));
}

TEST_F(InputTest, TheKeyboardAdapterMapsKeysToLogicalButtons)
{
    ASSERT_TRUE(Start());
    DRefPtr<CInputDevice> k = manager.GetDevice(0);
    ASSERT_TRUE(k);
    EXPECT_EQ(k->buttonCount, 32);
    struct Case {
        std::vector<int> keys;
        std::vector<int> held;
    };
    // The codes are DirectInput scan codes. Up, down, left and right map to 0 to 3, Z, Enter and
    // Space to 4, and Escape and X to 5; A has no default button.
    const Case cases[] = {
        {{0xC8}, {0}},
        {{0xC8, 0xD0}, {1}},  // up and down: the later scan code wins
        {{0xCB, 0xCD}, {3}},  // left and right: right
        {{0x2C}, {4}},
        {{0x1C, 0x39}, {4}},
        {{0x01, 0x2D}, {5}},
        {{0x1E}, {}},  // A: no button by default
    };
    for (const Case& c : cases) {
        std::memset(fake.keyboard.keys, 0, sizeof fake.keyboard.keys);
        for (int key : c.keys)
            fake.keyboard.keys[key] = 0x80;
        k->Poll();
        for (int b = 0; b < INPUT_BUTTON_COUNT; ++b) {
            bool want = std::find(c.held.begin(), c.held.end(), b) != c.held.end();
            EXPECT_EQ(k->GetState(b), want) << "button " << b << " with key " << c.keys[0];
        }
    }
    // The key map: only codes 0-255 and buttons 0-35 are stored.
    manager.MapKey(0x1E, 7);
    manager.MapKey(0x1E, 36);
    manager.MapKey(256, 4);
    manager.MapKey(-1, 4);
    manager.MapKey(0x2C, -1);
    EXPECT_EQ(manager.GetAdapter().GetMapping(0x1E), 7);
    EXPECT_EQ(manager.GetAdapter().GetMapping(0x2C), 4);
    std::memset(fake.keyboard.keys, 0, sizeof fake.keyboard.keys);
    fake.keyboard.keys[0x1E] = 0x80;
    k->Poll();
    EXPECT_TRUE(k->GetState(7));
    // After a reset A reads 36, the value for an unmapped key, which is outside the 0 to 35 button
    // range, and up returns to 0.
    manager.ResetKeyMap();
    EXPECT_EQ(manager.GetAdapter().GetMapping(0x1E), 36);
    EXPECT_EQ(manager.GetAdapter().GetMapping(0xC8), 0);
}

TEST_F(InputTest, RawKeyEventsArriveAfterTheLastClear)
{
    ASSERT_TRUE(Start());
    fake.keyboard.Key(0x2C, true);
    fake.keyboard.Key(0x2C, false);
    // The press and release queued before this poll are dropped. A key that changes afterwards is
    // delivered without another poll, until the fetched event has been read.
    manager.PollKeyboard();  // fetched and dropped
    fake.keyboard.Key(0x10, true);
    EXPECT_TRUE(manager.HasKeyEvent());
    int32_t code = 0, state = 0;
    ASSERT_TRUE(manager.GetKeyEvent(&code, &state));
    EXPECT_EQ(code, 0x10);
    EXPECT_EQ(state, 1);
    EXPECT_TRUE(manager.GetKeyState(0x10));
    EXPECT_FALSE(manager.GetKeyEvent(&code, &state));
    // A release after the fetch shows only after the next poll.
    fake.keyboard.Key(0x10, false);
    EXPECT_FALSE(manager.HasKeyEvent());
    manager.PollKeyboard();
    ASSERT_TRUE(manager.GetKeyEvent(&code, &state));
    EXPECT_EQ(code, 0x10);
    EXPECT_EQ(state, 2);
    EXPECT_FALSE(manager.GetKeyState(0x10));
    EXPECT_FALSE(manager.GetKeyState(256));
    EXPECT_FALSE(manager.GetKeyState(-1));
}

TEST_F(InputTest, TheMouseQueueKeepsOneMoveAndHoldsSixtyFourEvents)
{
    ASSERT_TRUE(Start());
    // Move events (type 3) collapse into one entry that keeps its first place and the latest
    // coordinates (69, 138). Events pushed after a ClearMouse become readable only at the next
    // ClearMouse.
    manager.PushMouseEvent(0, 1, 1);
    for (int i = 0; i < 70; ++i)
        manager.PushMouseEvent(3, i, 2 * i);
    manager.PushMouseEvent(4, 9, 9);
    manager.ClearMouse();
    int32_t t = -1, x = -1, y = -1;
    ASSERT_TRUE(manager.PopMouseEvent(&t, &x, &y));
    EXPECT_EQ(t, 0);
    ASSERT_TRUE(manager.PopMouseEvent(&t, &x, &y));
    EXPECT_EQ(t, 3);
    EXPECT_EQ(x, 69);
    EXPECT_EQ(y, 138);
    ASSERT_TRUE(manager.PopMouseEvent(&t, &x, &y));
    EXPECT_EQ(t, 4);
    EXPECT_FALSE(manager.PopMouseEvent(&t, &x, &y));
    manager.PushMouseEvent(0, 5, 5);
    EXPECT_FALSE(manager.PopMouseEvent(&t, &x, &y));  // until the next clear
    manager.ClearMouse();
    EXPECT_TRUE(manager.PopMouseEvent(&t, &x, &y));

    // 70 non-move events overflow the queue, and only the first 64 are kept, so the last one read
    // has x = 63.
    for (int i = 0; i < 70; ++i)
        manager.PushMouseEvent(i % 2 ? 4 : 0, i, i);
    manager.ClearMouse();
    int n = 0;
    while (manager.PopMouseEvent(&t, &x, &y))
        ++n;
    EXPECT_EQ(n, 64);
    EXPECT_EQ(x, 63);
    manager.ClearMouse();
    EXPECT_FALSE(manager.HasMouseEvent());
}

// The host functions over the unit's own manager, with a scripted pad.
class InputHostTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The pad is added before the global manager initializes, so it is enumerated as device 1.
        // The fake is declared before the installation member, which must be constructed with its
        // address.
        pad = &fake.AddPad("Scripted Pad");
        pad->device.joy.lX = pad->device.joy.lY = 32767;  // centred
        ASSERT_TRUE(TheInputManager().Initialize(nullptr));
    }
    void TearDown() override { TheInputManager().Finalize(); }
    fakedi::Input fake;
    fakedi::Installed installed{&fake};
    fakedi::Pad* pad = nullptr;
};

TEST_F(InputHostTest, AScriptedPadDrivesTheJoystickFunctions)
{
    // Two devices: the keyboard and the one scripted pad.
    EXPECT_EQ(ksGetInputCount(), 2);
    char name[32];
    ksGetInputName(name, sizeof name, 1);
    EXPECT_STREQ(name, "Scripted Pad");
    ksHandle h = ksGetInputDevice(1);
    ASSERT_NE(h, nullptr);
    // ksClearInput polls the device. With nothing changed no event is queued, and a failed
    // ksGetInputEvent leaves its outputs untouched.
    ksClearInput(h);
    int32_t button = -1, state = -1;
    EXPECT_EQ(ksGetInputEvent(&button, &state, h), 0);
    EXPECT_EQ(button, -1);  // nothing written

    pad->device.Button(3, true);
    // An Y of 0 is past the low threshold of 0..65535, so up (button 0) is held together with pad
    // button 3 (logical 7).
    pad->device.joy.lY = 0;  // up (range 0..65535)
    ksClearInput(h);
    EXPECT_EQ(ksGetInputState(h, 0), 1);
    EXPECT_EQ(ksGetInputState(h, 7), 1);
    EXPECT_EQ(ksGetInputState(h, 36), 0);
    ASSERT_EQ(ksGetInputEvent(&button, &state, h), 1);
    EXPECT_EQ(button, 0);
    EXPECT_EQ(state, 1);
    ASSERT_EQ(ksGetInputEvent(&button, &state, h), 1);
    EXPECT_EQ(button, 7);
    EXPECT_EQ(state, 1);
    EXPECT_EQ(ksGetInputEvent(&button, &state, h), 0);

    pad->device.Button(3, false);
    ksClearInput(h);
    ASSERT_EQ(ksGetInputEvent(&button, &state, h), 1);
    EXPECT_EQ(button, 7);
    EXPECT_EQ(state, 2);
    EXPECT_EQ(ksGetInputState(h, 7), 0);
    EXPECT_EQ(ksGetInputState(h, 0), 1);

    size_t cells = HostLiveCellCount();
    // Destroying the handle frees exactly one host cell, and a later call on that handle reads 0.
    ksDestroyInput(h);
    EXPECT_EQ(HostLiveCellCount(), cells - 1);
    // A destroyed handle is refused.
    EXPECT_EQ(ksGetInputState(h, 0), 0);
}

TEST_F(InputHostTest, MissingDevicesGiveNullAndNamesAreCutWithATerminator)
{
    EXPECT_EQ(ksGetInputDevice(2), nullptr);
    EXPECT_EQ(ksGetInputDevice(-1), nullptr);
    char buffer[8];
    std::memset(buffer, 'x', sizeof buffer);
    // With a size of 4 the name is cut to 3 bytes plus a terminator, and byte 4 is left alone. A
    // size of 0 writes nothing at all, and a missing device gives an empty name.
    ksGetInputName(buffer, 4, 0);
    EXPECT_EQ(std::string(buffer, 4), std::string("キーボード", 3) + '\0');
    EXPECT_EQ(buffer[4], 'x');
    std::memset(buffer, 'x', sizeof buffer);
    ksGetInputName(buffer, 0, 0);
    EXPECT_EQ(buffer[0], 'x');
    ksGetInputName(buffer, sizeof buffer, 5);
    EXPECT_STREQ(buffer, "");
    ksHandle keyboard = ksGetInputKeyboard();
    ASSERT_NE(keyboard, nullptr);
    EXPECT_EQ(ksGetInputState(keyboard, 4), 0);
    ksDestroyInput(keyboard);
}

TEST_F(InputHostTest, ClearKeyDropsTheKeyEventsBeforeIt)
{
    fake.keyboard.Key(0x2C, true);
    fake.keyboard.Key(0x2C, false);
    // ksClearKey drops the Z events queued before it, so the first key event read is the X press.
    ksClearKey();
    fake.keyboard.Key(0x2D, true);
    int32_t code = -1, state = -1;
    ASSERT_EQ(ksGetKeyEvent(&code, &state), 1);
    EXPECT_EQ(code, 0x2D);
    EXPECT_EQ(state, 1);
    EXPECT_EQ(ksGetKeyState(0x2D), 1);
    ksMapInputKey(0x2D, 9);
    EXPECT_EQ(TheInputManager().GetAdapter().GetMapping(0x2D), 9);
    // Button 36 is out of range, so the mapping of 9 made just before stays.
    ksMapInputKey(0x2D, 36);
    EXPECT_EQ(TheInputManager().GetAdapter().GetMapping(0x2D), 9);
    TheInputManager().ResetKeyMap();
    ksClearMouse();
    int32_t t = -1, x = -1, y = -1;
    // After a clear with no mouse events queued, ksGetMouse returns 0 and leaves its outputs as
    // they were.
    EXPECT_EQ(ksGetMouse(&t, &x, &y), 0);
    EXPECT_EQ(t, -1);
}

// The event wait polls a registered pad and ends on its change. (A wait
// ends at once when no script runs: one task stays in the list.)
TEST_F(InputHostTest, AWaitRegisteredOnAPadEndsWhenItsButtonChanges)
{
    // A minimal program that only enters and leaves main, so that a task exists while the wait is
    // registered.
    kvmtool::Bytes image = kvmtool::Assemble(
        "        .globals 1 start=__end\n        .method main\nmain:   enter 0\n        leave\n__end:  end\n");
    VmTask task = VmCreateTask("input_test.mei", image.data(), image.size(), 0, "main", 0, false);
    ASSERT_TRUE(task);
    CEventManager& events = TheEventManager();
    ASSERT_TRUE(events.Initialize());
    ksHandle h = ksGetInputDevice(1);
    ASSERT_NE(h, nullptr);
    // Registers the pad with the event manager. A zero-time wait with the pad unchanged returns
    // false, and one input stays registered.
    ksWaitInputEvent(h);
    EXPECT_FALSE(events.Wait(0));  // no change
    EXPECT_EQ(events.GetInputCount(), 1u);
    pad->device.Button(5, true);
    // Pad button 5 is logical 9; the wait ends on that change, within the 5000 limit.
    EXPECT_TRUE(events.Wait(5000));
    int32_t button = -1, state = -1;
    ASSERT_EQ(ksGetInputEvent(&button, &state, h), 1);
    EXPECT_EQ(button, 9);
    EXPECT_EQ(state, 1);
    events.Finalize();
    ksDestroyInput(h);
    VmEndAllTasks();
}

// The built-in slots of the family, run by a script, over the scripted pad.
std::vector<std::string>* g_errors = nullptr;
// Stores built-in error messages while g_errors points at a test's vector.
void RecordError(const char* message, CVmContext*)
{
    if (g_errors)
        g_errors->push_back(message);
}

class InputBuiltins : public InputHostTest {
protected:
    void SetUp() override
    {
        InputHostTest::SetUp();
        HostRegisterBuiltins();
        g_errors = &errors;
        VmSetBuiltinErrorHandler(&RecordError);
        HostResetInput();  // the keyboard is current, as after a VM reset
    }
    void TearDown() override
    {
        h.Reset();
        // The current input object is cleared before the base TearDown finalizes the global
        // manager.
        VmSetCurrentObject(VALUE_INPUT, DRefPtr<DObject>());
        VmSetBuiltinErrorHandler(nullptr);
        g_errors = nullptr;
        InputHostTest::TearDown();
    }
    // Runs the lines as main; g5 = 1 shows that the script got to its end.
    bool Run(const std::string& body)
    {
        return h.RunBody(body, 8, 5, 10000);
    }
    vmtest::Harness h;
    std::vector<std::string> errors;
};

TEST_F(InputBuiltins, AScriptSelectsTheScriptedPadAndReadsItsButtonsAndEvents)
{
    // g1 gets the device count (2), and g0 ends with the name of device 1.
    ASSERT_TRUE(Run("  call @122 ()\n  mov g1, g0\n  movi g2, 1\n  call @123 (g2)"));
    EXPECT_EQ(h.G(1).ToInt(), 2);
    char buffer[64];
    EXPECT_STREQ(h.G(0).ToText(buffer), "Scripted Pad");

    // Select device 1 (opened centred), press button 2 and hold right, poll,
    // read the events.
    ASSERT_TRUE(Run("  movi g1, 1\n  call @124 (g1)\n  mov g2, g0\n  call @131 (g2)"));
    pad->device.Button(2, true);
    // X at 65535 is right (button 3) and pad button 2 is logical 6. The two events read are right
    // and then button 6, so g3 and g4 hold the second one.
    pad->device.joy.lX = 65535;
    ASSERT_TRUE(Run("  call @126 ()\n"
                    "  movi g1, 6\n  call @127 (g1)\n  mov g6, g0\n"
                    "  call @128 (g3, g4)\n  mov g1, g0\n  call @128 (g3, g4)\n  mov g7, g0\n"
                    "  call @142 ()"));
    EXPECT_EQ(h.G(6).ToInt(), 1);  // button 6 held
    EXPECT_EQ(h.G(1).ToInt(), 1);  // two events: right, then button 6; the last one read
    EXPECT_EQ(h.G(7).ToInt(), 1);
    EXPECT_EQ(h.G(3).ToInt(), 6);
    EXPECT_EQ(h.G(4).ToInt(), 1);
    ASSERT_EQ(h.G(0).kind, VALUE_INPUT);
    EXPECT_EQ(VmCurrentObject(VALUE_INPUT)->Get(), TheInputManager().GetDevice(1).Get());

    // Released: the event says so; with nothing left the variables get 0.
    pad->device.Button(2, false);
    // g6 and g7 are set to 9 first, so the zeros after the second read show that a read with no
    // event left writes 0 into its variables.
    ASSERT_TRUE(Run("  call @126 ()\n  call @128 (g3, g4)\n  mov g1, g0\n  movi g6, 9\n  movi g7, 9\n"
                    "  call @128 (g6, g7)\n  mov g2, g0"));
    EXPECT_EQ(h.G(1).ToInt(), 1);
    EXPECT_EQ(h.G(3).ToInt(), 6);
    EXPECT_EQ(h.G(4).ToInt(), 2);
    EXPECT_EQ(h.G(2).ToInt(), 0);
    EXPECT_EQ(h.G(6).ToInt(), 0);
    EXPECT_EQ(h.G(7).ToInt(), 0);
    EXPECT_TRUE(errors.empty());
}

TEST_F(InputBuiltins, AMissingDeviceAndANonDeviceSelectionAreErrors)
{
    // Device 2 does not exist because only the keyboard and one pad are listed.
    Run("  movi g1, 2\n  call @124 (g1)");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "デバイスを取得できません。\n2 番目のデバイスは存在しません。");
    // An integer selects nothing (type error 501); the device slots then do nothing.
    Run("  movi g1, 3\n  call @131 (g1)");
    EXPECT_EQ(VmCurrentObject(VALUE_INPUT)->Get(), nullptr);
    // With no current device, the state and event slots return 0.
    ASSERT_TRUE(Run("  call @126 ()\n  movi g1, 4\n  call @127 (g1)\n  mov g2, g0\n  call @128 (g3, g4)"));
    EXPECT_EQ(h.G(2).ToInt(), 0);
    EXPECT_EQ(h.G(0).ToInt(), 0);
}

TEST_F(InputBuiltins, TheKeyboardSlotsReadKeysAndTheKeyMap)
{
    // Map A to button 7; press it; device 0 (current after the reset) sees it.
    fake.keyboard.Key(0x1E, true);
    // Key 30 is 0x1E, mapped here to button 7. The clear polls the keyboard, so the press made
    // before it is consumed, and the key-event read gives 0.
    ASSERT_TRUE(Run("  movi g1, 30\n  movi g2, 7\n  call @129 (g1, g2)\n  call @155 ()\n  call @126 ()\n"
                    "  movi g1, 7\n  call @127 (g1)\n  mov g6, g0\n  movi g1, 30\n  call @132 (g1)\n  mov g7, g0\n"
                    "  call @157 (g3, g4)"));
    EXPECT_EQ(h.G(6).ToInt(), 1);
    EXPECT_EQ(h.G(7).ToInt(), 1);
    EXPECT_EQ(h.G(0).ToInt(), 0);  // the press came before the clear
    // The keyboard was read after that clear, so a release that comes now is
    // the next clear's fresh data: the key event after the clear.
    fake.keyboard.Key(0x1E, false);
    ASSERT_TRUE(Run("  call @155 ()\n  call @157 (g3, g4)\n  mov g1, g0\n  call @157 (g6, g7)"));
    EXPECT_EQ(h.G(1).ToInt(), 1);
    EXPECT_EQ(h.G(3).ToInt(), 0x1E);
    EXPECT_EQ(h.G(4).ToInt(), 2);
    EXPECT_EQ(h.G(0).ToInt(), 0);
    // Resetting input also resets the key map, so A reads 36 again.
    HostResetInput();
    EXPECT_EQ(TheInputManager().GetAdapter().GetMapping(0x1E), 36);
}

// The system's DirectInput: the keyboard opens on a window of this process;
// the machine has no pads.
TEST(InputReal, TheSystemKeyboardOpensAndNoPadIsListed)
{
    // The system keyboard is opened against a real window of this process; the test expects a
    // machine with no pads, so only device 0 exists.
    HWND window = CreateWindowExA(0, "STATIC", "input test", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100,
                                  nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(window, nullptr);
    CInputManager manager;
    ASSERT_TRUE(manager.Initialize(window));
    EXPECT_EQ(manager.GetDeviceCount(), 1);
    EXPECT_FALSE(manager.GetDevice(1));
    DRefPtr<CInputDevice> k = manager.GetDevice(0);
    ASSERT_TRUE(k);
    k->Poll();
    EXPECT_FALSE(k->GetState(4));
    EXPECT_TRUE(manager.Finalize());
    DestroyWindow(window);
}
