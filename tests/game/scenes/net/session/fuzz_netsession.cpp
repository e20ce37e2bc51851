// Fuzzer of what peers send to a session: the input picks a host or a client
// (before or after the start), then runs a list of events: received messages
// from any context, players coming and going, connects and terminations, and
// the game thread's steps in between (waits give up after a few turns).
#include <cstddef>
#include <cstdint>

#include "tests/game/scenes/net/session/net_support.h"

using namespace nettest;

namespace {

struct Reader {
    const uint8_t* p;
    size_t left;
    uint8_t Byte()
    {
        if (!left)
            return 0;
        --left;
        return *p++;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Reader in{data, size};
    TestGame game;
    game.maxTurns = 4;
    CNetSession session(game);
    auto transport = std::make_unique<RecordingTransport>(&session);
    auto fail = transport->fail;
    const uint8_t setup = in.Byte();
    const bool host = setup & 1;
    if (host) {
        session.BeginHost();
        session.Attach(std::move(transport));
        session.OnCreatePlayer(1);
        session.OnCreatePlayer(2);
        if (setup & 2) {
            session.RequestStart();
            const auto accept = Le32(1);
            session.OnHostReceive(1, accept.data(), 4);
        }
    } else {
        session.BeginClient("fuzz");
        session.Attach(std::move(transport));
        session.OnConnectComplete(true);
        session.SendHello();
        if (setup & 2) {
            const auto started = Le32(2);
            session.OnClientReceive(started.data(), 4);
        }
    }
    while (in.left) {
        const uint8_t op = in.Byte();
        game.turns = 0;
        try {
            switch (op % 10) {
            case 0:
            case 1: {  // a message
                const int32_t context = static_cast<int32_t>(in.Byte() % 7) - 1;
                size_t n = in.Byte();
                n = n < in.left ? n : in.left;
                // A copy of its own size, so a read past it is seen.
                std::vector<uint8_t> message(in.p, in.p + n);
                in.p += n;
                in.left -= n;
                if (host)
                    session.OnHostReceive(context, message.data(), static_cast<uint32_t>(n));
                else
                    session.OnClientReceive(message.data(), static_cast<uint32_t>(n));
                break;
            }
            case 2:
                session.OnCreatePlayer(in.Byte());
                break;
            case 3:
                session.OnDestroyPlayer(in.Byte());
                break;
            case 4:
                session.OnConnectComplete(in.Byte() & 1);
                break;
            case 5:
                *fail = in.Byte() & 1;
                break;
            case 6:
                session.UpdateInput();
                break;
            case 7:
                session.SyncStart();
                break;
            case 8: {
                char name[20];
                session.GetPlayerName(in.Byte() % 6 - 1, in.Byte() % 20, name);
                break;
            }
            default:
                session.RequestStart();
                session.AnswerStart(in.Byte() & 1);
                session.SendHello();
                break;
            }
        } catch (const WaitTooLong&) {
        }
    }
    return 0;
}
