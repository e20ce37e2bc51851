// Script images: the loader's checks, the appended-image locator, method and
// source-file lookup, the string pool.
#include <algorithm>
#include <array>
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "tests/vm/vm_support.h"

using namespace kevra;
using namespace vmtest;
using kvmtool::Bytes;
using kvmtool::ImageBuilder;

namespace {

const char* kSample = R"(
        .globals 2 start=e
        .file "a.src"
        .file "b.src"
        .export main
        .export other
        .method main
        .method "Other" other
main:   file 1
        line 12
        movs g0, "ok"
        adds g0, "!"
        jmp e
other:  movi g0, 2
e:      end
)";

Bytes Sample() { return kvmtool::Assemble(kSample, "sample"); }

// Each call builds a fresh CScriptImage, so no state from an earlier load carries into the next
// check. Callers that only need the verdict pass no reason.
bool Loads(const Bytes& image, std::string* reason = nullptr)
{
    CScriptImage program;
    return program.Load(image.data(), image.size(), reason);
}

// The four pinned bytes fix the pool table's outputs, and the loop checks that descrambling undoes
// scrambling for all 256 byte values.
TEST(VmImage, DescrambleTable)
{
    uint8_t bytes[] = {0x00, 0xFF, 0x01, 0x41};
    VmDescrambleStringPool(4, bytes);
    EXPECT_EQ(bytes[0], 0xAA);
    EXPECT_EQ(bytes[1], 0x55);
    EXPECT_EQ(bytes[2], 0xA8);
    EXPECT_EQ(bytes[3], 0x28);
    for (int b = 0; b < 256; ++b)
        EXPECT_EQ(VmDescrambleByte(VmScrambleByte(static_cast<uint8_t>(b))), b);
}

TEST(VmImage, EverySectionOrderLoadsAndRuns)
{
    std::array<ImageBuilder::Section, ImageBuilder::SECTION_COUNT> order = {
        ImageBuilder::EXPORTS, ImageBuilder::METHODS, ImageBuilder::POOL,
        ImageBuilder::GLOBALS, ImageBuilder::CODE,    ImageBuilder::FILES};
    // next_permutation only visits orders that are lexicographically greater than the starting
    // one, so sorting first makes the loop cover every order of the six sections.
    std::sort(order.begin(), order.end());
    int count = 0;
    do {
        ImageBuilder b;
        kvmtool::AssembleInto(b, kSample, "sample");
        b.SetOrder(order);
        Harness h;
        ASSERT_TRUE(h.Load(b.Build()));
        ASSERT_TRUE(h.Start("MAIN"));
        ASSERT_TRUE(h.Run());
        EXPECT_EQ(Describe(h.G(0)), "s:ok!");
        char name[8];
        int32_t line = 0;
        // The 8-byte buffer holds "b.src" and its NUL, so the name arrives uncut.
        EXPECT_TRUE(h.ctx->GetSourcePos(name, sizeof name, &line));
        EXPECT_STREQ(name, "b.src");
        EXPECT_EQ(line, 12);
        ++count;
    } while (std::next_permutation(order.begin(), order.end()));
    // Six sections give 6! = 720 orders.
    EXPECT_EQ(count, 720);
}

TEST(VmImage, MethodAndExportLookup)
{
    Harness h;
    ASSERT_TRUE(h.Load(Sample()));
    int32_t entry = -1;
    // Lookup ignores case ("MAIN" finds main at entry 0) but needs the whole name: a prefix or a
    // trailing space does not match.
    EXPECT_TRUE(h.ctx->FindMethod("MAIN", &entry));
    EXPECT_EQ(entry, 0);
    EXPECT_FALSE(h.ctx->FindMethod("mai", &entry));
    EXPECT_FALSE(h.ctx->FindMethod("main ", &entry));
    EXPECT_TRUE(h.ctx->FindMethod("oThEr", &entry));
    // Export 1 is "Other", so running it leaves i:2 in g0. Index 2 is past the two exports and -1
    // is negative, so both starts are refused.
    EXPECT_TRUE(h.ctx->StartMethodByExport(1));
    ASSERT_TRUE(h.Run());
    EXPECT_EQ(Describe(h.G(0)), "i:2");
    h.ctx->Stop();
    EXPECT_FALSE(h.ctx->StartMethodByExport(2));
    EXPECT_FALSE(h.ctx->StartMethodByExport(-1));

    // Double-byte characters compare byte for byte: no case folding of trail bytes.
    ASSERT_TRUE(h.Assemble(".method \"\\x82\\x60x\" m\nm: end\n"));
    // The ASCII x after the two-byte pair still folds to X.
    EXPECT_TRUE(h.ctx->FindMethod("\x82\x60X", &entry));
    // A trail byte that differs by 0x20 is not taken as another case of the same byte.
    EXPECT_FALSE(h.ctx->FindMethod("\x82\x80x", &entry));
}

