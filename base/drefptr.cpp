/*
 * Backs DRefPtr: each array sits behind a header holding its element count and destroy routine,
 * and each count block comes from one shared pool.
 */
#include "base/drefptr.h"

#include <limits>

namespace kevra {

DBlockPool& DRefBlockPool() {
    static DBlockPool* const pool = DBlockPool::Create(4096, sizeof(DRefBlock));
    return *pool;
}

namespace detail {

namespace {

// In front of every array made by DRefPtr::Create; as wide as the strictest
// alignment so that the elements after it stay aligned.
struct alignas(std::max_align_t) DArrayHeader {
    size_t count;
    DArrayDestroy destroy;
};

DArrayHeader* HeaderOf(void* items) {
    return reinterpret_cast<DArrayHeader*>(static_cast<unsigned char*>(items) - sizeof(DArrayHeader));
}

}  // namespace

void* AllocArray(size_t n, size_t elemSize) {
    const size_t limit = std::numeric_limits<size_t>::max() - sizeof(DArrayHeader);
    // Rejects a product that would overflow once the header is added; with an element size of 0
    // any n passes and only the header is allocated.
    if (elemSize != 0 && n > limit / elemSize)
        throw std::bad_alloc();
    void* raw = ::operator new(sizeof(DArrayHeader) + n * elemSize);
    DArrayHeader* header = ::new (raw) DArrayHeader{n, nullptr};
    return header + 1;
}

void SetArrayDestroy(void* items, DArrayDestroy destroy) noexcept { HeaderOf(items)->destroy = destroy; }

void FreeArray(void* items) noexcept { ::operator delete(HeaderOf(items)); }

void DestroyArray(void* items) noexcept {
    DArrayHeader* header = HeaderOf(items);
    if (header->destroy)
        header->destroy(items, header->count);
    ::operator delete(header);
}

DRefBlock* NewRefBlock(void* items, uint32_t elemSize) {
    void* raw = DRefBlockPool().Alloc(sizeof(DRefBlock));
    DRefBlock* block = ::new (raw) DRefBlock;
    // The count starts at 0; the caller sets the first reference only after the block is built.
    block->refs.store(0, std::memory_order_relaxed);
    block->elemSize = elemSize;
    block->items = items;
    return block;
}

void ReleaseRefBlock(DRefBlock* block) noexcept {
    // fetch_sub returns the old value, so only the release that takes the count from 1 to 0
    // destroys the array; acquire-release makes other threads' writes visible before that happens.
    if (block->refs.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    void* items = block->items;
    // items is the array's start, never an Offset view, so HeaderOf finds the header.
    DestroyArray(items);
    block->~DRefBlock();
    DRefBlockPool().Free(block);
}

}  // namespace detail

}  // namespace kevra
