// The value instructions 15..68 against every kind of the deciding operand,
// and the edge cases of the instruction set.
#include <cmath>
#include <cstring>
#include <limits>

#include <gtest/gtest.h>

#include "tests/vm/vm_support.h"

using namespace kevra;
using namespace vmtest;
using kvmtool::G;
using kvmtool::ImageBuilder;

namespace {

// A value to put into a slot before the instruction runs.
struct V {
    // The VALUE_* kind decides which payload Put reads: i, f or s for int, float and string.
    // VALUE_ARRAY becomes an array with one item, and any other kind becomes a fresh engine
    // object.
    int32_t kind;
    int32_t i;
    float f;
    const char* s;
};
// I, F and S build int, float and string values; the fields their kind does not use stay zero or
// null.
V I(int32_t n) { return V{VALUE_INT, n, 0, nullptr}; }
V F(float x) { return V{VALUE_FLOAT, 0, x, nullptr}; }
V S(const char* t) { return V{VALUE_STRING, 0, 0, t}; }
// Gives a value that has only a kind, for arrays and engine objects, whose content Put creates.
V K(int32_t kind) { return V{kind, 0, 0, nullptr}; }

// Overwrites the cell with v. For VALUE_ARRAY it first sets an int and then writes element "k" =
// 1, so the cell ends up as an array holding one item.
void Put(CValue& cell, const V& v)
{
    switch (v.kind) {
    case VALUE_INT: cell.SetInt(v.i); break;
    case VALUE_FLOAT: cell.SetFloat(v.f); break;
    case VALUE_STRING: cell.SetString(v.s); break;
    case VALUE_ARRAY: cell.SetInt(0); cell.GetArrayItem("k")->SetInt(1); break;
    default: SetNewObject(cell, v.kind); break;
    }
}

// How an instruction is encoded: its operands after the target.
enum Form { UNARY, BINARY, VALUE, IMM, FLOAT, STR };

// Relies on the opcodes being numbered in blocks in this order: unary up to VMOP_BNOT, binary up
// to VMOP_OR, compound with an operand source up to VMOP_ORV, integer immediate up to VMOP_ORI,
// and float immediate up to VMOP_SUBF. Every opcode above that counts as a pool-string form, so
// only the value instructions are passed in.
Form FormOf(int32_t op)
{
    if (op <= VMOP_BNOT)
        return UNARY;
    if (op <= VMOP_OR)
        return BINARY;
    if (op <= VMOP_ORV)
        return VALUE;
    if (op <= VMOP_ORI)
        return IMM;
    if (op <= VMOP_SUBF)
        return FLOAT;
    return STR;
}

// Runs one instruction on g0 (target), g1 (a or source), g2 (b). For the
// immediate forms the immediate comes from b (its int, float or text).
struct OneOp {
    // Rebuilt by each Run. Tests read its globals afterwards, and some re-step its context.
    Harness h;

