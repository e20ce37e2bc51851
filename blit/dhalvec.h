// The HAL's fast routines, written once over a vector type V (internal).
//
// V is a small struct of always-inline operations on 16-bit lanes (V128 with
// SSE2, V256 with AVX2); each routine runs whole vectors and leaves the last
// few elements to the plain per-element rules of dhalpixel.h, so the results
// are the plain set's by construction. Blends are computed per channel,
// j·(c + 1) >> 5, which is exactly what the plain set's tables hold.
#ifndef KS_BLIT_DHALVEC_H
#define KS_BLIT_DHALVEC_H

#include <cstring>

#include "blit/dhalpixel.h"

namespace kevra {
namespace hal {
namespace {

template <class V, class L>
struct Fast {
  using T = typename V::T;
  static constexpr uint32_t N = V::kLanes16;  // 16-bit elements per vector
  static constexpr uint32_t kBytes = N * 2;

  // ---- Fills and keyed copies ----
  static void Fill16(uint16_t* d, uint32_t n, uint32_t value) {
    const T v = V::Set16(uint16_t(value));
    uint32_t i = 0;
    for (; i + N <= n; i += N)
      V::Store(d + i, v);
    for (; i < n; ++i)
      d[i] = uint16_t(value);
  }
  static void Fill32(uint32_t* d, uint32_t n, uint32_t value) {
    const T v = V::Set32(value);
    uint32_t i = 0;
    for (; i + N / 2 <= n; i += N / 2)
      V::Store(d + i, v);
    for (; i < n; ++i)
      d[i] = value;
  }
  static void Fill8(uint8_t* d, uint32_t n, uint32_t value) {
    const T v = V::Set8(uint8_t(value));
    uint32_t i = 0;
    for (; i + kBytes <= n; i += kBytes)
      V::Store(d + i, v);
    for (; i < n; ++i)
      d[i] = uint8_t(value);
  }
  static void FillMask16(uint16_t* d, const uint16_t* maskIn, uint32_t n, uint32_t colour) {
    if (n == 0)
      return;
    const Staged st(d, maskIn, size_t(n) * 2);
    const uint16_t* mask = st.As<uint16_t>();
    const T c = V::Set16(uint16_t(colour)), zero = V::Zero();
    uint32_t i = 0;
    for (; i + N <= n; i += N) {
      const T keep = V::CmpEq16(V::Load(mask + i), zero);
      V::Store(d + i, V::Select(keep, V::Load(d + i), c));
    }
    for (; i < n; ++i)
      if (mask[i] != 0)
        d[i] = uint16_t(colour);
  }
  static void CopyKey16(uint16_t* d, const uint16_t* src, uint32_t n, uint32_t key) {
    if (n == 0)
      return;
    const Staged st(d, src, size_t(n) * 2);
    const uint16_t* s = st.As<uint16_t>();
    const T k = V::Set16(uint16_t(key));
    uint32_t i = 0;
    for (; i + N <= n; i += N) {
      const T sv = V::Load(s + i);
      V::Store(d + i, V::Select(V::CmpEq16(sv, k), V::Load(d + i), sv));
    }
    for (; i < n; ++i)
      if (s[i] != uint16_t(key))
        d[i] = s[i];
  }
  static void CopyKey32(uint32_t* d, const uint32_t* src, uint32_t n, uint32_t key) {
    if (n == 0)
      return;
    const Staged st(d, src, size_t(n) * 4);
    const uint32_t* s = st.As<uint32_t>();
    const T k = V::Set32(key);
    uint32_t i = 0;
    for (; i + N / 2 <= n; i += N / 2) {
      const T sv = V::Load(s + i);
      V::Store(d + i, V::Select(V::CmpEq32(sv, k), V::Load(d + i), sv));
    }
    for (; i < n; ++i)
      if (s[i] != key)
        d[i] = s[i];
  }
  static void CopyReverse16(uint16_t* d, const uint16_t* src, uint32_t n) {
    if (n == 0)
      return;
    const Staged st(d, src, size_t(n) * 2, true);
    const uint16_t* s = st.As<uint16_t>();
    uint32_t i = 0;
    for (; i + N <= n; i += N)
      V::Store(d + (n - i - N), V::Reverse16(V::Load(s + i)));
    for (; i < n; ++i)
      d[n - 1 - i] = s[i];
  }

