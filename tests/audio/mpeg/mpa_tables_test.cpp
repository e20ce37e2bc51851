// The decoder's static tables (mpatables.inc) hold what their derivation
// (mpatablebuild.cpp) builds, bit for bit, and a table the derivation changes
// is caught until mkmpatables writes the data again. Natively only: the data
// is glibc's rounding of the derivation's powers and sines, which MinGW's
// library rounds differently in two values of about 1e-17.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <memory>

#include "audio/mpeg/mpaint.h"
#include "audio/mpeg/mpatablebuild.h"

using namespace kevra;

TEST(MpaTables, StaticDataIsTheDerivation)
{
    auto built = std::make_unique<MpaTables>();
    std::memset(static_cast<void*>(built.get()), 0, sizeof(MpaTables));
    MpaBuildTables(built.get());
    const auto* a = reinterpret_cast<const unsigned char*>(built.get());
    const auto* b = reinterpret_cast<const unsigned char*>(&MpaSharedTables());
    size_t first = 0;
    while (first < sizeof(MpaTables) && a[first] == b[first])
        ++first;
    EXPECT_EQ(first, sizeof(MpaTables))
        << "the static tables differ from the derivation at byte " << first
        << " of MpaTables; run mkmpatables audio/mpeg/mpatables.inc";
}
