// Counted references and block pools.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <thread>
#include <vector>

#include "base/dobject.h"
#include "base/dpool.h"
#include "base/drefptr.h"

using namespace kevra;

namespace {

// Ids come from g_nextId, which each test resets, so the first object built gets id 1.
std::vector<int> g_log;  // constructor ids (positive) and destructor ids (negative)
int g_nextId = 0;

struct Poly : DObject {
    int id;
    Poly() : id(++g_nextId) { g_log.push_back(id); }
    ~Poly() override { g_log.push_back(-id); }
};

// PolyWide is larger than Poly and logs -1000 - id before Poly's destructor logs -id. A release
// through a base reference must therefore step by the derived size and run the derived destructor
// on each element.
struct PolyWide : Poly {
    char pad[40] = {};
    ~PolyWide() override { g_log.push_back(-1000 - id); }
};

// With no virtual destructor, this shows that DRefPtr still destroys each element of a
// non-polymorphic type in reverse order.
struct Plain {  // non-virtual destructor
    int id;
    Plain() : id(++g_nextId) { g_log.push_back(id); }
    ~Plain() { g_log.push_back(-id); }
};

// The third construction throws before logging. Elements 1 and 2 are already built and must be
// destroyed before the exception leaves Create.
struct Throwing {
    int id;
    Throwing() : id(++g_nextId) {
        if (id == 3)
            throw std::runtime_error("third");
        g_log.push_back(id);
    }
    ~Throwing() { g_log.push_back(-id); }
};

class RefPtrTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_log.clear();
        g_nextId = 0;
        // The pool is shared by every DRefPtr in the process. TearDown expects the same number of
        // handed-out blocks after the test body, whose locals are gone by then, so every test must
        // give back each count block it took.
        baseline_ = DRefBlockPool().GetHandedOut();
    }
    void TearDown() override { EXPECT_EQ(DRefBlockPool().GetHandedOut(), baseline_) << "count block leaked"; }
    int32_t baseline_ = 0;
};

template <class T>
void CreateAndReleaseThree() {
    DRefPtr<T> r;
    r.Create(3);
    ASSERT_EQ(r.GetRefCount(), 1);
    r.Release();
    EXPECT_TRUE(r.IsEmpty());
    EXPECT_FALSE(r.IsOwned());
}

TEST_F(RefPtrTest, ElementsBuiltAscendingAndDestroyedLastFirst) {
    CreateAndReleaseThree<Poly>();
    EXPECT_EQ(g_log, (std::vector<int>{1, 2, 3, -3, -2, -1}));
    g_log.clear();
    g_nextId = 0;
    CreateAndReleaseThree<Plain>();
    EXPECT_EQ(g_log, (std::vector<int>{1, 2, 3, -3, -2, -1}));
    // Plain data: nothing runs, the memory is freed (checked by the leak checker).
    DRefPtr<uint16_t> words;
    words.Create(1000);
    // Index 999 is the last element of the 1000 words.
    words[999] = 7;
    EXPECT_EQ(words.GetRefCount(), 1);
}

// After base = wide the count is 2. When wide goes out of scope, base holds the last reference.
// The log is cleared so that only destructor entries remain: each element logs -1000 - id and then
// -id, last element first.
TEST_F(RefPtrTest, ArrayReleasedThroughBaseReferenceDestroysDynamicType) {
    DRefPtr<DObject> base;
    {
        DRefPtr<PolyWide> wide;
        wide.Create(3);
        base = wide;
        EXPECT_EQ(base.GetRefCount(), 2);
    }
    g_log.clear();
    base.Release();
    EXPECT_EQ(g_log, (std::vector<int>{-1003, -3, -1002, -2, -1001, -1}));
}

// A reference converted to a base class steps over whole elements of the
// type the array was made with, also when the base is not the first part of
// the derived class.
struct StepBase {
    int32_t tag = 0;
    virtual ~StepBase() = default;
};
struct StepOther {
    int64_t other[2] = {0, 0};
};
struct StepWide : StepBase {
    int64_t payload[5] = {};
};
// StepOther comes first, so in each StepMulti element the StepBase part sits after 16 bytes of
// StepOther. A pointer converted to StepBase is therefore not the element's start address.
struct StepMulti : StepOther, StepBase {
    int64_t payload[3] = {};
};

