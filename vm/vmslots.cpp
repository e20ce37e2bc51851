// The trap cell behind every context's slots (see vmslots.h).
#include "vm/vmslots.h"

namespace kevra {

CValue* VmTrapCell()
{
    // Made once and never destroyed: a cell's destructor reads its kind.
    static CValue* const trap = [] {
        CValue* cell = new CValue();
        cell->kind = VM_TRAP_KIND;
        return cell;
    }();
    return trap;
}

}  // namespace kevra
