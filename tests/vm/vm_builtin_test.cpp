// The built-in table and its calling convention: families, the TSS refusal,
// the not-built error naming its slot, registration, the current-object
// registers, and every language built-in against results worked out by hand.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/vm/vm_support.h"
#include "vm/vmbuiltin.h"
#include "vm/vmbuiltinlang.h"
#include "vm/vmbuiltinregs.h"
#include "vm/vmhost.h"
#include "vm/vmsched.h"
#include "vm/vmsignal.h"
#include "vm/vmtask.h"

#include "vm/vmtaskfuncs.h"

using namespace kevra;
using namespace vmtest;

namespace {

// --- a value to put into an argument slot -------------------------------------------------

struct V {
    // Selects which of the other fields Put uses; -1 leaves the cell as it was, and a kind with no
    // case of its own makes a new object of that kind.
    int32_t kind;
    int32_t i;
    float f;
    std::string s;
};
// Each maker fills only the field its kind needs and zeroes the rest, so V values are built in one
// short call inside the case tables.
V I(int32_t n) { return V{VALUE_INT, n, 0, {}}; }
V F(float x) { return V{VALUE_FLOAT, 0, x, {}}; }
// Builds a float from an exact bit pattern, so cases can name values such as the nearest float to
// pi/2 without decimal rounding; memcpy copies the bits without breaking aliasing rules.
V FB(uint32_t bits)
{
    float x;
    std::memcpy(&x, &bits, sizeof x);
    return F(x);
}
V S(const std::string& t) { return V{VALUE_STRING, 0, 0, t}; }
// A value given only by its kind, for arrays and object kinds whose content Put makes itself.
V K(int32_t kind) { return V{kind, 0, 0, {}}; }

// Writes one test value into a script cell, so argument slots and slot 0 can be loaded directly
// before the run.
void Put(CValue& cell, const V& v)
{
    switch (v.kind) {
    case -1: break;
    case VALUE_INT: cell.SetInt(v.i); break;
    case VALUE_FLOAT: cell.SetFloat(v.f); break;
    case VALUE_STRING: cell.SetString(v.s.c_str(), v.s.size()); break;
    // An array argument is a cell set to integer 0 and then given an item "k" holding 1; the cases
    // of slot 266 expect such a cell to report the array kind.
    case VALUE_ARRAY: cell.SetInt(0); cell.GetArrayItem("k")->SetInt(1); break;
    // Every other kind becomes a new object made by the support code;
    // ObjectArgumentsAreCheckedByKind reads it back as a TestObject with an id.
    default: SetNewObject(cell, v.kind); break;
    }
}

// "fb:3f800000": a float with exactly this bit pattern; anything else is
// compared with Describe.
std::string DescribeFor(const CValue& v, const std::string& expected)
{
    // The rfind at position 0 is a starts-with test; only a float result gets the bit form, so a
    // result of another kind falls through to Describe and cannot match an "fb:" expectation.
    if (expected.rfind("fb:", 0) == 0 && v.kind == VALUE_FLOAT) {
        uint32_t bits;
        // The float's bits are read with memcpy, so 1.0f prints as fb:3f800000.
        std::memcpy(&bits, &v.data.f, sizeof bits);
        // "fb:" plus eight hex digits and the terminator need 12 bytes, which fit in 16.
        char text[16];
        std::snprintf(text, sizeof text, "fb:%08x", bits);
        return text;
    }
    return Describe(v);
}

// --- recording the run-time errors with a message ----------------------------------------

std::vector<std::string>* g_messages = nullptr;

// The handler given to VmSetBuiltinErrorHandler; it appends each message to the current test's
// vector and ignores the context.
void RecordMessage(const char* message, CVmContext*)
{
    // Outside the fixture (the BuiltinTable and BuiltinTasks tests) g_messages is null and
    // messages are dropped.
    if (g_messages)
        g_messages->push_back(message);
}

// A script that calls one slot with up to three arguments g1..g3 (as f(g1,
// g2, g3)) and then sets g4 to 1, run with the built-in table.
class BuiltinTest : public ::testing::Test {
protected:
    // Points the recorder at this test's vector before any built-in can raise a message.
    void SetUp() override
    {
        g_messages = &messages;
        VmSetBuiltinErrorHandler(RecordMessage);
    }
    // Restores every global setting a test may change (handler, TSS mode, registers), so the next
    // test starts with no handler, TSS off and empty registers.
    void TearDown() override
    {
        // The harness is reset before the registers are cleared; RegistersKeepTheirObjectAlive
        // shows that an object then stays alive until VmClearRegisters.
        h.Reset();
        VmSetBuiltinErrorHandler(nullptr);
        VmSetTssMode(false);
        VmClearRegisters();
        // Clears the pointer to the vector before the fixture that owns it is destroyed.
        g_messages = nullptr;
    }

    // Loads the call of `slot` with `argc` arguments; the globals are set
    // once the method has started (its start clears them).
    void Load(int32_t slot, int argc)
    {
        // Builds "g1, g2, g3" for argc 3 and empty parentheses for argc 0.
        std::string args;
        for (int k = 1; k <= argc; ++k)
            args += (k > 1 ? ", g" : "g") + std::to_string(k);
        // Six globals: g0 takes the result, g1..g3 the arguments, and g4 is set to 1 only once the
        // call has returned and the script goes on.
        std::string listing = ".globals 6 start=__end\n.method main\nmain: enter 0\n"
                              "  call @" + std::to_string(slot) + " (" + args + ")\n"
                              "  movi g4, 1\n  leave\n__end: end\n";
        // Cleared so that each Call sees only the error codes of its own run.
        h.rec.errors.clear();
        ASSERT_TRUE(h.Assemble(listing));
        // Routes every "call @slot" of the script through the built-in table.
        h.ctx->SetHostCall(VmCallBuiltin);
        // ASSERT in a void helper only returns from Load; callers see the failure through the run
        // that follows.
        ASSERT_TRUE(h.Start());
    }

    // Runs slot(args) with g0 holding `before`; true when the script went on
    // to its end.
    bool Call(int32_t slot, const std::vector<V>& args, const V& before = I(-999))
    {
        // Loaded before the globals are filled, since starting the method clears them.
        Load(slot, static_cast<int>(args.size()));
        // With -999 in slot 0 by default, a test can tell a refused or not-built slot (slot 0
        // untouched) from one that wrote a result.
        Put(h.G(0), before);
        for (size_t k = 0; k < args.size(); ++k)
            Put(h.G(static_cast<int>(k) + 1), args[k]);
        // True only when the run finished within 1000 steps and g4 is integer 1, meaning the
        // script passed the call.
        return h.Run(1000) && h.G(4).kind == VALUE_INT && h.G(4).data.i == 1;
    }

