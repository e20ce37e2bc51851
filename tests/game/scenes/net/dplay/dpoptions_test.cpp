// The session layer's settings from config.ini's "[Net]" section: values in
// range are taken, the rest leave the defaults.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "game/frame/config.h"
#include "game/scenes/net/dplay/dpoptions.h"

using namespace kevra;

namespace {

// Stands in for the config file with an in-memory map, so each test chooses exactly which "[Net]"
// keys exist; Open always succeeds and WriteInt always reports failure.
class MapProfile : public CConfigProfile {
public:
    std::map<std::string, int32_t> values;
    bool Open(const char*, const char*) override { return true; }
    void Close() override {}
    int32_t ReadInt(const char* key, int32_t defaultValue) override
    {
        // A key missing from the map yields the caller's default, which is how an absent setting
        // reaches DpReadOptions.
        auto it = values.find(key);
        return it == values.end() ? defaultValue : it->second;
    }
    bool WriteInt(const char*, int32_t) override { return false; }
};

TEST(DpOptions, AnEmptySectionKeepsTheDefaults)
{
    MapProfile profile;
    // The fallback passed in is a default-constructed DpLayerOptions, so the expected values here
    // are that struct's own defaults.
    const DpLayerOptions options = DpReadOptions(profile, DpLayerOptions());
    EXPECT_EQ(options.transport, DP_TRANSPORT_AUTO);
    EXPECT_EQ(options.firstPort, 2302);
    EXPECT_EQ(options.lastPort, 2400);
    EXPECT_EQ(options.silenceTimeoutMs, 30000u);
}

// One case: the keys put in the profile and the options expected back, with ports as numbers and
// silence in milliseconds.
struct Row {
    std::map<std::string, int32_t> values;
    DpTransport transport;
    uint16_t first, last;
    uint32_t silence;
};

TEST(DpOptions, ValuesInRangeAreTakenAndOthersIgnored)
{
    // Transport 1 and 2 pick system and builtin, while 3 and -1 keep auto. A port pair is taken
    // only when ordered (3000 over 2999 keeps 2302..2400), and 0 or 65536 is refused.
    // SilenceSeconds is multiplied by 1000 (5 gives 5000), and 0 is taken as 0 while 4, 601 and
    // -30 keep 30000.
    const std::vector<Row> table = {
        {{{"Transport", 1}}, DP_TRANSPORT_SYSTEM, 2302, 2400, 30000},
        {{{"Transport", 2}}, DP_TRANSPORT_BUILTIN, 2302, 2400, 30000},
        {{{"Transport", 3}}, DP_TRANSPORT_AUTO, 2302, 2400, 30000},
        {{{"Transport", -1}}, DP_TRANSPORT_AUTO, 2302, 2400, 30000},
        {{{"FirstPort", 40000}, {"LastPort", 40010}}, DP_TRANSPORT_AUTO, 40000, 40010, 30000},
        {{{"FirstPort", 3000}, {"LastPort", 2999}}, DP_TRANSPORT_AUTO, 2302, 2400, 30000},
        {{{"FirstPort", 0}}, DP_TRANSPORT_AUTO, 2302, 2400, 30000},
        {{{"LastPort", 65536}}, DP_TRANSPORT_AUTO, 2302, 2400, 30000},
        {{{"SilenceSeconds", 0}}, DP_TRANSPORT_AUTO, 2302, 2400, 0},
        {{{"SilenceSeconds", 5}}, DP_TRANSPORT_AUTO, 2302, 2400, 5000},
        {{{"SilenceSeconds", 4}}, DP_TRANSPORT_AUTO, 2302, 2400, 30000},
        {{{"SilenceSeconds", 601}}, DP_TRANSPORT_AUTO, 2302, 2400, 30000},
        {{{"SilenceSeconds", -30}}, DP_TRANSPORT_AUTO, 2302, 2400, 30000},
    };
    // Each row gets a fresh profile so keys from an earlier row cannot carry over; the row index
    // in each message names the failing case.
    for (size_t i = 0; i < table.size(); ++i) {
        MapProfile profile;
        profile.values = table[i].values;
        const DpLayerOptions options = DpReadOptions(profile, DpLayerOptions());
        EXPECT_EQ(options.transport, table[i].transport) << "row " << i;
        EXPECT_EQ(options.firstPort, table[i].first) << "row " << i;
        EXPECT_EQ(options.lastPort, table[i].last) << "row " << i;
        EXPECT_EQ(options.silenceTimeoutMs, table[i].silence) << "row " << i;
    }
}

// Transport names are compared case-sensitively: "Builtin", the empty string and a null pointer
// are all refused.
TEST(DpOptions, TransportTexts)
{
    DpTransport transport = DP_TRANSPORT_AUTO;
    EXPECT_TRUE(DpParseTransport("system", &transport));
    EXPECT_EQ(transport, DP_TRANSPORT_SYSTEM);
    EXPECT_TRUE(DpParseTransport("builtin", &transport));
    EXPECT_EQ(transport, DP_TRANSPORT_BUILTIN);
    EXPECT_TRUE(DpParseTransport("auto", &transport));
    EXPECT_EQ(transport, DP_TRANSPORT_AUTO);
    EXPECT_FALSE(DpParseTransport("Builtin", &transport));
    EXPECT_FALSE(DpParseTransport("", &transport));
    EXPECT_FALSE(DpParseTransport(nullptr, &transport));
}

}  // namespace
