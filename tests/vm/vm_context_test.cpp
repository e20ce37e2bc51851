// Execution contexts: starting, shared globals, the call stack, operand
// decoding, argument pairs, slot operations and the checks on malformed code.
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/vm/vm_support.h"

using namespace kevra;
using namespace vmtest;

namespace {

const std::vector<int32_t> kNoErrors;
const std::vector<int32_t> kOneError{VM_ERROR_MEMORY};

// A program with four globals whose main runs `body` and ends.
std::string Program(const std::string& body, int globals = 4)
{
    return ".globals " + std::to_string(globals) + " start=e\n.method main\nmain:\n" + body + "\ne: end\n";
}

TEST(VmContext, StartStopRestart)
{
    Harness h;
    ASSERT_TRUE(h.Assemble(Program("movi g0, 1\njmp e\nsecond: movi g0, 2\n.method second")));
    ASSERT_TRUE(h.Start());
    EXPECT_FALSE(h.Start());
    EXPECT_EQ(h.ctx->GetStackLength(), 2u);  // G and S
    EXPECT_EQ(h.ctx->WordAt(0), 4);
    ASSERT_TRUE(h.Run());
    EXPECT_TRUE(h.ctx->Stop());
    EXPECT_FALSE(h.ctx->Stop());
    ASSERT_TRUE(h.Start("second"));
    ASSERT_TRUE(h.Run());
    EXPECT_EQ(h.G(0).data.i, 2);
    EXPECT_EQ(h.ctx->GetVariableCount(), 4);
}

TEST(VmContext, StopKeepsTheStackUntilTheNextStart)
{
    // Stop clears the started state only: the call stack and the array kept
    // for an element reference on it stay until the next start.
    Harness h;
    ASSERT_TRUE(h.Assemble(Program("pusharg g1{\"k\"}\nmovi g2, 1")));
    ASSERT_TRUE(h.Start());
    h.StepN(1);
    EXPECT_EQ(h.ctx->GetStackLength(), 4u);
    EXPECT_EQ(h.ctx->GetPinCount(), 1u);
    uint32_t ip = h.ctx->GetInstructionIndex();
    EXPECT_TRUE(h.ctx->Stop());
    EXPECT_FALSE(h.ctx->IsStarted());
    EXPECT_EQ(h.ctx->GetStackLength(), 4u);
    EXPECT_EQ(h.ctx->GetPinCount(), 1u);
    EXPECT_TRUE(h.ctx->IsReferenceAt(3));
    EXPECT_EQ(h.ctx->GetInstructionIndex(), ip);
    ASSERT_TRUE(h.Start());
    EXPECT_EQ(h.ctx->GetStackLength(), 2u);
    EXPECT_EQ(h.ctx->GetPinCount(), 0u);
    ASSERT_TRUE(h.Run());
    EXPECT_EQ(h.rec.errors, kNoErrors);
}

TEST(VmContext, PinsGoWithTheirPositions)
{
    // Each element reference pins its array at the reference's position: a
    // stack that gets shorter drops the pins above its length only, and the
    // one left below goes when the stack drops it in turn.
    Harness h;
    ASSERT_TRUE(h.Assemble(Program("pusharg g1{\"k\"}\npusharg g1{\"j\"}\ndrop 1\ndrop 1\ndrop 1\nmovi g2, 1")));
    ASSERT_TRUE(h.Start());
    const size_t expected[] = {1, 2, 1, 1, 0};
    for (size_t count : expected) {
        h.StepN(1);
        EXPECT_EQ(h.ctx->GetPinCount(), count) << "stack length " << h.ctx->GetStackLength();
    }
    ASSERT_TRUE(h.Run());
    EXPECT_EQ(h.rec.errors, kNoErrors);
}

TEST(VmContext, RunBudgetAndStatus)
{
    // Run executes up to its budget; a status word stops it after the
    // built-in that set it; a set status runs nothing; the mask picks bits.
    Harness h;
    ASSERT_TRUE(h.Assemble(Program("movi g1, 1\naddi g1, 1\ncallx 1, 5\naddi g1, 1\naddi g1, 1\ncallx 1, 6\naddi g1, 1")));
    int32_t status = 0;
    std::vector<int> depths;
    h.rec.onBuiltin = [&](CVmContext* c, int32_t index) {
        depths.push_back(c->GetRunDepth());
        status |= index == 5 ? 1 : 2;
    };
    ASSERT_TRUE(h.Start());
    EXPECT_EQ(h.ctx->Run(0, &status), CVmContext::RUN_BUDGET);
    EXPECT_EQ(h.ctx->Run(1, &status), CVmContext::RUN_BUDGET);
    EXPECT_EQ(h.G(1).data.i, 1);
    EXPECT_EQ(h.ctx->Run(100, &status), CVmContext::RUN_STATUS);
    EXPECT_EQ(h.G(1).data.i, 2);
    EXPECT_EQ(h.ctx->Run(100, &status), CVmContext::RUN_STATUS);  // still set: nothing runs
    EXPECT_EQ(h.G(1).data.i, 2);
    // Bit 0 ignored: runs on to the built-in that sets bit 1.
    EXPECT_EQ(h.ctx->Run(100, &status, 2), CVmContext::RUN_STATUS);
    EXPECT_EQ(h.G(1).data.i, 4);
    EXPECT_EQ(h.ctx->Run(100), CVmContext::RUN_END);
    EXPECT_EQ(h.G(1).data.i, 5);
    EXPECT_EQ(depths, (std::vector<int>{1, 1}));
    EXPECT_EQ(h.ctx->GetRunDepth(), 0);
    EXPECT_EQ(h.rec.errors, kNoErrors);
}

TEST(VmContext, SharedGlobalsResetOnlyByTheFirstStarter)
{
    Harness h;
    ASSERT_TRUE(h.Assemble(Program("movi g1, 5")));
    CVmContext* a = h.ctx;
    CVmContext* b = CVmContext::Clone(a);
    CVmContext* own = CVmContext::CreateCopy(a);
    ASSERT_TRUE(b && own);
    EXPECT_EQ(a->Slot(1), b->Slot(1));
    EXPECT_NE(a->Slot(1), own->Slot(1));

    ASSERT_TRUE(a->StartMethodByName("main"));
    a->Step();
    EXPECT_EQ(b->Slot(1)->data.i, 5);
    ASSERT_TRUE(b->StartMethodByName("main"));  // a still runs: no reset
    EXPECT_EQ(b->Slot(1)->data.i, 5);
    ASSERT_TRUE(own->StartMethodByName("main"));  // own globals
    EXPECT_EQ(a->Slot(1)->data.i, 5);
    a->Stop();
    b->Stop();
    ASSERT_TRUE(b->StartMethodByName("main"));  // both had stopped: reset
    EXPECT_EQ(a->Slot(1)->data.i, 0);
    EXPECT_EQ(a->Slot(1)->kind, VALUE_INT);
    CVmContext::Destroy(b);  // the globals live on in a
    a->Slot(1)->SetString("still here");
    CVmContext::Destroy(own);
}

TEST(VmContext, CallStackGrowsKeepingItsWords)
{
    Harness h;
    ASSERT_TRUE(h.Assemble(Program("")));
    ASSERT_TRUE(h.Start());
    for (int32_t i = 2; i < 2049; ++i)
        EXPECT_EQ(h.ctx->Push(i), static_cast<uint32_t>(i));
    EXPECT_EQ(h.ctx->GetStackLength(), 2049u);
    for (uint32_t i = 2; i < 2049; ++i)
        ASSERT_EQ(h.ctx->WordAt(i), static_cast<int32_t>(i));
    EXPECT_EQ(h.ctx->WordAt(0), 4);  // G
    EXPECT_EQ(h.ctx->WordAt(1), 0);  // S: the end label, here the first word
}

// --- operand decoding ------------------------------------------------------------------

struct OperandCase {
    const char* what;
    const char* setup;    // code before the store
    const char* operand;  // the operand that receives 77
    int slot;             // the slot expected to hold 77 (-1: none)
    const char* element;  // or the element key of slot `slot` holding 77
    std::vector<int32_t> errors;
};

TEST(VmContext, OperandDecoding)
{
    const OperandCase cases[] = {
        {"global", "", "g3", 3, nullptr, kNoErrors},
        {"frame-relative", "pushfb\naddfb -3", "l1", 5, nullptr, kNoErrors},
        {"immediate offset", "", "g1[#2]", 3, nullptr, kNoErrors},
        {"offset to the count", "", "g1[#3]", 0, nullptr, kOneError},
        {"negative offset", "", "g1[#-2]", 0, nullptr, kOneError},
        {"nested offset", "movi g2, 1", "g2[g2]", 3, nullptr, kNoErrors},
        {"pool key", "", "g2{\"k\"}", 2, "k", kNoErrors},
        {"nested key", "movi g3, 5", "g2{g3}", 2, "5", kNoErrors},
        {"float key", "movf g3, 0.05", "g2{g3}", 2, "5.e-002", kNoErrors},
        {"slot beyond the capacity", "", "g5000", 0, nullptr, kOneError},
        {"negative slot", "", "raw(0, -1)", 0, nullptr, kOneError},
        {"slot past the count, inside the capacity", "", "g40", 40, nullptr, kNoErrors},
        // Offset and key together: the offset wins and the key's word is not read.
        {"offset and pool key", "", "raw(0x14, 1, 2)", 3, nullptr, kNoErrors},
        {"offset and nested key", "", "raw(0x28, 2, 0, 1)", 2, nullptr, kNoErrors},
        // Argument flag on a slot-index pair: the pair's index, no frame base.
        {"argument slot pair", "pusharg g2", "s-1", 2, nullptr, kNoErrors},
        {"argument slot pair with offset", "pusharg g1", "s-1[#2]", 3, nullptr, kNoErrors},
        // Argument flag on a reference pair: offsets of 0 or less are ignored.
        {"argument reference", "pusharg g2{\"r\"}", "s-1", 2, "r", kNoErrors},
        {"argument reference, offset -3", "pusharg g2{\"r\"}", "s-1[#-3]", 2, "r", kNoErrors},
        {"argument reference, offset +1", "pusharg g2{\"r\"}", "s-1[#1]", 0, nullptr, kOneError},
        {"argument reference with key", "pusharg g2{\"r\"}", "s-1{\"q\"}", -2, nullptr, kNoErrors},
        {"argument outside the stack", "", "s5", 0, nullptr, kOneError},
        {"argument below the stack", "", "s-2", 0, nullptr, kOneError},
        // A pair whose flags say "reference" but whose value is a plain word.
        {"forged reference", "push 1\npush 2", "s-1", 0, nullptr, kOneError},
        {"nested key that is an argument", "pusharg g3\nmovi g3, 7", "g2{s-1}", 2, "7", kNoErrors},
    };
    for (const OperandCase& c : cases) {
        Harness h;
        ASSERT_TRUE(h.Assemble(Program(std::string(c.setup) + "\nmovi " + c.operand + ", 77"))) << c.what;
        ASSERT_TRUE(h.Start());
        ASSERT_TRUE(h.Run()) << c.what;
        EXPECT_EQ(h.rec.errors, c.errors) << c.what;
        if (c.slot == -2) {
            // element q of element r of g2
            EXPECT_EQ(Describe(h.G(2)), "arr:[r=arr:[q=i:77]]") << c.what;
        } else if (c.element) {
            EXPECT_EQ(Describe(*h.G(c.slot).GetArrayItem(c.element)), "i:77") << c.what;
        } else {
            EXPECT_EQ(Describe(*h.ctx->Slot(c.slot)), "i:77") << c.what;
        }
    }
}

TEST(VmContext, OperandNestingIsBounded)
{
    // 100 nested offset operands: the method ends with error 1.
    std::string op = "g0";
    for (int i = 0; i < 100; ++i)
        op = "g0[" + op + "]";
    Harness h;
    ASSERT_TRUE(h.Assemble(Program("movi " + op + ", 1\nmovi g1, 1")));
    ASSERT_TRUE(h.Start());
    EXPECT_TRUE(h.ctx->Step());
    EXPECT_EQ(h.rec.errors, kOneError);
    EXPECT_EQ(h.G(1).data.i, 0);
}

// --- instruction 5 --------------------------------------------------------------------------

struct PushCase {
    const char* what;
    const char* setup;
    const char* operand;
    bool ref;         // the pushed pair is a reference...
    const char* key;  // ...to this element of g2 (or to g2's referenced cell when null)
    int32_t index;    // else the slot index pushed
    std::vector<int32_t> errors;
};

TEST(VmContext, ArgumentPush)
{
    const PushCase cases[] = {
        {"slot", "", "g3", false, nullptr, 3, kNoErrors},
        {"frame-relative", "pushfb\naddfb -3", "l1", false, nullptr, 5, kNoErrors},
        {"offset in range", "", "g1[#2]", false, nullptr, 3, kNoErrors},
        {"offset out of range", "", "g1[#3]", false, nullptr, 0, kOneError},
        {"key", "", "g2{\"k\"}", true, "k", 0, kNoErrors},
        // With key and offset the key wins and the offset's word is not read.
        {"key before offset", "", "raw(0x14, 2, \"k\")", true, "k", 0, kNoErrors},
        {"key slot beyond the capacity", "", "raw(0x10, 9000, \"k\")", false, nullptr, 0, kOneError},
        {"argument slot pair", "pusharg g3", "s-1", false, nullptr, 3, kNoErrors},
        {"argument reference", "pusharg g2{\"k\"}", "s-1", true, "k", 0, kNoErrors},
        {"argument reference with key", "pusharg g2{\"k\"}", "s-1{\"q\"}", true, "q", 0, kNoErrors},
        {"argument reference, offset -1", "pusharg g2{\"k\"}", "s-1[#-1]", true, "k", 0, kNoErrors},
        {"argument reference, offset +1", "pusharg g2{\"k\"}", "s-1[#1]", false, nullptr, 0, kOneError},
        {"argument outside the stack", "", "s7", false, nullptr, 0, kOneError},
        // The flags word goes first: a nested key that is an argument counts it.
        {"nested argument key", "movs g3, \"n\"\npusharg g3", "g2{s-2}", true, "n", 0, kNoErrors},
    };
    for (const PushCase& c : cases) {
        Harness h;
        // One word above the pair, as for a built-in call.
        ASSERT_TRUE(h.Assemble(Program(std::string(c.setup) + "\npusharg " + c.operand + "\npush 0"))) << c.what;
        ASSERT_TRUE(h.Start());
        h.G(2).SetInt(0);
        ASSERT_TRUE(h.Run()) << c.what;
        EXPECT_EQ(h.rec.errors, c.errors) << c.what;
        uint32_t top = h.ctx->GetStackLength();
        ASSERT_GE(top, 3u);
        EXPECT_EQ(h.ctx->WordAt(top - 3), c.ref ? 1 : 0) << c.what;
        EXPECT_EQ(h.ctx->IsReferenceAt(top - 2), c.ref) << c.what;
        if (c.ref) {
            CValue* cell = h.ctx->GetArg(1);
            cell->SetInt(55);
            std::string d = Describe(h.G(2));
            EXPECT_NE(d.find(std::string(c.key) + "=i:55"), std::string::npos) << c.what << ": " << d;
        } else {
            EXPECT_EQ(h.ctx->WordAt(top - 2), c.index) << c.what;
        }
    }
}

TEST(VmContext, ArgumentsPassOnByReference)
{
    // main calls f(g1) and f(g2{"k"}); f passes its argument on to g, which
    // writes it: the caller's variable changes in both cases.
    Harness h;
    ASSERT_TRUE(h.Assemble(R"(
        .globals 4 start=e
        .method main
main:   enter 1
        call f (g1)
        call f (g2{"k"})
        call f (l0)
        mov  g3, l0
        leave
f:      enter 1
        call g (a1)
        leave
g:      enter 0
        addi a1, 10
        leave
e:      end
)"));
    ASSERT_TRUE(h.Start());
    ASSERT_TRUE(h.Run());
    EXPECT_EQ(h.rec.errors, kNoErrors);
    EXPECT_EQ(Describe(h.G(1)), "i:10");
    EXPECT_EQ(Describe(h.G(2)), "arr:[k=i:10]");
    EXPECT_EQ(Describe(h.G(3)), "i:10");
    EXPECT_EQ(h.ctx->GetStackLength(), 1u);  // G is left: main returned to S
}

TEST(VmContext, ElementReferenceOutlivesItsArray)
{
    // f releases the array whose element it received, then writes the
    // argument: the element stays alive while its pair is on the stack.
    Harness h;
    ASSERT_TRUE(h.Assemble(R"(
        .globals 4 start=e
        .method main
main:   enter 0
        movi g1{"k"}, 1
        call f (g1{"k"})
        leave
f:      enter 0
        movi g1, 0
        movs a1, "written after release"
        addv a1, a1
        mov  g2, a1
        leave
e:      end
)"));
    ASSERT_TRUE(h.Start());
    ASSERT_TRUE(h.Run());
    EXPECT_EQ(h.rec.errors, kNoErrors);
    EXPECT_EQ(Describe(h.G(2)), "s:written after releasewritten after release");
    EXPECT_EQ(Describe(h.G(1)), "i:0");
}

// --- built-in arguments ------------------------------------------------------------------

TEST(VmContext, BuiltinArguments)
{
    Harness h;
    ASSERT_TRUE(h.Assemble(R"(
        .globals 8 start=e
        .method main
main:   movi g1, 11
        movi g2, 22
        movs g3{"k"}, "33"
        call @100 (g1, g2, g3{"k"})
        movi g7, 1
        .word 73              ; a built-in reached as an opcode word
e:      end
)"));
    std::vector<std::string> seen;
    h.rec.onBuiltin = [&](CVmContext* c, int32_t index) {
        if (index != 28)
            return;
        seen.push_back(Describe(*c->GetArg(1)));
        seen.push_back(Describe(*c->GetArg(2)));
        seen.push_back(Describe(*c->GetArg(3)));
        seen.push_back(Describe(*c->GetArg(0)));
        // Element access: slot pairs check index + offset against the count.
        seen.push_back(Describe(*c->GetArgCell(1, 1)));
        seen.push_back(Describe(*c->GetArgCell(1, 7)));     // 8 = the count: error, slot 0
        seen.push_back(Describe(*c->GetArgCell(3, 0)));     // reference, offset 0
        seen.push_back(Describe(*c->GetArgCell(3, 1)));     // reference, offset 1: error
        seen.push_back(Describe(*c->GetArg(9)));            // no such pair: error
        c->SetArgInt(2, 99);
        c->SetArgElementInt(1, 3, 5);
        c->GetArgItem(0, "r")->SetInt(4);
    };
    ASSERT_TRUE(h.Start());
    ASSERT_TRUE(h.Run());
    EXPECT_EQ(h.rec.builtins, (std::vector<int32_t>{28, 1}));
    EXPECT_EQ(seen, (std::vector<std::string>{"i:11", "i:22", "s:33", "i:0", "i:22", "i:0", "s:33", "i:0",
                                              "i:0"}));
    EXPECT_EQ(h.rec.errors, (std::vector<int32_t>{1, 1, 1}));
    EXPECT_EQ(Describe(h.G(2)), "i:99");
    EXPECT_EQ(Describe(h.G(3)), "arr:[k=s:33]");
    EXPECT_EQ(Describe(h.G(4)), "i:5");
    EXPECT_EQ(h.G(0).kind, VALUE_ARRAY);
    EXPECT_EQ(Describe(h.G(7)), "i:1");
}

TEST(VmContext, GetArgReadsSlotsPastTheCount)
{
    // GetArg checks the slot against the capacity only (no count check).
    Harness h;
    ASSERT_TRUE(h.Assemble(Program("pusharg g100\npush 0\ncallx 1, 0")));
    CValue* got = nullptr;
    h.rec.onBuiltin = [&](CVmContext* c, int32_t) { got = c->GetArg(1); };
    ASSERT_TRUE(h.Start());
    ASSERT_TRUE(h.Run());
    EXPECT_EQ(got, h.ctx->Slot(100));
    EXPECT_EQ(h.rec.errors, kNoErrors);
}

// --- slot operations -------------------------------------------------------------------------

TEST(VmContext, SlotOperations)
{
    Harness h;
    ASSERT_TRUE(h.Assemble(Program(R"(
        pushfb
        addfb -3
        grow 3
        movs l0, "a"
        movs l2, "c"
        release 3
        grow 3
        mov g0, l0
        mov g1, l2
        settop 2
        movi g2, 1
        movs l1, "x"
        clear 1, 1
        mov g3, l1
)")));
    ASSERT_TRUE(h.Start());
    ASSERT_TRUE(h.Run());
    EXPECT_EQ(h.rec.errors, kNoErrors);
    // Grow after release gives integer slots again.
    EXPECT_EQ(Describe(h.G(0)), "i:0");
    EXPECT_EQ(Describe(h.G(1)), "i:0");
    EXPECT_EQ(Describe(h.G(3)), "i:0");
    EXPECT_EQ(h.ctx->GetVariableCount(), 6);  // frame base 4 + 2
}

TEST(VmContext, SlotsGrowInWholeSteps)
{
    Harness h;
    ASSERT_TRUE(h.Assemble(Program("pushfb\naddfb -3\ngrow 10\nmovi l9, 3"), 2));
    ASSERT_TRUE(h.ctx != nullptr);
    EXPECT_EQ(h.ctx->GetVariableCapacity(), 6);
    ASSERT_TRUE(h.Start());
    ASSERT_TRUE(h.Run());
    EXPECT_EQ(h.ctx->GetVariableCapacity(), 14);
    EXPECT_EQ(h.ctx->GetVariableCount(), 14);
    EXPECT_EQ(Describe(*h.ctx->Slot(13)), "i:3");
}

// Locals read in place near and past the end of the slots (six of them:
// four globals and a growth step of 2): a local inside them is its slot, one
// past them raises error 1 and the instruction goes on with slot 0, whether
// the frame base lies inside the slots, at their end, beyond them or below 0,
// and whether the local is a plain operand, a keyed array or its key.
TEST(VmContext, LocalsPastTheSlotsGoOnWithSlotZero)
{
    struct Case {
        const char* code;
        std::vector<int32_t> errors;
        const char* globals;  // g0..g2
    };
    const Case cases[] = {
        {"push 4\npopfb\nmovi l1, 3\nmovi l2, 5\nmov g1, l1", {1}, "i:5 i:3 i:0"},
        {"push 6\npopfb\nmovi g0, 1\naddi l0, 2", {1}, "i:3 i:0 i:0"},
        {"push 5\npopfb\nmovi g0, 9\nmov l1, l0\naddi l1, 1", {1, 1}, "i:1 i:0 i:0"},
        {"movi g0, 4\npush 100\npopfb\nlt l0, l1, l2\njz l0, skip\nmovi g1, 1\nskip: movi g2, 1",
         {1, 1, 1, 1}, "i:0 i:0 i:1"},
        {"push -1\npopfb\nmovi l1, 4\naddi l2, 1", {}, "i:4 i:1 i:0"},
        // Keyed operands: the array, the key or the inner array past the slots.
        {"movi g0{g2}, 4\npush 5\npopfb\nmov l0, l1{l0}\nmov g1, l0", {1}, "arr:[0=i:4] arr:[0=i:4] i:0"},
        {"movi g0{g2}, 5\npush 5\npopfb\nmovi l0, 1\naddv l0, l0{l1}\nmov g1, l0", {1}, "arr:[0=i:5] i:0 i:0"},
        {"movi g0{g2}, 2\npush 5\npopfb\nmov l0, l1{l1{l0}}\nmov g1, l0\naddv l0, l0{l1{l0}}\nmov g2, l0", {1, 1, 1},
         "arr:[0=i:2,(error)=i:0] arr:[0=i:2,(error)=i:0] i:0"},
    };
    for (const Case& c : cases) {
        Harness h;
        ASSERT_TRUE(h.Assemble(Program(c.code), 2)) << c.code;
        ASSERT_TRUE(h.Start());
        ASSERT_TRUE(h.Run()) << c.code;
        EXPECT_EQ(h.rec.errors, c.errors) << c.code;
        EXPECT_EQ(Describe(h.G(0)) + " " + Describe(h.G(1)) + " " + Describe(h.G(2)), c.globals) << c.code;
    }
}

// --- malformed code ----------------------------------------------------------------------------

struct FaultCase {
    const char* what;
    const char* code;
    bool ends;                    // the method ends at once
    std::vector<int32_t> errors;
};

TEST(VmContext, MalformedCodeIsChecked)
{
    const FaultCase cases[] = {
        {"opcode 356", ".word 356", true, kOneError},
        {"negative opcode", ".word -1", true, kOneError},
        {"jump out of the code", "jmp 100000", true, kOneError},
        {"negative jump", "jmp -1", true, kOneError},
        {"conditional jump out", "jz g0, 100000", true, kOneError},
        {"call out of the code", "callx 0, 100000", true, kOneError},
        {"built-in index 284", "callx 1, 284", true, kOneError},
        {"negative built-in index", "callx 1, -1", true, kOneError},
        {"return on an empty stack", "drop 2\nret", true, kOneError},
        {"return to a bad index", "push -5\nret", true, kOneError},
        {"return through a reference", "pusharg g1{\"k\"}\nret", true, kOneError},
        {"frame base from an empty stack", "drop 2\npopfb", false, kOneError},
        {"frame base from a reference", "pusharg g1{\"k\"}\npopfb", false, kOneError},
        {"frame base word above the stack", "addfb 0", false, kOneError},
        {"frame base word below the stack", "addfb -3", false, kOneError},
        {"drop more than the stack", "drop 3", false, kOneError},
        {"negative drop", "drop -1", false, kOneError},
        {"grow beyond the limit", "grow 2000000", false, kOneError},
        {"negative grow", "grow -10", false, kOneError},
        {"release more than the count", "release 5", false, kOneError},
        {"clear outside the slots", "clear 0, 100000", false, kOneError},
        {"negative clear", "clear 0, -1", false, kOneError},
        {"pool offset outside the pool", "movs g1, $1000", false, kOneError},
        {"pool key outside the pool", "movi g1{$-1}, 1", false, kOneError},
    };
    for (const FaultCase& c : cases) {
        Harness h;
        ASSERT_TRUE(h.Assemble(Program(std::string(c.code) + "\nmovi g3, 1"))) << c.what;
        ASSERT_TRUE(h.Start());
        ASSERT_TRUE(h.Run(100)) << c.what;
        EXPECT_EQ(h.rec.errors, c.errors) << c.what;
        EXPECT_EQ(h.G(3).data.i, c.ends ? 0 : 1) << c.what;
    }
}

TEST(VmContext, OperandPastTheCodeEnd)
{
    // An instruction whose operands run past the last code word.
    for (const char* tail : {".word 35", ".word 35 0", ".word 35 0 1", ".word 35 0x10 1", ".word 46 0 1", ".word 7 0",
                             ".word 2", ".word 3", ".word 4", ".word 5 0", ".word 7 1", ".word 9", ".word 11",
                             ".word 12", ".word 13 0 1", ".word 15 0 1 0", ".word 22 0 1 0 2 0", ".word 22 0 1 0 2",
                             ".word 39 0 1 1", ".word 47 0 1", ".word 58 0 1", ".word 70", ".word 71"}) {
        Harness h;
        ASSERT_TRUE(h.Assemble(std::string(".globals 4\n.method main\nmain: movi g3, 1\n") + tail));
        ASSERT_TRUE(h.Start());
        EXPECT_TRUE(h.Run(10)) << tail;
        EXPECT_EQ(h.rec.errors, kOneError) << tail;
    }
}

TEST(VmContext, RunawayRecursionHitsTheStackLimit)
{
    Harness h;
    ASSERT_TRUE(h.Assemble(Program("f: push 0\ncallx 0, f")));
    ASSERT_TRUE(h.Start());
    EXPECT_TRUE(h.Run(5000000));
    EXPECT_EQ(h.rec.errors, kOneError);
    EXPECT_EQ(h.ctx->GetStackLength(), VM_MAX_STACK);
}

TEST(VmContext, TextsHaveABound)
{
    // Doubling a text 30 times: beyond VM_MAX_TEXT each append is refused
    // with error 1 and leaves the text as it was.
    Harness h;
    ASSERT_TRUE(h.Assemble(Program(R"(
        movs g1, "x"
        movi g2, 30
loop:   addv g1, g1
        add  g3, g1, g1
        subi g2, 1
        jnz  g2, loop
)")));
    ASSERT_TRUE(h.Start());
    ASSERT_TRUE(h.Run());
    EXPECT_EQ(std::strlen(h.G(1).data.s), VM_MAX_TEXT);
    // addv is refused in rounds 25..30, add (twice the text) in rounds 24..30.
    EXPECT_EQ(h.rec.errors.size(), 6u + 7u);
}

TEST(VmContext, FibonacciThroughTheBuilder)
{
    // The calling convention through the builder's API rather than the assembler.
    using namespace kvmtool;
    ImageBuilder b;
    b.SetGlobalCount(1);
    auto mainL = b.NewLabel(), fib = b.NewLabel(), rec = b.NewLabel(), end = b.NewLabel();
    b.SetStart(end);
    b.AddMethod("main", mainL);
    b.Bind(mainL);
    b.Enter(1);
    b.OpImm(VMOP_MOVI, L(0), 15);
    b.CallScript(fib, {L(0)});
    b.Leave();
    b.Bind(fib);
    b.Enter(2);
    b.OpImm(VMOP_MOVI, L(1), 2);
    b.Op3(VMOP_LT, L(1), A(1), L(1));
    b.JumpIfZero(L(1), rec);
    b.Op2(VMOP_MOV, G(0), A(1));
    b.Leave();
    b.Bind(rec);
    b.Op2(VMOP_MOV, L(0), A(1));
    b.OpImm(VMOP_SUBI, L(0), 1);
    b.CallScript(fib, {L(0)});
    b.Op2(VMOP_MOV, L(1), G(0));
    b.OpImm(VMOP_SUBI, L(0), 1);
    b.CallScript(fib, {L(0)});
    b.Op2(VMOP_ADDV, L(1), G(0));
    b.Op2(VMOP_MOV, G(0), L(1));
    b.Leave();
    b.Bind(end);
    b.End();
    Harness h;
    ASSERT_TRUE(h.Load(b.Build()));
    ASSERT_TRUE(h.Start());
    ASSERT_TRUE(h.Run(10000000));
    EXPECT_EQ(Describe(h.G(0)), "i:610");
    EXPECT_EQ(h.rec.errors, kNoErrors);
}

// One instruction per Run call takes the route of each instruction alone;
// one long Run takes the decoded routes and the calling convention's
// three-instruction sequences. Both must end in the same state with the same
// errors, whatever the budget boundaries.
TEST(VmContext, RunAndStepAgree)
{
    auto readData = [](const char* name) {
        std::ifstream in(std::string(KS_VM_TEST_DATA "/") + name, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    };
    const std::string programs[] = {
        readData("calls.kasm"),
        readData("fib.kasm"),
        readData("strings.kasm"),
        // Sequences whose in-place case fails: growth beyond the capacity, a
        // saved frame base word that is a reference, a return to a bad index,
        // a call target outside the code, keyed and argument operands.
        ".globals 4 start=e\n.method main\nmain: enter 1\n call f (l0)\n movi g1, 1\n leave\n"
        "f: enter 3000\n movi l2999, 5\n mov g2, l2999\n leave\ne: end\n",
        ".globals 4 start=e\n.method main\nmain: pusharg g1{\"k\"}\n pushfb\n addfb -2\n grow 2\n movi g3, 1\ne: end\n",
        ".globals 4 start=e\n.method main\nmain: enter 2\n push 100000\n push 0\n release 2\n popfb\n ret\ne: end\n",
        ".globals 4 start=e\n.method main\nmain: enter 1\n pusharg l0\n push 1\n callx 0, 100000\ne: end\n",
        ".globals 4 start=e\n.method main\nmain: enter 2\n movi l0, 3\n movs l1{l0}, \"x\"\n mov g1, l1{l0}\n"
        " call f (l1{l0}, l0)\n leave\nf: enter 1\n mov l0, a2\n addv l0, a2\n mov g2, a1\n mov g3, l0\n leave\n"
        "e: end\n",
        // Comparisons and the jz or jnz that tests them: integer and float
        // loops, a text compared (the general body), a jump to the end
        // instruction and, last, a jump target outside the code.
        ".globals 4 start=e\n.method main\nmain: enter 4\n movi l3, 10\nlp: addi l0, 1\n lt l2, l0, l3\n"
        " jnz l2, lp\n movf l1, 0.5\nfl: addf l1, 0.5\n gt l2, l1, l3\n jz l2, fl\n movs l3, \"12\"\n"
        " ne l2, l3, l0\n jnz l2, sk\n movi g1, 7\nsk: eq l2, l0, l0\n jz l2, e\n ge l2, l0, l0\n"
        " mov g0, l0\n mov g1, l1\n mov g2, l2\n le l2, l0, l0\n jnz l2, 100000\n movi g3, 1\n leave\n"
        "e: end\n",
        // A move and the integer compound form on its target: integers, a
        // float (subi in place, shli not), division by 0, a global and an
        // argument target, a text source or target (the general bodies), and a
        // move whose target the next instruction does not change.
        ".globals 4 start=e\n.method main\nmain: enter 3\n movi l0, 7\n mov l1, l0\n muli l1, 3\n"
        " mov g0, l1\n subi g0, 100\n movf l2, 2.5\n mov l1, l2\n subi l1, 1\n mov g1, l2\n shli g1, 2\n"
        " mov l1, l0\n divi l1, 0\n mov g3, l0\n addi l0, 1\n movs l2, \"12\"\n mov g2, l2\n addi g2, 3\n"
        " mov l1, l2\n xori l1, 1\n call f (l0)\n leave\nf: enter 0\n mov a1, g0\n andi a1, 6\n mov g3, a1\n"
        " ori g3, 8\n leave\ne: end\n",
        // The drop behind a return: one that takes more than the stack holds
        // and one of a negative count (error 1 from the general body), then a
        // plain one.
        ".globals 4 start=e\n.method main\nmain: enter 1\n pusharg l0\n push 1\n callx 0, f\n drop 50\n"
        " pusharg l0\n push 1\n callx 0, f\n drop -1\n pusharg l0\n push 1\n callx 0, f\n drop 3\n"
        " movi g1, 1\n leave\nf: enter 1\n addi g0, 5\n leave\ne: end\n",
        // Argument operands in decoded instructions: a forged pair (a flags
        // word that says reference over a plain word) and a position below
        // the stack, both raising error 1 on slot 0.
        ".globals 4 start=e\n.method main\nmain: push 1\n push 2\n mov g0, a1\n lt g1, a1, g2\n jnz g1, e\n"
        " addi a9, 3\n movi g3, 1\ne: end\n",
        // Stack operands whose position lies just below the stack (-1 and
        // -2 at the start, where the stack holds the start word).
        ".globals 4 start=e\n.method main\nmain: mov g0, s-2\n lt g1, s-3, g2\n addi s-2, 1\n movi g3, 1\ne: end\n",
        // A callee entered by the fused call reads its argument, then puts
        // another pair where it stood (the same depth, a global's slot) and
        // reads and writes the argument again: the new pair's slot.
        ".globals 4 start=e\n.method main\nmain: enter 2\n movi l0, 5\n movi g2, 11\n call f (l0)\ne: end\n"
        "f: enter 0\n mov g0, a1\n drop 4\n push 2\n push 0\n push 0\n push 0\n mov g1, a1\n addi a1, 1\n"
        " mov g3, a1\n end\n",
        // Locals, globals and the argument of a fused call read together: a
        // move, a compare-and-jump, a compound form, a binary form, a move and
        // compound, a jump on the argument; then the same word naming another
        // pair (the stack has grown), the argument after the stack got
        // shorter, and after a nested call returned, and a text in it.
        ".globals 4 start=e\n.method main\nmain: enter 2\n movi l0, 5\n movi g2, 11\n call f (l0)\n"
        " mov g3, l0\n leave\nf: enter 1\n mov g0, a1\n lt g1, a1, g2\n jz g1, sk\n addv a1, g2\n"
        "sk: mov l0, a1\n subi l0, 3\n add g1, a1, l0\n jz a1, e\n mov g0, s-4\n pusharg g2\n push 0\n"
        " push 0\n push 0\n addv g0, s-4\n drop 5\n addv g0, a1\n call h (l0)\n addv g0, a1\n movs a1, \"t\"\n"
        " mov g3, a1\n mov g1, a1\n leave\nh: enter 0\n addv g1, a1\n leave\ne: end\n",
        // A movi, a comparison with it into its cell and a jump on that cell:
        // an integer loop, a float source, the movi's own cell as the
        // source, a text in the cell or the source (only the movi in one
        // step), a global cell, the argument of a fused call, and a jump
        // target outside the code (never fused: error 1).
        ".globals 4 start=e\n.method main\nmain: enter 4\n movi l1, 0\nlp: addi l1, 1\n movi l0, 10\n"
        " lt l0, l1, l0\n jnz l0, lp\n mov g0, l1\n movf l2, 2.5\n movi l0, 3\n gt l0, l2, l0\n jz l0, a\n"
        " addi g0, 100\na: movi l0, 4\n eq l0, l0, l0\n jz l0, b\n addi g0, 1000\nb: movs l0, \"x\"\n"
        " movi l0, 2\n lt l0, l1, l0\n jnz l0, c\n addi g0, 10000\nc: movs l3, \"12\"\n movi l0, 5\n"
        " ge l0, l3, l0\n jz l0, d\n movi g1, 1\nd: movi g2, 7\n le g2, g0, g2\n jnz g2, k\n movi g3, 3\n"
        "k: call f (l1)\n movi l0, 1\n ne l0, l1, l0\n jnz l0, 100000\n leave\nf: enter 1\n movi l0, 10\n"
        " ne l0, a1, l0\n jnz l0, f2\n addi g3, 5\nf2: movi l0, 2\n lt l0, a1, l0\n jz l0, f3\n addi g3, 50\n"
        "f3: leave\ne: end\n",
        // A loop's step, test and jump: addi and addv stepping a local that
        // the comparison reads first or second (the stepped cell on both
        // sides, and as the comparison's target), a float step or source, a
        // text compared or in the comparison's target, a step that wraps, and
        // a local past the frame.
        ".globals 4 start=e\n.method main\nmain: enter 5\n movi l1, 10\nlp: addi l0, 1\n lt l2, l0, l1\n"
        " jnz l2, lp\n movi l1, 40\n movi l3, 3\nlq: addv l0, l3\n gt l2, l1, l0\n jnz l2, lq\n addi l0, 1\n"
        " eq l2, l0, l0\n jz l2, e\n addi l0, 1\n lt l0, l0, l1\n jnz l0, e\n movf l4, 0.5\nlf: addi l4, 1\n"
        " lt l2, l4, l1\n jnz l2, lf\n movf l3, 1.5\nlg: addv l0, l3\n lt l2, l0, l1\n jnz l2, lg\n"
        " movs l3, \"12\"\n addi l0, 1\n lt l2, l0, l3\n jz l2, s1\n addi g3, 1\ns1: movs l2, \"t\"\n addi l0, 1\n"
        " ge l2, l0, l1\n jz l2, s2\n addi g3, 2\ns2: movi l2, 0\n addi l0, 2147483647\n lt l2, l0, l1\n"
        " jz l2, s3\n addi g3, 4\ns3: mov g0, l0\n mov g1, l4\n mov g2, l2\n addi l9, 1\n lt l2, l9, l1\n"
        " jnz l2, s4\ns4: leave\ne: end\n",
        // An integer compound form and the move of its local: integers, a
        // float (the compound form's own route), a text move target, division
        // by 0, a local moved into itself and a global target (not fused).
        ".globals 4 start=e\n.method main\nmain: enter 5\n movi l0, 100\n modi l0, 7\n mov l1, l0\n"
        " muli l1, 3\n mov g0, l1\n movf l2, 2.5\n subi l2, 1\n mov l3, l2\n movs l4, \"x\"\n addi l0, 1\n"
        " mov l4, l0\n divi l0, 0\n mov l3, l0\n shli l1, 2\n mov l1, l1\n mov g1, l3\n mov g2, l4\n"
        " add g3, l0, l1\n leave\ne: end\n",
        // Keyed locals: an array built by position and read back by a
        // compound form, then a text source and element, a number into a
        // text element, a text key, a missing key divided by, a float
        // element, a key far from the positions and below them, and array
        // cells that hold no array.
        ".globals 4 start=e\n.method main\nmain: enter 6\n movi l1, 0\n movi l3, 20\nfa: mov l0{l1}, l1\n"
        " addi l1, 1\n lt l2, l1, l3\n jnz l2, fa\n movi l1, 0\n movi l4, 0\nfb: addv l4, l0{l1}\n"
        " mulv l4, l0{l1}\n addi l1, 1\n lt l2, l1, l3\n jnz l2, fb\n movi l1, 5\n movs l5, \"s\"\n"
        " mov l0{l1}, l5\n mov l2, l0{l1}\n addv l4, l0{l1}\n movi l5, 7\n mov l0{l1}, l5\n movs l1, \"k\"\n"
        " mov l0{l1}, l5\n divv l4, l0{l3}\n movf l5, 0.5\n mov l0{l3}, l5\n addv l5, l0{l3}\n movi l1, 100\n"
        " mov l0{l1}, l5\n movi l1, -3\n mov l0{l1}, l1\n subv l5, l0{l1}\n mov l2{l3}, l5\n mov l4{l3}, l5\n"
        " mov g0, l0\n mov g1, l4\n mov g2, l5\n mov g3, l2\n leave\ne: end\n",
        // A move into a keyed local and a loop's step, test and jump behind
        // it: loops back to the move by addi (appending) and by addv (a
        // stride, past the positions), a loop whose jump goes elsewhere, a
        // jump into the middle of the four, the comparison's target as the
        // stepped local and as addv's source, the stepped local compared
        // with itself, a text element, source and bound, a float key and
        // step, and a local that holds no array (error 1 from the general
        // body).
        ".globals 4 start=e\n.method main\nmain: enter 10\n movi l2, 7\n movi l4, 30\n"
        "fa: mov l0{l1}, l2\n addi l1, 1\n lt l3, l1, l4\n jnz l3, fa\n movi l1, 2\n movi l6, 3\n"
        "fb: mov l0{l1}, l1\n addv l1, l6\n lt l3, l1, l4\n jnz l3, fb\n movi l1, 0\n movi l6, 1000\n"
        " movi l4, 5000\nfc: mov l0{l1}, l6\n addv l1, l6\n gt l3, l4, l1\n jnz l3, fc\n movi l1, 0\n"
        " movi l4, 6\nfd: addi l2, 1\n mov l0{l1}, l2\n addi l1, 2\n le l3, l1, l4\n jnz l3, fd\n"
        " movi l1, 1\n jmp fe\nff: mov l0{l1}, l1\nfe: addi l1, 1\n lt l3, l1, l4\n jnz l3, ff\n movi l1, 0\n"
        " movi l4, 2\nfg: mov l0{l1}, l4\n addi l1, 1\n lt l1, l1, l4\n jnz l1, fg\n movi l1, 3\n movi l3, 1\n"
        " movi l4, 9\nfh: mov l0{l1}, l3\n addv l1, l3\n lt l3, l1, l4\n jnz l3, fh\n"
        "fi: mov l0{l1}, l1\n addi l1, 1\n eq l3, l1, l1\n jz l3, fi\n movs l5, \"t\"\n movi l1, 4\n"
        " mov l0{l1}, l5\n movi l1, 3\nfj: mov l0{l1}, l2\n addi l1, 1\n lt l3, l1, l4\n jnz l3, fj\n"
        " movi l1, 10\nfk: mov l0{l1}, l5\n addi l1, 1\n lt l3, l1, l4\n jnz l3, fk\n movi l1, 0\n"
        "fl: mov l0{l1}, l2\n addi l1, 1\n lt l3, l1, l5\n jnz l3, fl\n movf l1, 1.5\n"
        "fm: mov l0{l1}, l2\n addi l1, 1\n lt l3, l1, l4\n jnz l3, fm\n movi l8, 20\n"
        "fn: mov l0{l8}, l2\n addi l1, 1\n lt l3, l1, l4\n jnz l3, fn\n mov g0, l0\n mov g1, l1\n"
        " mov g2, l3\n movi l1, 0\n movi l7, 5\nfo: mov l7{l1}, l2\n addi l1, 1\n lt l3, l1, l4\n"
        " jnz l3, fo\n mov g3, l7\n leave\ne: end\n",
        // Enter sequences the decoded routes leave to the word routes: a
        // callee that grows by a count below 0, then a new frame base below 0
        // (error 1 on its grow).
        ".globals 4 start=e\n.method main\nmain: enter 2\n movi l1, 4\n call f (l1)\n mov g1, l1\n push -9\n"
        " pushfb\n addfb -2\n grow 1\n movi g2, 1\ne: end\nf: pushfb\n addfb -3\n grow -1\n mov g0, a1\n"
        " movi g3, 2\n release 0\n popfb\n ret\n",
        // Decoded operands checked per instruction: a global slot beyond the
        // global count (inside the slots), then locals of a negative frame
        // base (error 1 on slot 0 from the general bodies).
        ".globals 2 start=e\n.method main\nmain: enter 2\n movi g5, 3\n mov l1, g5\n addv g0, l1\n push -5\n"
        " popfb\n movi l3, 1\n lt g1, l3, g0\n movi g1, 2\ne: end\n",
    };
    // The state after the run (a harness records the errors of the contexts
    // made while it is the newest, so one harness at a time).
    auto outcome = [](const std::string& program, uint32_t budget) {
        Harness h;
        EXPECT_TRUE(h.Assemble(program));
        EXPECT_TRUE(h.Start());
        long calls = 0;
        while (h.ctx->Run(budget) != CVmContext::RUN_END && ++calls < 1000000) {
        }
        std::string text = "errors";
        for (int32_t e : h.rec.errors)
            text += " " + std::to_string(e);
        text += " stack " + std::to_string(h.ctx->GetStackLength()) + " base " +
                std::to_string(h.ctx->GetFrameBase()) + " count " + std::to_string(h.ctx->GetVariableCount()) +
                " ip " + std::to_string(h.ctx->GetInstructionIndex());
        for (int i = 0; i < 4; ++i)
            text += " " + Describe(h.G(i));
        return text;
    };
    // The instruction index after each Run call: a budget of b must stop
    // where stepping does after b, 2b... instructions (a fused route counts
    // every instruction it stands for), and end with it.
    auto stops = [](const std::string& program, uint32_t budget) {
        Harness h;
        EXPECT_TRUE(h.Assemble(program));
        EXPECT_TRUE(h.Start());
        std::vector<uint32_t> at;
        while (at.size() < 1000000) {
            bool end = h.ctx->Run(budget) == CVmContext::RUN_END;
            at.push_back(h.ctx->GetInstructionIndex());
            if (end)
                break;
        }
        return at;
    };
    for (const std::string& program : programs) {
        std::string stepped = outcome(program, 1);
        std::vector<uint32_t> steps = stops(program, 1);
        for (uint32_t budget : {2u, 3u, 5u, 6u, 7u, 1000000u}) {
            EXPECT_EQ(outcome(program, budget), stepped) << program << "budget " << budget;
            std::vector<uint32_t> expected;
            for (size_t n = budget; n < steps.size(); n += budget)
                expected.push_back(steps[n - 1]);
            expected.push_back(steps.back());
            EXPECT_EQ(stops(program, budget), expected) << program << "budget " << budget;
        }
    }
}

// Moves and compound forms with one operand an array slot keyed by a slot
// (the keyed routes): integer keys, text keys, the text of an integer (the
// same element as the integer), a missing key (appended as 0), a float key,
// a text element, a key or array that is the target itself, and an array
// slot that holds no array (the general bodies); then sources keyed by a
// keyed slot, s{a{k}}, with the same cases inside and out; then texts moved
// into elements (in place), and slots past the global count (each checked
// instead of the room at once). Run whole and step by step.
TEST(VmContext, KeyedOperands)
{
    struct Case {
        const char* program;
        const char* globals[4];
    } cases[] = {
        {".globals 4 start=e\n.method main\nmain: enter 6\n movi l1, 2\n movs l2, \"k\"\n movs l3, \"2\"\n"
         " movi l4, 7\n mov g0{l1}, l4\n mov g0{l2}, l4\n addi l4, 1\n mov g0{l3}, l4\n"
         " mov g1, g0{l1}\n addv g1, g0{l2}\n addv g1, g0{l3}\n movi g2, 100\n movi l5, 9\n subv g2, g0{l5}\n"
         " shlv g2, g0{l2}\n movf l4, 1.5\n mov l0, g0{l4}\n addv g2, l0\n movs l4, \"t\"\n movs l0, \"x\"\n"
         " mov g0{l4}, l0\n mov g3, g0{l4}\n addv g3, g0{l2}\n mov l0{l1}, l1\n mov l1, l0{l1}\n"
         " addv l1, l1{l1}\n mov l5{l5}, l2\n mov g0{l1}, l1\n addv l2, l2{l2}\n leave\ne: end\n",
         {"arr:[2=i:8,k=i:7,9=i:0,1.5=i:0,t=s:x,0=i:0]", "i:23", "i:12800", "s:x7"}},
        {".globals 4 start=e\n.method main\nmain: enter 4\n movi l0, 1\n movs l1, \"k\"\n movi g0{l1}, 40\n"
         " mov g1{l0}, l1\n movi g2, 2\n addv g2, g0{g1{l0}}\n mov g3, g0{g1{l0}}\n movi l2, 5\n"
         " subv g3, g0{g1{l2}}\n addv g3, l3{g1{l0}}\n mov l3, g1{l0}\n addv l3, g0{g0{l1}}\n movf l2, 0.5\n"
         " addv g2, g0{g1{l2}}\n xorv g2, g0{g0{l1}}\n mov g1{l0}, l3\n leave\ne: end\n",
         {"arr:[k=i:40,0=i:0,40=i:0]", "arr:[1=s:k0,5=i:0,0.5=i:0]", "i:42", "i:40"}},
        {".globals 4 start=e\n.method main\nmain: enter 3\n movi l0, 1\n movs l1, \"a\"\n mov g0{l0}, l1\n"
         " movs l1, \"bb\"\n mov g0{l0}, l1\n mov g0{l1}, l1\n mov g1, g0{l0}\n movi g20, 2\n mov g0{g20}, l0\n"
         " mov g2, g0{g20}\n mov l2{l0}, g20\n addv g2, g0{l2{l0}}\n addv g2, g0{l2{g20}}\n mov g20{l0}, g0\n"
         " mov g3, g20{l0}\n leave\ne: end\n",
         {"arr:[1=s:bb,bb=s:bb,2=i:1,0=i:0]", "s:bb", "i:2", "arr:[1=s:bb,bb=s:bb,2=i:1,0=i:0]"}},
        // Every slot a local: s{k} and s{a{k}}, a found and a missing key.
        {".globals 4 start=e\n.method main\nmain: enter 5\n movi l0, 1\n movs l1, \"k\"\n movi l2{l1}, 40\n"
         " mov l3{l0}, l1\n mov l4, l2{l3{l0}}\n addv l4, l2{l1}\n mov g0, l4\n mov l4, l2{l3{l1}}\n"
         " subv l4, l3{l0}\n mov g1, l2\n mov g2, l3\n mov g3, l4\n leave\ne: end\n",
         {"i:80", "arr:[k=i:40,0=i:0]", "arr:[1=s:k,k=i:0]", "i:0"}},
    };
    for (const Case& c : cases) {
        for (uint32_t budget : {1u, 1000000u}) {
            Harness h;
            ASSERT_TRUE(h.Assemble(c.program));
            ASSERT_TRUE(h.Start());
            while (h.ctx->Run(budget) != CVmContext::RUN_END) {
            }
            EXPECT_EQ(h.rec.errors, kNoErrors) << c.program << " budget " << budget;
            for (int i = 0; i < 4; ++i)
                EXPECT_EQ(Describe(h.G(i)), c.globals[i]) << c.program << " budget " << budget << " g" << i;
        }
    }
}

TEST(VmContext, SampleListings)
{
    struct Case {
        const char* file;
        std::vector<std::string> globals;
    } cases[] = {
        {"calls.kasm", {"i:0", "i:10", "arr:[k=i:10]", "i:10"}},
        {"strings.kasm", {"f:2.", "i:7", "arr:[\x81\x40=s:\x82\xA0]", "s:,", "s:z", "s:e-002"}},
    };
    for (const Case& c : cases) {
        std::ifstream in(std::string(KS_VM_TEST_DATA "/") + c.file, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        Harness h;
        ASSERT_TRUE(h.Assemble(ss.str())) << c.file;
        ASSERT_TRUE(h.Start());
        ASSERT_TRUE(h.Run()) << c.file;
        EXPECT_EQ(h.rec.errors, kNoErrors) << c.file;
        for (size_t i = 0; i < c.globals.size(); ++i)
            EXPECT_EQ(Describe(h.G(static_cast<int>(i))), c.globals[i]) << c.file << " g" << i;
    }
}

}  // namespace

// A fetch past the code end after an instruction that ends there (a jump to
// the end, and moves that the general body runs): error 1, and the method
// ends with the index of the fetch.
TEST(VmContext, AFetchPastTheEndKeepsItsIndex)
{
    const struct {
        const char* body;
        uint32_t ip;
    } cases[] = {{"movi g0, 1\n jmp e", 6}, {"movi g0, 1\n movs g0, \"t\"", 8}, {"movi g0, 1\n mov g0, g0{g0}", 11}};
    for (const auto& c : cases) {
        for (uint32_t budget : {1u, 1000u}) {
            Harness h;
            ASSERT_TRUE(h.Assemble(std::string(".globals 1 start=e\n.method main\nmain: ") + c.body + "\ne:\n"));
            ASSERT_TRUE(h.Start());
            while (h.ctx->Run(budget) != CVmContext::RUN_END) {
            }
            EXPECT_EQ(h.rec.errors, kOneError) << c.body;
            EXPECT_EQ(h.ctx->GetInstructionIndex(), c.ip) << c.body << " budget " << budget;
        }
    }
}