template <class Derived>
void CheckSteps() {
    DRefPtr<Derived> items;
    items.Create(6);
    for (int32_t i = 0; i < 6; ++i)
        items[static_cast<size_t>(i)].tag = 100 + i;
    DRefPtr<StepBase> base = items;
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(base[i].tag, 100 + static_cast<int32_t>(i)) << i;
        EXPECT_EQ(&base[i], static_cast<StepBase*>(&items[i])) << i;
    }
    DRefPtr<StepBase> third = base.Offset(2);
    EXPECT_EQ(third->tag, 102);
    EXPECT_EQ(third[3].tag, 105);
    EXPECT_EQ(third.Offset(-2)->tag, 100);
    EXPECT_EQ(third.Offset(1).Offset(2)->tag, 105);
    // items, base and third share one count block. The references made by Offset in the checks
    // above no longer exist here.
    EXPECT_EQ(third.GetRefCount(), 3);
    // Back to the real type: plain steps again.
    DRefPtr<Derived> again = third.template StaticCast<Derived>();
    EXPECT_EQ(again[1].tag, 103);
    // again starts at element 2, so Offset(3) is element 5.
    EXPECT_EQ(again.Offset(3).Get(), &items[5]);
}

TEST_F(RefPtrTest, BaseReferencesStepOverWholeDerivedElements) {
    CheckSteps<StepWide>();
    CheckSteps<StepMulti>();
    // Same-size and plain arrays step as before.
    DRefPtr<StepBase> plain;
    plain.Create(3);
    plain[2].tag = 7;
    EXPECT_EQ(plain.Offset(2)->tag, 7);
    EXPECT_EQ(&plain[1], plain.Get() + 1);
}

// The reference stays empty and the fixture sees no count block kept. The log shows 1 and 2
// destroyed in reverse after the third constructor throws.
TEST_F(RefPtrTest, ThrowingConstructorUnwindsAndLeavesEmpty) {
    DRefPtr<Throwing> r;
    EXPECT_THROW(r.Create(5), std::runtime_error);
    EXPECT_TRUE(r.IsEmpty());
    EXPECT_FALSE(r.IsOwned());
    EXPECT_EQ(g_log, (std::vector<int>{1, 2, -2, -1}));
}

TEST_F(RefPtrTest, OversizedCreateThrowsBadAllocAndReleasesOld) {
    DRefPtr<Poly> r;
    r.Create(1);
    // This many Poly elements cannot be allocated. The log shows that the object held before the
    // call was destroyed, and r is left empty.
    EXPECT_THROW(r.Create(SIZE_MAX / 8), std::bad_alloc);
    EXPECT_TRUE(r.IsEmpty());
    EXPECT_EQ(g_log, (std::vector<int>{1, -1}));
}

// Create(0) takes no count block and leaves the reference empty. On an owning reference it first
// releases what was held.
TEST_F(RefPtrTest, CreateZeroStaysEmptyAndTakesNoBlock) {
    DRefPtr<Poly> r;
    r.Create(0);
    EXPECT_TRUE(r.IsEmpty());
    EXPECT_EQ(DRefBlockPool().GetHandedOut(), baseline_);
    r.Create(1);
    r.Create(0);  // releases what it held
    EXPECT_TRUE(r.IsEmpty());
    EXPECT_EQ(g_log, (std::vector<int>{1, -1}));
}

TEST_F(RefPtrTest, CreateOnOwningReferenceReleasesFirst) {
    DRefPtr<Poly> a;
    a.Create(1);
    DRefPtr<Poly> keep = a;
    // Create drops this reference's hold on the shared object first, so keep becomes its sole
    // owner with a count of 1.
    a.Create(1);  // the first object survives in keep
    EXPECT_EQ(g_log, (std::vector<int>{1, 2}));
    EXPECT_EQ(keep->id, 1);
    EXPECT_EQ(keep.GetRefCount(), 1);
    a.Create(1);  // the second object was the last reference: destroyed
    // -2 comes before 3: the old object is destroyed before the new one is built.
    EXPECT_EQ(g_log, (std::vector<int>{1, 2, -2, 3}));
}

TEST_F(RefPtrTest, AssignmentCountsAndSelfAssignmentIsSafe) {
    DRefPtr<Poly> a;
    a.Create(1);
    DRefPtr<Poly> b;
    b = a;
    EXPECT_EQ(a.GetRefCount(), 2);
    DRefPtr<Poly>& alias = b;
    // Assigning through an alias to itself must not drop the count to zero on the way, so the
    // count stays 2 and object 1 stays alive.
    b = alias;
    EXPECT_EQ(a.GetRefCount(), 2);
    EXPECT_EQ(b->id, 1);
    b.Release();
    EXPECT_EQ(a.GetRefCount(), 1);
    EXPECT_TRUE(g_log == (std::vector<int>{1}));
}