    // The harness gives the assembler, the context, the globals through G and the error codes
    // recorded in rec.errors.
    Harness h;
    // Messages recorded through RecordMessage during this test.
    std::vector<std::string> messages;
};

// --- the table -------------------------------------------------------------------------------

TEST(BuiltinTable, EverySlotHasOneFamilyAndTheCountsOfTheIndex)
{
    // Counts per family index; the asserts check each family lies in range before it is used as an
    // index.
    int perFamily[VM_FAMILY_COUNT] = {};
    int refused = 0;
    // Every slot from the first to one before the end slot must have an entry.
    for (int32_t s = VM_BUILTIN_FIRST_SLOT; s < VM_BUILTIN_END_SLOT; ++s) {
        const VmBuiltinInfo* e = VmGetBuiltin(s);
        ASSERT_NE(e, nullptr);
        ASSERT_GE(e->family, 0);
        ASSERT_LT(e->family, VM_FAMILY_COUNT);
        ++perFamily[e->family];
        refused += e->refusedInTss ? 1 : 0;
    }
    // Slots 71 and 356 have no entry; RegistrationReplaces... shows registration refuses them too.
    EXPECT_EQ(VmGetBuiltin(71), nullptr);
    EXPECT_EQ(VmGetBuiltin(356), nullptr);
    // Counted from the index of slots and families.
    const int expected[VM_FAMILY_COUNT] = {
        47,  // language
        14,  // system: 72 93 130 174 210 213 240..243 249 284 302 355
        12,  // time: 86..92 244 248 352..354
        6,   // event: 137 175 176 214 217 230
        5,   // plug-in: 296..300
        18,  // input: 122..129 131 132 141 142 155 157 158 245 309 337
        15,  // net: 218..229 231..233
        21,  // file: 187..191 277..282 285..294
        13,  // path: 192..204
        69,  // image
        21,  // text: 143..147 151 153 154 159 160 211 212 317..325
        19,  // sound: 162..166 338..351
        16,  // stream: 76..81 85 205..207 250 304..308
        8,   // movie: 167..173 215
    };
    // The expected counts add to 284: 47+14+12+6+5+18+15+21+13+69+21+19+16+8 = 284.
    int total = 0;
    for (int f = 0; f < VM_FAMILY_COUNT; ++f) {
        EXPECT_EQ(perFamily[f], expected[f]) << VmBuiltinFamilyName(f);
        total += perFamily[f];
    }
    EXPECT_EQ(total, 284);
    // 81 is also the number of slots in the ranges of TssModeRefusesExactlyTheEightyOneSlots.
    EXPECT_EQ(refused, 81);
}

TEST(BuiltinTable, LanguageSlotsOfThisMachineAreBuilt)
{
    // Every language slot, and the select and get slots of every register.
    std::vector<int32_t> built = {149, 148, 131, 142, 154, 153, 164, 163, 169, 168, 189, 188,
                                  279, 278, 220, 219, 299, 298, 304, 250, 319, 318};
    // The register slots listed above are added to by every language slot found in the loop, and
    // the language count is checked against 47.
    int language = 0;
    for (int32_t s = VM_BUILTIN_FIRST_SLOT; s < VM_BUILTIN_END_SLOT; ++s) {
        if (VmGetBuiltin(s)->family == VM_FAMILY_LANGUAGE) {
            built.push_back(s);
            ++language;
        }
    }
    EXPECT_EQ(language, 47);
    for (int32_t s : built) {
        const VmBuiltinInfo* e = VmGetBuiltin(s);
        // A built slot must have a function and a non-empty name; an empty name would leave the
        // not-built and error messages with nothing to show.
        EXPECT_TRUE(e->built) << s;
        EXPECT_NE(e->function, nullptr) << s;
        EXPECT_STRNE(e->name, "") << s;
    }
    // Slot 162 is the counterexample: not built and with no function.
    EXPECT_FALSE(VmGetBuiltin(162)->built);
    EXPECT_EQ(VmGetBuiltin(162)->function, nullptr);
}

// --- dispatch, the not-built error, registration ------------------------------------------------

TEST_F(BuiltinTest, NotBuiltSlotRaisesTheErrorNamingItsSlotAndTheScriptGoesOn)
{
    // Slot 162 is taken as not built here; the registration tests later unregister it so this
    // stays true.
    ASSERT_FALSE(VmGetBuiltin(162)->built);  // sound: built later by its unit
    EXPECT_TRUE(Call(162, {I(1), S("a.wav")}));
    ASSERT_EQ(messages.size(), 1u);
    // The message is compared byte for byte; the next check only needs the slot number in
    // brackets.
    EXPECT_EQ(messages[0], "未実装の組み込み関数 [162] です。");
    EXPECT_NE(messages[0].find("[162]"), std::string::npos);
    // A not-built slot leaves slot 0 as it was and raises no VM error code, only the message.
    EXPECT_EQ(Describe(h.G(0)), "i:-999");
    EXPECT_TRUE(h.rec.errors.empty());
}

// Calls each slot that is not built with no arguments and expects exactly one message naming that
// slot.
TEST_F(BuiltinTest, EveryNotBuiltSlotNamesItself)
{
    for (int32_t s = VM_BUILTIN_FIRST_SLOT; s < VM_BUILTIN_END_SLOT; ++s) {
        if (VmGetBuiltin(s)->built)
            continue;
        messages.clear();
        ASSERT_TRUE(Call(s, {}));
        char expected[64];
        ASSERT_EQ(messages.size(), 1u) << s;
        // VmNotBuiltMessage writes the message for slot s into the 64-byte buffer and returns it,
        // so the comparison is against the same text the dispatcher uses.
        EXPECT_EQ(messages[0], VmNotBuiltMessage(s, expected, sizeof expected)) << s;
        EXPECT_NE(messages[0].find("[" + std::to_string(s) + "]"), std::string::npos);
    }
}

// Counts calls, proving the registered function, not the not-built path, ran.
int g_fakeCalls = 0;
void FakeSound(CVmContext* context)
{
    ++g_fakeCalls;
    // With arguments (3, 4) the result is 3*10+4 = 34; reading them the other way round would give
    // 43.
    VmResult(context)->SetInt(VmArgInt(context, 1) * 10 + VmArgInt(context, 2));
}

TEST_F(BuiltinTest, RegistrationReplacesASlotAndArgumentOneIsNearestTheTop)
{
    // Registration succeeds only for a slot inside the table and a non-null function; 71, 356 and
    // a null function are each refused.
    ASSERT_TRUE(VmRegisterBuiltin(162, FakeSound, "fake sound"));
    EXPECT_FALSE(VmRegisterBuiltin(71, FakeSound, "x"));
    EXPECT_FALSE(VmRegisterBuiltin(356, FakeSound, "x"));
    EXPECT_FALSE(VmRegisterBuiltin(162, nullptr, "x"));
    EXPECT_TRUE(VmGetBuiltin(162)->built);
    EXPECT_STREQ(VmGetBuiltin(162)->name, "fake sound");
    g_fakeCalls = 0;
    EXPECT_TRUE(Call(162, {I(3), I(4)}));
    EXPECT_EQ(g_fakeCalls, 1);
    EXPECT_EQ(Describe(h.G(0)), "i:34");
    EXPECT_TRUE(messages.empty());
    // After unregistering, the same call falls back to the not-built message.
    VmUnregisterBuiltin(162);
    EXPECT_FALSE(VmGetBuiltin(162)->built);
    EXPECT_TRUE(Call(162, {I(3), I(4)}));
    EXPECT_EQ(messages.size(), 1u);
}

// --- the exception boundary of built-in calls -------------------------------------------------

void ThrowBadAlloc(CVmContext*) { throw std::bad_alloc(); }
// The three throws cover std::bad_alloc, another std::exception and a value that is no
// std::exception.
void ThrowRuntime(CVmContext*) { throw std::runtime_error("broken"); }
void ThrowInt(CVmContext*) { throw 7; }

TEST_F(BuiltinTest, AnExceptionInsideABuiltInIsARunTimeErrorAndTheScriptGoesOn)
{
    // Pairs each throwing function with the one message its exception must produce.
    struct Case {
        VmBuiltinFunction function;
        const char* message;
    } cases[] = {
        {ThrowBadAlloc, "メモリが足りません"},
        {ThrowRuntime, "組み込み関数 [162] の実行中にエラーが発生しました。"},
        {ThrowInt, "組み込み関数 [162] の実行中にエラーが発生しました。"},
    };
    // Each case registers its function over slot 162, replacing the previous one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        messages.clear();
        ASSERT_TRUE(VmRegisterBuiltin(162, c.function, "throws"));
        bool ended = false;
        // The exception must not leave Call, and ended shows the script still reached g4 after the
        // failed call.
        EXPECT_NO_THROW(ended = Call(162, {I(1)}));
        EXPECT_TRUE(ended);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0], c.message);
        // The context's count of runs under way must be back to 0 once the run has ended.
        EXPECT_EQ(h.ctx->GetRunDepth(), 0);
    }
    // Leaves slot 162 not built for the tests that assert it.
    VmUnregisterBuiltin(162);
}

