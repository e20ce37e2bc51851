// Two machines of a net course under Wine, each a scenenode process over the
// real net module on 127.0.0.1: the character select leaves the two absent
// players to the computer, whose picks are the same on both machines; a
// Front pressed on the client alone ends the event start guide on both on the
// same frame; the generator agrees afterwards.
#include <gtest/gtest.h>

#include "tests/game/scenes/net/session/nettest_run.h"

using namespace nettest;

TEST(SceneNetProcesses, TwoMachinesLeaveEachScreenTogetherWithTheSamePicks)
{
    const std::string dir = FreshFolder("scenenode");
    dptest::NodeProcess host, client;
    // Both pick at their frame 40 (the host player 1's first character, the
    // client player 2's fourth); only the client presses Front in the guide
    // (its frames 200 and later: the select takes about 100 frames).
    ASSERT_TRUE(host.Start(KS_SCENENODE, "host \"" + dir + "\" --front=40"));
    ASSERT_TRUE(client.Start(KS_SCENENODE, "client \"" + dir + "\" guest --front=40,400"));
    EXPECT_EQ(host.Wait(120000), 0u) << FileText(dir + "/host.log");
    EXPECT_EQ(client.Wait(120000), 0u) << FileText(dir + "/guest.log");
    const std::vector<std::string> a = FileLines(dir + "/host.result");
    const std::vector<std::string> b = FileLines(dir + "/guest.result");
    ASSERT_EQ(a.size(), 3u) << FileText(dir + "/host.log");
    EXPECT_EQ(a, b);
    std::stringstream chara(a[0]);
    std::string word;
    int32_t frames = 0, ids[4] = {};
    chara >> word >> frames >> ids[0] >> ids[1] >> ids[2] >> ids[3];
    EXPECT_EQ(ids[0], 1);
    EXPECT_EQ(ids[1], 4);
    EXPECT_GE(ids[2], 1);
    EXPECT_GE(ids[3], 1);
}