struct Chain {
    // A Chain element owns the next node's array through this member.
    DRefPtr<Chain> next;
    int value = 0;
};

TEST_F(RefPtrTest, AssigningFromInsideTheReleasedArrayIsSafe) {
    DRefPtr<Chain> node;
    node.Create(1);
    node->next.Create(1);
    node->next->value = 42;
    node = node->next;  // the source lives inside the array being released
    EXPECT_EQ(node->value, 42);
    // The first node is released and only node holds the second, so the count is 1.
    EXPECT_EQ(node.GetRefCount(), 1);
}

TEST_F(RefPtrTest, OffsetKeepsWholeArrayAlive) {
    DRefPtr<Poly> r;
    r.Create(3);
    // Offset(2) shares r's count block and raises its count. Releasing r therefore destroys
    // nothing, and releasing tail destroys all three elements in reverse.
    DRefPtr<Poly> tail = r.Offset(2);
    EXPECT_EQ(tail->id, 3);
    EXPECT_EQ(r.GetRefCount(), 2);
    EXPECT_EQ(tail.GetBlock(), r.GetBlock());
    r.Release();
    EXPECT_EQ(g_log.size(), 3u);  // nothing destroyed yet
    tail.Release();
    EXPECT_EQ(g_log, (std::vector<int>{1, 2, 3, -3, -2, -1}));
}

TEST_F(RefPtrTest, UnownedReferencesTouchNoCount) {
    Poly local;
    DRefPtr<Poly> u;
    // SetUnowned wraps an object with no count block. Copies stay unowned, and Release never
    // destroys the local.
    u.SetUnowned(&local);
    DRefPtr<Poly> copy = u;
    EXPECT_FALSE(copy.IsOwned());
    EXPECT_EQ(copy.Get(), &local);
    copy.Release();
    u.Release();
    EXPECT_EQ(g_log, (std::vector<int>{1}));  // the local object is alive

    DRefPtr<Poly> owned;
    owned.Create(1);
    // Borrow gives an unowned reference to an owned object, leaving its count at 1.
    DRefPtr<Poly> borrowed = DRefPtr<Poly>::Borrow(owned);
    EXPECT_EQ(borrowed.Get(), owned.Get());
    EXPECT_EQ(owned.GetRefCount(), 1);
    EXPECT_FALSE(borrowed.IsOwned());
}

TEST_F(RefPtrTest, TakeMovesTheReferenceWithoutCounting) {
    DRefPtr<Poly> source;
    source.Create(1);
    DRefPtr<Poly> target;
    target.Create(1);
    // target releases object 2 (logged -2) and takes source's object without touching its count,
    // which leaves source empty.
    target.Take(source);
    EXPECT_EQ(target->id, 1);
    EXPECT_EQ(target.GetRefCount(), 1);
    EXPECT_TRUE(source.IsEmpty());
    EXPECT_EQ(g_log, (std::vector<int>{1, 2, -2}));
}

TEST_F(RefPtrTest, NewCopyHoldsOneMoreCount) {
    DRefPtr<Poly> empty;
    EXPECT_EQ(empty.NewCopy(), nullptr);
    DRefPtr<Poly> r;
    r.Create(1);
    // NewCopy returns a heap reference that holds one extra count, or nullptr for an empty
    // reference. Deleting the cell releases the count it holds, here the last one.
    DRefPtr<Poly>* cell = r.NewCopy();
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(r.GetRefCount(), 2);
    r.Release();
    EXPECT_EQ((*cell)->id, 1);
    delete cell;
    EXPECT_EQ(g_log, (std::vector<int>{1, -1}));
}

std::atomic<int> g_threadObjects{0};

struct ThreadObject : DObject {
    ThreadObject() { ++g_threadObjects; }
    ~ThreadObject() override { --g_threadObjects; }
};

