// The pixel HAL: start-up and release, the choice of routine set, the blend
// tables and the plain routine set.
//
// The plain set is the reference: one element at a time, blends through the
// two tables D and S of 32 levels × 65536 pixels. The fast sets (dhal_sse2.cpp,
// dhal_avx2.cpp, dhal_avx512.cpp) must give the same bytes for every input.
#include "blit/dhal.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "blit/dhalpixel.h"
#include "blit/dimgkernels.h"

#ifdef _WIN32
#include "base/dmsgbox.h"
#endif

namespace kevra {

DhalRoutines g_dhal{};
uint16_t DhalWipeLevelBias = 0;

namespace hal {
namespace {

int32_t g_refs = 0;
int32_t g_format = 0;
DhalSet g_preferred = DhalSet::kAuto;
DhalSet g_current = DhalSet::kAuto;
bool g_failNextTables = false;

// The plain set's blend tables: entry level × 65536 + pixel (one spare entry).
constexpr size_t kTableEntries = size_t(32) * 65536 + 1;
uint16_t* g_blendD = nullptr;
uint16_t* g_blendS = nullptr;

// ---- Plain routines --------------------------------------------------------------

void Fill32(uint32_t* d, uint32_t n, uint32_t v) {
    for (uint32_t i = 0; i < n; ++i)
        d[i] = v;
}
void Fill8(uint8_t* d, uint32_t n, uint32_t v) {
    for (uint32_t i = 0; i < n; ++i)
        d[i] = uint8_t(v);
}
void Fill16(uint16_t* d, uint32_t n, uint32_t v) {
    for (uint32_t i = 0; i < n; ++i)
        d[i] = uint16_t(v);
}
void FillMask16(uint16_t* d, const uint16_t* mask, uint32_t n, uint32_t colour) {
    if (n == 0)
        return;
    const Staged st(d, mask, size_t(n) * 2);
    const uint16_t* m = st.As<uint16_t>();
    for (uint32_t i = 0; i < n; ++i)
        if (m[i] != 0)
            d[i] = uint16_t(colour);
}
void Copy(void* d, const void* s, size_t n) {
    if (n != 0)
        std::memmove(d, s, n);
}
void CopyKey16(uint16_t* d, const uint16_t* src, uint32_t n, uint32_t key) {
    if (n == 0)
        return;
    const Staged st(d, src, size_t(n) * 2);
    const uint16_t* s = st.As<uint16_t>();
    for (uint32_t i = 0; i < n; ++i)
        if (s[i] != uint16_t(key))
            d[i] = s[i];
}
void CopyKey32(uint32_t* d, const uint32_t* src, uint32_t n, uint32_t key) {
    if (n == 0)
        return;
    const Staged st(d, src, size_t(n) * 4);
    const uint32_t* s = st.As<uint32_t>();
    for (uint32_t i = 0; i < n; ++i)
        if (s[i] != key)
            d[i] = s[i];
}
void CopyReverse16(uint16_t* d, const uint16_t* src, uint32_t n) {
    if (n == 0)
        return;
    const Staged st(d, src, size_t(n) * 2, true);
    const uint16_t* s = st.As<uint16_t>();
    for (uint32_t i = 0; i < n; ++i)
        d[n - 1 - i] = s[i];
}

template <class L>
void Add16(uint16_t* d, const uint16_t* src, uint32_t n) {
    if (n == 0)
        return;
    const Staged st(d, src, size_t(n) * 2);
    const uint16_t* s = st.As<uint16_t>();
    for (uint32_t i = 0; i < n; ++i)
        d[i] = L::Add(d[i], s[i]);
}
template <class L>
void Sub16(uint16_t* d, const uint16_t* src, uint32_t n) {
    if (n == 0)
        return;
    const Staged st(d, src, size_t(n) * 2);
    const uint16_t* s = st.As<uint16_t>();
    for (uint32_t i = 0; i < n; ++i)
        d[i] = L::Sub(d[i], s[i]);
}
template <class L>
void Half16(uint16_t* d, const uint16_t* src, uint32_t n) {
    if (n == 0)
        return;
    const Staged st(d, src, size_t(n) * 2);
    const uint16_t* s = st.As<uint16_t>();
    for (uint32_t i = 0; i < n; ++i)
        d[i] = L::Half(d[i], s[i]);
}

// Wipes. Forward entries: inside when L <= t; reverse: inside when L >= t.
// Where every element is inside they copy or fill without comparing.
template <class T, bool kReverse>
void CopyWipe(T* d, const T* src, uint32_t n, const uint16_t* levels, uint32_t t) {
    if (n == 0)
        return;
    if (kReverse ? t == 0 : t >= 32767) {
        std::memmove(d, src, size_t(n) * sizeof(T));
        return;
    }
    const Staged st(d, src, size_t(n) * sizeof(T));
    const T* s = st.template As<T>();
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t l = WipeL(levels[i]);
        if (kReverse ? l >= t : l <= t)
            d[i] = s[i];
    }
}
template <bool kReverse>
void SelectWipe8(uint8_t* d, uint32_t inside, uint32_t outside, uint32_t n,
                                  const uint16_t* levels, uint32_t t) {
    if (n == 0)
        return;
    if (kReverse ? t == 0 : t >= 32767) {
        Fill8(d, n, inside);
        return;
    }
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t l = WipeL(levels[i]);
        d[i] = uint8_t((kReverse ? l >= t : l <= t) ? inside : outside);
    }
}

// Blends through the tables.
void BlendLevel16(uint16_t* d, const uint16_t* src, uint32_t n, uint32_t level) {
    if (n == 0)
        return;
    const Staged st(d, src, size_t(n) * 2);
    const uint16_t* s = st.As<uint16_t>();
    const size_t j = size_t(ClampLevel(level)) << 16;
    const uint16_t* D = g_blendD + j;
    const uint16_t* S = g_blendS + j;
    for (uint32_t i = 0; i < n; ++i)
        d[i] = uint16_t(D[d[i]] + S[s[i]]);
}
void BlendAlpha16(uint16_t* d, const uint16_t* src, uint32_t n, const uint8_t* levels) {
    if (n == 0)
        return;
    const Staged st(d, src, size_t(n) * 2);
    const uint16_t* s = st.As<uint16_t>();
    for (uint32_t i = 0; i < n; ++i) {
        const size_t j = size_t(ClampLevel(levels[i])) << 16;
        d[i] = uint16_t(g_blendD[j + d[i]] + g_blendS[j + s[i]]);
    }
}
void BlendAlphaGlobal16(uint16_t* d, const uint16_t* src, uint32_t n, uint32_t global,
                                                const uint8_t* levels) {
    if (n == 0)
        return;
    const Staged st(d, src, size_t(n) * 2);
    const uint16_t* s = st.As<uint16_t>();
    const uint32_t g = ClampGlobal(global);
    for (uint32_t i = 0; i < n; ++i) {
        const size_t j = size_t(GlobalLevel(levels[i], g)) << 16;
        d[i] = uint16_t(g_blendD[j + d[i]] + g_blendS[j + s[i]]);
    }
}

template <class L>
void PlainRoutines(DhalRoutines* r) {
    r->fill32 = Fill32;
    r->fill8 = Fill8;
    r->fillMask16 = FillMask16;
    r->add16 = Add16<L>;
    r->copyKey16 = CopyKey16;
    r->fill16 = Fill16;
    r->copyWipe8 = CopyWipe<uint8_t, false>;
    r->selectWipe8 = SelectWipe8<false>;
    r->selectWipeReverse8 = SelectWipe8<true>;
    r->sub16 = Sub16<L>;
    r->copyKey32 = CopyKey32;
    r->copyReverse16 = CopyReverse16;
    r->copyWipe16 = CopyWipe<uint16_t, false>;
    r->copyWipeReverse16 = CopyWipe<uint16_t, true>;
    r->half16 = Half16<L>;
    r->copy = Copy;
    r->copyWipeReverse8 = CopyWipe<uint8_t, true>;
    r->blendLevel16 = BlendLevel16;
    r->blendAlpha16 = BlendAlpha16;
    r->blendAlphaGlobal16 = BlendAlphaGlobal16;
}

// ---- Blend tables ------------------------------------------------------------------

template <class L>
void FillTables() {
    for (uint32_t j = 0; j < 32; ++j) {
        uint16_t* D = g_blendD + (size_t(j) << 16);
        uint16_t* S = g_blendS + (size_t(j) << 16);
        for (uint32_t p = 0; p < 65536; ++p) {
            D[p] = L::Part(p, j);
            S[p] = L::Part(p, 31 - j);
        }
    }
    g_blendD[kTableEntries - 1] = 0;
    g_blendS[kTableEntries - 1] = 0;
}

bool BuildTables(int32_t format) {
    const bool fail = g_failNextTables;
    g_failNextTables = false;
    if (fail)
        return false;
    if (!g_blendD)
        g_blendD = new (std::nothrow) uint16_t[kTableEntries];
    if (!g_blendS)
        g_blendS = new (std::nothrow) uint16_t[kTableEntries];
    if (!g_blendD || !g_blendS)
        return false;
    if (format == 6)
        FillTables<L565>();
    else
        FillTables<L555>();
    return true;
}

void FreeTables() {
    delete[] g_blendD;
    delete[] g_blendS;
    g_blendD = nullptr;
    g_blendS = nullptr;
}

void ReportNoHal() {
    const char* text = "適合するHALユニットが見つかりません。";
    const char* caption = "KEVRA initialize error";
#ifdef _WIN32
    DMessageBox(nullptr, text, caption, MB_OK | MB_ICONERROR);
#else
    std::fprintf(stderr, "%s: %s\n", caption, text);
#endif
}

DhalSet BestSet() {
    if (DhalSetAvailable(DhalSet::kAvx512))
        return DhalSet::kAvx512;
    if (DhalSetAvailable(DhalSet::kAvx2))
        return DhalSet::kAvx2;
    if (DhalSetAvailable(DhalSet::kSse2))
        return DhalSet::kSse2;
    return DhalSet::kPlain;
}

}  // namespace
}  // namespace hal

