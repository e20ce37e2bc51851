// The pixel HAL: start-up and release, the choice of routine set, the blend
// tables and the plain routine set.
//
// The plain set is the reference: one element at a time, blends through the
// two tables D and S of 32 levels × 65536 pixels. The fast sets (dhal_sse2.cpp,
// dhal_avx2.cpp, dhal_avx512.cpp) must give the same bytes for every input.
#include "blit/dhal.h"

#include <cstdio>
#include <new>

#include "blit/dhalpixel.h"
#include "blit/dimgkernels.h"

#ifdef _WIN32
#include "base/dmsgbox.h"
#endif

namespace kevra {

// Zero-initialised, so every entry stays null until DhalInit fills it.
DhalRoutines g_dhal{};
uint16_t DhalWipeLevelBias = 0;

namespace hal {
namespace {

// Number of successful DhalInit calls not yet matched by DhalRelease.
int32_t g_refs = 0;
// The format bound by the first DhalInit; it is compared only while g_refs is above 0.
int32_t g_format = 0;
DhalSet g_preferred = DhalSet::kAuto;
DhalSet g_current = DhalSet::kAuto;
// Consumed by the next BuildTables, so exactly one allocation attempt fails.
bool g_failNextTables = false;

// The plain set's blend tables: entry level × 65536 + pixel (one spare entry).
constexpr size_t kTableEntries = size_t(32) * 65536 + 1;
// Allocated by BuildTables, reused if already present, and freed when the last reference is
// released.
uint16_t* g_blendD = nullptr;
uint16_t* g_blendS = nullptr;

// ---- Plain routines --------------------------------------------------------------

// Runs one(d, s, i) for elements 0..n − 1, s the source as it was before the
// first write (staged where it overlaps d). The element rule gets d and s as
// arguments, not by reference, so the loop keeps both in registers.
template <class T, class One>
KS_VEC_INLINE void EachStaged(T* d, const T* src, uint32_t n, One one, bool sameIsOverlap = false) {
    // Returns before Staged is built, so a count of 0 touches neither pointer.
    if (n == 0)
        return;
    // sameIsOverlap makes an exactly shared row count as overlap. For a reverse copy in place with
    // n = 3, i = 0 writes d[2], which s[2] would read at i = 2, so the source must be staged.
    const Staged st(d, src, size_t(n) * sizeof(T), sameIsOverlap);
    const T* s = st.template As<T>();
    for (uint32_t i = 0; i < n; ++i)
        one(d, s, i);
}

template <class L>
struct Plain {
    // T(v) keeps only the element's width, so filling uint8_t with 0x1FF writes 0xFF.
    template <class T>
    static void Fill(T* d, uint32_t n, uint32_t v) {
        for (uint32_t i = 0; i < n; ++i)
            d[i] = T(v);
    }
    static void FillMask16(uint16_t* d, const uint16_t* mask, uint32_t n, uint32_t colour) {
        // A nonzero mask element writes the colour, and a zero one leaves the destination as it
        // was.
        EachStaged(d, mask, n, [colour](uint16_t* d, const uint16_t* m, uint32_t i) {
            if (m[i] != 0)
                d[i] = uint16_t(colour);
        });
    }
    template <class T>
    static void CopyKey(T* d, const T* src, uint32_t n, uint32_t key) {
        EachStaged(d, src, n, [key](T* d, const T* s, uint32_t i) {
            // The key is truncated to T before the compare, so a 16-bit copy keys on the low 16
            // bits only.
            if (s[i] != T(key))
                d[i] = s[i];
        });
    }
    static void CopyReverse16(uint16_t* d, const uint16_t* src, uint32_t n) {
        EachStaged(
            d, src, n,
            [n](uint16_t* d, const uint16_t* s, uint32_t i) { d[n - 1 - i] = s[i]; }, true);
    }

    // kAdd is fixed at compile time, so each instantiation holds only one of the two operations.
    template <bool kAdd>
    static void AddOrSub16(uint16_t* d, const uint16_t* src, uint32_t n) {
        EachStaged(d, src, n, [](uint16_t* d, const uint16_t* s, uint32_t i) {
            d[i] = kAdd ? L::Add(d[i], s[i]) : L::Sub(d[i], s[i]);
        });
    }
    static void Half16(uint16_t* d, const uint16_t* src, uint32_t n) {
        EachStaged(d, src, n,
                   [](uint16_t* d, const uint16_t* s, uint32_t i) { d[i] = L::Half(d[i], s[i]); });
    }

    template <class T, bool kReverse>
    static void CopyWipe(T* d, const T* src, uint32_t n, const uint16_t* levels, uint32_t t) {
        // When the threshold puts every level inside, the copy is done in one block. The levels
        // are then not read.
        if (n != 0 && WipeAllInside<kReverse>(t))
            return CopyBytes(d, src, size_t(n) * sizeof(T));
        // Levels are read straight from their plane, not staged, since they must not overlap the
        // destination.
        EachStaged(d, src, n, [levels, t](T* d, const T* s, uint32_t i) {
            if (WipeInside<kReverse>(levels[i], t))
                d[i] = s[i];
        });
    }
    template <bool kReverse>
    static void SelectWipe8(uint8_t* d, uint32_t inside, uint32_t outside, uint32_t n,
                            const uint16_t* levels, uint32_t t) {
        if (n == 0)
            return;
        // This routine has no source, so it needs no staging; inside and outside are truncated to
        // a byte.
        if (WipeAllInside<kReverse>(t))
            return Fill(d, n, inside);
        for (uint32_t i = 0; i < n; ++i)
            d[i] = uint8_t(WipeInside<kReverse>(levels[i], t) ? inside : outside);
    }

