// The circular list of counted references.
#include <gtest/gtest.h>

#include <vector>

#include "base/dlist.h"
#include "base/dobject.h"

using namespace kevra;

namespace {

// Counts live Items; SetUp resets it and TearDown expects zero, so every value the lists held must
// have been destroyed.
int g_alive = 0;

struct Item {
    int value = 0;
    Item() { ++g_alive; }
    ~Item() { --g_alive; }
};

// Create(1) makes one Item, so the returned pointer holds its only reference.
DRefPtr<Item> MakeItem(int value) {
    DRefPtr<Item> r;
    r.Create(1);
    r->value = value;
    return r;
}

std::vector<int> Forward(DList<Item>& list) {
    std::vector<int> out;
    for (auto it = list.Begin(); it != list.End(); it = it.Next())
        out.push_back(it.Get()->value);
    return out;
}

std::vector<int> Backward(DList<Item>& list) {
    std::vector<int> out;
    // Stepping back from Last until End is reached shows the links close in a circle through the
    // sentinel in both directions.
    for (auto it = list.Last(); it != list.End(); it = it.Prev())
        out.push_back(it.Get()->value);
    return out;
}

class ListTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_alive = 0;
        // The pool count taken here is compared in TearDown, so any node block left handed out
        // fails the test.
        blocks_ = DRefBlockPool().GetHandedOut();
    }
    void TearDown() override {
        EXPECT_EQ(g_alive, 0);
        EXPECT_EQ(DRefBlockPool().GetHandedOut(), blocks_) << "a node or value was not freed";
    }
    int32_t blocks_ = 0;
};

TEST_F(ListTest, SentinelIsMadeOnFirstUse) {
    DList<Item> list;
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(DRefBlockPool().GetHandedOut(), blocks_);  // no node yet
    EXPECT_TRUE(list.Begin() == list.End());
    EXPECT_TRUE(list.Last() == list.End());
    // The first call to Begin or End makes exactly one block, the sentinel, which holds no value.
    EXPECT_EQ(DRefBlockPool().GetHandedOut(), blocks_ + 1);
    EXPECT_TRUE(list.Front().IsEmpty());
    EXPECT_TRUE(list.End().Get().IsEmpty());
}

