/*
 * Carves one storage array into slots and hands them out through a stack of slot addresses, with
 * the heap as fallback. Create sizes each slot as a header unit plus the payload rounded up to
 * that unit, and marks each slot's header as pool-owned. Alloc pops a slot under the lock when the
 * request matches the block size and one is left; any other request gets a heap block with a heap
 * header. Free reads the header to send a block back to the heap or push it onto the stack.
 * handedOut_ is both the number of slots in use and the index of the next free slot.
 */
#include "base/dpool.h"

#include <cstring>
#include <new>

namespace kevra {

// Blocks come from the default operator new, which aligns for any type.
static_assert(__STDCPP_DEFAULT_NEW_ALIGNMENT__ >= DBlockPool::kHeaderSize, "heap alignment");

namespace {

constexpr uint32_t kFromPool = 1;
constexpr uint32_t kFromHeap = 0;

// The payload is rounded up to whole header units so the next slot's header and payload stay
// aligned; with a 16-byte unit, a block size of 20 gives a payload of 32 and a stride of 48.
size_t SlotStride(int32_t blockSize) {
    const size_t unit = DBlockPool::kHeaderSize;
    const size_t payload = (static_cast<size_t>(blockSize) + unit - 1) / unit * unit;
    return unit + payload;
}

void SetHeader(unsigned char* header, uint32_t value) { std::memcpy(header, &value, sizeof(value)); }

}  // namespace

DBlockPool* DBlockPool::Create(int32_t count, int32_t blockSize) {
    if (count <= 0 || blockSize <= 0)
        return nullptr;
    DBlockPool* pool = new DBlockPool;
    const size_t stride = SlotStride(blockSize);
    try {
        pool->storage_ = static_cast<unsigned char*>(
            ::operator new(stride * static_cast<size_t>(count)));
        pool->freeStack_ = new unsigned char*[static_cast<size_t>(count)];
    } catch (...) {
        Delete(pool);
        throw;
    }
    DLock hold(pool->lock_);
    pool->blockSize_ = blockSize;
    pool->count_ = count;
    pool->handedOut_ = 0;
    for (int32_t i = 0; i < count; ++i) {
        unsigned char* slot = pool->storage_ + stride * static_cast<size_t>(i);
        SetHeader(slot, kFromPool);
        pool->freeStack_[i] = slot;
    }
    return pool;
}

void DBlockPool::Delete(DBlockPool* pool) { delete pool; }

DBlockPool::~DBlockPool() {
    delete[] freeStack_;
    if (storage_)
        ::operator delete(storage_);
}

void* DBlockPool::Alloc(size_t size) {
    if (size == static_cast<size_t>(blockSize_)) {
        DLock hold(lock_);
        if (handedOut_ < count_) {
            unsigned char* slot = freeStack_[handedOut_++];
            return slot + kHeaderSize;
        }
    }
    // Keeps size + kHeaderSize from wrapping to a small allocation.
    if (size > static_cast<size_t>(-1) - kHeaderSize)
        throw std::bad_alloc();
    unsigned char* block = static_cast<unsigned char*>(
        ::operator new(size + kHeaderSize));
    SetHeader(block, kFromHeap);
    return block + kHeaderSize;
}

void DBlockPool::Free(void* payload) {
    if (!payload)
        return;
    unsigned char* header = static_cast<unsigned char*>(payload) - kHeaderSize;
    // Only Create writes kFromPool, so a header of 0 can only come from the heap path above.
    if (HeaderOf(payload) == kFromHeap) {
        ::operator delete(header);
        return;
    }
    DLock hold(lock_);
    // A slot given back more often than it was handed out would write below
    // the stack; such a double free is ignored.
    if (handedOut_ > 0)
        freeStack_[--handedOut_] = header;
}

int32_t DBlockPool::GetHandedOut() {
    DLock hold(lock_);
    return handedOut_;
}

uint32_t DBlockPool::HeaderOf(const void* payload) {
    uint32_t value;
    std::memcpy(&value, static_cast<const unsigned char*>(payload) - kHeaderSize, sizeof(value));
    return value;
}

}  // namespace kevra