TEST_F(BuiltinTest, AnExceptionPassingThroughARunLeavesItsDepthAsItWas)
{
    // Any host call, not only the built-in table's: the run's own count of
    // runs under way is restored on the way out.
    Load(162, 0);
    // A host call that throws for every call, with no built-in table in between, so the exception
    // leaves Run itself.
    h.ctx->SetHostCall([](CVmContext*, int32_t) { throw std::runtime_error("host"); });
    EXPECT_THROW(h.ctx->Run(100), std::runtime_error);
    // Even so, Run restores its depth on the way out.
    EXPECT_EQ(h.ctx->GetRunDepth(), 0);
}

// Counts runs of the close handler and calls of the beep hook.
int g_handlerRuns = 0;
int g_beeps = 0;
void CountHandlerRun(CVmContext*) { ++g_handlerRuns; }

TEST_F(BuiltinTest, AHandlerWhoseBuiltInThrowsRunsAgainAtTheNextCloseRequest)
{
    // The close handler counts its run, then calls a built-in that throws.
    // The run-time error ends its run, and the next close request runs it
    // again instead of finding it still running (which only beeps).
    ASSERT_FALSE(VmGetBuiltin(165)->built);
    // Both slots must be free at the start so that registering them here replaces no built
    // function.
    ASSERT_FALSE(VmGetBuiltin(166)->built);
    VmRegisterBuiltin(165, CountHandlerRun, "count");
    VmRegisterBuiltin(166, ThrowBadAlloc, "throws");
    // The hooks are copied, the beep replaced by a counter, and the saved copy restored at the
    // end.
    VmHostHooks saved = VmGetHostHooks();
    VmHostHooks hooks = saved;
    hooks.beep = [] { ++g_beeps; };
    VmSetHostHooks(&hooks);
    g_handlerRuns = 0;
    g_beeps = 0;
    // onclose calls 165, which counts the run, then 166, which throws std::bad_alloc.
    kvmtool::Bytes image = kvmtool::Assemble(
        ".globals 2 start=__end\n.method main\n.method onclose\n"
        "main: end\nonclose: call @165\n call @166\n end\n__end: end\n");
    VmTask main = VmCreateTask("handler_throws.mei", image.data(), image.size(), 0, "main", 0, false);
    ASSERT_TRUE(main);
    // The handler is registered while main is the running task; the running task is cleared again
    // before the signal is raised.
    VmSetRunningTask(main);
    VmRegisterSignalHandler(main->context, EVTSIG_CLOSE, "", 0, "onclose");
    VmSetRunningTask(VmTask());
    ASSERT_TRUE(VmGetSignalHandler(EVTSIG_CLOSE));
    // Two close requests: each must run the handler once more (1, then 2), with no beep for a
    // handler still marked running.
    for (int request = 1; request <= 2; ++request) {
        EXPECT_NO_THROW(VmRaiseSignal(EVTSIG_CLOSE));
        EXPECT_EQ(g_handlerRuns, request);
    }
    EXPECT_EQ(g_beeps, 0);
    // One memory message for each run that threw.
    EXPECT_EQ(messages, std::vector<std::string>(2, "メモリが足りません"));
    // Tasks and handlers are torn down before the hooks are restored and the slots unregistered.
    VmReset();
    VmSetHostHooks(&saved);
    VmUnregisterBuiltin(165);
    VmUnregisterBuiltin(166);
}

// A family's built-in that checks its object argument (argument 2 says
// whether a wrong kind raises).
void CheckImage(CVmContext* context)
{
    // Argument 2 chooses whether a wrong kind raises; the object comes back empty when argument 1
    // is not an image.
    DRefPtr<DObject> image = VmArgObject(context, 1, VALUE_IMAGE, VmArgInt(context, 2) != 0);
    // The result is the object's id, or -1 when VmArgObject gave nothing.
    VmResult(context)->SetInt(image ? dynamic_cast<TestObject*>(image.Get())->id : -1);
}

TEST_F(BuiltinTest, ObjectArgumentsAreCheckedByKind)
{
    // Slot 94 is borrowed; its entry is copied here and put back at the end whether it was built
    // or not.
    const VmBuiltinInfo saved = *VmGetBuiltin(94);
    ASSERT_TRUE(VmRegisterBuiltin(94, CheckImage, "check image"));
    // The right kind gives its object.
    ASSERT_TRUE(Call(94, {K(VALUE_IMAGE), I(1)}));
    // The object Put made for g1; its id must come back in slot 0.
    auto* object = dynamic_cast<TestObject*>(h.G(1).data.obj->handle.Get());
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(Describe(h.G(0)), "i:" + std::to_string(object->id));
    EXPECT_TRUE(h.rec.errors.empty());
    // Another kind: nothing, and code 500 when the built-in checks.
    ASSERT_TRUE(Call(94, {K(VALUE_SOUND), I(1)}));
    EXPECT_EQ(Describe(h.G(0)), "i:-1");
    EXPECT_EQ(h.rec.errors, std::vector<int32_t>{500});
    // An integer with checking off gives -1 and raises nothing.
    ASSERT_TRUE(Call(94, {I(7), I(0)}));
    EXPECT_EQ(Describe(h.G(0)), "i:-1");
    EXPECT_TRUE(h.rec.errors.empty());
    if (saved.built)
        VmRegisterBuiltin(94, saved.function, saved.name);
    else
        VmUnregisterBuiltin(94);
}

