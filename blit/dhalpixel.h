// The HAL's per-element rules, shared by the plain set and the tails of the
// fast sets (internal).
//
// Everything here has internal linkage: the AVX2 set's file is compiled for
// another instruction set, and no inline function may be shared between it
// and the rest of the program.
#ifndef KS_BLIT_DHALPIXEL_H
#define KS_BLIT_DHALPIXEL_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "blit/dhal.h"

// Vector helpers are always inlined into their one caller.
#define KS_VEC_INLINE static inline __attribute__((always_inline))

namespace kevra {
namespace hal {
namespace {

// Red and green shifts of a layout: RGB555 (format 4) and RGB565 (format 6).
// In both, channels are 5 bits; 565 green's bit 5 is ignored and written 0.
template <int RS, int GS>
struct Layout {
    static constexpr int kRed = RS;
    static constexpr int kGreen = GS;
    static constexpr bool k565 = RS == 11;

    static uint32_t R(uint32_t p) { return (p >> RS) & 31; }
    static uint32_t G(uint32_t p) { return (p >> GS) & 31; }
    static uint32_t B(uint32_t p) { return p & 31; }
    static uint32_t Pack(uint32_t r, uint32_t g, uint32_t b) { return r << RS | g << GS | b; }

    static uint16_t Add(uint32_t d, uint32_t s) {
        const uint32_t r = R(d) + R(s), g = G(d) + G(s), b = B(d) + B(s);
        const uint32_t c = Pack(r > 31 ? 31 : r, g > 31 ? 31 : g, b > 31 ? 31 : b);
        return uint16_t(k565 ? c : c | ((d ^ s) & 0x8000));
    }
    static uint16_t Sub(uint32_t d, uint32_t s) {
        const uint32_t r = R(d) > R(s) ? R(d) - R(s) : 0;
        const uint32_t g = G(d) > G(s) ? G(d) - G(s) : 0;
        const uint32_t b = B(d) > B(s) ? B(d) - B(s) : 0;
        const uint32_t c = Pack(r, g, b);
        return uint16_t(k565 ? c : c | ((d ^ s) & 0x8000));
    }
    static constexpr uint32_t kHalfMask = k565 ? 0x7BCF : 0x3DEF;
    static uint16_t Half(uint32_t d, uint32_t s) {
        return uint16_t(((d >> 1) & kHalfMask) + ((s >> 1) & kHalfMask));
    }
    // The two blend-table entries: j·(c + 1) >> 5 per channel for the
    // destination and (31 − j)·(c + 1) >> 5 for the source.
    static uint16_t Part(uint32_t p, uint32_t j) {
        return uint16_t(Pack((j * (R(p) + 1)) >> 5, (j * (G(p) + 1)) >> 5, (j * (B(p) + 1)) >> 5));
    }
    static uint16_t Blend(uint32_t d, uint32_t s, uint32_t j) {
        return uint16_t(Part(d, j) + Part(s, 31 - j));
    }
};
using L555 = Layout<10, 5>;
using L565 = Layout<11, 6>;

inline uint32_t ClampLevel(uint32_t level) { return level > 31 ? 31 : level; }
inline uint32_t ClampGlobal(uint32_t global) { return global > 32 ? 32 : global; }
// The level of BlendAlphaGlobal16 from a pixel's level and the global value.
inline uint32_t GlobalLevel(uint32_t level, uint32_t global) {
    return 31 - (((31 - ClampLevel(level)) * (32 - global)) >> 5);
}

inline uint32_t WipeL(uint16_t word) { return word & 0x7FFFu; }
// Wipes. Forward: an element is inside when its level L <= t; reverse: when
// L >= t. Where every element is inside, or (reverse, t above every level)
// none is, a routine copies or fills without comparing.
template <bool kReverse>
inline bool WipeInside(uint16_t word, uint32_t t) {
    return kReverse ? WipeL(word) >= t : WipeL(word) <= t;
}
template <bool kReverse>
inline bool WipeAllInside(uint32_t t) {
    return kReverse ? t == 0 : t >= 32767;
}
template <bool kReverse>
inline bool WipeNoneInside(uint32_t t) {
    return kReverse && t > 32767;
}

inline void CopyBytes(void* d, const void* s, size_t n) {
    if (n != 0)
        std::memmove(d, s, n);
}

// A source that overlaps its destination without being the same row is
// copied aside first, so the routine sees the whole source as it was.
class Staged {
  public:
    Staged(const void* dest, const void* src, size_t bytes, bool sameIsOverlap = false)
            : p_(src) {
        const uintptr_t d = reinterpret_cast<uintptr_t>(dest), s = reinterpret_cast<uintptr_t>(src);
        const bool overlap = d < s + bytes && s < d + bytes;
        if (bytes == 0 || !overlap || (d == s && !sameIsOverlap))
            return;
        void* copy = bytes <= sizeof(small_) ? static_cast<void*>(small_) : (heap_ = new uint8_t[bytes]);
        std::memcpy(copy, src, bytes);
        p_ = copy;
    }
    ~Staged() { delete[] heap_; }
    Staged(const Staged&) = delete;
    Staged& operator=(const Staged&) = delete;
    template <class T>
    const T* As() const {
        return static_cast<const T*>(p_);
    }

  private:
    const void* p_;
    uint8_t* heap_ = nullptr;
    alignas(16) uint8_t small_[1280];
};

// Fills a routine table from a set S: the plain set and each vector set are
// classes with the same static members, so every set fills its slots alike.
template <class S>
void SetRoutines(DhalRoutines* r) {
    r->fill32 = S::template Fill<uint32_t>;
    r->fill16 = S::template Fill<uint16_t>;
    r->fill8 = S::template Fill<uint8_t>;
    r->fillMask16 = S::FillMask16;
    r->copy = CopyBytes;
    r->copyKey16 = S::template CopyKey<uint16_t>;
    r->copyKey32 = S::template CopyKey<uint32_t>;
    r->copyReverse16 = S::CopyReverse16;
    r->add16 = S::template AddOrSub16<true>;
    r->sub16 = S::template AddOrSub16<false>;
    r->half16 = S::Half16;
    r->copyWipe8 = S::template CopyWipe<uint8_t, false>;
    r->copyWipeReverse8 = S::template CopyWipe<uint8_t, true>;
    r->copyWipe16 = S::template CopyWipe<uint16_t, false>;
    r->copyWipeReverse16 = S::template CopyWipe<uint16_t, true>;
    r->selectWipe8 = S::template SelectWipe8<false>;
    r->selectWipeReverse8 = S::template SelectWipe8<true>;
    r->blendLevel16 = S::BlendLevel16;
    r->blendAlpha16 = S::BlendAlpha16;
    r->blendAlphaGlobal16 = S::BlendAlphaGlobal16;
}

}  // namespace

// The fast sets' tables for format 4 or 6 (x86-64 only).
void GetSse2Routines(int32_t format, DhalRoutines* out);
void GetAvx2Routines(int32_t format, DhalRoutines* out);
void GetAvx512Routines(int32_t format, DhalRoutines* out);

}  // namespace hal
}  // namespace kevra

#endif