bool DhalHasMMX() {
#if defined(__x86_64__) || defined(_M_X64)
    return true;  // every x86-64 processor has CPUID, MMX and SSE2
#else
    return false;
#endif
}

bool DhalSetAvailable(DhalSet set) {
    switch (set) {
        case DhalSet::kAuto:
        case DhalSet::kPlain: return true;
        case DhalSet::kSse2: return DhalHasMMX();
        case DhalSet::kAvx2: return DhalHasMMX() && dimg::CpuHasAvx2();
        case DhalSet::kAvx512: return DhalHasMMX() && dimg::CpuHasAvx2() && dimg::CpuHasAvx512Bw();
    }
    return false;
}

bool DhalGetRoutines(DhalSet set, int32_t format, DhalRoutines* out) {
    if ((format != 4 && format != 6) || !DhalSetAvailable(set))
        return false;
    if (set == DhalSet::kAuto)
        set = hal::BestSet();
    switch (set) {
        case DhalSet::kSse2: hal::GetSse2Routines(format, out); break;
        case DhalSet::kAvx2: hal::GetAvx2Routines(format, out); break;
        case DhalSet::kAvx512: hal::GetAvx512Routines(format, out); break;
        default:
            if (format == 6)
                hal::PlainRoutines<hal::L565>(out);
            else
                hal::PlainRoutines<hal::L555>(out);
            break;
    }
    return true;
}

void DhalSetPreferred(DhalSet set) { hal::g_preferred = set; }
DhalSet DhalCurrentSet() { return hal::g_current; }
void DhalFailNextTableAllocation() { hal::g_failNextTables = true; }

bool DhalInit(int32_t format) {
    using namespace hal;
    if (format != 4 && format != 6)
        return false;
    if (g_refs > 0)
        return format == g_format ? (++g_refs, true) : false;
    DhalWipeLevelBias = 0x8000;
    DhalSet set = g_preferred;
    if (set == DhalSet::kAuto || !DhalSetAvailable(set))
        set = BestSet();
    DhalGetRoutines(set, format, &g_dhal);
    g_current = set;
    // Only the plain set blends through tables; the fast sets compute the same
    // values and need none.
    if (set == DhalSet::kPlain || g_failNextTables) {
        if (!BuildTables(format)) {
            ReportNoHal();
            return false;
        }
    }
    ++g_refs;
    g_format = format;
    return true;
}

void DhalRelease() {
    using namespace hal;
    if (g_refs == 0)
        return;
    if (--g_refs == 0)
        FreeTables();
}

}  // namespace kevra