TEST_F(BuiltinTest, ThreeArgumentsArriveInScriptOrder)
{
    // Padding takes (value, fill, width): f(a, b, c) with c deepest.
    EXPECT_TRUE(Call(186, {S("ab"), S("-"), I(5)}));
    // "ab" padded with "-" to width 5 gives "ab---", which holds only if the width (argument 3) is
    // read as the deepest argument.
    EXPECT_EQ(Describe(h.G(0)), "s:ab---");
}

TEST_F(BuiltinTest, AnIndexOutsideTheTableIsAMemoryError)
{
    // Load gives a started context; the script is not run, and the table is called directly.
    Load(182, 0);
    // -1 and VM_BUILTIN_COUNT lie just outside the table; each records VM_ERROR_MEMORY and no
    // message.
    VmCallBuiltin(h.ctx, -1);
    VmCallBuiltin(h.ctx, VM_BUILTIN_COUNT);
    EXPECT_EQ(h.rec.errors, (std::vector<int32_t>{VM_ERROR_MEMORY, VM_ERROR_MEMORY}));
    EXPECT_TRUE(messages.empty());
}

// --- TSS mode ------------------------------------------------------------------------------------

TEST_F(BuiltinTest, TssModeRefusesExactlyTheEightyOneSlots)
{
    // Nineteen inclusive ranges whose sizes add to 81: 3+3+28+9+2+3+1+2+2+1+2+2+1+5+1+2+1+2+11.
    const int32_t ranges[][2] = {{73, 75},   {82, 84},   {94, 121},  {143, 151}, {153, 154},
                                 {159, 161}, {177, 177}, {208, 209}, {211, 212}, {216, 216},
                                 {238, 239}, {246, 247}, {251, 251}, {261, 265}, {267, 267},
                                 {274, 275}, {301, 301}, {315, 316}, {326, 336}};
    // True when slot s falls inside one of the inclusive ranges.
    auto listed = [&](int32_t s) {
        for (const auto& r : ranges)
            if (s >= r[0] && s <= r[1])
                return true;
        return false;
    };
    VmSetTssMode(true);
    ASSERT_TRUE(VmIsTssMode());
    int count = 0;
    for (int32_t s = VM_BUILTIN_FIRST_SLOT; s < VM_BUILTIN_END_SLOT; ++s) {
        // The task slots are not refused and would start tasks or ask to
        // exit; their own tests cover them.
        if (VmTaskBuiltin(s))
            continue;
        // Cleared per slot so the first message belongs to this call.
        messages.clear();
        // Every slot outside the task slots is called with no arguments, built or not.
        ASSERT_TRUE(Call(s, {}, I(-999))) << s;
        // Only the refusal text counts; a not-built slot outside the list shows the not-built
        // message and so counts as not refused, while a listed slot must show the refusal even
        // when not built.
        bool refused = !messages.empty() && messages[0] == VM_TSS_REFUSAL_MESSAGE;
        EXPECT_EQ(refused, listed(s)) << s;
        if (refused) {
            ++count;
            EXPECT_EQ(messages.size(), 1u) << s;
            // A refused call changes nothing, so slot 0 keeps -999.
            EXPECT_EQ(Describe(h.G(0)), "i:-999") << s;  // nothing else happened
        }
    }
    EXPECT_EQ(count, 81);
    EXPECT_EQ(std::string(VM_TSS_REFUSAL_MESSAGE), "TSSモード時はこの関数を使用できません。");
}

TEST_F(BuiltinTest, TssModeRefusesBuiltSlotsOfThe2DFamiliesAndKeepsOthersWorking)
{
    // In TSS mode a built slot of a refused family is refused as well, while slot 182 outside the
    // list still works.
    VmSetTssMode(true);
    // 149 (select image) is built but refused: the register stays as it was.
    EXPECT_TRUE(Call(149, {K(VALUE_IMAGE)}));
    EXPECT_EQ(messages, std::vector<std::string>{VM_TSS_REFUSAL_MESSAGE});
    // The refused select stored nothing, so the image register is still empty.
    EXPECT_TRUE(VmCurrentObject(VALUE_IMAGE)->IsEmpty());
    EXPECT_TRUE(h.rec.errors.empty());
    messages.clear();
    EXPECT_TRUE(Call(182, {S("42")}));
    EXPECT_TRUE(messages.empty());
    // Text "42" through slot 182 gives integer 42.
    EXPECT_EQ(Describe(h.G(0)), "i:42");
    VmSetTssMode(false);
    // With TSS mode off the same select stores its object.
    EXPECT_TRUE(Call(149, {K(VALUE_IMAGE)}));
    EXPECT_TRUE(messages.empty());
    EXPECT_FALSE(VmCurrentObject(VALUE_IMAGE)->IsEmpty());
}

// --- current-object registers -----------------------------------------------------------------

TEST_F(BuiltinTest, SelectAndGetKeepTheSameObject)
{
    // One register's kind with its select slot and its get slot.
    struct Pair {
        int32_t kind, select, get;
    };
    const Pair pairs[] = {{VALUE_IMAGE, 149, 148},  {VALUE_INPUT, 131, 142}, {VALUE_TEXT, 154, 153},
                          {VALUE_SOUND, 164, 163},  {VALUE_MOVIE, 169, 168}, {VALUE_PROFILE, 189, 188},
                          {VALUE_FILE, 279, 278},   {VALUE_NET, 220, 219},   {VALUE_PLUGIN, 299, 298},
                          {VALUE_STREAM, 304, 250}, {VALUE_CHAR, 319, 318}};
    // Each select is given a new object of its kind in g1; the matching get must return the same
    // object in slot 0.
    for (const Pair& p : pairs) {
        ASSERT_TRUE(Call(p.select, {K(p.kind)}));
        std::string object = Describe(h.G(1));
        ASSERT_TRUE(Call(p.get, {}));
        EXPECT_EQ(Describe(h.G(0)), object) << p.get;
        EXPECT_TRUE(messages.empty());
        EXPECT_TRUE(h.rec.errors.empty());
    }
    // Wipe, task and array have no register here, and asking for the current object of a kind
    // without one gives null.
    EXPECT_FALSE(VmHasRegister(VALUE_WIPE));
    EXPECT_FALSE(VmHasRegister(VALUE_TASK));  // the task unit's register
    EXPECT_FALSE(VmHasRegister(VALUE_ARRAY));
    EXPECT_EQ(VmCurrentObject(VALUE_WIPE), nullptr);
}

TEST_F(BuiltinTest, GetWithAnEmptyRegister)
{
    // Starts with every register empty.
    VmClearRegisters();
    // Integer 0, after releasing slot 0's old content.
    for (int32_t s : {163, 168, 188, 219, 250, 253, 278, 298}) {
        ASSERT_TRUE(Call(s, {}, S("old")));
        EXPECT_EQ(Describe(h.G(0)), "i:0") << s;
    }
    // A value of the kind with no object.
    const int32_t objectless[][2] = {{142, VALUE_INPUT}, {148, VALUE_IMAGE}, {153, VALUE_TEXT}, {318, VALUE_CHAR}};
    // These get slots instead give a value of their kind holding no object.
    for (const auto& s : objectless) {
        ASSERT_TRUE(Call(s[0], {}));
        EXPECT_EQ(h.G(0).kind, s[1]) << s[0];
        EXPECT_EQ(h.G(0).Object(), nullptr) << s[0];
    }
}