TEST_F(ListTest, IteratesInOrderBothWays) {
    DList<Item> list;
    for (int v : {1, 2, 3})
        list.PushBack(MakeItem(v));
    EXPECT_EQ(list.GetCount(), 3);
    EXPECT_EQ(Forward(list), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(Backward(list), (std::vector<int>{3, 2, 1}));
    EXPECT_EQ(list.Front()->value, 1);
    // Insert places the value before the given position, here before 2, and returns a position on
    // the new value.
    auto pos = list.Insert(list.Begin().Next(), MakeItem(9));
    EXPECT_EQ(pos.Get()->value, 9);
    EXPECT_EQ(Forward(list), (std::vector<int>{1, 9, 2, 3}));
}

TEST_F(ListTest, ErasingInsideALoopVisitsEveryRemainingValueOnce) {
    DList<Item> list;
    for (int v = 1; v <= 6; ++v)
        list.PushBack(MakeItem(v));
    std::vector<int> seen;
    for (auto it = list.Begin(); it != list.End();) {
        const int v = it.Get()->value;
        seen.push_back(v);
        if (v % 2 == 0)
            it = list.Erase(it);
        else
            it = it.Next();
    }
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(Forward(list), (std::vector<int>{1, 3, 5}));
    EXPECT_EQ(list.GetCount(), 3);
    EXPECT_EQ(g_alive, 3);  // erased values were released
}

TEST_F(ListTest, HeldPositionOnErasedNodeStillStepsToFormerSuccessor) {
    DList<Item> list;
    for (int v : {1, 2, 3, 4})
        list.PushBack(MakeItem(v));
    auto held = list.Begin().Next();  // on 2
    list.Erase(held);
    list.Erase(list.Begin());             // 1
    list.PushBack(MakeItem(5));
    list.Insert(list.Begin(), MakeItem(0));
    // After erasing 2 and 1, pushing 5 and inserting 0, the list is 0 3 4 5, yet the held position
    // still steps to 3, the node that followed 2.
    EXPECT_EQ(held.Next().Get()->value, 3);
    EXPECT_EQ(list.Erase(held).Get()->value, 3);  // erasing it again changes nothing
    EXPECT_EQ(list.GetCount(), 4);
    EXPECT_EQ(Forward(list), (std::vector<int>{0, 3, 4, 5}));
}

TEST_F(ListTest, ErasingEndChangesNothing) {
    DList<Item> list;
    list.PushBack(MakeItem(1));
    auto end = list.End();
    EXPECT_TRUE(list.Erase(end) == list.End());
    EXPECT_TRUE(list.Erase(DListIter<Item>()) == list.End());
    EXPECT_EQ(list.GetCount(), 1);
}

TEST_F(ListTest, DestroyAndReuse) {
    DList<Item> never;
    // Destroy on a list that never made its sentinel hands out no block.
    never.Destroy();
    EXPECT_EQ(DRefBlockPool().GetHandedOut(), blocks_);

    DList<Item> list;
    for (int v : {1, 2, 3})
        list.PushBack(MakeItem(v));
    auto held = list.Begin();  // a position held past Destroy
    list.Destroy();
    EXPECT_EQ(list.GetCount(), 0);
    // Destroy releases every value even while held still names a node, and the list can be filled
    // again afterwards.
    EXPECT_EQ(g_alive, 0);
    list.PushBack(MakeItem(7));
    EXPECT_EQ(Forward(list), (std::vector<int>{7}));
    held = DListIter<Item>();
    list.Clear();
    EXPECT_EQ(list.GetCount(), 0);
}

TEST_F(ListTest, PopBackTakesTheLastValue) {
    DList<Item> list;
    EXPECT_TRUE(list.PopBack().IsEmpty());
    EXPECT_EQ(list.GetCount(), 0);
    list.PushBack(MakeItem(1));
    list.PushBack(MakeItem(2));
    DRefPtr<Item> last = list.PopBack();
    EXPECT_EQ(last->value, 2);
    // A count of one means the list gave up its own reference when popping.
    EXPECT_EQ(last.GetRefCount(), 1);
    EXPECT_EQ(Forward(list), (std::vector<int>{1}));
}

TEST_F(ListTest, ValuesAreCountedUnlessUnowned) {
    Item outside;
    {
        DList<Item> list;
        DRefPtr<Item> owned = MakeItem(1);
        list.PushBack(owned);
        EXPECT_EQ(owned.GetRefCount(), 2);
        // Unowned wraps the local Item without counting it, so Clear leaves it alive; it is
        // destroyed at the end of the test body, before TearDown checks the count.
        list.PushBack(DRefPtr<Item>::Unowned(&outside));
        EXPECT_EQ(list.Begin().Next().Get().Get(), &outside);
        list.Clear();
        EXPECT_EQ(owned.GetRefCount(), 1);
    }
    EXPECT_EQ(g_alive, 1);  // only the unowned local is left
}

TEST_F(ListTest, ArraysOfListsAreDestroyedWithTheirNodes) {
    DRefPtr<DList<Item>> levels;
    levels.Create(4);
    for (int i = 0; i < 4; ++i)
        for (int v = 0; v <= i; ++v)
            levels[i].PushBack(MakeItem(v));
    DRefPtr<DObject> asObject = levels;  // released through the root class
    levels.Release();
    EXPECT_EQ(g_alive, 10);
    // levels.Release dropped one of two references, so all ten values live until this last release
    // through the DObject root destroys each list and its nodes.
    asObject.Release();
}

}  // namespace
