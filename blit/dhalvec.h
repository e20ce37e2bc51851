// The HAL's fast routines, written once over vector types (internal).
//
// V is a small struct of always-inline operations on 16-bit lanes (V128 with
// SSE2, V256 with AVX2); VH is a narrower one for short spans (V128 inside
// the AVX2 set) or void. Every routine is elementwise: element i of the
// result depends only on element i of the inputs. So a span is run as whole
// vectors from the start, and its last, partial vector as one whole vector
// ending at the span's end, computed from the inputs as they were before the
// first store and stored last: the elements it shares with the vector before
// it get the same values twice. Spans shorter than one vector take the
// narrower type, then the plain per-element rules of dhalpixel.h.
//
// Blends are computed per channel, j·(c + 1) >> 5 (as a high multiply), which
// is exactly what the plain set's tables hold; levels 0 and 31 reduce to masking the source or
// the destination.
#ifndef KS_BLIT_DHALVEC_H
#define KS_BLIT_DHALVEC_H

#include <type_traits>

#include "blit/dhalpixel.h"

namespace kevra {
namespace hal {
namespace {

// Per-vector bodies over a vector type W, for the layout L. Each works one
// channel at a time by the channel's bit position, so the two layouts share
// every form.
template <class L>
struct Bodies {
    // The saturating sum or difference of the channel at bit kAt: moved to the
    // top five bits of the lane, where the processor's unsigned saturating add
    // or subtract clamps it to 0..31, and back.
    template <class W, bool kAdd, int kAt>
    KS_VEC_INLINE typename W::T SumOrDiffChannel(typename W::T d, typename W::T s) {
        using T = typename W::T;
        constexpr int kUp = 11 - kAt;
        const T top = W::Set16(0xF800);
        // The lowest channel leaves nothing below it when moved up, and its
        // result nothing above it when moved down.
        auto lift = [&](T v) {
            return kUp == 11 ? W::template Slli16<kUp>(v) : W::And(W::template Slli16<kUp>(v), top);
        };
        const T r = kAdd ? W::AddsU16(lift(d), lift(s)) : W::SubsU16(lift(d), lift(s));
        return kUp == 11 ? W::template Srli16<kUp>(r) : W::template Srli16<kUp>(W::And(r, top));
    }
    template <class W, bool kAdd>
    KS_VEC_INLINE typename W::T SumOrDiff(typename W::T d, typename W::T s) {
        const typename W::T c = W::Or(W::Or(SumOrDiffChannel<W, kAdd, L::kRed>(d, s),
                                             SumOrDiffChannel<W, kAdd, L::kGreen>(d, s)),
                                       SumOrDiffChannel<W, kAdd, 0>(d, s));
        if constexpr (L::k565)
            return c;
        else  // RGB555 bit 15: the exclusive or of the two pixels'
            return W::Or(c, W::And(W::Xor(d, s), W::Set16(0x8000)));
    }
    template <class W>
    KS_VEC_INLINE typename W::T Half(typename W::T d, typename W::T s) {
        const typename W::T m = W::Set16(uint16_t(L::kHalfMask));
        return W::Add16(W::And(W::template Srli16<1>(d), m), W::And(W::template Srli16<1>(s), m));
    }
    // j·(c + 1) >> 5 for the channel at bit kAt of width kWidth, at bit 0,
    // for j in 0..31, as one high multiply: with A = (c + 1)·2^a below 2^16
    // and m = j·2^(11 − a), the high half of A·m is (c + 1)·j·2^11 / 2^16,
    // that is (c + 1)·j / 32 with its fraction dropped. The top channel is
    // moved down first (a = 0) so that c + 1 = 2^kWidth still fits; the
    // others are masked where they stand (a = kAt).
    template <int kAt, int kWidth>
    static constexpr int ChannelShift() {
        return kAt + kWidth == 16 ? 0 : kAt;
    }
    template <class W, int kAt, int kWidth>
    KS_VEC_INLINE typename W::T ChannelPart(typename W::T p, typename W::T m) {
        constexpr int a = ChannelShift<kAt, kWidth>();
        typename W::T c;
        if constexpr (a == 0 && kAt != 0)
            c = W::template Srli16<kAt>(p);
        else
            c = W::And(p, W::Set16(uint16_t(((1 << kWidth) - 1) << kAt)));
        return W::Mulhi16(W::Add16(c, W::Set16(uint16_t(1 << a))), m);
    }
    // One channel of a blend: the two parts summed at bit 0 (the sum is at
    // most the larger input, so it stays within the channel) and moved into
    // place.
    template <class W, int kAt, int kWidth>
    KS_VEC_INLINE typename W::T BlendChannel(typename W::T d, typename W::T s, typename W::T jd,
                                                                      typename W::T js) {
        constexpr int kUp = 11 - ChannelShift<kAt, kWidth>();
        const typename W::T sum = W::Add16(ChannelPart<W, kAt, kWidth>(d, W::template Slli16<kUp>(jd)),
                                           ChannelPart<W, kAt, kWidth>(s, W::template Slli16<kUp>(js)));
        return kAt == 0 ? sum : W::template Slli16<kAt>(sum);
    }
    // j·(c + 1) >> 5 of the destination plus (31 − j)·(c + 1) >> 5 of the
    // source, per channel.
    template <class W>
    KS_VEC_INLINE typename W::T Blend(typename W::T d, typename W::T s, typename W::T jd) {
        const typename W::T js = W::Sub16(W::Set16(31), jd);
        return W::Or(W::Or(BlendChannel<W, L::kRed, 5>(d, s, jd, js),
                           BlendChannel<W, L::kGreen, 5>(d, s, jd, js)),
                     BlendChannel<W, 0, 5>(d, s, jd, js));
    }
    // The colour bits every blend result can have.
    static constexpr uint16_t kColourMask = L::k565 ? 0xFFDF : 0x7FFF;
    // The mask of the elements outside a wipe: L > t forward, L < t reverse
    // (t within 0..32767 here, so signed compares work).
    template <class W, bool kReverse>
    KS_VEC_INLINE typename W::T Outside(const uint16_t* levels, typename W::T t) {
        const typename W::T l = W::And(W::Load(levels), W::Set16(0x7FFF));
        return kReverse ? W::CmpGt16(t, l) : W::CmpGt16(l, t);
    }
};

// A source that overlaps the destination (other than the same row, unless
// sameIsOverlap) must be staged first: one unsigned compare tells
// |d − s| < bytes. Restaged copies it aside, out of line, and runs the
// routine again on the copy, so the usual call carries no staging buffer.
KS_VEC_INLINE bool MustStage(const void* d, const void* src, size_t bytes, bool sameIsOverlap) {
    const uintptr_t diff = reinterpret_cast<uintptr_t>(d) - reinterpret_cast<uintptr_t>(src);
    return diff + bytes - 1 < 2 * bytes - 1 && (diff != 0 || sameIsOverlap);
}
template <auto kRoutine, bool kSameIsOverlap, class TD, class TS, class... A>
__attribute__((noinline)) static void Restaged(TD* d, const TS* src, uint32_t n, A... a) {
    const Staged st(d, src, size_t(n) * sizeof(TS), kSameIsOverlap);
    kRoutine(d, st.template As<TS>(), n, a...);
}
// Whether src must be staged for kRoutine(d, src, n, a...), which has then
// just run on the copy: the caller returns.
template <auto kRoutine, bool kSameIsOverlap, class TD, class TS, class... A>
KS_VEC_INLINE bool RanStaged(TD* d, const TS* src, uint32_t n, A... a) {
    if (!MustStage(d, src, size_t(n) * sizeof(TS), kSameIsOverlap))
        return false;
    Restaged<kRoutine, kSameIsOverlap>(d, src, n, a...);
    return true;
}

template <class V, class VH, class L>
struct Fast {
    using B = Bodies<L>;