TEST_F(BuiltinTest, SelectingAnotherKindEmptiesTheRegisterAndOnlyThreeSlotsRaise)
{
    // Each row: select slot, kind, and the code raised when a wrong value is selected (0 for
    // none).
    const int32_t cases[][3] = {
        // select slot, kind, code raised (0: none)
        {149, VALUE_IMAGE, 500}, {131, VALUE_INPUT, 501}, {154, VALUE_TEXT, 502}, {164, VALUE_SOUND, 0},
        {169, VALUE_MOVIE, 0},   {189, VALUE_PROFILE, 0}, {279, VALUE_FILE, 0},   {220, VALUE_NET, 0},
        {299, VALUE_PLUGIN, 0},  {304, VALUE_STREAM, 0}, {319, VALUE_CHAR, 0},
    };
    // The right kind is selected first so that the register is full before each wrong selection.
    for (const auto& c : cases) {
        ASSERT_TRUE(Call(c[0], {K(c[1])}));
        ASSERT_FALSE(VmCurrentObject(c[1])->IsEmpty());
        // An integer, then an object of another kind.
        for (const V& wrong : {I(5), K(c[1] == VALUE_IMAGE ? VALUE_SOUND : VALUE_IMAGE)}) {
            ASSERT_TRUE(Call(c[0], {wrong}));
            // Each wrong selection empties the register, whether or not it raises.
            EXPECT_TRUE(VmCurrentObject(c[1])->IsEmpty()) << c[0];
            // Only the image, input and text selects raise, with 500, 501 and 502; a raising
            // select records one code per call.
            if (c[2])
                EXPECT_EQ(h.rec.errors, std::vector<int32_t>{c[2]}) << c[0];
            else
                EXPECT_TRUE(h.rec.errors.empty()) << c[0];
        }
    }
    // Wrong selections raise codes, never messages.
    EXPECT_TRUE(messages.empty());
}

TEST_F(BuiltinTest, ResetClearsTheRegistersButImageInputAndText)
{
    const int32_t selects[][2] = {{149, VALUE_IMAGE}, {131, VALUE_INPUT}, {154, VALUE_TEXT},
                                  {164, VALUE_SOUND}, {169, VALUE_MOVIE}, {189, VALUE_PROFILE},
                                  {279, VALUE_FILE},  {220, VALUE_NET},   {299, VALUE_PLUGIN},
                                  {304, VALUE_STREAM}, {319, VALUE_CHAR}};
    // Fills all eleven registers before the reset.
    for (const auto& s : selects)
        ASSERT_TRUE(Call(s[0], {K(s[1])}));
    // The harness is reset as well as the machine, so only the registers still hold the objects.
    h.Reset();
    VmReset();
    for (const auto& s : selects) {
        // Image, input and text keep their objects across VmReset; the other eight registers are
        // emptied.
        bool kept = s[1] == VALUE_IMAGE || s[1] == VALUE_INPUT || s[1] == VALUE_TEXT;
        EXPECT_EQ(!VmCurrentObject(s[1])->IsEmpty(), kept) << s[0];
    }
}

TEST_F(BuiltinTest, RegistersKeepTheirObjectAlive)
{
    // Counts live test objects before the select creates one.
    int before = TestObject::live;
    ASSERT_TRUE(Call(164, {K(VALUE_SOUND)}));
    h.Reset();
    // The globals are gone after the harness reset, yet the object stays alive because the sound
    // register holds it.
    EXPECT_EQ(TestObject::live, before + 1);
    VmClearRegisters();
    // Clearing the registers releases it, bringing the count back.
    EXPECT_EQ(TestObject::live, before);
}

// --- the language built-ins, one table ------------------------------------------------------------

struct Case {
    // Slot called by the case.
    int32_t slot;
    // Arguments in script order, g1 first.
    std::vector<V> args;
    const char* expected;  // Describe of slot 0, or "fb:" + float bits
};

// Shift-JIS texts: あいうえお (five double-byte characters), 表示 (trail bytes
// 0x5C and 0xA6), the full-width space.
const std::string kAiueo = "\x82\xa0\x82\xa2\x82\xa4\x82\xa6\x82\xa8";
const std::string kA = "\x82\xa0", kI = "\x82\xa2", kU = "\x82\xa4", kE = "\x82\xa6", kO = "\x82\xa8";
const std::string kHyouji = "\x95\x5c\x8e\xa6";

// Prefixes text the way Describe shows a string.
std::string S_(const std::string& t) { return "s:" + t; }

