// The slot table of a context: the pointers to its value cells, followed by a
// tail of pointers to one read-only trap cell.
//
// The tail lets the run loop read a frame's local of index below
// VM_SLOT_TAIL without first checking it against the capacity: a local past
// the capacity reads the trap cell, whose kind (VM_TRAP_KIND) no in-place
// route takes, so the instruction goes on to its checked general body, which
// raises the error. Nothing writes the trap cell: the in-place routes write a
// cell only after its kind has passed, and every other reader checks an
// index against size(), which leaves the tail out.
#ifndef KS_VM_VMSLOTS_H
#define KS_VM_VMSLOTS_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "vm/vmvalue.h"

namespace kevra {

// Pointers to the trap cell behind the last slot, and the local indexes the
// run loop reads unchecked (below it).
constexpr uint32_t VM_SLOT_TAIL = 128;
// The trap cell's kind: above every value kind.
constexpr int32_t VM_TRAP_KIND = 0x7fffffff;

// The trap cell.
CValue* VmTrapCell();

class VmSlotTable {
public:
    VmSlotTable() { clear(); }

    size_t size() const { return cells_.size() - VM_SLOT_TAIL; }
    bool empty() const { return size() == 0; }
    CValue** data() { return cells_.data(); }
    CValue* const* data() const { return cells_.data(); }
    CValue*& operator[](size_t i) { return cells_[i]; }
    CValue* operator[](size_t i) const { return cells_[i]; }

    void clear() { cells_.assign(VM_SLOT_TAIL, VmTrapCell()); }
    // (One block of the exact size, as for the slots alone: appending the
    // tail afterwards would move them into a block twice as large.)
    void assign(size_t count, CValue* cell)
    {
        cells_.assign(count + VM_SLOT_TAIL, cell);
        std::fill(cells_.begin() + static_cast<std::ptrdiff_t>(count), cells_.end(), VmTrapCell());
    }
    // Grows or shrinks to count slots; new slots hold cell.
    void resize(size_t count, CValue* cell)
    {
        size_t old = size();
        cells_.resize(count + VM_SLOT_TAIL);
        if (count > old)
            std::fill(cells_.begin() + static_cast<std::ptrdiff_t>(old),
                      cells_.begin() + static_cast<std::ptrdiff_t>(count), cell);
        std::fill(cells_.begin() + static_cast<std::ptrdiff_t>(count), cells_.end(), VmTrapCell());
    }

private:
    std::vector<CValue*> cells_;
};

}  // namespace kevra

#endif
