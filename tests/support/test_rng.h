// The tests' and benches' deterministic generator: xorshift64*, the same
// sequence on every platform, so a failing case can be named by its seed.
#ifndef KS_TESTS_SUPPORT_TEST_RNG_H
#define KS_TESTS_SUPPORT_TEST_RNG_H

#include <cstdint>

namespace kstest {

class Rng {
public:
    explicit Rng(uint64_t seed) : s_(seed * 0x9E3779B97F4A7C15ull + 1) {}
    uint64_t Next() {
        s_ ^= s_ >> 12;
        s_ ^= s_ << 25;
        s_ ^= s_ >> 27;
        return s_ * 0x2545F4914F6CDD1Dull;
    }
    uint32_t Below(uint32_t n) { return uint32_t(Next() >> 32) % n; }
    int32_t Range(int32_t lo, int32_t hi) { return lo + int32_t(Below(uint32_t(hi - lo + 1))); }
    uint8_t Byte() { return uint8_t(Next() >> 56); }
    bool Chance(uint32_t percent) { return Below(100) < percent; }

private:
    uint64_t s_;
};

}  // namespace kstest

#endif