TEST_F(BuiltinTest, LanguageBuiltinsGiveTheResultsOfTheirRules)
{
    // Expected results built from the characters above.
    const std::string ui = S_(kI + kU), o = S_(kO), eo = S_(kE + kO), a = S_(kA), ueo = S_(kU + kE + kO);
    // aPad: with width 4, "a" plus one two-byte character takes 3 bytes and the next would end at
    // 5, so padding stops at 3. cutA: width 3 keeps three bytes, the first character and then a
    // lone lead byte.
    const std::string aPad = S_("a" + kA), cutA = S_(kA + "\x82");
    // Each case runs in a fresh load, so no case sees a value left by another.
    const std::vector<Case> cases = {
        // 133 sine and 134 cosine from the table: pi/2, -pi/2, 0.
        {133, {FB(0x3FC90FDB)}, "fb:3f800000"},
        {133, {FB(0xBFC90FDB)}, "fb:bf800000"},
        {133, {I(0)}, "fb:00000000"},
        {134, {I(0)}, "fb:3f800000"},
        {134, {FB(0x40490FDB)}, "fb:bf800000"},  // pi: step 2048, cosine entry 3072
        {133, {FB(0x40C90FDB)}, "fb:00000000"},  // 2pi wraps to step 0
        // 310 tangent: the cosine entry of pi/2 is below 1e-6; pi/4 gives 1.
        {310, {FB(0x3FC90FDB)}, "fb:00000000"},
        {310, {FB(0x3F490FDB)}, "fb:3f800000"},
        {310, {I(0)}, "fb:00000000"},
        // 311..314 arc functions of the C library.
        {311, {I(1)}, "fb:3fc90fdb"},
        {311, {I(-1)}, "fb:bfc90fdb"},
        {312, {I(1)}, "fb:00000000"},
        {312, {I(-1)}, "fb:40490fdb"},
        {312, {I(0)}, "fb:3fc90fdb"},
        {313, {I(1)}, "fb:3f490fdb"},
        {313, {F(0)}, "fb:00000000"},
        {314, {I(1), I(-1)}, "fb:4016cbe4"},  // (y, x) = (1, -1): 3pi/4
        {314, {I(0), I(-1)}, "fb:40490fdb"},
        {314, {I(-1), I(0)}, "fb:bfc90fdb"},
        {314, {I(1), I(0)}, "fb:3fc90fdb"},
        {314, {I(0), I(1)}, "fb:00000000"},
        // 252 table square root; a negative argument gives 0.
        {252, {F(4.0f)}, "fb:40000000"},
        {252, {F(0.25f)}, "fb:3f000000"},
        {252, {I(0)}, "fb:00000000"},
        {252, {I(2)}, "fb:3fb504f3"},
        {252, {F(-4.0f)}, "fb:00000000"},
        {252, {S("16")}, "fb:40800000"},
        // 236 degrees to radians, 237 radians to degrees.
        {236, {I(180)}, "fb:40490fdb"},
        {236, {I(0)}, "fb:00000000"},
        {237, {FB(0x40490FDB)}, "fb:43340000"},
        // 182 integer, 183 float, 184 text.
        {182, {F(-2.7f)}, "i:-2"},
        {182, {F(3.0e10f)}, "i:-2147483648"},
        {182, {S("12ab")}, "i:12"},
        {182, {S(" -7")}, "i:-7"},
        {182, {S("ab")}, "i:0"},
        {182, {K(VALUE_IMAGE)}, "i:0"},
        {183, {I(7)}, "f:7."},
        {183, {S("2.5")}, "f:2.5"},
        {183, {K(VALUE_ARRAY)}, "f:0."},
        {184, {F(1.5f)}, "s:1.5"},
        {184, {F(3.0f)}, "s:3."},
        {184, {F(0.05f)}, "s:5.e-002"},
        {184, {I(-12)}, "s:-12"},
        {184, {S("abc")}, "s:abc"},
        {184, {K(VALUE_ARRAY)}, "s:(error)"},
        {184, {K(VALUE_TASK)}, "s:(error)"},
        // 295 round to nearest, halves to even.
        {295, {F(2.5f)}, "i:2"},
        {295, {F(3.5f)}, "i:4"},
        {295, {F(-2.5f)}, "i:-2"},
        {295, {F(2.6f)}, "i:3"},
        {295, {F(1e10f)}, "i:-2147483648"},
        {295, {FB(0x7FC00000)}, "i:-2147483648"},
        {295, {I(7)}, "i:7"},
        {295, {S("-3.5")}, "i:-4"},
        // 185 the data word in hexadecimal.
        {185, {I(255)}, "s:ff"},
        {185, {I(-1)}, "s:ffffffff"},
        {185, {I(0)}, "s:0"},
        {185, {F(1.0f)}, "s:3f800000"},
        {185, {S("xyz")}, "s:xyz"},
        {185, {K(VALUE_ARRAY)}, "s:(error)"},
        {185, {K(VALUE_IMAGE)}, "s:(error)"},
        // 186 padding (value, fill, width).
        {186, {I(7), S("-"), I(4)}, "s:7---"},
        {186, {S("abcdef"), S("x"), I(3)}, "s:abc"},
        {186, {I(7), S("-"), I(0)}, "s:"},
        {186, {I(7), S("-"), I(-5)}, "s:"},
        {186, {F(1.5f), S(""), I(10)}, "s:1.500000"},
        {186, {F(1.5f), S("*"), I(4)}, "s:1.50"},
        {186, {F(0.0078125f), S(""), I(20)}, "s:0.007812"},  // a tie: to even
        {186, {F(1e20f), S(""), I(40)}, "s:100000002004087734272.000000"},  // every digit
        {186, {F(-3.4028235e38f), S(""), I(60)}, "s:-340282346638528859811704183484516925440.000000"},
        {186, {FB(0x7F800000), S("."), I(10)}, "s:1.#INF00.."},
        {186, {FB(0xFFC00000), S(""), I(10)}, "s:-1.#QNAN0"},
        {186, {S("ab"), S("xy"), I(7)}, "s:abxyxyx"},
        {186, {S("a"), S(kA), I(4)}, aPad.c_str()},         // the next あ would end at 5
        {186, {S(kAiueo), S(""), I(3)}, cutA.c_str()},     // the cut splits う
        {186, {K(VALUE_ARRAY), S("."), I(9)}, "s:(error).."},
        {186, {I(-12), S("0"), I(5)}, "s:-1200"},
        // 303 byte length, 180 character count.
        {303, {S("abc")}, "i:3"},
        {303, {S(kA + kI)}, "i:4"},
        {303, {I(12345)}, "i:5"},
        {303, {F(1.5f)}, "i:3"},
        {303, {S("")}, "i:0"},
        {180, {S(kA + kI + "a")}, "i:3"},
        {180, {S(kHyouji)}, "i:2"},
        {180, {S("")}, "i:0"},
        {180, {I(-15)}, "i:3"},
        // 178 characters from the start (text, start, count).
        {178, {S(kAiueo), I(1), I(2)}, ui.c_str()},
        {178, {S(kAiueo), I(-1), I(2)}, "s:"},
        {178, {S(kAiueo), I(5), I(1)}, "s:"},
        {178, {S(kAiueo), I(3), I(10)}, eo.c_str()},
        {178, {S(kAiueo), I(2), I(-1)}, ueo.c_str()},
        {178, {S(kAiueo), I(0), I(0)}, "s:"},
        {178, {S("abcdef"), I(2), I(3)}, "s:cde"},
        {178, {I(12345), I(1), I(2)}, "s:23"},
        // 179 characters from the one `start` before the last.
        {179, {S(kAiueo), I(0), I(1)}, o.c_str()},
        {179, {S(kAiueo), I(1), I(2)}, eo.c_str()},
        {179, {S(kAiueo), I(4), I(1)}, a.c_str()},
        {179, {S(kAiueo), I(5), I(1)}, "s:"},
        {179, {S(kAiueo), I(-1), I(1)}, "s:"},
        {179, {S(kAiueo), I(1), I(-1)}, eo.c_str()},
        {179, {S("abcdef"), I(2), I(0)}, "s:"},
        // 181 equality ignoring ASCII case; each argument its own buffer.
        {181, {S("Main"), S("MAIN")}, "i:1"},
        {181, {S("Main"), S("Main ")}, "i:0"},
        {181, {I(1), I(2)}, "i:0"},
        {181, {I(1), I(1)}, "i:1"},
        {181, {F(1.5f), S("1.5")}, "i:1"},
        {181, {F(1.5f), F(2.5f)}, "i:0"},
        {181, {S(kA), S(kA)}, "i:1"},
        {181, {S(kA), S(kI)}, "i:0"},
        {181, {S(""), S("")}, "i:1"},
        {181, {S("\x83\x41"), S("\x83\x61")}, "i:0"},  // trail bytes 'A' and 'a': two characters
        {181, {S("a\x83\x41"), S("A\x83\x41")}, "i:1"},
        // 266 type codes.
        {266, {I(3)}, "i:0"},
        {266, {F(3)}, "i:1"},
        {266, {S("x")}, "i:2"},
        {266, {K(VALUE_ARRAY)}, "i:3"},
        {266, {K(VALUE_IMAGE)}, "i:4"},
        {266, {K(VALUE_INPUT)}, "i:5"},
        {266, {K(VALUE_TEXT)}, "i:6"},
        {266, {K(VALUE_SOUND)}, "i:7"},
        {266, {K(VALUE_MOVIE)}, "i:8"},
        {266, {K(VALUE_PROFILE)}, "i:9"},
        {266, {K(VALUE_NET)}, "i:10"},
        {266, {K(VALUE_TASK)}, "i:11"},
        {266, {K(VALUE_PLUGIN)}, "i:12"},
        {266, {K(VALUE_FILE)}, "i:13"},
        {266, {K(VALUE_STREAM)}, "i:14"},
        {266, {K(VALUE_WIPE)}, "i:15"},
        {266, {K(VALUE_CHAR)}, "i:16"},
    };
    // Each case must end the script, match its result, and raise neither a message nor an error
    // code.
    for (const Case& c : cases) {
        // The case index comes from the pointer difference into the vector, so a failure names the
        // row.
        SCOPED_TRACE("slot " + std::to_string(c.slot) + " case " + std::to_string(&c - cases.data()));
        ASSERT_TRUE(Call(c.slot, c.args));
        EXPECT_EQ(DescribeFor(h.G(0), c.expected), c.expected);
        EXPECT_TRUE(messages.empty());
        EXPECT_TRUE(h.rec.errors.empty());
    }
}