    // Runs a span of n elements, kPer16 elements to each 16-bit lane (2 for
    // bytes, 1 for 16-bit, 1/2 written as -2 for 32-bit). compute(W, i) gives the
    // vector of results for elements i.. and store(W, i, v) stores it; tail(i,
    // n) does elements i to n − 1 one by one.
    template <class W, int kPer16>
    static constexpr uint32_t Lanes() {
        return kPer16 > 0 ? W::kLanes16 * uint32_t(kPer16) : W::kLanes16 / uint32_t(-kPer16);
    }
    template <class W, int kPer16, class Compute, class Store>
    KS_VEC_INLINE bool Vectors(uint32_t n, Compute& compute, Store& store) {
        constexpr uint32_t M = Lanes<W, kPer16>();
        if (n < M)
            return false;
        const auto last = compute(W{}, n - M);
        for (uint32_t i = 0; i + M < n; i += M)
            store(W{}, i, compute(W{}, i));
        store(W{}, n - M, last);
        return true;
    }
    template <int kPer16, class Compute, class Store, class Tail>
    KS_VEC_INLINE void Span(uint32_t n, Compute compute, Store store, Tail tail) {
        if (Vectors<V, kPer16>(n, compute, store))
            return;
        if constexpr (!std::is_void<VH>::value) {
            if (Vectors<VH, kPer16>(n, compute, store))
                return;
        }
        tail(0, n);
    }

