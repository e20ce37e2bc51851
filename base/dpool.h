// Fixed-size block allocator with a heap fallback.
//
// A pool hands out `count` slots of `blockSize` payload bytes from one storage
// array, most recently freed first. A request of another size, or one that
// finds every slot in use, is served from the heap. Every block carries a
// header in front of the payload that says where it came from (1 = pool slot,
// 0 = heap); callers only see the payload. The header is one aligned unit wide
// so that payloads keep the alignment of any type (the layouts of the blocks
// are those of the x86-64 program, so pools are sized with sizeof).
//
// A pool instance is a function-local static created on first use and never
// destroyed, so that static objects of other files may release into it during
// process exit:
//     DBlockPool& MyPool() { static DBlockPool* p = DBlockPool::Create(32, sizeof(X)); return *p; }
#ifndef KS_BASE_DPOOL_H
#define KS_BASE_DPOOL_H

#include <cstddef>
#include <cstdint>

#include "base/dsync.h"

namespace kevra {

class DBlockPool {
public:
    // Size of the header word's unit in front of every payload.
    static constexpr size_t kHeaderSize = alignof(std::max_align_t);

    // A new pool, or null when count or blockSize is 0.
    static DBlockPool* Create(int32_t count, int32_t blockSize);
    // Destroys a pool made by Create; nothing for null.
    static void Delete(DBlockPool* pool);

    // A payload of `size` bytes: a pool slot when size equals the block size
    // and a slot is free, else a heap block. Throws std::bad_alloc when the
    // heap is exhausted.
    void* Alloc(size_t size);
    // Gives a payload from Alloc back (a pool slot to this pool, a heap block
    // to the heap). Nothing for null.
    void Free(void* payload);

    int32_t GetBlockSize() const { return blockSize_; }
    int32_t GetCount() const { return count_; }
    int32_t GetHandedOut();

    // The header word of a payload from Alloc: 1 pool slot, 0 heap block.
    static uint32_t HeaderOf(const void* payload);

    ~DBlockPool();
    DBlockPool(const DBlockPool&) = delete;
    DBlockPool& operator=(const DBlockPool&) = delete;

private:
    DBlockPool() = default;

    DCriticalSection lock_;
    unsigned char* storage_ = nullptr;
    unsigned char** freeStack_ = nullptr;
    int32_t blockSize_ = 0;
    int32_t count_ = 0;
    int32_t handedOut_ = 0;
};

}  // namespace kevra

#endif