TEST_F(BuiltinTest, ResultSlotAsArgument)
{
    // f(g0): slot 0 is both the argument and the result.
    Load(184, 0);
    // Load left a context; the listing below replaces its script.
    ASSERT_TRUE(h.ctx);
    // Slot 0 holds "abcdef" and is passed as argument 1 while also receiving the result.
    const std::string listing = ".globals 2 start=__end\n.method main\nmain: enter 0\n"
                                "  movs g0, \"abcdef\"\n  call @178 (g0, g1, g1)\n  leave\n__end: end\n";
    ASSERT_TRUE(h.Assemble(listing));
    h.ctx->SetHostCall(VmCallBuiltin);
    ASSERT_TRUE(h.Start());
    // g1 is set after Start, since the start clears the globals.
    h.G(1).SetInt(2);
    ASSERT_TRUE(h.Run(100));
    // Start 2 and count 2 over "abcdef" give "cd": the text is read from slot 0 before the result
    // overwrites it.
    EXPECT_EQ(Describe(h.G(0)), "s:cd");
}

TEST_F(BuiltinTest, PadBeyondTheLongestTextIsAMemoryError)
{
    // A width of 2147483647 cannot be allocated: the result is an empty text and VM_ERROR_MEMORY
    // is recorded.
    ASSERT_TRUE(Call(186, {I(1), S("x"), I(2147483647)}));
    EXPECT_EQ(Describe(h.G(0)), "s:");
    EXPECT_EQ(h.rec.errors, std::vector<int32_t>{VM_ERROR_MEMORY});
}

TEST_F(BuiltinTest, PadFillIsCutTo255Bytes)
{
    std::string fill(300, 'a');
    // Byte 255 is the 256th; with the fill cut to 255 bytes it never appears in the 600-byte
    // result.
    fill[255] = 'b';  // never used: the fill restarts after byte 255
    ASSERT_TRUE(Call(186, {S(""), S(fill), I(600)}));
    ASSERT_EQ(h.G(0).kind, VALUE_STRING);
    EXPECT_EQ(std::string(h.G(0).data.s), std::string(600, 'a'));
}

// The float with bit pattern b, used where an expected value is given by its bits.
float Bits(uint32_t b)
{
    float x;
    std::memcpy(&x, &b, sizeof x);
    return x;
}

TEST_F(BuiltinTest, NormaliseStepsTheVariableOnceAndLeavesSlotZero)
{
    // The floats nearest to 2pi and pi.
    const float twoPi = 6.2831855f, pi = 3.1415927f;
    struct N {
        int32_t slot;
        V in;
        float out;
    };
    // Slot 235 moves a value by 2pi once: -1 becomes 5.2831855, and -7 only to about -0.717.
    // Values 3 and 2pi stay as they are. Slot 135 does the same with pi.
    const N cases[] = {
        {235, I(-1), Bits(0x40A90FDB)},  // 5.2831855
        {235, F(-7.0f), -7.0f + twoPi},  // once only: about -0.717
        {235, F(7.0f), 7.0f - twoPi},
        {235, F(3.0f), 3.0f},
        {235, F(twoPi), twoPi},
        {235, S("-1"), Bits(0x40A90FDB)},
        {235, K(VALUE_ARRAY), 0.0f},
        {135, F(4.0f), 4.0f - pi},
        {135, I(-1), -1.0f + pi},
        {135, F(1.0f), 1.0f},
    };
    for (const N& c : cases) {
        // Slot 0 starts as "kept" and must keep it: the result goes to the variable given as
        // argument 1 (g1).
        ASSERT_TRUE(Call(c.slot, {c.in}, S("kept")));
        EXPECT_EQ(Describe(h.G(0)), "s:kept");
        ASSERT_EQ(h.G(1).kind, VALUE_FLOAT) << c.slot;
        // Compared exactly, because the expected values are computed in float arithmetic too.
        EXPECT_EQ(h.G(1).data.f, c.out) << c.slot;
    }
}

// --- the task, signal and exit slots through the table, under the scheduler ---------------------

std::vector<std::string> g_trace;

// Slot 130 (a system slot, built later) stands in for a trace in this test.
void Trace(CVmContext* c)
{
    // Argument 1 read as text, so an integer is traced as its decimal digits ("11").
    VmArgText text(c, 1);
    g_trace.push_back(text.Get());
}