    // Runs a span of elements of type T whose results go to the same
    // elements of d: compute(W, i) as for Span, one(i) for one element.
    template <class T>
    static constexpr int kPer16Of = sizeof(T) == 1   ? 2
                                    : sizeof(T) == 2 ? 1
                                                     : -2;
    template <class T, class Compute, class One>
    KS_VEC_INLINE void Map(T* d, uint32_t n, Compute compute, One one) {
        Span<kPer16Of<T>>(
            n, compute, [&](auto w, uint32_t i, auto v) { decltype(w)::Store(d + i, v); },
            [&](uint32_t i, uint32_t e) {
                for (; i < e; ++i)
                    one(i);
            });
    }
    // A value in every element of type T, and the elements of type T equal.
    template <class W, class T>
    KS_VEC_INLINE typename W::T Splat(uint32_t v) {
        if constexpr (sizeof(T) == 1)
            return W::Set8(uint8_t(v));
        else if constexpr (sizeof(T) == 2)
            return W::Set16(uint16_t(v));
        else
            return W::Set32(v);
    }
    template <class W, class T>
    KS_VEC_INLINE typename W::T CmpEq(typename W::T a, typename W::T b) {
        if constexpr (sizeof(T) == 2)
            return W::CmpEq16(a, b);
        else
            return W::CmpEq32(a, b);
    }

    // ---- Fills and keyed copies ----
    template <class T>
    static void Fill(T* d, uint32_t n, uint32_t value) {
        Map(
            d, n, [&](auto w, uint32_t) { return Splat<decltype(w), T>(value); },
            [&](uint32_t i) { d[i] = T(value); });
    }
    static void FillMask16(uint16_t* d, const uint16_t* m, uint32_t n, uint32_t colour) {
        if (n == 0 || RanStaged<&FillMask16, false>(d, m, n, colour))
            return;
        Map(
            d, n,
            [&](auto w, uint32_t i) {
                using W = decltype(w);
                const auto keep = W::CmpEq16(W::Load(m + i), W::Zero());
                return W::Select(keep, W::Load(d + i), W::Set16(uint16_t(colour)));
            },
            [&](uint32_t i) {
                if (m[i] != 0)
                    d[i] = uint16_t(colour);
            });
    }
    template <class T>
    static void CopyKey(T* d, const T* s, uint32_t n, uint32_t key) {
        if (n == 0 || RanStaged<&CopyKey<T>, false>(d, s, n, key))
            return;
        Map(
            d, n,
            [&](auto w, uint32_t i) {
                using W = decltype(w);
                const auto sv = W::Load(s + i);
                return W::Select(CmpEq<W, T>(sv, Splat<W, T>(key)), W::Load(d + i), sv);
            },
            [&](uint32_t i) {
                if (s[i] != T(key))
                    d[i] = s[i];
            });
    }
    static void CopyReverse16(uint16_t* d, const uint16_t* s, uint32_t n) {
        if (n == 0 || RanStaged<&CopyReverse16, true>(d, s, n))
            return;
        // Source elements i.. land reversed on destination elements n − i − M..
        Span<1>(
                n, [&](auto w, uint32_t i) { return decltype(w)::Reverse16(decltype(w)::Load(s + i)); },
                [&](auto w, uint32_t i, auto v) {
                    decltype(w)::Store(d + (n - i - decltype(w)::kLanes16), v);
                },
                [&](uint32_t i, uint32_t e) {
                    for (; i < e; ++i)
                        d[n - 1 - i] = s[i];
                });
    }

    // ---- Saturating sum and difference, half blend ----
    template <bool kAdd>
    static void AddOrSub16(uint16_t* d, const uint16_t* s, uint32_t n) {
        if (n == 0 || RanStaged<&AddOrSub16<kAdd>, false>(d, s, n))
            return;
        Map(
            d, n,
            [&](auto w, uint32_t i) {
                using W = decltype(w);
                return B::template SumOrDiff<W, kAdd>(W::Load(d + i), W::Load(s + i));
            },
            [&](uint32_t i) { d[i] = kAdd ? L::Add(d[i], s[i]) : L::Sub(d[i], s[i]); });
    }
    static void Half16(uint16_t* d, const uint16_t* s, uint32_t n) {
        if (n == 0 || RanStaged<&Half16, false>(d, s, n))
            return;
        Map(
            d, n,
            [&](auto w, uint32_t i) {
                using W = decltype(w);
                return B::template Half<W>(W::Load(d + i), W::Load(s + i));
            },
            [&](uint32_t i) { d[i] = L::Half(d[i], s[i]); });
    }

