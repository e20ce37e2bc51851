// Host handle cells: a family tag and a live-cell check in front of every use.
#include <gtest/gtest.h>

#include "hostapi/hostcell.h"
#include "hostapi/hostguard.h"

#include <stdexcept>

using namespace kevra;

namespace {

// Counts the instances alive, so a test can see exactly when the cell code drops the last
// reference to an object it was given.
class Counted : public DObject {
public:
    static int live;
    Counted() { ++live; }
    ~Counted() override { --live; }
};
int Counted::live = 0;

// Returns the new object as a DRefPtr<DObject> holding one reference; the reference-count test
// relies on this when it expects three references after making two cells from it.
DRefPtr<DObject> NewCounted()
{
    DRefPtr<Counted> object;
    object.Create(1);
    return DRefPtr<DObject>(object);
}

}  // namespace

TEST(HostCell, NoObjectGivesNullAndAllocatesNothing)
{
    // Taken before the calls, so the check is relative to cells that other tests may have left
    // alive.
    size_t before = HostLiveCellCount();
    EXPECT_EQ(HostNewCell(KS_CELL_TEST, DRefPtr<DObject>()), nullptr);
    // KS_CELL_NONE is refused like a missing object; Counted::live being 0 afterwards shows that
    // the refused call kept no reference to the object.
    EXPECT_EQ(HostNewCell(KS_CELL_NONE, NewCounted()), nullptr);
    EXPECT_EQ(HostLiveCellCount(), before);
    EXPECT_EQ(Counted::live, 0);
}

TEST(HostCell, NullWrongFamilyAndDestroyedHandlesAreRefused)
{
    ksHandle handle = HostNewCell(KS_CELL_TEST, NewCounted());
    ASSERT_NE(handle, nullptr);
    EXPECT_TRUE(HostIsCell(handle, KS_CELL_TEST));
    EXPECT_TRUE(HostCellObject(handle, KS_CELL_TEST, "test"));
    EXPECT_FALSE(HostCellObject(nullptr, KS_CELL_TEST, "test"));
    // A wrong family is refused for reading and for destroying. The refused destroy leaves the
    // cell alive, which the successful destroy below confirms.
    EXPECT_FALSE(HostCellObject(handle, KS_CELL_FILE, "test"));
    EXPECT_FALSE(HostDestroyCell(handle, KS_CELL_FILE, "test"));
    // A pointer that is no cell is refused without being read.
    int notACell = 0;
    EXPECT_FALSE(HostCellObject(reinterpret_cast<ksHandle>(&notACell), KS_CELL_TEST, "test"));
    // The cell held the only reference, so destroying it destroys the object.
    EXPECT_TRUE(HostDestroyCell(handle, KS_CELL_TEST, "test"));
    EXPECT_EQ(Counted::live, 0);
    // A handle that was destroyed once is refused from then on, so a double destroy reports false
    // instead of freeing twice.
    EXPECT_FALSE(HostDestroyCell(handle, KS_CELL_TEST, "test"));
    EXPECT_FALSE(HostIsCell(handle, KS_CELL_TEST));
}

TEST(HostCell, DestroyingAHandleKeepsAnObjectOthersStillHold)
{
    DRefPtr<DObject> held = NewCounted();
    ksHandle a = HostNewCell(KS_CELL_TEST, held);
    ksHandle b = HostNewCell(KS_CELL_TEST, held);
    ASSERT_NE(a, b);
    // Three references: `held` plus one for each cell.
    EXPECT_EQ(held.GetRefCount(), 3);
    {
        // A reference taken from the cell outlives the cell, so a host call can keep using the
        // object after its handle is destroyed.
        DRefPtr<DObject> local = HostCellObject(a, KS_CELL_TEST, "test");
        EXPECT_TRUE(HostDestroyCell(a, KS_CELL_TEST, "test"));
        EXPECT_EQ(Counted::live, 1);  // the local reference keeps it for the call
    }
    // Destroying the last cell still leaves `held`, so the object lives on until that reference is
    // released.
    EXPECT_TRUE(HostDestroyCell(b, KS_CELL_TEST, "test"));
    EXPECT_EQ(Counted::live, 1);
    held.Release();
    EXPECT_EQ(Counted::live, 0);
}

TEST(HostGuard, AnExceptionBecomesTheFailureValue)
{
    // HostGuard returns the given failure value when the callable throws, whatever the type
    // thrown, and the callable's own result otherwise.
    EXPECT_EQ(HostGuard("f", -1, []() -> int { throw 5; }), -1);
    EXPECT_EQ(HostGuard("f", -1, []() -> int { return 3; }), 3);
    bool ran = false;
    // The test passes only if the runtime_error does not escape HostGuardVoid; `ran` shows the
    // body did run up to the throw.
    HostGuardVoid("g", [&] {
        ran = true;
        throw std::runtime_error("x");
    });
    EXPECT_TRUE(ran);
}