TEST(BuiltinTasks, EveryTaskSignalAndExitSlotThroughTheTable)
{
#ifdef _WIN32
    // Error boxes are written to this file, which the end of the test checks for emptiness.
    _putenv("KESTRUNE_TEST_UI=vm_builtin_test_boxes.txt");
#else
    setenv("KESTRUNE_TEST_UI", "vm_builtin_test_boxes.txt", 1);
#endif
    // Slot 130 is borrowed for the trace and restored at the end.
    const VmBuiltinInfo saved = *VmGetBuiltin(130);
    ASSERT_TRUE(VmRegisterBuiltin(130, Trace, "trace"));
    VmSetTaskHostCall(nullptr);  // the built-in table
    // Passing null selects the built-in table, which the ASSERT confirms.
    ASSERT_EQ(VmGetTaskHostCall(), VmCallBuiltin);
    // No host hooks, a virtual program folder and a clean machine before the tasks are created.
    VmSetHostHooks(nullptr);
    VmSetProgramFolder("/virtual/");
    VmReset();
    g_trace.clear();
    // Tasks of one script share slot 0; each method keeps its values in locals.
    const std::string listing = R"(
        .globals 2 start=__end
        .export main
        .export worker
        .export worker3
        .export handler
        .method main
        .method worker
        .method worker2
        .method worker3
        .method handler
        .method handler2

main:   enter 7
        call  @254 ()              ; the running task
        mov   l0, g0
        call  @266 (l0)
        call  show (g0)            ; 11
        movs  l1, ""
        movi  l2, 1
        movi  l3, 21
        call  @272 (l1, l2, l3)    ; worker on export 1 with argument 21
        mov   l4, g0
        call  @255 (l4)
        call  @253 ()
        eq    l5, g0, l4
        call  show (l5)            ; 1: the current task is the worker
        call  @258 ()
        call  show (g0)            ; 0: it has not ended
        call  @234 ()              ; yield: the worker has its turn
        call  @259 ()
        call  show (g0)            ; 42, its result
        call  @258 ()
        call  show (g0)            ; 1
        call  @268 ()
        call  show (g0)            ; 5, its argument cell
        movs  l2, "worker2"
        movi  l3, 8
        call  @273 (l1, l2, l3)    ; worker2 by name with argument 8
        mov   l4, g0
        call  @255 (l4)
        call  @268 ()
        call  show (g0)            ; 8
        movi  l3, 9
        call  @270 (l3)            ; its argument becomes 9
        call  @276 ()              ; switch: main yields, worker2 runs next
        call  @259 ()
        call  show (g0)            ; 77
        movi  l2, 2
        call  @138 (l1, l2)        ; worker3 on export 2
        mov   l4, g0
        call  @255 (l4)
        movi  l3, 3
        call  @256 (l3)            ; ends it with 3 before it runs
        call  @259 ()
        call  show (g0)            ; 3
        call  @258 ()
        call  show (g0)            ; 1
        movs  l2, "worker3"
        call  @156 (l1, l2)        ; worker3 again, by name
        call  @266 (g0)
        call  show (g0)            ; 11
        movi  l0, 5
        call  @140 (l0)            ; no signal 5: nothing
        movi  l0, 0
        movi  l2, 3
        call  @139 (l0, l1, l2)    ; the close handler: export 3
        call  @140 (l0)            ; runs it to its end
        movs  l2, "handler2"
        call  @152 (l0, l1, l2)    ; replaced by a method
        call  @140 (l0)
        movs  l6, "main: exit"
        call  show (l6)
        call  @136 ()              ; every task of list 0 stops
        movs  l6, "main: not reached"
        call  show (l6)
        leave

worker: enter 2
        call  @269 ()
        call  show (g0)            ; 21
        movi  l0, 5
        call  @271 (l0)
        movi  l0, 42
        call  @257 (l0)            ; ends with 42 after this instruction
        movs  l0, "worker: not reached"
        call  show (l0)
        leave

worker2: enter 2
        call  @269 ()
        call  show (g0)            ; 9
        movi  l0, 77
        call  @283 (l0)            ; ends with 77; the current task is itself
        movs  l0, "worker2: not reached"
        call  show (l0)
        leave

worker3: enter 2
        movs  l0, "worker3: not reached"
        call  show (l0)
        leave

handler: enter 2
        movs  l0, "handler"
        call  show (l0)
        leave

handler2: enter 2
        movs  l0, "handler2"
        call  show (l0)
        leave

show:   enter 0
        call  @130 (a1)
        leave

__end:  end
)";
    kvmtool::Bytes image = kvmtool::Assemble(listing, "tasks");
    // The task's path lies in the program folder set above.
    VmTask main = VmCreateTask("/virtual/tasks.mei", image.data(), image.size(), 0, "main", 0, true);
    ASSERT_TRUE(main);
    ASSERT_TRUE(VmStartTask(main));
    // Runs every task until none is left to run.
    VmRunScheduler();
    // Order of the trace: main shows 11, 1 and 0; its yield lets worker show 21. Main then shows
    // 42, 1, 5 and 8; its switch lets worker2 show 9. Main shows 77, 3, 1 and 11, then come the
    // two handlers and the exit line.
    EXPECT_EQ(g_trace, (std::vector<std::string>{"11", "1", "0", "21", "42", "1", "5", "8", "9", "77", "3", "1",
                                                 "11", "handler", "handler2", "main: exit"}));
    // The exit slot stopped every task of list 0.
    EXPECT_TRUE(VmTaskLists(0).IsEmpty());
    VmFinalize();
    // Back to the built-in table after finalizing.
    VmSetTaskHostCall(nullptr);
    if (saved.built)
        VmRegisterBuiltin(130, saved.function, saved.name);
    else
        VmUnregisterBuiltin(130);
    // No error box: nothing was refused.
    std::FILE* boxes = std::fopen("vm_builtin_test_boxes.txt", "rb");
    // Stays 0 when no box file was written.
    long boxBytes = 0;
    if (boxes) {
        std::fseek(boxes, 0, SEEK_END);
        boxBytes = std::ftell(boxes);
        std::fclose(boxes);
    }
    EXPECT_EQ(boxBytes, 0);
    std::remove("vm_builtin_test_boxes.txt");
}

// --- the date -------------------------------------------------------------------------------------

int g_clockCalls = 0;
// Every field is fixed except the second, which counts the calls, so the second call gives 2.
void FakeClock(VmLocalTime* t)
{
    ++g_clockCalls;
    *t = VmLocalTime{2026, 12, 1, 14, 18, 30, g_clockCalls, 250};
}

TEST_F(BuiltinTest, DateFillsSlotZeroAsAnArrayAndUpdatesTheSameArray)
{
    // The fake clock is installed before the run and removed right after it.
    VmSetClock(FakeClock);
    g_clockCalls = 0;
    // The date goes to g0, g1 takes the same array, and a second call fills g0 again.
    const std::string listing = ".globals 3 start=__end\n.method main\nmain: enter 0\n"
                                "  call @260 ()\n  mov g1, g0\n  call @260 ()\n  leave\n__end: end\n";
    ASSERT_TRUE(h.Assemble(listing));
    h.ctx->SetHostCall(VmCallBuiltin);
    ASSERT_TRUE(h.Start());
    // Slot 0 starts as text; the first call replaces it with an array.
    h.G(0).SetString("old");
    ASSERT_TRUE(h.Run(100));
    VmSetClock(nullptr);
    // One clock read per call.
    EXPECT_EQ(g_clockCalls, 2);
    const std::string expected =
        "arr:[year=i:2026,month=i:12,week=i:1,day=i:14,hour=i:18,minute=i:30,second=i:2,millisecond=i:250]";
    EXPECT_EQ(Describe(h.G(0)), expected);
    EXPECT_EQ(Describe(h.G(1)), expected);  // the variable shares the updated array
}

TEST_F(BuiltinTest, DateFromTheSystemClockIsPlausible)
{
    // The real clock is read, so only the year floor and the ranges of month, week and millisecond
    // are checked.
    ASSERT_TRUE(Call(260, {}));
    CValue& r = h.G(0);
    ASSERT_EQ(r.kind, VALUE_ARRAY);
    EXPECT_GE(r.GetArrayItem("year")->data.i, 2024);
    EXPECT_GE(r.GetArrayItem("month")->data.i, 1);
    EXPECT_LE(r.GetArrayItem("month")->data.i, 12);
    EXPECT_LE(r.GetArrayItem("week")->data.i, 6);
    EXPECT_LE(r.GetArrayItem("millisecond")->data.i, 999);
}

}  // namespace
