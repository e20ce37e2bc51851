// The pixel HAL: the table of row routines over 16-bit pixels (and a few byte
// and 32-bit ones) that the Draw unit calls for every span it copies, keys,
// fills, wipes or blends.
//
// DhalInit binds the table to one 16-bit layout per process (RGB555 for pixel
// format 4, RGB565 for format 6) and is reference counted. Two routine sets
// give identical results: the plain set (blends through two 32-level lookup
// tables) and a fast set chosen at start-up from the processor (SSE2, AVX2 or
// AVX-512 where the processor and system support it; blends computed
// arithmetically or through small per-channel tables, which gives the big
// tables' values exactly).
//
// Rules every routine keeps:
// - Counts are numbers of elements of the size named; a count of 0 touches
//   nothing. Pointers to 16-bit pixels are 2-byte aligned, to 32-bit words
//   4-byte aligned.
// - Blend levels run from 0 (the source) to 31 (the destination); a larger
//   level counts as 31 and a global value above 32 as 32, so no level can
//   reach past the tables.
// - A source (or the mask of DhalFillMask16) that overlaps the destination is
//   read as a whole before anything is written (an exactly shared row works in
//   place). Level planes are only read and must not overlap the destination.
// - Wipe level words are 0x8000 + L; only L (the low 15 bits) is compared.
//   Forward entries take L <= threshold as inside, reverse ones L >= threshold.
#ifndef KS_BLIT_DHAL_H
#define KS_BLIT_DHAL_H

#include <cstddef>
#include <cstdint>

