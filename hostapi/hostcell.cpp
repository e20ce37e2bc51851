// Host handle cells.
#include "hostapi/hostcell.h"

#include <new>
#include <unordered_set>

#include "base/ddebuglog.h"

// The cell's address is the ksHandle itself. family is set to KS_CELL_NONE just before deletion.
struct ksHandleCell {
    uint32_t family;
    kevra::DRefPtr<kevra::DObject> object;
};

namespace kevra {

namespace {

// A function-local static, created on first use, holding every cell made and not yet destroyed.
std::unordered_set<ksHandleCell*>& LiveCells()
{
    static std::unordered_set<ksHandleCell*> cells;
    return cells;
}

bool Check(ksHandle handle, uint32_t family, const char* function)
{
    if (!handle) {
        g_debugLog << "[HostAPI] " << (function ? function : "?") << ": null handle.\n";
        return false;
    }
    // The set is consulted before the handle is read, so a destroyed or made-up pointer is never
    // dereferenced.
    if (LiveCells().count(handle) == 0) {
        g_debugLog << "[HostAPI] " << (function ? function : "?") << ": not a live handle.\n";
        return false;
    }
    if (handle->family != family) {
        g_debugLog << "[HostAPI] " << (function ? function : "?") << ": handle of another kind.\n";
        return false;
    }
    return true;
}

}  // namespace

ksHandle HostNewCell(uint32_t family, const DRefPtr<DObject>& object)
{
    if (!object || family == KS_CELL_NONE)
        return nullptr;
    ksHandleCell* cell = new (std::nothrow) ksHandleCell{family, object};
    if (!cell)
        return nullptr;
    // If inserting throws, the cell is deleted and its reference released with it, so nothing
    // leaks.
    try {
        LiveCells().insert(cell);
    } catch (...) {
        delete cell;
        return nullptr;
    }
    return cell;
}

DRefPtr<DObject> HostCellObject(ksHandle handle, uint32_t family, const char* function)
{
    if (!Check(handle, family, function))
        return DRefPtr<DObject>();
    return handle->object;
}

bool HostDestroyCell(ksHandle handle, uint32_t family, const char* function)
{
    if (!Check(handle, family, function))
        return false;
    LiveCells().erase(handle);
    // The cell leaves the set and is deleted before the object is released. Code run by the
    // object's destruction then finds this handle refused.
    DRefPtr<DObject> object = std::move(handle->object);
    handle->family = KS_CELL_NONE;
    delete handle;
    object.Release();
    return true;
}

bool HostIsCell(ksHandle handle, uint32_t family)
{
    return handle && LiveCells().count(handle) != 0 && handle->family == family;
}

size_t HostLiveCellCount() { return LiveCells().size(); }

}  // namespace kevra
