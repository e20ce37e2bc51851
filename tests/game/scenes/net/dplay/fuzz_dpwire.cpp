// Fuzzer of what a session peer sends: the first byte picks the stage and the
// chunking, the rest is the peer's byte stream, read frame by frame and each
// frame checked as the layer checks it.
#include <cstddef>
#include <cstdint>

#include "game/scenes/net/dplay/dpwire.h"

using namespace kevra;

// Every message byte is read into this, so the reads cannot be left out.
volatile unsigned g_sink;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const DpStage stages[] = {DP_STAGE_HOST_AWAITING_HELLO, DP_STAGE_CLIENT_AWAITING_ANSWER, DP_STAGE_JOINED};
    DpStage stage = stages[data[0] % 3];
    const size_t chunk = 1 + (data[0] >> 2) * 7;
    DpFrameReader reader;
    unsigned sum = 0;
    for (size_t at = 1; at < size; at += chunk) {
        const size_t n = size - at < chunk ? size - at : chunk;
        reader.Feed(data + at, n);
        const uint8_t* body;
        size_t length;
        DpFrameReader::Result r;
        while ((r = reader.Next(&body, &length)) == DpFrameReader::FRAME) {
            DpMessage m;
            if (!DpParseBody(body, length, stage, &m))
                return 0;  // the layer drops the peer here
            for (size_t i = 0; i < m.size; ++i)
                sum += m.data[i];
            if (m.kind == DP_KIND_HELLO || m.kind == DP_KIND_ACCEPT)
                stage = DP_STAGE_JOINED;
        }
        if (r == DpFrameReader::BAD)
            return 0;
    }
    g_sink = sum;
    return 0;
}