    // Builds an image of one instruction whose main method starts at index 0, then loads and
    // starts it. It writes the three values into g0..g2 and executes exactly that instruction with
    // one Step. Each form addresses only the operands it encodes.
    void Run(int32_t op, const V& target, const V& a, const V& b)
    {
        ImageBuilder ib;
        // Four globals cover g0..g2 with one to spare.
        ib.SetGlobalCount(4);
        ImageBuilder::Label end = ib.NewLabel();
        // The start routine is only the final end, so Start runs nothing from main, and the
        // globals keep what Put writes afterwards.
        ib.SetStart(end);
        ib.AddMethodValue("main", 0);
        switch (FormOf(op)) {
        case UNARY: ib.Op2(op, G(0), G(1)); break;
        case BINARY: ib.Op3(op, G(0), G(1), G(2)); break;
        case VALUE: ib.Op2(op, G(0), G(1)); break;
        // The immediate forms bake b's int, float or text into the instruction. b is still written
        // into g2 below, but these forms do not address g2.
        case IMM: ib.OpImm(op, G(0), b.i); break;
        case FLOAT: ib.OpFloat(op, G(0), b.f); break;
        case STR: ib.OpStr(op, G(0), b.s); break;
        }
        ib.Bind(end);
        ib.End();
        ASSERT_TRUE(h.Load(ib.Build()));
        ASSERT_TRUE(h.Start());
        // The values are written after Start, so starting the machine cannot replace them.
        Put(h.G(0), target);
        Put(h.G(1), a);
        Put(h.G(2), b);
        // Every row expects this single Step to return false and to record no error.
        EXPECT_FALSE(h.ctx->Step());
        EXPECT_TRUE(h.rec.errors.empty());
    }
};

// One table entry holds the instruction, its three starting values and the Describe text expected
// afterwards, such as "i:14" for an int, "f:2.5" for a float or "s:x" for a string.
struct Row {
    int32_t op;
    V target;   // initial content of the target (compound forms)
    V a;        // a (binary), the source (unary, compound)
    V b;        // b (binary), the immediate (46..68)
    const char* expect;       // the target afterwards
    const char* expectA;      // a afterwards (null: unchanged)
};

// Each row gets a fresh OneOp, so no state carries over between rows. The check on a matters for
// the string splits, which write the remainder back into a.
void Check(const Row& r)
{
    OneOp t;
    t.Run(r.op, r.target, r.a, r.b);
    EXPECT_EQ(Describe(t.h.G(0)), r.expect) << "opcode " << r.op;
    if (r.expectA) {
        EXPECT_EQ(Describe(t.h.G(1)), r.expectA) << "opcode " << r.op << " (a)";
    }
}

// A sound object serves as the dummy target of forms that overwrite it. As b it shows how an
// object operand converts: 7 + object gives "i:7", so the object counts as 0.
const V kObj = K(VALUE_SOUND);

// --- the tables of the instruction set, deciding kinds int, float, string ----

TEST(VmOps, UnaryBySourceKind)
{
    // Worked cases: BNOT 5 gives ~5 = -6, and NEG of INT32_MIN wraps to itself. The string "3x"
    // reads as its leading 3, while "abc" and "0" read as 0, so NOT gives 1. BNOT of a float or
    // string gives int 0.
    const Row rows[] = {
        {VMOP_VAL, kObj, I(5), I(0), "i:5", nullptr},     {VMOP_NEG, kObj, I(5), I(0), "i:-5", nullptr},
        {VMOP_NOT, kObj, I(5), I(0), "i:0", nullptr},     {VMOP_BNOT, kObj, I(5), I(0), "i:-6", nullptr},
        {VMOP_NOT, kObj, I(0), I(0), "i:1", nullptr},     {VMOP_NEG, kObj, I(INT32_MIN), I(0), "i:-2147483648", nullptr},
        {VMOP_VAL, kObj, F(2.5f), I(0), "f:2.5", nullptr}, {VMOP_NEG, kObj, F(2.5f), I(0), "f:-2.5", nullptr},
        {VMOP_NOT, kObj, F(2.5f), I(0), "i:0", nullptr},  {VMOP_NOT, kObj, F(0.0f), I(0), "i:1", nullptr},
        {VMOP_BNOT, kObj, F(2.5f), I(0), "i:0", nullptr},
        {VMOP_VAL, kObj, S("3x"), I(0), "i:3", nullptr},  {VMOP_NEG, kObj, S("3x"), I(0), "i:-3", nullptr},
        {VMOP_NOT, kObj, S("3x"), I(0), "i:0", nullptr},  {VMOP_NOT, kObj, S("0"), I(0), "i:1", nullptr},
        {VMOP_NOT, kObj, S("abc"), I(0), "i:1", nullptr}, {VMOP_BNOT, kObj, S("3x"), I(0), "i:0", nullptr},
    };
    for (const Row& r : rows)
        Check(r);
}

TEST(VmOps, BinaryByKindOfA)
{
    // The kind of a decides. With an int a, b is truncated: 7 * 2.9 is 7 * 2 = 14, and 7 / "2x" =
    // 3. With a float a, 16777216.0f == 16777217 is false. With a string a, arithmetic and
    // ordering are numeric ("12" > 9), + appends b's text, and == compares text, case included
    // ("abc" == 0 is false). sub keeps the part before the first separator b and leaves the rest
    // in a; div keeps the part after the last one and leaves the front. With no separator, the
    // target takes the whole text and a is emptied.
    const Row rows[] = {
        // a integer: b converted with int().
        {VMOP_MUL, kObj, I(7), F(2.9f), "i:14", nullptr}, {VMOP_DIV, kObj, I(7), S("2x"), "i:3", nullptr},
        {VMOP_MOD, kObj, I(7), I(2), "i:1", nullptr},     {VMOP_ADD, kObj, I(7), I(2), "i:9", nullptr},
        {VMOP_SUB, kObj, I(7), I(2), "i:5", nullptr},     {VMOP_SHL, kObj, I(7), I(2), "i:28", nullptr},
        {VMOP_SHR, kObj, I(7), I(2), "i:1", nullptr},     {VMOP_LT, kObj, I(7), I(2), "i:0", nullptr},
        {VMOP_GT, kObj, I(7), I(2), "i:1", nullptr},      {VMOP_LE, kObj, I(7), I(7), "i:1", nullptr},
        {VMOP_GE, kObj, I(7), I(8), "i:0", nullptr},      {VMOP_EQ, kObj, I(1), S("1x"), "i:1", nullptr},
        {VMOP_NE, kObj, I(7), I(2), "i:1", nullptr},      {VMOP_AND, kObj, I(7), I(2), "i:2", nullptr},
        {VMOP_XOR, kObj, I(7), I(2), "i:5", nullptr},     {VMOP_OR, kObj, I(7), I(8), "i:15", nullptr},
        {VMOP_ADD, kObj, I(7), kObj, "i:7", nullptr},
        // a float: b converted with float(); shifts and bit operations give 0.
        {VMOP_MUL, kObj, F(7.5f), I(2), "f:15.", nullptr},   {VMOP_DIV, kObj, F(7.5f), I(2), "f:3.75", nullptr},
        {VMOP_MOD, kObj, F(7.5f), F(2.0f), "f:1.5", nullptr}, {VMOP_MOD, kObj, F(-7.5f), F(2.0f), "f:-1.5", nullptr},
        {VMOP_MOD, kObj, F(7.5f), F(0.0f), "f:0.", nullptr},  {VMOP_ADD, kObj, F(1.5f), S("2"), "f:3.5", nullptr},
        {VMOP_SUB, kObj, F(7.5f), I(2), "f:5.5", nullptr},   {VMOP_SHL, kObj, F(7.5f), I(2), "i:0", nullptr},
        {VMOP_SHR, kObj, F(7.5f), I(2), "i:0", nullptr},     {VMOP_LT, kObj, F(7.5f), I(8), "i:1", nullptr},
        {VMOP_GT, kObj, F(7.5f), I(8), "i:0", nullptr},      {VMOP_LE, kObj, F(7.5f), F(7.5f), "i:1", nullptr},
        {VMOP_GE, kObj, F(7.5f), I(8), "i:0", nullptr},      {VMOP_EQ, kObj, F(16777216.0f), I(16777217), "i:0", nullptr},
        {VMOP_NE, kObj, F(16777216.0f), I(16777217), "i:1", nullptr},
        {VMOP_AND, kObj, F(7.5f), I(2), "i:0", nullptr},     {VMOP_XOR, kObj, F(7.5f), I(2), "i:0", nullptr},
        {VMOP_OR, kObj, F(7.5f), I(2), "i:0", nullptr},
        // a string.
        {VMOP_MUL, kObj, S("12"), I(5), "i:60", nullptr},    {VMOP_MOD, kObj, S("12"), I(5), "i:2", nullptr},
        {VMOP_ADD, kObj, S("12"), I(5), "s:125", nullptr},   {VMOP_ADD, kObj, S("a"), F(1.5f), "s:a1.5", nullptr},
        {VMOP_ADD, kObj, S("k"), I(3), "s:k3", nullptr},     {VMOP_ADD, kObj, S("k"), kObj, "s:k(error)", nullptr},
        {VMOP_SHL, kObj, S("12"), I(1), "i:0", nullptr},     {VMOP_SHR, kObj, S("12"), I(1), "i:0", nullptr},
        {VMOP_LT, kObj, S("12"), I(9), "i:0", nullptr},      {VMOP_GT, kObj, S("12"), I(9), "i:1", nullptr},
        {VMOP_LE, kObj, S("9"), S("9x"), "i:1", nullptr},    {VMOP_GE, kObj, S("8"), I(9), "i:0", nullptr},
        {VMOP_EQ, kObj, S("abc"), I(0), "i:0", nullptr},     {VMOP_EQ, kObj, S("2."), F(2.0f), "i:1", nullptr},
        {VMOP_EQ, kObj, S("ab"), S("AB"), "i:0", nullptr},   {VMOP_NE, kObj, S("ab"), S("ab"), "i:0", nullptr},
        {VMOP_AND, kObj, S("12"), I(5), "i:0", nullptr},     {VMOP_XOR, kObj, S("12"), I(5), "i:0", nullptr},
        {VMOP_OR, kObj, S("12"), I(5), "i:0", nullptr},
        {VMOP_SUB, kObj, S("x,y,z"), S(","), "s:x", "s:y,z"}, {VMOP_DIV, kObj, S("x,y,z"), S(","), "s:z", "s:x,y"},
        {VMOP_SUB, kObj, S("abc"), S(","), "s:abc", "s:"},    {VMOP_DIV, kObj, S("abc"), S(","), "s:abc", "s:"},
        {VMOP_SUB, kObj, S("a1b1"), I(1), "s:a", "s:b1"},     {VMOP_DIV, kObj, S("a.5b"), F(0.5f), "s:b", "s:a."},
    };
    for (const Row& r : rows)
        Check(r);
}

TEST(VmOps, CompoundByKindOfTarget)
{
    // Here the target's kind decides. Shift counts are taken modulo 32 (7 << 33 = 14), >> is
    // unsigned (-8 >> 1 = 2147483644), and % keeps the dividend's sign (-7 % 2 = -1). A float
    // immediate on an int target is truncated first (7 * 2.9 = 14). A string target reads its
    // leading number for * and % ("12,3" * 2 = 24) and appends the source's text for + ("12,3" +
    // -2 = "12,3-2"). For sub and div it keeps one half of the split and gives no second result
    // ("abc" divv "b" = "c"). The mov forms replace the target whatever its kind.
    const Row rows[] = {
        // Operand source (35..45).
        {VMOP_MOV, I(7), S("x"), I(0), "s:x", nullptr},     {VMOP_MULV, I(7), S("2"), I(0), "i:14", nullptr},
        {VMOP_DIVV, I(7), F(2.9f), I(0), "i:3", nullptr},   {VMOP_MODV, I(-7), I(2), I(0), "i:-1", nullptr},
        {VMOP_ADDV, I(7), I(2), I(0), "i:9", nullptr},      {VMOP_SUBV, I(7), I(2), I(0), "i:5", nullptr},
        {VMOP_SHLV, I(7), I(33), I(0), "i:14", nullptr},    {VMOP_SHRV, I(-8), I(1), I(0), "i:2147483644", nullptr},
        {VMOP_ANDV, I(7), I(2), I(0), "i:2", nullptr},      {VMOP_XORV, I(7), I(2), I(0), "i:5", nullptr},
        {VMOP_ORV, I(7), I(8), I(0), "i:15", nullptr},
        {VMOP_MOV, F(7.5f), I(2), I(0), "i:2", nullptr},    {VMOP_MULV, F(7.5f), I(2), I(0), "f:15.", nullptr},
        {VMOP_DIVV, F(7.5f), I(2), I(0), "f:3.75", nullptr}, {VMOP_MODV, F(7.5f), I(2), I(0), "f:1.5", nullptr},
        {VMOP_ADDV, F(1.5f), S("2"), I(0), "f:3.5", nullptr}, {VMOP_SUBV, F(7.5f), I(2), I(0), "f:5.5", nullptr},
        {VMOP_SHLV, F(7.5f), I(2), I(0), "i:0", nullptr},   {VMOP_SHRV, F(7.5f), I(2), I(0), "i:0", nullptr},
        {VMOP_ANDV, F(7.5f), I(2), I(0), "i:0", nullptr},   {VMOP_XORV, F(7.5f), I(2), I(0), "i:0", nullptr},
        {VMOP_ORV, F(7.5f), I(2), I(0), "i:0", nullptr},
        {VMOP_MOV, S("12,3"), F(2.0f), I(0), "f:2.", nullptr}, {VMOP_MULV, S("12,3"), S("5"), I(0), "i:60", nullptr},
        {VMOP_DIVV, S("12,3"), S(","), I(0), "s:3", nullptr},  {VMOP_DIVV, S("abc"), S("b"), I(0), "s:c", nullptr},
        {VMOP_DIVV, S("abc"), S("q"), I(0), "s:abc", nullptr}, {VMOP_MODV, S("12,3"), I(5), I(0), "i:2", nullptr},
        {VMOP_ADDV, S("12,3"), I(5), I(0), "s:12,35", nullptr}, {VMOP_SUBV, S("abc"), S("b"), I(0), "s:a", nullptr},
        {VMOP_SUBV, S("a1b1"), I(1), I(0), "s:a", nullptr},     {VMOP_SHLV, S("12"), I(1), I(0), "i:0", nullptr},
        {VMOP_SHRV, S("12"), I(1), I(0), "i:0", nullptr},       {VMOP_ANDV, S("12"), I(1), I(0), "i:0", nullptr},
        {VMOP_XORV, S("12"), I(1), I(0), "i:0", nullptr},       {VMOP_ORV, S("12"), I(1), I(0), "i:0", nullptr},
        // Immediate integer (46..56), the immediate in b.
        {VMOP_MOVI, S("x"), I(0), I(2), "i:2", nullptr},    {VMOP_MULI, I(7), I(0), I(2), "i:14", nullptr},
        {VMOP_DIVI, I(-7), I(0), I(2), "i:-3", nullptr},    {VMOP_MODI, I(-7), I(0), I(2), "i:-1", nullptr},
        {VMOP_ADDI, I(7), I(0), I(2), "i:9", nullptr},      {VMOP_SUBI, I(7), I(0), I(2), "i:5", nullptr},
        {VMOP_SHLI, I(7), I(0), I(2), "i:28", nullptr},     {VMOP_SHRI, I(-8), I(0), I(33), "i:2147483644", nullptr},
        {VMOP_ANDI, I(7), I(0), I(2), "i:2", nullptr},      {VMOP_XORI, I(7), I(0), I(2), "i:5", nullptr},
        {VMOP_ORI, I(7), I(0), I(8), "i:15", nullptr},
        {VMOP_MULI, F(7.5f), I(0), I(2), "f:15.", nullptr}, {VMOP_DIVI, F(7.5f), I(0), I(2), "f:3.75", nullptr},
        {VMOP_MODI, F(7.5f), I(0), I(2), "f:1.5", nullptr}, {VMOP_ADDI, F(7.5f), I(0), I(2), "f:9.5", nullptr},
        {VMOP_SUBI, F(7.5f), I(0), I(2), "f:5.5", nullptr}, {VMOP_SHLI, F(7.5f), I(0), I(2), "i:0", nullptr},
        {VMOP_ORI, F(7.5f), I(0), I(2), "i:0", nullptr},
        {VMOP_MULI, S("12,3"), I(0), I(2), "i:24", nullptr}, {VMOP_DIVI, S("12,3"), I(0), I(2), "s:,3", nullptr},
        {VMOP_MODI, S("12,3"), I(0), I(5), "i:2", nullptr},  {VMOP_ADDI, S("12,3"), I(0), I(-2), "s:12,3-2", nullptr},
        {VMOP_SUBI, S("a1b1"), I(0), I(1), "s:a", nullptr},  {VMOP_SHLI, S("12"), I(0), I(1), "i:0", nullptr},
        {VMOP_XORI, S("12"), I(0), I(1), "i:0", nullptr},
        // Immediate float (57..62), the float in b.
        {VMOP_MOVF, S("x"), I(0), F(2.5f), "f:2.5", nullptr}, {VMOP_MULF, I(7), I(0), F(2.9f), "i:14", nullptr},
        {VMOP_DIVF, I(7), I(0), F(2.9f), "i:3", nullptr},     {VMOP_MODF, I(7), I(0), F(2.5f), "i:1", nullptr},
        {VMOP_ADDF, I(7), I(0), F(2.5f), "i:9", nullptr},     {VMOP_SUBF, I(7), I(0), F(-2.5f), "i:9", nullptr},
        {VMOP_MULF, F(7.5f), I(0), F(2.5f), "f:18.75", nullptr}, {VMOP_DIVF, F(7.5f), I(0), F(2.5f), "f:3.", nullptr},
        {VMOP_MODF, F(7.5f), I(0), F(2.0f), "f:1.5", nullptr},   {VMOP_ADDF, F(7.5f), I(0), F(2.5f), "f:10.", nullptr},
        {VMOP_SUBF, F(7.5f), I(0), F(2.5f), "f:5.", nullptr},
        {VMOP_MULF, S("12"), I(0), F(2.9f), "i:24", nullptr},    {VMOP_DIVF, S("12.5,3"), I(0), F(2.5f), "s:.5,3", nullptr},
        {VMOP_MODF, S("12"), I(0), F(5.5f), "i:2", nullptr},     {VMOP_ADDF, S("x"), I(0), F(0.05f), "s:x5.e-002", nullptr},
        {VMOP_SUBF, S("a2.5"), I(0), F(2.5f), "s:a", nullptr},
        // Pool string (63..68), the text in b.
        {VMOP_MOVS, I(7), I(0), S("2"), "s:2", nullptr},      {VMOP_MULS, I(7), I(0), S("2"), "i:14", nullptr},
        {VMOP_DIVS, I(7), I(0), S("2"), "i:3", nullptr},      {VMOP_MODS, I(7), I(0), S("2"), "i:1", nullptr},
        {VMOP_ADDS, I(7), I(0), S("2"), "i:9", nullptr},      {VMOP_SUBS, I(7), I(0), S("2"), "i:5", nullptr},
        {VMOP_MULS, F(7.5f), I(0), S("2"), "f:15.", nullptr}, {VMOP_DIVS, F(7.5f), I(0), S("2"), "f:3.75", nullptr},
        {VMOP_MODS, F(7.5f), I(0), S("2"), "f:1.5", nullptr}, {VMOP_ADDS, F(7.5f), I(0), S("0.1"), "f:7.6", nullptr},
        {VMOP_SUBS, F(7.5f), I(0), S("2"), "f:5.5", nullptr},
        {VMOP_MULS, S("12,3"), I(0), S("2"), "i:24", nullptr}, {VMOP_DIVS, S("12,3"), I(0), S("2"), "s:,3", nullptr},
        {VMOP_MODS, S("12,3"), I(0), S("5"), "i:2", nullptr},  {VMOP_ADDS, S("12,3"), I(0), S("2"), "s:12,32", nullptr},
        {VMOP_SUBS, S("12,3"), I(0), S("2"), "s:1", nullptr},
    };
    for (const Row& r : rows)
        Check(r);
}

// --- every other kind: arrays and the engine-object kinds 4..16 ------------------

class VmOpsOtherKinds : public ::testing::TestWithParam<int32_t> {};

TEST_P(VmOpsOtherKinds, DecidingOperandOfThisKind)
{
    const int32_t kind = GetParam();
    // Unary: a copy of the source.
    for (int32_t op = VMOP_VAL; op <= VMOP_BNOT; ++op) {
        OneOp t;
        t.Run(op, I(1), K(kind), I(0));
        // A unary op on a source of this kind yields that same object, not a converted number.
        EXPECT_TRUE(t.h.G(0).SameObject(t.h.G(1))) << "opcode " << op;
    }
    // Binary with a of this kind.
    for (int32_t op = VMOP_MUL; op <= VMOP_OR; ++op) {
        for (bool sameB : {false, true}) {
            OneOp t;
            t.Run(op, I(1), K(kind), I(0));
            // The second pass makes b share a's object, resets to index 0 where the instruction
            // sits, and steps it again onto the same target.
            if (sameB) {
                // b refers to the same object as a.
                t.h.G(2).Assign(t.h.G(1));
                t.h.ctx->SetInstructionIndex(0);
                t.h.ctx->Step();
            }
            const CValue& r = t.h.G(0);
            // Objects have no order, so < and > are always false. <=, >= and == hold only for the
            // very same object, != is their opposite, and every other binary op hands back a's
            // object.
            switch (op) {
            case VMOP_LT:
            case VMOP_GT: EXPECT_EQ(Describe(r), "i:0") << op; break;
            case VMOP_LE:
            case VMOP_GE:
            case VMOP_EQ: EXPECT_EQ(Describe(r), sameB ? "i:1" : "i:0") << op; break;
            case VMOP_NE: EXPECT_EQ(Describe(r), sameB ? "i:0" : "i:1") << op; break;
            default: EXPECT_TRUE(r.SameObject(t.h.G(1))) << "opcode " << op; break;
            }
        }
    }
    // A condition of this kind counts as 0: jz jumps, jnz goes on.
    for (int32_t op : {VMOP_JZ, VMOP_JNZ}) {
        Harness h;
        // When the jump is taken, movi g0, 1 is skipped. So g0 stays 0 under jz, which jumps, and
        // becomes 1 under jnz, which falls through.
        ASSERT_TRUE(h.Assemble(std::string(".globals 2\n.method main\nmain: ") + (op == VMOP_JZ ? "jz" : "jnz") +
                               " g1, t\n movi g0, 1\nt: end\n"));
        ASSERT_TRUE(h.Start());
        Put(h.G(1), K(kind));
        ASSERT_TRUE(h.Run());
        EXPECT_EQ(h.G(0).data.i, op == VMOP_JZ ? 0 : 1);
    }
    // Compound forms with a target of this kind: the reference is released.
    for (int32_t op = VMOP_MOV; op <= VMOP_SUBS; ++op) {
        // Put creates a TestObject for the target. The count must be back to its earlier value
        // while t still exists, so the instruction itself dropped the target's reference.
        int before = TestObject::live;
        OneOp t;
        // The same value goes in as both a and b, so every form reads 7: the pool string "7", the
        // float 7.0 or the int 7, as its encoding requires.
        V source = FormOf(op) == STR ? S("7") : (FormOf(op) == FLOAT ? F(7.0f) : I(7));
        t.Run(op, K(kind), source, source);
        // Any non-move compound op on an object target gives int 0, while the four move forms just
        // store the source.
        std::string expect = "i:0";
        if (op == VMOP_MOV)
            expect = "i:7";
        else if (op == VMOP_MOVI)
            expect = "i:7";
        else if (op == VMOP_MOVF)
            expect = "f:7.";
        else if (op == VMOP_MOVS)
            expect = "s:7";
        EXPECT_EQ(Describe(t.h.G(0)), expect) << "opcode " << op;
        // Put builds arrays through GetArrayItem rather than SetNewObject, so only the other kinds
        // are checked against the counter.
        if (kind != VALUE_ARRAY) {
            EXPECT_EQ(TestObject::live, before) << "opcode " << op << " keeps the object";
        }
    }
}

// Creates one test per kind from VALUE_ARRAY up to VALUE_KIND_COUNT, the latter excluded.
INSTANTIATE_TEST_SUITE_P(Kinds, VmOpsOtherKinds, ::testing::Range<int32_t>(VALUE_ARRAY, VALUE_KIND_COUNT));

TEST(VmOps, ObjectEquality)
{
    // Equality of objects needs both the same underlying object and the same kind. Two fresh
    // images differ, one shared image is equal, and the same handle relabelled as VALUE_TEXT is
    // not equal.
    OneOp t;
    t.Run(VMOP_EQ, I(0), K(VALUE_IMAGE), K(VALUE_IMAGE));  // two different images
    EXPECT_EQ(Describe(t.h.G(0)), "i:0");
    // The same image through two values.
    t.h.G(2).Assign(t.h.G(1));
    t.h.ctx->SetInstructionIndex(0);
    t.h.ctx->Step();
    EXPECT_EQ(Describe(t.h.G(0)), "i:1");
    // Same object, other kind: not equal.
    t.h.G(2).SetObject(t.h.G(1).data.obj->handle, VALUE_TEXT, VmDestroyText);
    t.h.ctx->SetInstructionIndex(0);
    t.h.ctx->Step();
    EXPECT_EQ(Describe(t.h.G(0)), "i:0");
}

// --- integer edge cases -----------------------------------------------------------

TEST(VmOps, IntegerDivisionNeverTraps)
{
    // Division and remainder by zero give 0. INT32_MIN / -1 gives INT32_MIN with remainder 0; with
    // plain C++ operators both of these would be undefined. A zero divisor can also come from a
    // conversion: "abc", "x", "" or a float 0.5 or -0.9 all truncate to 0. Overflow wraps: 65536 *
    // 65536 = 2^32 gives 0, INT32_MAX + 1 gives INT32_MIN, and 1 << 32 acts as 1 << 0. A string a
    // divided by 0 is a split at "0", so "12" stays whole and a is emptied.
    const Row rows[] = {
        {VMOP_DIV, kObj, I(7), I(0), "i:0", nullptr},          {VMOP_MOD, kObj, I(7), I(0), "i:0", nullptr},
        {VMOP_DIV, kObj, I(INT32_MIN), I(-1), "i:-2147483648", nullptr},
        {VMOP_MOD, kObj, I(INT32_MIN), I(-1), "i:0", nullptr},
        {VMOP_DIV, kObj, I(-7), I(2), "i:-3", nullptr},        {VMOP_MOD, kObj, I(-7), I(2), "i:-1", nullptr},
        {VMOP_DIV, kObj, S("12"), I(0), "s:12", "s:"},         {VMOP_MOD, kObj, S("12"), S("abc"), "i:0", nullptr},
        {VMOP_DIVV, I(7), S("abc"), I(0), "i:0", nullptr},     {VMOP_MODV, I(7), I(0), I(0), "i:0", nullptr},
        {VMOP_DIVV, I(INT32_MIN), I(-1), I(0), "i:-2147483648", nullptr},
        {VMOP_MODV, S("12"), S("0"), I(0), "i:0", nullptr},
        {VMOP_DIVI, I(7), I(0), I(0), "i:0", nullptr},         {VMOP_MODI, I(INT32_MIN), I(0), I(-1), "i:0", nullptr},
        {VMOP_DIVF, I(7), I(0), F(0.5f), "i:0", nullptr},      {VMOP_MODF, I(7), I(0), F(-0.9f), "i:0", nullptr},
        {VMOP_DIVS, I(7), I(0), S("x"), "i:0", nullptr},       {VMOP_MODS, I(7), I(0), S(""), "i:0", nullptr},
        {VMOP_MODS, S("9"), I(0), S("0"), "i:0", nullptr},
        {VMOP_MUL, kObj, I(65536), I(65536), "i:0", nullptr},  {VMOP_ADD, kObj, I(INT32_MAX), I(1), "i:-2147483648", nullptr},
        {VMOP_SHL, kObj, I(1), I(31), "i:-2147483648", nullptr}, {VMOP_SHL, kObj, I(1), I(32), "i:1", nullptr},
        {VMOP_SHR, kObj, I(-8), I(1), "i:2147483644", nullptr},  {VMOP_SHR, kObj, I(-8), I(33), "i:2147483644", nullptr},
    };
    for (const Row& r : rows)
        Check(r);
}

TEST(VmOps, FloatEdgeCases)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Converting a float to an int truncates toward zero (-2.7 gives -2), and values outside the
    // int range or NaN give INT32_MIN. Comparing 16777216.0f with 16777217 uses the exact integer,
    // so < is true. A float divided by 0 gives infinity, and NaN never equals NaN. MODV on a float
    // target turns the string "2" into 2.0, so 5.5 % 2 = 1.5.
    const Row rows[] = {
        // Float converted to an integer: truncation, out of range gives INT_MIN.
        {VMOP_VAL, kObj, S("-2.7"), I(0), "i:-2", nullptr},
        {VMOP_ADD, kObj, I(0), F(-2.7f), "i:-2", nullptr},
        {VMOP_ADD, kObj, I(0), F(3.0e10f), "i:-2147483648", nullptr},
        {VMOP_ADD, kObj, I(0), F(nan), "i:-2147483648", nullptr},
        // Mixed comparisons use the exact integer.
        {VMOP_LT, kObj, F(16777216.0f), I(16777217), "i:1", nullptr},
        {VMOP_DIV, kObj, F(1.0f), I(0), "f:1.#INF", nullptr},
        {VMOP_EQ, kObj, F(nan), F(nan), "i:0", nullptr},
        // The remainder truncates the quotient to a 32-bit integer.
        {VMOP_MOD, kObj, F(1e10f), F(3.0f), "f:1.644245e+010", nullptr},
        {VMOP_MODV, F(5.5f), S("2"), I(0), "f:1.5", nullptr},
    };
    for (const Row& r : rows)
        Check(r);
}

