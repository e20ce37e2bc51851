// Shared, counted references to heap arrays.
//
// DRefPtr<T> is two words: the count block (DRefBlock, from the reference-
// block pool) and the element it designates. Its states:
//   empty    - no block, no element;
//   owning   - a block; the element is the array's first one, or lies further
//              inside the same array for a reference made by Offset;
//   unowned  - no block, an element kept alive by something else; copying it
//              copies the pointer, releasing it only clears it.
// The last release of an owning reference destroys the whole array (every
// element's destructor, last element first, then the memory) and gives the
// count block back to the pool.
//
// Arrays are made by Create only. Each carries a small header with the element
// count and the routine that destroys the elements of the type they were
// created with, so a reference converted to a base class (DRefPtr<DObject>
// from DRefPtr<DSomething>) still destroys the elements of their real type.
// The count block keeps the size of that type, so such a reference also steps
// (Offset, []) over whole elements of the real type. An unowned reference has
// no count block and steps by the size of its own type, like a plain pointer.
// Plain data (trivially constructible) is left uninitialised by Create and
// freed without running anything.
//
// Counts are atomic: copies of one reference may be made and released on
// several threads at once (increment relaxed, decrement acquire-release).
// Reading and writing the same DRefPtr variable from two threads still needs
// a lock, as for any variable.
//
// Signatures used elsewhere map as follows: Create(n, reference) is
// reference.Create(n); Copy(reference) is reference.Copy() or a plain copy;
// Offset(reference, n) is reference.Offset(n); Release(reference) is
// reference.Release(); SetUnowned(reference, p) is reference.SetUnowned(p).
#ifndef KS_BASE_DREFPTR_H
#define KS_BASE_DREFPTR_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

#include "base/dpool.h"

namespace kevra {

// The count block: as wide as two pointers on x86-64 (16 bytes).
struct DRefBlock {
    std::atomic<int32_t> refs;
    uint32_t elemSize;  // bytes of one element of the type the array was made with
    void* items;        // start of the owned array (never an Offset view)
};
static_assert(sizeof(void*) != 8 || sizeof(DRefBlock) == 16, "count block layout");

// The pool every count block comes from: 4096 blocks of sizeof(DRefBlock)
// bytes, made on first use and never destroyed.
DBlockPool& DRefBlockPool();

namespace detail {

using DArrayDestroy = void (*)(void* items, size_t count);

// Allocates room for n elements of elemSize bytes behind an array header
// (count n, no destroy routine); returns the first element's address.
// Throws std::bad_alloc when the size overflows or the heap is exhausted.
void* AllocArray(size_t n, size_t elemSize);
// Sets the routine that destroys the elements at the last release.
void SetArrayDestroy(void* items, DArrayDestroy destroy) noexcept;
// Frees the memory of an array from AllocArray without destroying anything.
void FreeArray(void* items) noexcept;
// Runs the array's destroy routine, then frees it.
void DestroyArray(void* items) noexcept;
// A count block for an array of elements of elemSize bytes (refs 0), taken
// from DRefBlockPool().
DRefBlock* NewRefBlock(void* items, uint32_t elemSize);
// Drops one count; at 0 destroys the array and gives the block back.
void ReleaseRefBlock(DRefBlock* block) noexcept;

inline void AddRef(DRefBlock* block) noexcept {
    block->refs.fetch_add(1, std::memory_order_relaxed);
}

template <class T>
void DestroyElements(void* items, size_t count) noexcept {
    T* p = static_cast<T*>(items);
    while (count > 0)
        p[--count].~T();
}

}  // namespace detail

template <class T>
class DRefPtr {
public:
    using element_type = T;

    DRefPtr() noexcept = default;
    DRefPtr(std::nullptr_t) noexcept {}

    DRefPtr(const DRefPtr& other) noexcept : block_(other.block_), items_(other.items_) {
        if (block_)
            detail::AddRef(block_);
    }
    DRefPtr(DRefPtr&& other) noexcept : block_(other.block_), items_(other.items_) {
        other.block_ = nullptr;
        other.items_ = nullptr;
    }
    // A reference to a derived type converts to one to its base type.
    template <class U, class = std::enable_if_t<std::is_convertible<U*, T*>::value>>
    DRefPtr(const DRefPtr<U>& other) noexcept : block_(other.block_), items_(other.items_) {
        if (block_)
            detail::AddRef(block_);
    }

    ~DRefPtr() { Release(); }

    // Adds to the source's count first, then releases the target: safe for
    // self-assignment and for a source that lives inside the target's array.
    DRefPtr& operator=(const DRefPtr& other) noexcept {
        DRefBlock* block = other.block_;
        T* items = other.items_;
        if (block)
            detail::AddRef(block);
        DRefBlock* old = block_;
        block_ = block;
        items_ = items;
        if (old)
            detail::ReleaseRefBlock(old);
        return *this;
    }
    DRefPtr& operator=(DRefPtr&& other) noexcept {
        if (this != &other) {
            DRefBlock* old = block_;
            block_ = other.block_;
            items_ = other.items_;
            other.block_ = nullptr;
            other.items_ = nullptr;
            if (old)
                detail::ReleaseRefBlock(old);
        }
        return *this;
    }
    DRefPtr& operator=(std::nullptr_t) noexcept {
        Release();
        return *this;
    }