// Eight threads each copy, assign and release references to one shared object 20000 times. They
// also create and release their own objects, drawing count blocks from the same pool. After the
// joins, only the shared object may remain alive, with a count of 1.
TEST_F(RefPtrTest, CountsStayExactUnderThreads) {
    DRefPtr<ThreadObject> shared;
    shared.Create(1);
    const DRefPtr<ThreadObject>& source = shared;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&source] {
            for (int i = 0; i < 20000; ++i) {
                DRefPtr<ThreadObject> a = source;
                DRefPtr<ThreadObject> b;
                b = a;
                a.Release();
                DRefPtr<ThreadObject> own;  // blocks of other objects from the same pool
                own.Create(1);
            }
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(shared.GetRefCount(), 1);
    EXPECT_EQ(g_threadObjects.load(), 1);
    shared.Release();
    EXPECT_EQ(g_threadObjects.load(), 0);
}

TEST(BlockPoolTest, CreateRefusesEmptyPools) {
    // A pool with zero blocks or a zero block size is refused. Delete accepts nullptr.
    EXPECT_EQ(DBlockPool::Create(0, 16), nullptr);
    EXPECT_EQ(DBlockPool::Create(16, 0), nullptr);
    DBlockPool::Delete(nullptr);
}

TEST(BlockPoolTest, SlotsInOrderThenHeapAndLastFreedFirst) {
    // Three 24-byte slots are handed out at rising addresses, each aligned to max_align_t.
    // HeaderOf is 1 for a pool slot and 0 for a heap block, and GetHandedOut counts pool slots
    // only.
    DBlockPool* pool = DBlockPool::Create(3, 24);
    ASSERT_NE(pool, nullptr);
    void* a = pool->Alloc(24);
    void* b = pool->Alloc(24);
    void* c = pool->Alloc(24);
    EXPECT_LT(a, b);
    EXPECT_LT(b, c);
    for (void* p : {a, b, c}) {
        EXPECT_EQ(DBlockPool::HeaderOf(p), 1u);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % alignof(std::max_align_t), 0u);
    }
    EXPECT_EQ(pool->GetHandedOut(), 3);
    void* d = pool->Alloc(24);  // exhausted: heap
    EXPECT_EQ(DBlockPool::HeaderOf(d), 0u);
    EXPECT_EQ(pool->GetHandedOut(), 3);
    pool->Free(d);
    EXPECT_EQ(pool->GetHandedOut(), 3);
    pool->Free(b);
    pool->Free(a);
    EXPECT_EQ(pool->GetHandedOut(), 1);
    // a was freed after b, so the pool hands a back before b.
    EXPECT_EQ(pool->Alloc(24), a);  // most recently freed first
    EXPECT_EQ(pool->Alloc(24), b);
    void* other = pool->Alloc(8);  // another size always uses the heap
    EXPECT_EQ(DBlockPool::HeaderOf(other), 0u);
    EXPECT_EQ(pool->GetHandedOut(), 3);
    pool->Free(other);
    pool->Free(nullptr);
    for (void* p : {a, b, c})
        pool->Free(p);
    EXPECT_EQ(pool->GetHandedOut(), 0);
    pool->Free(a);  // given back twice: ignored, nothing written outside the stack
    EXPECT_EQ(pool->GetHandedOut(), 0);
    DBlockPool::Delete(pool);
}

TEST_F(RefPtrTest, CountBlocksBeyondThePoolComeFromTheHeap) {
    DBlockPool& pool = DRefBlockPool();
    EXPECT_EQ(pool.GetCount(), 4096);
    EXPECT_EQ(pool.GetBlockSize(), static_cast<int32_t>(sizeof(DRefBlock)));
    // free is the number of slots still available. Creating free + 1 references uses up all 4096
    // slots, and the last reference gets its block from the heap.
    const int32_t free = pool.GetCount() - baseline_;
    std::vector<DRefPtr<int>> refs(static_cast<size_t>(free) + 1);
    for (auto& r : refs)
        r.Create(1);
    EXPECT_EQ(pool.GetHandedOut(), 4096);
    // refs[free - 1] is the last reference to receive a pool slot.
    EXPECT_EQ(DBlockPool::HeaderOf(refs[static_cast<size_t>(free) - 1].GetBlock()), 1u);
    EXPECT_EQ(DBlockPool::HeaderOf(refs.back().GetBlock()), 0u);
    refs.back().Release();
    // Releasing the heap block leaves the pool count unchanged. clear then returns every slot, so
    // TearDown sees the baseline again.
    EXPECT_EQ(pool.GetHandedOut(), 4096);
    refs.clear();
}

}  // namespace
