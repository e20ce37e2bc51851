// Fuzzer of the MPEG audio decoder over whole streams. The first byte picks
// the options (reduction, conversion, 8-bit output, equalizer, plain kernels
// or vector ones; the length's parity picks the vector set);
// the rest is the stream, decoded frame by frame from its first sync the way
// the wave reader does, resynchronising after a refused frame.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "audio/mpeg/mpadec.h"
#include "audio/mpeg/mpaint.h"

using namespace kevra;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    static MpaContext* context = new MpaContext;
    MpaCreate(context);
    const uint8_t pick = data[0];
    const MpaOptions options = {pick % 3, uint32_t((pick >> 2) & 3) | ((pick & 0x10) ? 8u : 0u),
                                (pick & 0x20) ? 6000 : 24000};
    MpaSetOptions(context, &options);
    if (pick & 0x40) {
        const int32_t eq[10] = {30, -20, 0, 10, 0, 0, -50, 40, 0, 5};
        MpaSetEqualizer(context, eq);
    }
    // Bit 7 picks the plain kernels; otherwise the input's length picks SSE2
    // (even) or AVX2 (odd), so that both vector sets are fuzzed wherever the
    // processor has them, not only the fastest.
    const MpaDsp* dsp = (pick >> 7) ? MpaDspPlain() : (size & 1) ? MpaDspAvx2() : MpaDspSse2();
    MpaUseDsp(context, dsp ? dsp : MpaDspPlain());
    const uint8_t* stream = data + 1;
    const int32_t length = int32_t(size - 1 > 1 << 20 ? 1 << 20 : size - 1);
    // The stream description reads 156 bytes: give it a padded copy when short.
    std::vector<uint8_t> first(stream, stream + length);
    if (first.size() < 160)
        first.resize(160, 0);
    int32_t at = 0;
    if (!MpaFindSync(context, first.data(), int32_t(first.size()), &at))
        return 0;
    if (!MpaDecodeStart(context, first.data() + at, int32_t(first.size()) - at))
        return 0;
    static std::vector<uint8_t> out(1152 * 4);
    for (int frames = 0; at < length - 4 && frames < 2000; ++frames) {
        MpaFrame frame;
        std::memset(&frame, 0, sizeof(frame));
        frame.input = stream + at;
        frame.inputSize = length - at;
        frame.output = out.data();
        if (MpaDecodeFrame(context, &frame)) {
            if (frame.outputSize > int32_t(out.size()))
                __builtin_trap();
            at += frame.inputSize;
            continue;
        }
        int32_t next = 0;
        if (!MpaFindSync(context, stream + at + 1, length - at - 1, &next))
            break;
        at += 1 + next;
    }
    return 0;
}
