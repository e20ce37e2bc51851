// Host handle cells: how engine objects cross to plug-ins.
//
// A cell holds one counted reference to an engine object and the tag of the
// family the object belongs to. Every live cell is known to the engine, so a
// host function can refuse a null handle, a handle that is no cell (never
// made, or already destroyed) and a cell of another family without reading
// through it: it then returns its failure value and writes a log line.
//
// A family that hands out objects uses:
//   ksHandle h = HostNewCell(KS_CELL_FILE, object);    // null when no object
//   DRefPtr<DObject> local = HostCellObject(h, KS_CELL_FILE, "ksReadFileLine");
//   HostDestroyCell(h, KS_CELL_FILE, "ksDestroyFile");
// HostCellObject gives a local reference (one more count) that keeps the
// object alive for the whole call.
#ifndef KS_HOSTAPI_HOSTCELL_H
#define KS_HOSTAPI_HOSTCELL_H

#include <cstddef>
#include <cstdint>

#include "base/dobject.h"
#include "base/drefptr.h"
#include "hostapi/ks_hostapi_types.h"

namespace kevra {

// The families of host handles.
enum KsCellFamily : uint32_t {
    KS_CELL_NONE = 0,
    KS_CELL_IMAGE,
    KS_CELL_WIPE,
    KS_CELL_TEXT,
    KS_CELL_CHARSET,
    KS_CELL_INPUT,
    KS_CELL_FILE,
    KS_CELL_NET,
    KS_CELL_SOUND,
    KS_CELL_STREAM,
    KS_CELL_MOVIE,
    KS_CELL_TSS_SPRITE,
    KS_CELL_TSS_IMAGE,
    KS_CELL_TSS_WIPE,
    KS_CELL_TEST,  // used by the tests of the cell frame only
};

// A new cell holding a reference to the object; null (nothing allocated)
// when the reference holds no object or memory runs out.
ksHandle HostNewCell(uint32_t family, const DRefPtr<DObject>& object);
// The object of a live cell of the family, or empty (logged with the
// function's name) for a null, unknown or destroyed handle or another family.
DRefPtr<DObject> HostCellObject(ksHandle handle, uint32_t family, const char* function);
// Deletes the cell, then releases its reference; false (logged) for a handle
// HostCellObject would refuse.
bool HostDestroyCell(ksHandle handle, uint32_t family, const char* function);
// Whether the handle is a live cell of the family (no log line).
bool HostIsCell(ksHandle handle, uint32_t family);
// Number of live cells (tests).
size_t HostLiveCellCount();

}  // namespace kevra

#endif