    // Blends through the tables: D and S are the two tables' rows of one level.
    static void BlendLevel16(uint16_t* d, const uint16_t* src, uint32_t n, uint32_t level) {
        // A row is 65536 entries, so level 5 starts at j = 5 × 65536 = 327680; ClampLevel keeps j
        // inside the 32 rows.
        const size_t j = size_t(ClampLevel(level)) << 16;
        const uint16_t* D = g_blendD + j;
        const uint16_t* S = g_blendS + j;
        EachStaged(d, src, n, [D, S](uint16_t* d, const uint16_t* s, uint32_t i) {
            // Each pixel indexes its own row directly, because all 65536 values of a 16-bit pixel
            // have an entry.
            d[i] = uint16_t(D[d[i]] + S[s[i]]);
        });
    }
    // Does no clamping of its own, so callers pass a level already clamped.
    static uint16_t Blended(uint16_t d, uint16_t s, uint32_t level) {
        const size_t j = size_t(level) << 16;
        return uint16_t(g_blendD[j + d] + g_blendS[j + s]);
    }
    static void BlendAlpha16(uint16_t* d, const uint16_t* src, uint32_t n, const uint8_t* levels) {
        EachStaged(d, src, n, [levels](uint16_t* d, const uint16_t* s, uint32_t i) {
            d[i] = Blended(d[i], s[i], ClampLevel(levels[i]));
        });
    }
    static void BlendAlphaGlobal16(uint16_t* d, const uint16_t* src, uint32_t n, uint32_t global,
                                   const uint8_t* levels) {
        // The global value is clamped once for the row, and GlobalLevel combines it with each
        // element's level.
        const uint32_t g = ClampGlobal(global);
        EachStaged(d, src, n, [levels, g](uint16_t* d, const uint16_t* s, uint32_t i) {
            d[i] = Blended(d[i], s[i], GlobalLevel(levels[i], g));
        });
    }
};

// ---- Blend tables ------------------------------------------------------------------

template <class L>
void FillTables() {
    // Row j weights the destination by j and the source by 31 − j, so the two weights always add
    // to 31. Level 0 gives the source its full weight, and level 31 the destination.
    for (uint32_t j = 0; j < 32; ++j) {
        uint16_t* D = g_blendD + (size_t(j) << 16);
        uint16_t* S = g_blendS + (size_t(j) << 16);
        for (uint32_t p = 0; p < 65536; ++p) {
            D[p] = L::Part(p, j);
            S[p] = L::Part(p, 31 - j);
        }
    }
    // The spare entry past the last row is set to 0, so no entry of either allocation is left
    // unwritten.
    g_blendD[kTableEntries - 1] = 0;
    g_blendS[kTableEntries - 1] = 0;
}

bool BuildTables(int32_t format) {
    // The flag is cleared before it is acted on, so one request fails one call.
    const bool fail = g_failNextTables;
    g_failNextTables = false;
    if (fail)
        return false;
    // An array kept from an earlier call is reused, so only a missing one is allocated.
    if (!g_blendD)
        g_blendD = new (std::nothrow) uint16_t[kTableEntries];
    if (!g_blendS)
        g_blendS = new (std::nothrow) uint16_t[kTableEntries];
    if (!g_blendD || !g_blendS)
        return false;
    // Only formats 4 and 6 reach here, so any format other than 6 is RGB555.
    if (format == 6)
        FillTables<L565>();
    else
        FillTables<L555>();
    return true;
}

// delete[] of a null pointer does nothing, so this is valid after a partial allocation.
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
    // On Windows the error is shown as a message box; elsewhere it is written to stderr.
    DMessageBox(nullptr, text, caption, MB_OK | MB_ICONERROR);
#else
    std::fprintf(stderr, "%s: %s\n", caption, text);
#endif
}

// Tries the widest set first; on a processor other than x86-64 every fast set is unavailable, so
// this gives kPlain.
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
        // AVX-512 also requires AVX2, which the availability check tests as well.
        case DhalSet::kAvx512: return DhalHasMMX() && dimg::CpuHasAvx2() && dimg::CpuHasAvx512Bw();
    }
    return false;
}

bool DhalGetRoutines(DhalSet set, int32_t format, DhalRoutines* out) {
    // kAuto is always available, so it passes this check and is resolved below.
    if ((format != 4 && format != 6) || !DhalSetAvailable(set))
        return false;
    if (set == DhalSet::kAuto)
        set = hal::BestSet();
    switch (set) {
        case DhalSet::kSse2: hal::GetSse2Routines(format, out); break;
        case DhalSet::kAvx2: hal::GetAvx2Routines(format, out); break;
        case DhalSet::kAvx512: hal::GetAvx512Routines(format, out); break;
        // Reached for kPlain only, since kAuto has already been resolved.
        default:
            if (format == 6)
                hal::SetRoutines<hal::Plain<hal::L565>>(out);
            else
                hal::SetRoutines<hal::Plain<hal::L555>>(out);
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
    // A repeated call with the same format only adds a reference. DhalInit(4) followed by
    // DhalInit(6) returns false and leaves g_refs at 1.
    if (g_refs > 0)
        return format == g_format ? (++g_refs, true) : false;
    DhalWipeLevelBias = 0x8000;
    DhalSet set = g_preferred;
    // A preferred set this processor cannot run falls back to the best available one without an
    // error.
    if (set == DhalSet::kAuto || !DhalSetAvailable(set))
        set = BestSet();
    // The result is not checked because the format and the set have both just been validated.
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
    // The reference and format are recorded only after success, so a failed start leaves g_refs at
    // 0.
    ++g_refs;
    g_format = format;
    return true;
}

void DhalRelease() {
    using namespace hal;
    // A release without a matching DhalInit is ignored.
    if (g_refs == 0)
        return;
    if (--g_refs == 0)
        FreeTables();
}

}  // namespace kevra