// --- aliasing ------------------------------------------------------------------------

TEST(VmOps, SplitWithTargetEqualToAOrB)
{
    // One Harness is reloaded for each case. Every listing first sets g0 = "x,y,z" and g1 = ","
    // and then runs the split.
    Harness h;
    struct Case {
        const char* listing;
        const char* g0;
        const char* g1;
    } cases[] = {
        // target == a: the two halves fall on one value, the target wins.
        {"sub g0, g0, g1", "s:x", "s:,"},
        {"div g0, g0, g1", "s:z", "s:,"},
        // target == b: the separators are read before the target changes.
        {"sub g1, g0, g1", "s:y,z", "s:x"},
        {"div g1, g0, g1", "s:x,y", "s:z"},
    };
    // Worked case: sub g1, g0, g1 splits "x,y,z" at ",", putting the front "x" in g1 and leaving
    // "y,z" in g0. div swaps the halves, giving "z" and "x,y". In sub g0, g0, g1, both "x" and
    // "y,z" go to g0, and "x" remains.
    for (const Case& c : cases) {
        std::string src = std::string(".globals 4 start=e\n.method main\nmain: movs g0, \"x,y,z\"\n movs g1, \",\"\n") +
                          c.listing + "\ne: end\n";
        ASSERT_TRUE(h.Assemble(src));
        ASSERT_TRUE(h.Start());
        ASSERT_TRUE(h.Run());
        EXPECT_EQ(Describe(h.G(0)), c.g0) << c.listing;
        EXPECT_EQ(Describe(h.G(1)), c.g1) << c.listing;
    }
}

