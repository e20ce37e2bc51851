// The image loader's allocations: counts in a table claim nothing that the
// image's bytes do not hold, and an image too large for memory is a load
// error with its box. The program replaces operator new to watch the largest
// single allocation and, when a test asks, to refuse any larger than a limit.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "tests/vm/vm_support.h"
#include "vm/vmhost.h"
#include "vm/vmsched.h"
#include "vm/vmsignal.h"
#include "vm/vmtask.h"

namespace {
std::atomic<size_t> g_largest{0};
std::atomic<size_t> g_limit{0};  // 0: none
}  // namespace

// The replacement pair allocates with malloc and frees with free.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void* operator new(size_t size)
{
    size_t limit = g_limit.load();
    if (limit && size > limit)
        throw std::bad_alloc();
    size_t seen = g_largest.load();
    while (size > seen && !g_largest.compare_exchange_weak(seen, size)) {
    }
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

using namespace kevra;

namespace {

// An image whose section `table` comes first and claims `count` records,
// followed by a pool of `filler` bytes without a NUL.
kvmtool::Bytes Claiming(const char* table, uint32_t count, size_t filler)
{
    std::string order = table;
    for (const char* other : {"code", "pool", "globals", "methods", "exports", "files"})
        if (order.find(other) == std::string::npos)
            order += std::string(" ") + other;
    std::string listing = ".globals 1 start=e\n.noscramble\n.order " + order + "\n.count " + table + " " +
                          std::to_string(count) + "\n.poolbytes \"" + std::string(filler, 'a') +
                          "\"\n.method main\nmain: end\ne: end\n";
    return kvmtool::Assemble(listing, "claiming");
}

TEST(VmImageAlloc, CountsAllocateNoMoreThanTheImageHolds)
{
    // Source-file names and method records: each count fits the bytes that
    // follow, but the records are not there; the table is refused without an
    // allocation beyond the image's own size.
    for (const char* table : {"files", "methods"}) {
        const kvmtool::Bytes image = Claiming(table, 60000, 320000);
        CScriptImage program;
        std::string reason;
        g_largest = 0;
        EXPECT_FALSE(program.Load(image.data(), image.size(), &reason)) << table;
        EXPECT_LE(g_largest.load(), 2 * image.size()) << table << ": " << reason;
    }
}

std::vector<std::string> g_boxes;

int RecordBox(const char* text, const char* caption, UINT)
{
    g_boxes.push_back(std::string(caption) + "|" + text);
    return IDOK;
}

TEST(VmImageAlloc, AnImageTooLargeForMemoryIsALoadError)
{
    // 40000 code words: their decoded table alone is more than the limit.
    std::string listing = ".globals 1 start=e\n.export main\n.method main\nmain:\n";
    for (int i = 0; i < 20000; ++i)
        listing += " movi g0, 1\n";
    listing += "e: end\n";
    const kvmtool::Bytes image = kvmtool::Assemble(listing, "large");
    VmHostHooks hooks;
    hooks.messageBox = RecordBox;
    VmSetHostHooks(&hooks);
    g_boxes.clear();

    std::string reason;
    g_limit = 1 << 20;
    CVmContext* context = CVmContext::Create(image.data(), image.size(), 1024, nullptr, nullptr, &reason);
    bool started = VmStartMain(image.data(), image.size(), "large.exe");
    g_limit = 0;

    EXPECT_EQ(context, nullptr);
    EXPECT_EQ(reason, "not enough memory for the image");
    EXPECT_FALSE(started);
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0], "実行エラー|スクリプトを読み込めません。\n\"large.exe\"");
    EXPECT_TRUE(VmIsExitRequested());
    // With the memory it needs, the same image loads.
    CVmContext* loaded = CVmContext::Create(image.data(), image.size(), 1024, nullptr, nullptr);
    EXPECT_NE(loaded, nullptr);
    CVmContext::Destroy(loaded);
    VmFinalize();
    VmSetHostHooks(nullptr);
}

}  // namespace
