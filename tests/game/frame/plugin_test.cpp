// The plug-in entry points' portable part and the bind walk over the host
// table: names, counts, where a bind stops.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "game/frame/hostapi.h"
#include "game/frame/plugin.h"

namespace {

// Each case holds whether a buffer is passed, its length, the index, the expected return and the
// bytes expected afterwards.
struct GetFunctionCase {
    const char* what;
    bool buffer;
    int32_t length;
    int32_t index;
    int32_t result;
    const char* written;  // the buffer's first bytes afterwards ("" = untouched)
    // This is how many buffer bytes are compared. In the terminated case, 6 leaves out everything
    // after the terminator.
    int writtenBytes;
};

}  // namespace

TEST(PluginEntry, GetFunctionNamesOnlyStartWithStrncpyRules)
{
    // The buffer starts as all '#', and index 0 names "start". The return is its length 5 whatever
    // the buffer, at most length bytes are copied, and a terminator is written only when there is
    // room for it.
    const GetFunctionCase cases[] = {
        {"null buffer, length 0", false, 0, 0, 5, "", 0},
        {"length 0 writes nothing", true, 0, 0, 5, "########", 8},
        {"negative length writes nothing", true, -4, 0, 5, "########", 8},
        {"length 3: three bytes, no terminator", true, 3, 0, 5, "sta#####", 8},
        {"length 5: the name without terminator", true, 5, 0, 5, "start###", 8},
        {"256 bytes: name and terminator", true, 256, 0, 5, "start\0##", 6},
        {"index 1 names nothing", true, 256, 1, 0, "########", 8},
        {"negative index names nothing", true, 256, -1, 0, "########", 8},
    };
    for (const GetFunctionCase& c : cases) {
        char buffer[256];
        std::memset(buffer, '#', sizeof buffer);
        EXPECT_EQ(pluginGetFunction(c.buffer ? buffer : nullptr, c.length, c.index), c.result) << c.what;
        if (c.buffer) {
            EXPECT_EQ(std::string(buffer, c.writtenBytes), std::string(c.written, c.writtenBytes)) << c.what;
        }
    }
    EXPECT_EQ(pluginGetVersion(), 256);
}

TEST(PluginEntry, GetFunctionOfAListNamesEachInTurn)
{
    // The list ends at a null entry. Index 2 points at that entry and names nothing, as do indexes
    // past it and below 0.
    const char* const names[] = {"start", "startdemo", nullptr};
    char buffer[16];
    EXPECT_EQ(pluginGetFunctionOf(names, buffer, sizeof buffer, 1), 9);
    EXPECT_STREQ(buffer, "startdemo");
    // Even with a null buffer, the call reports the length 5 of the name at index 0.
    EXPECT_EQ(pluginGetFunctionOf(names, nullptr, 0, 0), 5);
    EXPECT_EQ(pluginGetFunctionOf(names, buffer, sizeof buffer, 2), 0);
    EXPECT_EQ(pluginGetFunctionOf(names, buffer, sizeof buffer, 3), 0);
    EXPECT_EQ(pluginGetFunctionOf(names, buffer, sizeof buffer, -1), 0);
}

namespace {

// A lookup that finds every name but one and counts the questions.
struct Lookup {
    const char* missing = nullptr;
    int asked = 0;
    // Find counts every question and returns its own address for every name except missing, which
    // gets null.
    static void* Find(void* context, const char* name)
    {
        Lookup* self = static_cast<Lookup*>(context);
        ++self->asked;
        if (self->missing && std::strcmp(name, self->missing) == 0)
            return nullptr;
        return reinterpret_cast<void*>(&Lookup::Find);
    }
};

}  // namespace

TEST(HostBind, BindsAll279InTheFamiliesOrder)
{
    ASSERT_EQ(hostFunctionCount(), 279);
    // Each family starts where the plug-in's bind order puts it.
    const struct {
        int index;
        const char* name;
    } starts[] = {{0, "ksGetWindow"},      {22, "ksCreateImage"},   {69, "ksLoadWipe"},     {71, "ksSetSpriteLevel"},
                  {86, "kstsRender"},      {135, "ksOutputText"},   {149, "ksCreateChar"},  {158, "ksGetInputCount"},
                  {167, "ksWaitEvent"},    {173, "ksGetKeyState"},  {181, "ksSetDelayTime"}, {193, "ksAddMidiList"},
                  {202, "ksLoadSound"},    {220, "ksCreateStream"}, {226, "ksLoadMovie"},   {233, "ksSplitPath"},
                  {246, "ksCreateFile"},   {263, "ksConnectNet"},   {278, "ksSendNetString"}};
    for (const auto& s : starts)
        EXPECT_STREQ(hostFunctionName(s.index), s.name) << s.index;
    EXPECT_EQ(hostFunctionName(279), nullptr);

    CHostApi api;
    Lookup lookup;
    // Every name is asked for exactly once, and every slot ends up non-null.
    EXPECT_EQ(hostBindWalk(&api, &Lookup::Find, &lookup), 279);
    EXPECT_EQ(lookup.asked, 279);
    EXPECT_EQ(hostFilledSlots(api), 279);
}

TEST(HostBind, StopsAtTheFirstMissingNameAndLeavesTheLaterSlots)
{
    // Missing only the last export: 278 slots filled, the last null.
    CHostApi api;
    Lookup last;
    last.missing = "ksSendNetString";
    // The walk returns how many names it bound before stopping, here all 278 ahead of the last
    // name.
    EXPECT_EQ(hostBindWalk(&api, &Lookup::Find, &last), 278);
    EXPECT_EQ(hostFilledSlots(api), 278);
    EXPECT_EQ(api.ksSendNetString, nullptr);
    EXPECT_NE(api.ksSendNetFloat, nullptr);

    // A name in the middle: the walk asks nothing after it; the slots after it
    // keep what they held.
    Lookup middle;
    middle.missing = "ksLoadSound";
    // ksLoadSound is index 202, so 202 names are bound and 203 asked, counting the failed one. The
    // api still holds the first walk's 278 slots, so nulling slot 202 leaves 277 filled, and
    // ksSendNetString stays null.
    EXPECT_EQ(hostBindWalk(&api, &Lookup::Find, &middle), 202);
    EXPECT_EQ(middle.asked, 203);
    EXPECT_EQ(api.ksLoadSound, nullptr);
    EXPECT_NE(api.ksLoadSound3D, nullptr);
    EXPECT_EQ(api.ksSendNetString, nullptr);
    EXPECT_EQ(hostFilledSlots(api), 277);
}
