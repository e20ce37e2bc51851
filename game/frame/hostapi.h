// How game code reaches the engine: the table of the 279 host functions.
//
// Every call from the game into the engine goes through g_host, one typed
// pointer per row of hostapi/ks_hostapi_rows.h (the engine's one table of
// names and signatures; the game keeps no list of its own):
//
//     ksHandle image = g_host.kstsCreateImage(64, 64);
//
// The real engine fills the table when it loads the plug-in (ksLoadSystem,
// plugin.h); tests fill it with the fake host (game/testhost/fakehost.h),
// which installs its own functions in the same slots. Nothing else writes it.
//
// Game code does not call most host functions directly: resources come from
// the factories (factories.h), which hold them in counted holders (holders.h)
// and report every failure as a fatal error (sysfatal.h).
#ifndef KS_GAME_FRAME_HOSTAPI_H
#define KS_GAME_FRAME_HOSTAPI_H

#include "hostapi/ks_hostapi_bind.h"

// The game's host table: one pointer per host function, named as its export.
using CHostApi = KsHostApi;

extern CHostApi g_host;

// The number of host functions, and the name of the i-th in bind order.
int hostFunctionCount();
const char* hostFunctionName(int index);

// Fills the slots of api in bind order, asking lookup for each name. Stops at
// the first name lookup cannot find: that slot becomes null, the slots before
// it keep what they were given and the slots after it keep what they held.
// Returns the number of slots filled (the count of all functions when every
// name was found).
using HostLookup = void* (*)(void* context, const char* name);
int hostBindWalk(CHostApi* api, HostLookup lookup, void* context);

// The number of slots of api that hold a function.
int hostFilledSlots(const CHostApi& api);

#endif
