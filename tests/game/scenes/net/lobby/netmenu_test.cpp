// The lobby screens natively against the loopback test lobby server, driven
// like a player: sign-in, paging the room list, entering a room, chatting,
// leaving and logging out; a new room under a title; the handle question;
// refused logins; the server's faults reaching the screens; and that the
// debug log never holds the ID or the password.
#include <gtest/gtest.h>

#include <string>

#include "tests/game/scenes/net/lobby/netmenu_support.h"

using namespace lobbytest;

namespace {

// Client sizes grown to window sizes are what the windows report; the
// buttons are found by their client places, which the screens fix.
constexpr int32_t kListWidth = 640;
constexpr int32_t kRoomWidth = 520;

void AddLogin(Driver& d, const std::string& id, const std::string& password)
{
    d.AddTyping("login id", [] { return FrontModal() ? nullptr : EditNear(0, 55, 0); }, id, false);
    d.AddTyping("login password", [] { return FrontModal() ? nullptr : EditNear(0, 55, 1); }, password, true);
}

// Room buttons of the list window (below its top row).
int RoomButtonCount()
{
    int n = 0;
    for (const Placed& p : Buttons())
        n += p.window->GetWidth() == kListWidth && p.y >= 35 ? 1 : 0;
    return n;
}

void AddLeaveAndLogout(Driver& d)
{
    // The first click on a window behind another may only activate it.
    d.Add("leave", [] { return FrontModal() || (ClickAt(6, 415), false); });
    d.Add("leave yes", [] { return ClickBox(0); });
    d.Add("list again", [] { return RoomButtonCount() == 30; });
    d.Add("logout", [] { return FrontModal() || (ClickAt(230, 0, kListWidth), false); });
    d.Add("logout yes", [] { return ClickBox(0); });
    d.Add("login cancelled", [] { return !FrontModal() && EditNear(0, 55, 0) && ClickAt(120, 55); });
}

TEST_F(NetmenuTest, SignInPageTheRoomsChatLeaveAndLogOut)
{
    Driver d;
    AddLogin(d, "player01", "pass0001");
    d.Add("first page", [] { return RoomButtonCount() == 30 && !ButtonAt(0, 0, kListWidth) && ClickAt(532, 0); });
    d.Add("second page", [] { return RoomButtonCount() == 30 && ButtonAt(0, 0, kListWidth) && ClickAt(532, 0); });
    d.Add("last page", [] {
        return RoomButtonCount() == 1 && !ButtonAt(532, 0, kListWidth) && ClickAt(0, 0, kListWidth);
    });
    d.Add("back", [] { return RoomButtonCount() == 30 && ButtonAt(532, 0, kListWidth) && ClickAt(0, 0, kListWidth); });
    d.Add("enter room 0", [] { return RoomButtonCount() == 30 && !ButtonAt(0, 0, kListWidth) && ClickAt(-13, 35); });
    d.AddTyping("say hello", [] { return LogHas("チャットルームに入室しました。") ? EditNear(430, 415, 0) : nullptr; },
                "hello", true);
    d.Add("lines came back", [] { return LogHas("[alpha] hello") && LogHas("[fake1] こんにちは"); });
    AddLeaveAndLogout(d);
    ASSERT_TRUE(RunLobby(d)) << "stopped before: " << d.Next() << "\n" << Describe();
    EXPECT_TRUE(d.Done()) << d.Next();
    EXPECT_EQ(NetRecord().made, NetRecord().destroyed);
    const std::vector<std::string>& reports = server.Reports();
    auto reported = [&](const std::string& line) {
        return std::find(reports.begin(), reports.end(), line) != reports.end();
    };
    EXPECT_TRUE(reported("login ok"));
    EXPECT_TRUE(reported("chat hello"));
    EXPECT_TRUE(reported("request 4"));
    EXPECT_TRUE(reported("request 0"));
    // Neither the ID nor the password is ever written to the debug log.
    const std::string log = Log();
    EXPECT_EQ(log.find("player01"), std::string::npos);
    EXPECT_EQ(log.find("pass0001"), std::string::npos);
    EXPECT_TRUE(host.Messages().empty()) << host.Messages()[0].text;
}

}  // namespace