TEST(VmImage, ImageWithoutMethodsLoads)
{
    Harness h;
    // A listing with no methods, files or code still assembles and loads.
    ASSERT_TRUE(h.Assemble(".globals 0\n"));
    int32_t entry;
    EXPECT_FALSE(h.ctx->FindMethod("main", &entry));
    EXPECT_FALSE(h.Start("main"));
    // Slot 0 exists even with no globals.
    EXPECT_GE(h.ctx->GetVariableCapacity(), 1);
}

TEST(VmImage, SourceFileNames)
{
    Harness h;
    ASSERT_TRUE(h.Load(Sample()));
    EXPECT_STREQ(h.ctx->GetSourceFileName(0), "a.src");
    EXPECT_STREQ(h.ctx->GetSourceFileName(1), "b.src");
    // Indices outside 0..1 on either side give the fixed text "(error)" rather than failing.
    EXPECT_STREQ(h.ctx->GetSourceFileName(2), "(error)");
    EXPECT_STREQ(h.ctx->GetSourceFileName(-1), "(error)");
    // The position text is cut to the caller's buffer and stays terminated.
    ASSERT_TRUE(h.Start());
    // Two steps run the file and line instructions, so the position is b.src:12.
    h.StepN(2);
    char small[3];
    int32_t line = 0;
    // With room for three bytes, two characters and the NUL fit, giving "b.".
    EXPECT_TRUE(h.ctx->GetSourcePos(small, sizeof small, &line));
    EXPECT_STREQ(small, "b.");
    // Without source-file names there is no position.
    ASSERT_TRUE(h.Assemble(".method main\nmain: line 3\n end\n"));
    ASSERT_TRUE(h.Start());
    h.StepN(1);
    EXPECT_FALSE(h.ctx->GetSourcePos(small, sizeof small, &line));
}

