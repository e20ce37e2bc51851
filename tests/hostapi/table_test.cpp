// The host table: 279 names, each once, the same set as the golden list, and
// none of the functions that plug-ins export to the engine.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "hostapi/ks_hostapi.h"
#include "hostapi/ks_hostapi_bind.h"
#include "hostapi/ks_hostapi_families.h"

namespace {

// KsHostNames reports the length through its out parameter and returns the array; the names are
// copied into strings.
std::vector<std::string> TableNames()
{
    int count = 0;
    const char* const* names = KsHostNames(&count);
    return std::vector<std::string>(names, names + count);
}

}  // namespace

TEST(HostTable, Has279DistinctNamesEqualToTheGoldenList)
{
    std::vector<std::string> names = TableNames();
    EXPECT_EQ(names.size(), 279u);
    EXPECT_EQ(kevra::KsHostFunctionCount, 279);
    // The set removes repeats, so equal sizes mean that no name appears twice in the table.
    std::set<std::string> unique(names.begin(), names.end());
    EXPECT_EQ(unique.size(), names.size());

    std::ifstream in(KS_HOSTAPI_NAMES);
    ASSERT_TRUE(in);
    std::set<std::string> golden;
    std::string line;
    // KS_HOSTAPI_NAMES names the golden file; it holds one name per line, and empty lines and
    // lines starting with '#' are skipped.
    while (std::getline(in, line))
        if (!line.empty() && line[0] != '#')
            golden.insert(line);
    // Sets are compared, so the order of the file and the order of the table do not matter.
    EXPECT_EQ(unique, golden);
}

TEST(HostTable, PluginSideFunctionsAreNoHostFunctions)
{
    std::vector<std::string> names = TableNames();
    for (const char* own : {"ksGetVersion", "ksLoadSystem", "ksLoadInit", "ksGetFunction", "ksUnloadSystem",
                            "ksUnloadExit"})
        EXPECT_EQ(std::count(names.begin(), names.end(), own), 0) << own;
}

TEST(HostTable, EveryNameHasTheEnginePrefix)
{
    for (const std::string& name : TableNames())
        EXPECT_EQ(name.compare(0, 2, "ks"), 0) << name;
}

TEST(HostTable, BindingTableHasOnePointerPerFunction)
{
    // One pointer-sized slot per function, with nothing else in the struct.
    EXPECT_EQ(sizeof(KsHostApi), 279 * sizeof(void*));
}

TEST(HostTable, TheBuiltFamiliesAreWindowSystemTimeEventInputMidiFilePathNetTextDrawTssSoundStreamAlphaAttrSpriteMovieAndImage)
{
    int built = 0;
// Each row of ks_hostapi_rows.h expands to one addition of KS_IS_BUILT for its family.
#define KS_HOST_FN(family, result, name, parameters) built += KS_IS_BUILT(family);
#include "hostapi/ks_hostapi_rows.h"
#undef KS_HOST_FN
    // The nineteen addends, one for each family named in the test, add up to 279, so every row of
    // the table has to belong to a built family.
    EXPECT_EQ(built, 14 + 8 + 12 + 6 + 17 + 9 + 17 + 13 + 16 + 22 + 11 + 50 + 18 + 6 + 10 + 15 + 7 + 7 + 21);
}