  // ---- Saturating sum and difference, half blend ----
  // Each channel is moved to the top five bits of its lane, where the
  // processor's unsigned saturating add or subtract clamps it to 0..31.
  static constexpr uint16_t kTop = 0xF800;
  template <bool kAdd>
  static T SumOrDiff(T d, T s) {
    const T top = V::Set16(kTop);
    auto op = [](T a, T b) { return kAdd ? V::AddsU16(a, b) : V::SubsU16(a, b); };
    T r, g, b;
    if (L::k565) {
      r = V::And(op(V::And(d, top), V::And(s, top)), top);
      g = V::template Srli16<5>(
          V::And(op(V::And(V::template Slli16<5>(d), top), V::And(V::template Slli16<5>(s), top)),
                 top));
      b = V::template Srli16<11>(op(V::template Slli16<11>(d), V::template Slli16<11>(s)));
      return V::Or(V::Or(r, g), b);
    }
    r = V::template Srli16<1>(
        V::And(op(V::And(V::template Slli16<1>(d), top), V::And(V::template Slli16<1>(s), top)),
               top));
    g = V::template Srli16<6>(
        V::And(op(V::And(V::template Slli16<6>(d), top), V::And(V::template Slli16<6>(s), top)),
               top));
    b = V::template Srli16<11>(op(V::template Slli16<11>(d), V::template Slli16<11>(s)));
    const T bit15 = V::And(V::Xor(d, s), V::Set16(0x8000));
    return V::Or(V::Or(r, g), V::Or(b, bit15));
  }
  template <bool kAdd>
  static void AddOrSub16(uint16_t* d, const uint16_t* src, uint32_t n) {
    if (n == 0)
      return;
    const Staged st(d, src, size_t(n) * 2);
    const uint16_t* s = st.As<uint16_t>();
    uint32_t i = 0;
    for (; i + N <= n; i += N)
      V::Store(d + i, SumOrDiff<kAdd>(V::Load(d + i), V::Load(s + i)));
    for (; i < n; ++i)
      d[i] = kAdd ? L::Add(d[i], s[i]) : L::Sub(d[i], s[i]);
  }
  static void Add16(uint16_t* d, const uint16_t* s, uint32_t n) { AddOrSub16<true>(d, s, n); }
  static void Sub16(uint16_t* d, const uint16_t* s, uint32_t n) { AddOrSub16<false>(d, s, n); }
  static void Half16(uint16_t* d, const uint16_t* src, uint32_t n) {
    if (n == 0)
      return;
    const Staged st(d, src, size_t(n) * 2);
    const uint16_t* s = st.As<uint16_t>();
    const T m = V::Set16(uint16_t(L::kHalfMask));
    uint32_t i = 0;
    for (; i + N <= n; i += N)
      V::Store(d + i, V::Add16(V::And(V::template Srli16<1>(V::Load(d + i)), m),
                               V::And(V::template Srli16<1>(V::Load(s + i)), m)));
    for (; i < n; ++i)
      d[i] = L::Half(d[i], s[i]);
  }

  // ---- Blends ----
  // One channel of both parts: (jd·(dc + 1) >> 5) + (js·(sc + 1) >> 5), in
  // place. jd + js = 31, so the sum stays within five bits.
  template <int kShift>
  static T Channel(T d, T s, T jd, T js) {
    const T m = V::Set16(31), one = V::Set16(1);
    const T dc = V::Add16(V::And(V::template Srli16<kShift>(d), m), one);
    const T sc = V::Add16(V::And(V::template Srli16<kShift>(s), m), one);
    const T sum = V::Add16(V::template Srli16<5>(V::Mullo16(dc, jd)),
                           V::template Srli16<5>(V::Mullo16(sc, js)));
    return V::template Slli16<kShift>(sum);
  }
  static T Blend(T d, T s, T jd) {
    const T js = V::Sub16(V::Set16(31), jd);
    return V::Or(V::Or(Channel<L::kRed>(d, s, jd, js), Channel<L::kGreen>(d, s, jd, js)),
                 Channel<0>(d, s, jd, js));
  }
  static void BlendLevel16(uint16_t* d, const uint16_t* src, uint32_t n, uint32_t level) {
    if (n == 0)
      return;
    const Staged st(d, src, size_t(n) * 2);
    const uint16_t* s = st.As<uint16_t>();
    const uint32_t j = ClampLevel(level);
    const T jd = V::Set16(uint16_t(j));
    uint32_t i = 0;
    for (; i + N <= n; i += N)
      V::Store(d + i, Blend(V::Load(d + i), V::Load(s + i), jd));
    for (; i < n; ++i)
      d[i] = L::Blend(d[i], s[i], j);
  }
  static void BlendAlpha16(uint16_t* d, const uint16_t* src, uint32_t n, const uint8_t* levels) {
    if (n == 0)
      return;
    const Staged st(d, src, size_t(n) * 2);
    const uint16_t* s = st.As<uint16_t>();
    const T top = V::Set16(31);
    uint32_t i = 0;
    for (; i + N <= n; i += N) {
      const T jd = V::Min16(V::LoadLevels(levels + i), top);
      V::Store(d + i, Blend(V::Load(d + i), V::Load(s + i), jd));
    }
    for (; i < n; ++i)
      d[i] = L::Blend(d[i], s[i], ClampLevel(levels[i]));
  }
  static void BlendAlphaGlobal16(uint16_t* d, const uint16_t* src, uint32_t n, uint32_t global,
                                 const uint8_t* levels) {
    if (n == 0)
      return;
    const Staged st(d, src, size_t(n) * 2);
    const uint16_t* s = st.As<uint16_t>();
    const uint32_t g = ClampGlobal(global);
    const T top = V::Set16(31), gm = V::Set16(uint16_t(32 - g));
    uint32_t i = 0;
    for (; i + N <= n; i += N) {
      const T l = V::Min16(V::LoadLevels(levels + i), top);
      const T jd = V::Sub16(top, V::template Srli16<5>(V::Mullo16(V::Sub16(top, l), gm)));
      V::Store(d + i, Blend(V::Load(d + i), V::Load(s + i), jd));
    }
    for (; i < n; ++i)
      d[i] = L::Blend(d[i], s[i], GlobalLevel(levels[i], g));
  }

