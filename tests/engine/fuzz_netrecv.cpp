// Fuzzer of the receive side of connections. The input's first 8 bytes seed
// the limits, the chunk sizes, the reads asked for and when the peer closes;
// the rest is what the peer sends. Checks: a line never exceeds the line
// limit nor holds a CR, the buffer stays bounded by the limits, and the
// reads end.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/engine/netstream_support.h"

namespace {

struct Rng {
    uint64_t state;
    uint32_t Next()
    {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<uint32_t>(state >> 33);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using kevra::CNetStream;
    if (size < 8)
        return 0;
    uint64_t seed = 0;
    std::memcpy(&seed, data, 8);
    Rng rng{seed};
    const std::string payload(reinterpret_cast<const char*>(data) + 8, size - 8);

    kevra::CScriptedNetStream s;
    const int32_t lineCap = 1 + static_cast<int32_t>(rng.Next() % 20000);
    const int32_t blockCap = 1 + static_cast<int32_t>(rng.Next() % 20000);
    s.SetLimits(lineCap, blockCap);
    for (size_t at = 0; at < payload.size();) {
        const size_t chunk = 1 + rng.Next() % (rng.Next() % 2 ? 16 : 6000);
        s.Arrive(payload.substr(at, chunk));
        at += chunk;
    }
    const uint32_t closeAfter = rng.Next() % 64;
    std::vector<char> block;
    const size_t bound = static_cast<size_t>(lineCap > blockCap ? lineCap : blockCap) * 2 + 3 * CNetStream::kStep;
    for (uint32_t op = 0; op < 4 * payload.size() + 100; ++op) {
        if (op == closeAfter)
            s.PeerCloses();
        switch (rng.Next() % 5) {
        case 0:
        case 1: {
            const char* line = s.ReadLine();
            if (line) {
                const size_t length = std::strlen(line);
                if (length > static_cast<size_t>(lineCap) || std::memchr(line, '\r', length))
                    __builtin_trap();
            }
            break;
        }
        case 2: {
            int32_t n;
            (void)s.ReadInt32(&n);
            break;
        }
        case 3: {
            float f;
            (void)s.ReadFloat(&f);
            break;
        }
        default: {
            const int32_t count = static_cast<int32_t>(rng.Next() % 24000) - 100;
            block.assign(count > 0 ? static_cast<size_t>(count) : 0, 0);
            (void)s.ReadBytes(block.data(), count);
            break;
        }
        }
        if (s.RecvCapacity() > bound)
            __builtin_trap();
        if (s.Flags() & kevra::NET_FLAG_FAILED && s.Unread() == 0)
            break;
    }
    return 0;
}