TEST(VmOps, AssignFromInsideTheTarget)
{
    // node = node["next"] where node holds the last reference to the array,
    // for integer, string and array elements.
    Harness h;
    // Each mov replaces a slot with an element of the array that slot holds, so the element has to
    // be read before the array is given up. Once g4 is overwritten, the inner array {v: 9} is
    // reachable only through g3. The final addv reads through the moved array to show that it is
    // still alive.
    ASSERT_TRUE(h.Assemble(R"(
        .globals 5 start=e
        .method main
main:   movi g1{"next"}, 5
        mov  g1, g1{"next"}
        movs g2{"next"}, "text"
        mov  g2, g2{"next"}
        movi g4{"v"}, 9
        mov  g3{"next"}, g4
        movi g4, 0
        mov  g3, g3{"next"}
        addv g0, g3{"v"}
e:      end
)"));
    ASSERT_TRUE(h.Start());
    ASSERT_TRUE(h.Run());
    EXPECT_TRUE(h.rec.errors.empty());
    EXPECT_EQ(Describe(h.G(1)), "i:5");
    EXPECT_EQ(Describe(h.G(2)), "s:text");
    EXPECT_EQ(Describe(h.G(3)), "arr:[v=i:9]");
    EXPECT_EQ(Describe(h.G(0)), "i:9");
}

TEST(VmOps, CompoundWithSourceInsideTarget)
{
    Harness h;
    // addv g1, g1 appends the string to itself, giving "ab,cd" twice. An array target of addv
    // becomes int 0 even though the source is its own element, as for the object kinds in
    // VmOpsOtherKinds.
    ASSERT_TRUE(h.Assemble(R"(
        .globals 4 start=e
        .method main
main:   movs g1, "ab,cd"
        addv g1, g1            ; t + t
        movs g2, "a,b,c"
        divv g2, g2            ; drop through its own characters
        movs g3{"x"}, "q"
        addv g3, g3{"x"}       ; array target: becomes 0
e:      end
)"));
    ASSERT_TRUE(h.Start());
    ASSERT_TRUE(h.Run());
    EXPECT_EQ(Describe(h.G(1)), "s:ab,cdab,cd");
    EXPECT_EQ(Describe(h.G(2)), "s:,b,c");
    EXPECT_EQ(Describe(h.G(3)), "i:0");
}

TEST(VmOps, ConditionalJumps)
{
    struct Case {
        const char* cond;
        int32_t jzTaken;
    } cases[] = {{"movi g1, 0", 1}, {"movi g1, 3", 0}, {"movf g1, 0.5", 1}, {"movf g1, -1.5", 0},
                 {"movs g1, \"0\"", 1}, {"movs g1, \"3x\"", 0}, {"movs g1, \"abc\"", 1}};
    // When jz is taken, g0 = 1 and the jnz after yes must fall through to set2. When jz is not
    // taken, g0 = 0 and jnz must jump to set2. So g2 ends as 1 on both paths only if jnz does the
    // opposite of jz. A float condition is truncated first, so 0.5 counts as 0 and -1.5 as -1;
    // strings use their leading number, so "abc" counts as 0 and "3x" as 3.
    Harness h;
    for (const Case& c : cases) {
        std::string src = std::string(".globals 4 start=e\n.method main\nmain: ") + c.cond +
                          "\n jz g1, yes\n movi g0, 0\n jnz g1, set2\n jmp e\n"
                          "yes: movi g0, 1\n jnz g1, e\nset2: movi g2, 1\ne: end\n";
        ASSERT_TRUE(h.Assemble(src));
        ASSERT_TRUE(h.Start());
        ASSERT_TRUE(h.Run());
        EXPECT_EQ(h.G(0).data.i, c.jzTaken) << c.cond;
        // jnz takes the opposite branch.
        EXPECT_EQ(h.G(2).data.i, 1) << c.cond;
    }
}

}  // namespace
