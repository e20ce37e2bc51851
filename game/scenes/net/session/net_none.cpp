// The native build has no DirectPlay: without a test's transport, hosting and
// joining fail.
#include "game/scenes/net/session/net.h"

const CNetTransportMaker& netDefaultTransportMaker()
{
    static const CNetTransportMaker none;
    return none;
}
