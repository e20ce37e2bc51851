// The library's list: a circular doubly linked list of counted references.
//
// Nodes are one-element counted arrays linked by counted references, with a
// sentinel node made when the list is first used. A position (DListIter) is a
// counted reference to a node, so a caller may erase the node under its
// position and still step on to the node that followed it. Values are
// DRefPtr<T>: owning references are released when their node is erased;
// unowned ones (no count block) are simply dropped.
//
// The nodes form reference cycles that only Destroy (also run by the
// destructor) breaks.
#ifndef KS_BASE_DLIST_H
#define KS_BASE_DLIST_H

#include <cstdint>

#include "base/dobject.h"
#include "base/drefptr.h"

namespace kevra {

template <class T>
class DList;

// One node: counted links both ways and the stored reference. The destructor
// releases prev, then next; the list releases the value when it erases the
// node.
template <class T>
class DListNode {
public:
    DRefPtr<DListNode> next;
    DRefPtr<DListNode> prev;
    DRefPtr<T> value;
    bool linked = false;  // in a list (not yet erased); false for the sentinel

    ~DListNode() {
        prev.Release();
        next.Release();
    }
};

// A position in a list. Positions are equal when they designate the same node.
template <class T>
class DListIter {
public:
    DListIter() = default;
    explicit DListIter(DRefPtr<DListNode<T>> node) : node_(std::move(node)) {}

    // A new position on the following node (an erased node still leads to
    // the node that followed it).
    DListIter Next() const { return DListIter(node_ ? node_->next : DRefPtr<DListNode<T>>()); }
    // A new position on the preceding node.
    DListIter Prev() const { return DListIter(node_ ? node_->prev : DRefPtr<DListNode<T>>()); }
    // A counted copy of the value (empty at the sentinel).
    DRefPtr<T> Get() const { return node_ ? node_->value : DRefPtr<T>(); }

    bool IsEmpty() const { return !node_; }
    const DRefPtr<DListNode<T>>& GetNode() const { return node_; }

    bool operator==(const DListIter& other) const { return node_.Get() == other.node_.Get(); }
    bool operator!=(const DListIter& other) const { return node_.Get() != other.node_.Get(); }

private:
    DRefPtr<DListNode<T>> node_;
};

template <class T>
class DList : public DObject {
public:
    using Iter = DListIter<T>;

    DList() = default;
    ~DList() override { Destroy(); }
    DList(const DList&) = delete;
    DList& operator=(const DList&) = delete;

    int32_t GetCount() const { return count_; }
    bool IsEmpty() const { return count_ == 0; }

    // The first value's position (End when empty).
    Iter Begin() {
        MakeSentinel();
        return Iter(head_->next);
    }
    // The sentinel's position.
    Iter End() {
        MakeSentinel();
        return Iter(head_);
    }
    // The last value's position (End when empty).
    Iter Last() {
        MakeSentinel();
        return Iter(head_->prev);
    }

    // Inserts a counted copy of value before the position; returns the new
    // node's position. An allocation failure leaves the list unchanged. An
    // empty position stands for End.
    Iter Insert(const Iter& position, const DRefPtr<T>& value) {
        MakeSentinel();
        DRefPtr<DListNode<T>> at = position.GetNode() ? position.GetNode() : head_;
        DRefPtr<DListNode<T>> node;
        node.Create(1);
        node->next = at;
        node->prev = at->prev;
        node->value = value;
        node->linked = true;
        node->prev->next = node;
        at->prev = node;
        ++count_;
        return Iter(node);
    }
    Iter PushBack(const DRefPtr<T>& value) { return Insert(End(), value); }

    // Unlinks the node at the position and releases its value; returns the
    // position of the node that followed it. The sentinel, an empty position
    // and a node that is no longer in a list leave the list unchanged (the
    // last one returns the position after it).
    Iter Erase(const Iter& position) {
        MakeSentinel();
        DRefPtr<DListNode<T>> node = position.GetNode();
        if (!node || node.Get() == head_.Get())
            return Iter(head_);
        if (!node->linked)
            return Iter(node->next);
        node->prev->next = node->next;
        node->next->prev = node->prev;
        node->linked = false;
        --count_;
        node->value.Release();
        return Iter(node->next);
    }

    void Clear() {
        while (count_ != 0)
            Erase(Begin());
    }

    // Empties the list, breaks the sentinel's self-references and frees it.
    // The list may be used again afterwards.
    void Destroy() {
        if (!head_)
            return;
        Clear();
        head_->next.Release();
        head_->prev.Release();
        head_.Release();
    }

    // The first value, or an empty reference.
    DRefPtr<T> Front() { return head_ ? Begin().Get() : DRefPtr<T>(); }
    // Takes the last value out of the list (empty for an empty list).
    DRefPtr<T> PopBack() {
        if (count_ == 0)
            return DRefPtr<T>();
        Iter last = Last();
        DRefPtr<T> value = last.Get();
        Erase(last);
        return value;
    }

private:
    void MakeSentinel() {
        if (head_)
            return;
        DRefPtr<DListNode<T>> sentinel;
        sentinel.Create(1);
        sentinel->next = sentinel;
        sentinel->prev = sentinel;
        head_ = std::move(sentinel);
    }

    DRefPtr<DListNode<T>> head_;
    int32_t count_ = 0;
};

}  // namespace kevra

#endif