    // ---- Blends ----
    static void BlendLevel16(uint16_t* d, const uint16_t* s, uint32_t n, uint32_t level) {
        if (n == 0 || RanStaged<&BlendLevel16, false>(d, s, n, level))
            return;
        const uint32_t j = ClampLevel(level);
        auto one = [&](uint32_t i) { d[i] = L::Blend(d[i], s[i], j); };
        if (j == 0) {  // the source's colour bits
            Map(
                d, n,
                [&](auto w, uint32_t i) {
                    using W = decltype(w);
                    return W::And(W::Load(s + i), W::Set16(B::kColourMask));
                },
                one);
        } else if (j == 31) {  // the destination's colour bits
            Map(
                d, n,
                [&](auto w, uint32_t i) {
                    using W = decltype(w);
                    return W::And(W::Load(d + i), W::Set16(B::kColourMask));
                },
                one);
        } else {
            Map(
                d, n,
                [&](auto w, uint32_t i) {
                    using W = decltype(w);
                    return B::template Blend<W>(W::Load(d + i), W::Load(s + i),
                                                W::Set16(uint16_t(j)));
                },
                one);
        }
    }
    static void BlendAlpha16(uint16_t* d, const uint16_t* s, uint32_t n, const uint8_t* levels) {
        if (n == 0 || RanStaged<&BlendAlpha16, false>(d, s, n, levels))
            return;
        Map(
            d, n,
            [&](auto w, uint32_t i) {
                using W = decltype(w);
                const auto jd = W::Min16(W::LoadLevels(levels + i), W::Set16(31));
                return B::template Blend<W>(W::Load(d + i), W::Load(s + i), jd);
            },
            [&](uint32_t i) { d[i] = L::Blend(d[i], s[i], ClampLevel(levels[i])); });
    }
    static void BlendAlphaGlobal16(uint16_t* d, const uint16_t* s, uint32_t n, uint32_t global,
                                   const uint8_t* levels) {
        if (n == 0 || RanStaged<&BlendAlphaGlobal16, false>(d, s, n, global, levels))
            return;
        const uint32_t g = ClampGlobal(global);
        Map(
            d, n,
            [&](auto w, uint32_t i) {
                using W = decltype(w);
                const auto top = W::Set16(31);
                const auto l = W::Min16(W::LoadLevels(levels + i), top);
                const auto jd = W::Sub16(top, W::template Srli16<5>(W::Mullo16(
                                                  W::Sub16(top, l), W::Set16(uint16_t(32 - g)))));
                return B::template Blend<W>(W::Load(d + i), W::Load(s + i), jd);
            },
            [&](uint32_t i) { d[i] = L::Blend(d[i], s[i], GlobalLevel(levels[i], g)); });
    }

    // ---- Wipes ----
    // The mask of the elements of type T at levels.. that lie outside.
    template <class W, class T, bool kReverse>
    KS_VEC_INLINE typename W::T WipeOutside(const uint16_t* levels, uint32_t i, uint32_t t) {
        const auto tv = W::Set16(uint16_t(t));
        if constexpr (sizeof(T) == 2)
            return B::template Outside<W, kReverse>(levels + i, tv);
        else
            return W::PackMasks(B::template Outside<W, kReverse>(levels + i, tv),
                                B::template Outside<W, kReverse>(levels + i + W::kLanes16, tv));
    }
    template <class T, bool kReverse>
    static void CopyWipe(T* d, const T* s, uint32_t n, const uint16_t* levels, uint32_t t) {
        if (n == 0)
            return;
        if (WipeAllInside<kReverse>(t))
            return CopyBytes(d, s, size_t(n) * sizeof(T));
        if (WipeNoneInside<kReverse>(t) ||
            RanStaged<&CopyWipe<T, kReverse>, false>(d, s, n, levels, t))
            return;
        Map(
            d, n,
            [&](auto w, uint32_t i) {
                using W = decltype(w);
                const auto out = WipeOutside<W, T, kReverse>(levels, i, t);
                return W::Select(out, W::Load(d + i), W::Load(s + i));
            },
            [&](uint32_t i) {
                if (WipeInside<kReverse>(levels[i], t))
                    d[i] = s[i];
            });
    }
    template <bool kReverse>
    static void SelectWipe8(uint8_t* d, uint32_t inside, uint32_t outside, uint32_t n,
                            const uint16_t* levels, uint32_t t) {
        if (n == 0)
            return;
        if (WipeAllInside<kReverse>(t))
            return Fill(d, n, inside);
        if (WipeNoneInside<kReverse>(t))
            return Fill(d, n, outside);
        Map(
            d, n,
            [&](auto w, uint32_t i) {
                using W = decltype(w);
                return W::Select(WipeOutside<W, uint8_t, kReverse>(levels, i, t),
                                 W::Set8(uint8_t(outside)), W::Set8(uint8_t(inside)));
            },
            [&](uint32_t i) {
                d[i] = uint8_t(WipeInside<kReverse>(levels[i], t) ? inside : outside);
            });
    }

    static void Routines(DhalRoutines* r) { SetRoutines<Fast>(r); }
};

}  // namespace
}  // namespace hal
}  // namespace kevra

#endif
