// The byte reader of the 2D sprite fuzzers: every byte string decodes to
// something, and missing bytes read as zero.
#ifndef KS_TESTS_GRAPHICS_FUZZ_INPUT_H
#define KS_TESTS_GRAPHICS_FUZZ_INPUT_H

#include <climits>
#include <cstddef>
#include <cstdint>

namespace spritetest {

class FuzzInput {
public:
    FuzzInput(const uint8_t* data, size_t size) : p_(data), end_(data + size) {}
    bool More() const { return p_ < end_; }
    uint8_t U8() { return p_ < end_ ? *p_++ : 0; }
    uint32_t U32() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= uint32_t(U8()) << (8 * i);
        return v;
    }
    // lo … hi from one byte.
    int32_t Range(int32_t lo, int32_t hi) { return lo + int32_t(U8() % uint32_t(hi - lo + 1)); }
    // Mostly small values near the screen, sometimes any 32-bit value: a
    // first byte below 224 gives lo + byte % (hi - lo + 1), 224 … 239 an
    // extreme (224: INT32_MIN … 231: INT32_MAX), 240 and above four more bytes.
    int32_t Coord(int32_t lo, int32_t hi) {
        const uint8_t kind = U8();
        if (kind < 224)
            return lo + int32_t(kind % uint32_t(hi - lo + 1));
        const int32_t extremes[] = {INT32_MIN, INT32_MIN + 1, -2147483547,   -100000,
                                    100000,    2147483547,    INT32_MAX - 1, INT32_MAX};
        if (kind < 240)
            return extremes[kind & 7];
        return int32_t(U32());
    }

private:
    const uint8_t* p_;
    const uint8_t* end_;
};

}  // namespace spritetest

#endif