namespace kevra {

// The routine table. Entries are called directly by their users after a
// successful DhalInit; before it they are null.
struct DhalRoutines {
    void (*fill32)(uint32_t* dest, uint32_t count, uint32_t value);
    void (*fill8)(uint8_t* dest, uint32_t count, uint32_t value);
    void (*fillMask16)(uint16_t* dest, const uint16_t* mask, uint32_t count, uint32_t colour);
    void (*add16)(uint16_t* dest, const uint16_t* src, uint32_t count);
    void (*copyKey16)(uint16_t* dest, const uint16_t* src, uint32_t count, uint32_t key);
    void (*fill16)(uint16_t* dest, uint32_t count, uint32_t value);
    void (*copyWipe8)(uint8_t* dest, const uint8_t* src, uint32_t count, const uint16_t* levels,
                                        uint32_t threshold);
    void (*selectWipe8)(uint8_t* dest, uint32_t inside, uint32_t outside, uint32_t count,
                                            const uint16_t* levels, uint32_t threshold);
    void (*selectWipeReverse8)(uint8_t* dest, uint32_t inside, uint32_t outside, uint32_t count,
                                                          const uint16_t* levels, uint32_t threshold);
    void (*sub16)(uint16_t* dest, const uint16_t* src, uint32_t count);
    void (*copyKey32)(uint32_t* dest, const uint32_t* src, uint32_t count, uint32_t key);
    void (*copyReverse16)(uint16_t* dest, const uint16_t* src, uint32_t count);
    void (*copyWipe16)(uint16_t* dest, const uint16_t* src, uint32_t count, const uint16_t* levels,
                                          uint32_t threshold);
    void (*copyWipeReverse16)(uint16_t* dest, const uint16_t* src, uint32_t count,
                                                        const uint16_t* levels, uint32_t threshold);
    void (*half16)(uint16_t* dest, const uint16_t* src, uint32_t count);
    void (*copy)(void* dest, const void* src, size_t count);
    void (*copyWipeReverse8)(uint8_t* dest, const uint8_t* src, uint32_t count,
                                                      const uint16_t* levels, uint32_t threshold);
    void (*blendLevel16)(uint16_t* dest, const uint16_t* src, uint32_t count, uint32_t level);
    void (*blendAlpha16)(uint16_t* dest, const uint16_t* src, uint32_t count,
                                              const uint8_t* levels);
    void (*blendAlphaGlobal16)(uint16_t* dest, const uint16_t* src, uint32_t count,
                                                          uint32_t global, const uint8_t* levels);
};

// The table in use, filled by DhalInit.
extern DhalRoutines g_dhal;
// The wipe level bias: 0 until the first DhalInit, then 0x8000.
extern uint16_t DhalWipeLevelBias;

// The entries by the names their users call.
inline void DhalFill32(uint32_t* dest, uint32_t count, uint32_t value) {
    g_dhal.fill32(dest, count, value);
}
inline void DhalFill8(uint8_t* dest, uint32_t count, uint32_t value) {
    g_dhal.fill8(dest, count, value);
}
inline void DhalFillMask16(uint16_t* dest, const uint16_t* mask, uint32_t count, uint32_t colour) {
    g_dhal.fillMask16(dest, mask, count, colour);
}
inline void DhalAdd16(uint16_t* dest, const uint16_t* src, uint32_t count) {
    g_dhal.add16(dest, src, count);
}
inline void DhalCopyKey16(uint16_t* dest, const uint16_t* src, uint32_t count, uint32_t key) {
    g_dhal.copyKey16(dest, src, count, key);
}
inline void DhalFill16(uint16_t* dest, uint32_t count, uint32_t value) {
    g_dhal.fill16(dest, count, value);
}
inline void DhalCopyWipe8(uint8_t* dest, const uint8_t* src, uint32_t count, const uint16_t* levels, uint32_t threshold) {
    g_dhal.copyWipe8(dest, src, count, levels, threshold);
}
inline void DhalSelectWipe8(uint8_t* dest, uint32_t inside, uint32_t outside, uint32_t count, const uint16_t* levels, uint32_t threshold) {
    g_dhal.selectWipe8(dest, inside, outside, count, levels, threshold);
}
inline void DhalSelectWipeReverse8(uint8_t* dest, uint32_t inside, uint32_t outside, uint32_t count, const uint16_t* levels, uint32_t threshold) {
    g_dhal.selectWipeReverse8(dest, inside, outside, count, levels, threshold);
}
inline void DhalSub16(uint16_t* dest, const uint16_t* src, uint32_t count) {
    g_dhal.sub16(dest, src, count);
}
inline void DhalCopyKey32(uint32_t* dest, const uint32_t* src, uint32_t count, uint32_t key) {
    g_dhal.copyKey32(dest, src, count, key);
}
inline void DhalCopyReverse16(uint16_t* dest, const uint16_t* src, uint32_t count) {
    g_dhal.copyReverse16(dest, src, count);
}
inline void DhalCopyWipe16(uint16_t* dest, const uint16_t* src, uint32_t count, const uint16_t* levels, uint32_t threshold) {
    g_dhal.copyWipe16(dest, src, count, levels, threshold);
}
inline void DhalCopyWipeReverse16(uint16_t* dest, const uint16_t* src, uint32_t count, const uint16_t* levels, uint32_t threshold) {
    g_dhal.copyWipeReverse16(dest, src, count, levels, threshold);
}
inline void DhalHalf16(uint16_t* dest, const uint16_t* src, uint32_t count) {
    g_dhal.half16(dest, src, count);
}
inline void DhalCopy(void* dest, const void* src, size_t count) {
    g_dhal.copy(dest, src, count);
}
inline void DhalCopyWipeReverse8(uint8_t* dest, const uint8_t* src, uint32_t count, const uint16_t* levels, uint32_t threshold) {
    g_dhal.copyWipeReverse8(dest, src, count, levels, threshold);
}
inline void DhalBlendLevel16(uint16_t* dest, const uint16_t* src, uint32_t count, uint32_t level) {
    g_dhal.blendLevel16(dest, src, count, level);
}
inline void DhalBlendAlpha16(uint16_t* dest, const uint16_t* src, uint32_t count, const uint8_t* levels) {
    g_dhal.blendAlpha16(dest, src, count, levels);
}
inline void DhalBlendAlphaGlobal16(uint16_t* dest, const uint16_t* src, uint32_t count, uint32_t global, const uint8_t* levels) {
    g_dhal.blendAlphaGlobal16(dest, src, count, global, levels);
}

// Binds the table to format 4 (RGB555) or 6 (RGB565). A second format while
// the HAL is referenced is refused (false, nothing changed). If the plain
// set's blend tables cannot be allocated the start-up error box is shown and
// the result is false.
bool DhalInit(int32_t format);
// Drops one reference; the last one frees the blend tables.
void DhalRelease();
// True when the processor has the vector instructions of the fast set (on
// x86-64 always).
bool DhalHasMMX();

// ---- Choice of routine set (also the tests' seam) ----------------------------
enum class DhalSet { kAuto, kPlain, kSse2, kAvx2, kAvx512 };
// The set the next first DhalInit takes; kAuto (the default) picks the best
// one the processor has.
void DhalSetPreferred(DhalSet set);
// The set the table holds now (kAuto before the first DhalInit).
DhalSet DhalCurrentSet();
// Whether this processor can run a set.
bool DhalSetAvailable(DhalSet set);
// The routines of one set bound to a format, without touching the table. The
// plain set's blends read the plain blend tables, which exist only while the
// HAL is initialised with the plain set. False for an unknown format or a set
// the processor cannot run.
bool DhalGetRoutines(DhalSet set, int32_t format, DhalRoutines* out);
// Makes the next blend-table allocation fail (tests of the start-up error).
void DhalFailNextTableAllocation();

}  // namespace kevra

#endif