TEST(VmImage, PoolTextsStayInsideThePool)
{
    Harness h;
    // The last text has no terminator before the pool's end: error 1 and the
    // empty text, as for an offset outside the pool (offset 5 is the pool
    // length), for operand texts and keys alike.
    ASSERT_TRUE(h.Assemble(R"(
        .globals 4 start=e
        .poolbytes "ab\x00cd"
        .method main
main:   movs g0, $0
        movs g1, $3
        movs g2, $5
        movi g3{$4}, 7
e:      end
)"));
    // The pool is "ab", NUL, "cd", 5 bytes. $0 is "ab"; $3 reaches "cd" with no NUL before the
    // end; $5 is the pool length, one past its last byte. The key $4 is the unterminated "d".
    ASSERT_TRUE(h.Start());
    ASSERT_TRUE(h.Run());
    EXPECT_EQ(Describe(h.G(0)), "s:ab");
    EXPECT_EQ(Describe(h.G(1)), "s:");
    EXPECT_EQ(Describe(h.G(2)), "s:");
    // Three errors: g1, g2 and the key of g3. Offset 0 is terminated and adds none.
    EXPECT_EQ(h.rec.errors, (std::vector<int32_t>{VM_ERROR_MEMORY, VM_ERROR_MEMORY, VM_ERROR_MEMORY}));
    // The key became the empty text.
    CValueArray* array = h.G(3).GetArray();
    ASSERT_NE(array, nullptr);
    // The value 7 is filed under the empty key, and nothing is filed under "d".
    EXPECT_EQ(array->Find("", 0, false)->ToInt(), 7);
    EXPECT_EQ(array->Find("d", 1, false), nullptr);
    // A pool without any NUL: every text is unterminated.
    Harness n;
    // "xyz" has no NUL, so even offset 0 fails.
    ASSERT_TRUE(n.Assemble(".globals 1 start=e\n.poolbytes \"xyz\"\n.method main\nmain: movs g0, $0\ne: end\n"));
    ASSERT_TRUE(n.Start());
    ASSERT_TRUE(n.Run());
    EXPECT_EQ(Describe(n.G(0)), "s:");
    EXPECT_EQ(n.rec.errors, std::vector<int32_t>{VM_ERROR_MEMORY});
}

// --- refused images ---------------------------------------------------------------------

TEST(VmImage, SectionsOutsideTheImageAreRefused)
{
    const Bytes good = Sample();
    ASSERT_TRUE(Loads(good));
    // Each header word is 4 bytes at byte 4*word. A globals section needs 8 bytes, a code section
    // none, and the others 4.
    const uint32_t len = static_cast<uint32_t>(good.size());
    for (int word = VM_HDR_EXPORTS; word < VM_HDR_WORDS; ++word) {
        // Offsets at which not even the section's first words fit.
        uint32_t need = word == VM_HDR_GLOBALS ? 8 : (word == VM_HDR_CODE ? 0 : 4);
        // Example: with len 200 and the globals word, offset 193 leaves only 7 bytes. len+1 starts
        // past the end, and the two values near 2^32 check offsets that wrap when a size is added.
        for (uint32_t off : {len - need + 1, len + 1, 0xFFFFFFFFu, 0xFFFFFFFCu}) {
            Bytes bad = good;
            VmWriteU32(&bad[4 * word], off);
            std::string reason;
            EXPECT_FALSE(Loads(bad, &reason)) << "header word " << word << " = " << off;
        }
    }
}

TEST(VmImage, CountsBeyondTheImageAreRefused)
{
    struct Case {
        const char* what;
        void (*tweak)(ImageBuilder&);
    } cases[] = {
        {"export count", [](ImageBuilder& b) { b.OverrideCount(ImageBuilder::EXPORTS, 1000); }},
        {"huge export count", [](ImageBuilder& b) { b.OverrideCount(ImageBuilder::EXPORTS, 0x40000001); }},
        {"method count", [](ImageBuilder& b) { b.OverrideCount(ImageBuilder::METHODS, 3); }},
        {"huge method count", [](ImageBuilder& b) { b.OverrideCount(ImageBuilder::METHODS, 0xFFFFFFFF); }},
        {"file count", [](ImageBuilder& b) { b.OverrideCount(ImageBuilder::FILES, 3); }},
        {"pool length", [](ImageBuilder& b) { b.OverridePoolLength(100000); }},
        {"export entry", [](ImageBuilder& b) { b.AddExportValue(100000); }},
        {"negative export entry", [](ImageBuilder& b) { b.AddExportValue(-1); }},
        {"method entry", [](ImageBuilder& b) { b.AddMethodValue("far", 100000); }},
        {"globals", [](ImageBuilder& b) { b.SetGlobalCount(VM_MAX_GLOBALS + 1); }},
    };
    // The large and huge counts are refused alike, and so are entry points beyond the code or
    // below zero, and a global count one above VM_MAX_GLOBALS.
    for (const Case& c : cases) {
        ImageBuilder b;
        kvmtool::AssembleInto(b, kSample, "sample");
        // Files last, so that a file count too large runs off the end.
        b.SetOrder({ImageBuilder::EXPORTS, ImageBuilder::METHODS, ImageBuilder::POOL, ImageBuilder::GLOBALS,
                    ImageBuilder::CODE, ImageBuilder::FILES});
        c.tweak(b);
        EXPECT_FALSE(Loads(b.Build())) << c.what;
    }
    // A method name without its terminator (method table last).
    ImageBuilder b;
    kvmtool::AssembleInto(b, kSample, "sample");
    b.SetOrder({ImageBuilder::EXPORTS, ImageBuilder::POOL, ImageBuilder::GLOBALS, ImageBuilder::CODE,
                ImageBuilder::FILES, ImageBuilder::METHODS});
    Bytes image = b.Build();
    // The same layout loads uncut first, so the failure below comes from the cut alone.
    ASSERT_TRUE(Loads(image));
    image.resize(image.size() - 6);  // cuts "Other"'s entry point and NUL
    EXPECT_FALSE(Loads(image));
}

TEST(VmImage, HeaderAndMagic)
{
    Bytes good = Sample();
    // A 27-byte prefix of a valid image is refused.
    EXPECT_FALSE(Loads(Bytes(good.begin(), good.begin() + 27)));
    Bytes bad = good;
    // One changed byte near the start is enough for refusal.
    bad[3] = 'N';
    EXPECT_FALSE(Loads(bad));
    Harness h;
    // The harness refuses a three-byte file and an empty one.
    EXPECT_FALSE(h.Load(Bytes{'Q', 'a', 'V'}));
    EXPECT_FALSE(h.Load(Bytes{}));
}

TEST(VmImage, EveryTruncationAndEveryByteFlipIsSafe)
{
    // Nothing here may read outside the image (AddressSanitizer watches).
    const Bytes good = Sample();
    // The bound is inclusive, so the whole image is also tried. Only images that load and start
    // are run.
    for (size_t n = 0; n <= good.size(); ++n) {
        Bytes cut(good.begin(), good.begin() + static_cast<ptrdiff_t>(n));
        Harness h;
        if (h.Load(cut) && h.Start())
            h.Run(1000);
    }
    for (size_t i = 0; i < good.size(); ++i) {
        // Each byte is flipped in its low bit, its high bit and all eight bits, one at a time.
        for (uint8_t x : {0x01, 0x80, 0xFF}) {
            Bytes bad = good;
            bad[i] ^= x;
            Harness h;
            if (h.Load(bad) && h.Start())
                h.Run(1000);
        }
    }
}

// --- images appended to executables ------------------------------------------------------

DRefPtr<uint8_t> Locate(const Bytes& file, uint32_t* length)
{
    // The file bytes are wrapped in a memory source, and the located image comes back with its
    // length in *length.
    CVmMemorySource source(file.data(), file.size());
    return VmReadOverlayImage(source, length);
}

TEST(VmImage, OverlayLocator)
{
    const Bytes image = Sample();
    // The trailer's length word is at byte 0, and byte 4 lies in its magic. Each broken trailer
    // changes one of these.
    const Bytes trailer = kvmtool::OverlayTrailer(image);
    // Returns its argument unchanged.
    auto withTrailer = [&](Bytes t) { return t; };
    Bytes wrongMagic = trailer;
    wrongMagic[4] ^= 1;
    Bytes shortLength = trailer;
    VmWriteU32(&shortLength[0], 4);
    Bytes longLength = trailer;
    VmWriteU32(&longLength[0], static_cast<uint32_t>(image.size() + 1));
    Bytes hugeLength = trailer;
    VmWriteU32(&hugeLength[0], 0xFFFFFFF0u);

    using kvmtool::PeSection;
    struct Case {
        const char* what;
        std::vector<PeSection> sections;
        Bytes tail;
        bool found;
    } cases[] = {
        {"valid", {{0x400, 0x200}, {0x600, 0x100}}, trailer, true},
        {"sections in any order", {{0x600, 0x100}, {0x400, 0x200}}, trailer, true},
        {"nothing behind the last section", {{0x400, 0x200}}, Bytes{}, false},
        {"one byte behind it", {{0x400, 0x200}}, Bytes{0x10}, false},
        {"length word 4", {{0x400, 0x200}}, shortLength, false},
        {"length beyond the file", {{0x400, 0x200}}, longLength, false},
        {"huge length", {{0x400, 0x200}}, hugeLength, false},
        {"wrong magic", {{0x400, 0x200}}, wrongMagic, false},
        // Equal PointerToRawData: the larger SizeOfRawData decides.
        {"equal pointers", {{0x400, 0x100}, {0x400, 0x200}}, trailer, true},
        // Sections with a zero pointer or size are ignored.
        {"zero sections ignored", {{0x400, 0x200}, {0x800, 0}, {0, 0x900}}, trailer, true},
        {"no usable section", {{0x800, 0}, {0, 0x900}}, trailer, false},
        {"no sections", {}, trailer, false},
    };
    for (const Case& c : cases) {
        Bytes file = kvmtool::MakePe(c.sections, withTrailer(c.tail));
        // Starting at 99 shows that a failed search sets the length to 0.
        uint32_t length = 99;
        DRefPtr<uint8_t> got = Locate(file, &length);
        EXPECT_EQ(bool(got), c.found) << c.what;
        if (got) {
            // A found image has the trailer's length and the assembled image's bytes.
            ASSERT_EQ(length, image.size()) << c.what;
            EXPECT_TRUE(std::equal(image.begin(), image.end(), got.Get())) << c.what;
        } else {
            EXPECT_EQ(length, 0u) << c.what;
        }
    }
}

TEST(VmImage, OverlayLocatorRefusesBrokenHeaders)
{
    // A valid executable with one section at 0x400 of 0x200 bytes and the trailer behind it; each
    // case below breaks one byte of it.
    const Bytes good = kvmtool::MakePe({{0x400, 0x200}}, kvmtool::OverlayTrailer(Sample()));
    uint32_t length = 0;
    ASSERT_TRUE(Locate(good, &length));
    struct Case {
        const char* what;
        size_t at;
        uint8_t value;
    } cases[] = {
        {"no MZ", 0, 'X'},
        {"PE header beyond the file", 63, 0x7F},
        {"no PE signature", 64, 'Q'},
        {"optional header beyond the file", 64 + 4 + 17, 0xFF},
        {"section count beyond the file", 64 + 4 + 3, 0x7F},
    };
    for (const Case& c : cases) {
        Bytes bad = good;
        bad[c.at] = c.value;
        EXPECT_FALSE(Locate(bad, &length)) << c.what;
    }
    // Every prefix shorter than 64+4+20+240+40 = 368 bytes, stepping by 7, is refused.
    for (size_t n = 0; n < 64 + 4 + 20 + 240 + 40; n += 7)
        EXPECT_FALSE(Locate(Bytes(good.begin(), good.begin() + static_cast<ptrdiff_t>(n)), &length)) << n;
}

TEST(VmImage, ScriptFileLoading)
{
    const Bytes image = Sample();
    uint32_t length = 0;
    // A plain image, and an image appended to an executable.
    CVmMemorySource plain(image.data(), image.size());
    // VmLoadScriptImage accepts an image on its own as well as one behind an executable, and
    // returns the image bytes either way.
    EXPECT_TRUE(VmLoadScriptImage(plain, &length));
    EXPECT_EQ(length, image.size());
    Bytes exe = kvmtool::AppendToPe(kvmtool::MakePe({{0x400, 0x200}}, {}), image);
    CVmMemorySource appended(exe.data(), exe.size());
    DRefPtr<uint8_t> got = VmLoadScriptImage(appended, &length);
    ASSERT_TRUE(got);
    EXPECT_TRUE(std::equal(image.begin(), image.end(), got.Get()));
    // Neither: no image.
    Bytes text = {'h', 'e', 'l', 'l', 'o'};
    CVmMemorySource other(text.data(), text.size());
    // Bytes that are neither give no image.
    EXPECT_FALSE(VmLoadScriptImage(other, &length));
    // Appending to an executable that already holds an image throws BuildError.
    EXPECT_THROW(kvmtool::AppendToPe(exe, image), kvmtool::BuildError);

    // Through the file layer, a name without the "mei" extension.
    std::string path = ::testing::TempDir() + "vm_image_test_script.bin";
    kvmtool::WriteFileBytes(path, exe);
    got = VmLoadScriptFile(path.c_str(), &length);
    ASSERT_TRUE(got);
    EXPECT_EQ(length, image.size());
    // Once the file is removed, loading it fails.
    std::remove(path.c_str());
    EXPECT_FALSE(VmLoadScriptFile(path.c_str(), &length));
}

}  // namespace
