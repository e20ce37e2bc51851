// The .kasm assembler and the disassembler: round trips and error reports.
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "tools/vm/kasm.h"
#include "vm/vmlimits.h"

using namespace kevra;
using namespace kvmtool;

namespace {

std::string ReadData(const char* name)
{
    std::ifstream in(std::string(KS_VM_TEST_DATA "/") + name, std::ios::binary);
    EXPECT_TRUE(in.good()) << name;
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Every instruction once, with every operand form.
std::string AllInstructions() { return ReadData("all.kasm"); }

TEST(VmKasm, DisassemblyRoundTrips)
{
    const std::string listings[] = {
        AllInstructions(),
        ".globals 1 start=e\n.method main\nmain: enter 1\n movi l0, 5\n call f (l0, g0{\"x\"})\n leave\n"
        "f: enter 0\n addv a1, a2\n leave\ne: end\n",
        "",  // an empty image
        // An empty code section in front of another section.
        ".order code pool globals methods exports files\n.globals 1\n",
        ".order exports code methods pool globals files\n.file \"a.src\"\n",
        ".order pool globals methods exports files code\n",
    };
    for (const std::string& src : listings) {
        Bytes first = Assemble(src, "first");
        std::string text = Disassemble(first);
        Bytes second = Assemble(text, "second");
        EXPECT_EQ(first, second) << text;
        // Disassembling again gives the same text.
        EXPECT_EQ(Disassemble(second), text);
    }
}

TEST(VmKasm, SampleListingsRoundTrip)
{
    for (const char* name : {"fib.kasm", "calls.kasm", "strings.kasm"}) {
        Bytes first = Assemble(ReadData(name), name);
        EXPECT_EQ(Assemble(Disassemble(first)), first) << name;
    }
}

TEST(VmKasm, MalformedImagesDisassemble)
{
    Bytes good = Assemble(AllInstructions());
    EXPECT_THROW(Disassemble(Bytes(good.begin(), good.begin() + 20)), BuildError);
    // Any cut or corrupted image still gives a listing (sanitizers watch the reads).
    for (size_t n = 28; n < good.size(); n += 3)
        Disassemble(Bytes(good.begin(), good.begin() + static_cast<ptrdiff_t>(n)));
    for (size_t i = 4; i < good.size(); ++i) {
        Bytes bad = good;
        bad[i] ^= 0xA5;
        Disassemble(bad);
    }
}

// Operands nested as deep as the machine reads them list as an instruction;
// deeper ones (which the machine refuses) as words, without deep recursion.
TEST(VmKasm, DeeplyNestedOperandsDisassemble)
{
    for (int nested : {VM_MAX_OPERAND_NESTING - 1, VM_MAX_OPERAND_NESTING, 200000}) {
        ImageBuilder b;
        b.Word(VMOP_VAL);
        for (int i = 0; i < nested; ++i) {
            b.Word(VM_OPF_KEY_OP);
            b.Word(0);
        }
        for (int i = 0; i < 4; ++i)
            b.Word(0);
        b.Word(VMOP_END);
        Bytes image = b.Build();
        std::string text = Disassemble(image);
        bool listed = text.find("val ") != std::string::npos;
        EXPECT_EQ(listed, nested < VM_MAX_OPERAND_NESTING) << nested;
        EXPECT_EQ(Assemble(text), image) << nested;
    }
}

TEST(VmKasm, ErrorsNameTheLine)
{
    struct Case {
        const char* src;
        const char* message;
    } cases[] = {
        {"nop", "x:1: unknown mnemonic nop"},
        {"\n\n jmp nowhere", "x: label not defined: nowhere"},
        {"a: end\na: end", "label bound twice: a"},
        {"mov g0", "x:1: expected ','"},
        {"mov q1, g0", "x:1: operand expected"},
        {"movi g0, 99999999999", "x:1: number out of range"},
        {"movs g0, \"open", "x:1: unterminated string"},
        {"mov g0{\"a\"}{\"b\"}, g1", "x:1: one key per operand"},
        {".bogus 1", "x:1: unknown directive .bogus"},
        {"end extra", "x:1: unexpected text at end of line"},
        {"call f (a0)\nf: end", "argument numbers start at 1"},
        // A NUL would split the name in the image's NUL-terminated tables.
        {".method \"ma\\x00in\" main\nmain: end", "x:1: a method name cannot hold a NUL byte"},
        {"main: end\n.method \"\\x00\" main", "x:2: a method name cannot hold a NUL byte"},
        {".file \"a\\x00b\"", "x:1: a source-file name cannot hold a NUL byte"},
        // The stack depth leaves the range of a word: its arguments are out of reach.
        {"drop -2147483648\nmov g0, a1", "argument a1 lies out of reach at stack depth 2147483648"},
        {"drop 2147483647\ndrop 2147483647\npusharg a1", "out of reach at stack depth -4294967294"},
        {".depth 2147483647\npush 0\nmov g0, a1", "out of reach at stack depth 2147483648"},
    };
    for (const Case& c : cases) {
        try {
            Assemble(c.src, "x");
            ADD_FAILURE() << "accepted: " << c.src;
        } catch (const BuildError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

TEST(VmKasm, StackDepthsPastAWordAssemble)
{
    // Only an argument read at such a depth is refused (ErrorsNameTheLine).
    for (const char* src : {"drop -2147483648\ndrop -2147483648\nend", "drop 2147483647\npush 1\npushfb\nend",
                            ".depth -2147483648\ndrop 1\npopfb\nmov g0, s-4\nend"})
        EXPECT_NO_THROW(Assemble(src, "x")) << src;
}

TEST(VmKasm, ArgumentOffsetsFollowTheStackDepth)
{
    // a1 inside a call's argument list counts the pairs pushed before it.
    ImageBuilder b;
    AssembleInto(b, ".method f\nf: enter 0\n call g (a1, a2)\n leave\ng: end\n");
    const std::vector<int32_t>& code = b.Code();
    // enter = 5 words; then pusharg a2 (A = -6), pusharg a1 (A = -(2 + 2 + 2) = -6).
    ASSERT_GE(code.size(), 11u);
    EXPECT_EQ(code[5], kevra::VMOP_PUSHARG);
    EXPECT_EQ(code[6], kevra::VM_OPF_ARG);
    EXPECT_EQ(code[7], -6);
    EXPECT_EQ(code[8], kevra::VMOP_PUSHARG);
    EXPECT_EQ(code[10], -6);
}

}  // namespace