    // Releases what was held, then, for n > 0, makes an array of n elements
    // (constructed in ascending order; plain data stays uninitialised) owned
    // by this reference alone. n = 0 leaves the reference empty. When a
    // constructor or an allocation throws, the elements built so far are
    // destroyed, nothing is kept and the exception propagates.
    void Create(size_t n) {
        static_assert(alignof(T) <= alignof(std::max_align_t), "over-aligned element type");
        static_assert(sizeof(T) <= UINT32_MAX, "element type too large");
        Release();
        if (n == 0)
            return;
        void* raw = detail::AllocArray(n, sizeof(T));
        T* items = static_cast<T*>(raw);
        // Plain data is left as allocated: no loop over the elements (stage
        // maps are hundreds of thousands).
        if (!std::is_trivially_default_constructible<T>::value) {
            size_t built = 0;
            try {
                for (; built < n; ++built)
                    ::new (static_cast<void*>(items + built)) T;
            } catch (...) {
                detail::DestroyElements<T>(raw, built);
                detail::FreeArray(raw);
                throw;
            }
        }
        if (!std::is_trivially_destructible<T>::value)
            detail::SetArrayDestroy(raw, &detail::DestroyElements<T>);
        DRefBlock* block;
        try {
            block = detail::NewRefBlock(raw, static_cast<uint32_t>(sizeof(T)));
        } catch (...) {
            detail::DestroyArray(raw);
            throw;
        }
        block->refs.store(1, std::memory_order_relaxed);
        block_ = block;
        items_ = items;
    }

    // A counted copy.
    DRefPtr Copy() const noexcept { return *this; }

    // Drops this reference and clears both words. The last release of an
    // owning reference destroys the array.
    void Release() noexcept {
        DRefBlock* block = block_;
        block_ = nullptr;
        items_ = nullptr;
        if (block)
            detail::ReleaseRefBlock(block);
    }
    // Release followed by the destructor's own (empty) release: the same as
    // Release.
    void ReleaseAndDestroy() noexcept { Release(); }

    // A counted reference on the same array, n elements further on. It keeps
    // the whole array alive.
    DRefPtr Offset(ptrdiff_t n) const noexcept {
        DRefPtr result;
        result.block_ = block_;
        result.items_ = items_ ? Step(n) : nullptr;
        if (block_)
            detail::AddRef(block_);
        return result;
    }

    // A counted reference of a derived type on the same element, for a
    // caller that knows the element's real type (an engine object held as
    // DRefPtr<DObject> by a script value).
    template <class U>
    DRefPtr<U> StaticCast() const noexcept {
        DRefPtr<U> result;
        result.block_ = block_;
        result.items_ = static_cast<U*>(items_);
        if (block_)
            detail::AddRef(block_);
        return result;
    }

    // Releases what was held and becomes the unowned reference to p.
    void SetUnowned(T* p) noexcept {
        Release();
        items_ = p;
    }
    // The unowned reference to p.
    static DRefPtr Unowned(T* p) noexcept {
        DRefPtr result;
        result.items_ = p;
        return result;
    }
    // The unowned reference to the element that `other` designates.
    static DRefPtr Borrow(const DRefPtr& other) noexcept { return Unowned(other.items_); }

    // Releases the target and takes over the source's reference without
    // counting; the source is left empty.
    void Take(DRefPtr& source) noexcept { *this = std::move(source); }

    // A heap copy of this reference holding one more count (for handles given
    // to plug-ins), or null when the reference designates nothing. The copy
    // is freed with delete.
    DRefPtr* NewCopy() const { return items_ ? new DRefPtr(*this) : nullptr; }

    T* Get() const noexcept { return items_; }
    T* operator->() const noexcept { return items_; }
    T& operator*() const noexcept { return *items_; }
    T& operator[](size_t i) const noexcept { return *Step(static_cast<ptrdiff_t>(i)); }
    explicit operator bool() const noexcept { return items_ != nullptr; }

    bool IsEmpty() const noexcept { return items_ == nullptr; }
    bool IsOwned() const noexcept { return block_ != nullptr; }
    DRefBlock* GetBlock() const noexcept { return block_; }
    // The number of owning references to the array; 0 without a count block.
    int32_t GetRefCount() const noexcept {
        return block_ ? block_->refs.load(std::memory_order_relaxed) : 0;
    }

private:
    template <class U>
    friend class DRefPtr;

    // The element n elements from this one. An array of a class type may have
    // been made with a derived type (and this reference converted to a base
    // one): its count block gives the real element size. Other types step as
    // plain pointers do.
    T* Step(ptrdiff_t n) const noexcept {
        if constexpr (std::is_class<T>::value && !std::is_final<T>::value) {
            if (block_ && block_->elemSize != sizeof(T)) {
                return reinterpret_cast<T*>(reinterpret_cast<unsigned char*>(items_) +
                                            n * static_cast<ptrdiff_t>(block_->elemSize));
            }
        }
        return items_ + n;
    }

    DRefBlock* block_ = nullptr;
    T* items_ = nullptr;
};

// References are equal when they designate the same element.
template <class T, class U>
bool operator==(const DRefPtr<T>& a, const DRefPtr<U>& b) noexcept {
    return a.Get() == b.Get();
}
template <class T, class U>
bool operator!=(const DRefPtr<T>& a, const DRefPtr<U>& b) noexcept {
    return a.Get() != b.Get();
}
template <class T>
bool operator==(const DRefPtr<T>& a, std::nullptr_t) noexcept { return a.Get() == nullptr; }
template <class T>
bool operator!=(const DRefPtr<T>& a, std::nullptr_t) noexcept { return a.Get() != nullptr; }

}  // namespace kevra

#endif