  // ---- Wipes ----
  // The mask of the elements outside: L > t forward, L < t reverse. t is in
  // 0..32766 (forward) or 1..32767 (reverse) here, so signed compares work.
  template <bool kReverse>
  static T Outside(const uint16_t* levels, T t) {
    const T l = V::And(V::Load(levels), V::Set16(0x7FFF));
    return kReverse ? V::CmpGt16(t, l) : V::CmpGt16(l, t);
  }
  template <bool kReverse>
  static void CopyWipe16(uint16_t* d, const uint16_t* src, uint32_t n, const uint16_t* levels,
                         uint32_t t) {
    if (n == 0)
      return;
    if (kReverse ? t == 0 : t >= 32767) {
      std::memmove(d, src, size_t(n) * 2);
      return;
    }
    if (kReverse && t > 32767)
      return;  // nothing is inside
    const Staged st(d, src, size_t(n) * 2);
    const uint16_t* s = st.As<uint16_t>();
    const T tv = V::Set16(uint16_t(t));
    uint32_t i = 0;
    for (; i + N <= n; i += N)
      V::Store(d + i, V::Select(Outside<kReverse>(levels + i, tv), V::Load(d + i), V::Load(s + i)));
    for (; i < n; ++i) {
      const uint32_t l = WipeL(levels[i]);
      if (kReverse ? l >= t : l <= t)
        d[i] = s[i];
    }
  }
  template <bool kReverse>
  static void CopyWipe8(uint8_t* d, const uint8_t* src, uint32_t n, const uint16_t* levels,
                        uint32_t t) {
    if (n == 0)
      return;
    if (kReverse ? t == 0 : t >= 32767) {
      std::memmove(d, src, n);
      return;
    }
    if (kReverse && t > 32767)
      return;
    const Staged st(d, src, n);
    const uint8_t* s = st.As<uint8_t>();
    const T tv = V::Set16(uint16_t(t));
    uint32_t i = 0;
    for (; i + kBytes <= n; i += kBytes) {
      const T out = V::PackMasks(Outside<kReverse>(levels + i, tv),
                                 Outside<kReverse>(levels + i + N, tv));
      V::Store(d + i, V::Select(out, V::Load(d + i), V::Load(s + i)));
    }
    for (; i < n; ++i) {
      const uint32_t l = WipeL(levels[i]);
      if (kReverse ? l >= t : l <= t)
        d[i] = s[i];
    }
  }
  template <bool kReverse>
  static void SelectWipe8(uint8_t* d, uint32_t inside, uint32_t outside, uint32_t n,
                          const uint16_t* levels, uint32_t t) {
    if (n == 0)
      return;
    if (kReverse ? t == 0 : t >= 32767) {
      Fill8(d, n, inside);
      return;
    }
    if (kReverse && t > 32767) {
      Fill8(d, n, outside);
      return;
    }
    const T tv = V::Set16(uint16_t(t));
    const T in = V::Set8(uint8_t(inside)), ou = V::Set8(uint8_t(outside));
    uint32_t i = 0;
    for (; i + kBytes <= n; i += kBytes) {
      const T out = V::PackMasks(Outside<kReverse>(levels + i, tv),
                                 Outside<kReverse>(levels + i + N, tv));
      V::Store(d + i, V::Select(out, ou, in));
    }
    for (; i < n; ++i) {
      const uint32_t l = WipeL(levels[i]);
      d[i] = uint8_t((kReverse ? l >= t : l <= t) ? inside : outside);
    }
  }

  static void Copy(void* d, const void* s, size_t n) {
    if (n != 0)
      std::memmove(d, s, n);
  }

  static void Routines(DhalRoutines* r) {
    r->fill32 = Fill32;
    r->fill8 = Fill8;
    r->fillMask16 = FillMask16;
    r->add16 = Add16;
    r->copyKey16 = CopyKey16;
    r->fill16 = Fill16;
    r->copyWipe8 = CopyWipe8<false>;
    r->selectWipe8 = SelectWipe8<false>;
    r->selectWipeReverse8 = SelectWipe8<true>;
    r->sub16 = Sub16;
    r->copyKey32 = CopyKey32;
    r->copyReverse16 = CopyReverse16;
    r->copyWipe16 = CopyWipe16<false>;
    r->copyWipeReverse16 = CopyWipe16<true>;
    r->half16 = Half16;
    r->copy = Copy;
    r->copyWipeReverse8 = CopyWipe8<true>;
    r->blendLevel16 = BlendLevel16;
    r->blendAlpha16 = BlendAlpha16;
    r->blendAlphaGlobal16 = BlendAlphaGlobal16;
  }
};

}  // namespace
}  // namespace hal
}  // namespace kevra

#endif
