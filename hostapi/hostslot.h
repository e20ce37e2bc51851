// What the built-in slots of the host families share: the current object of
// a register as its own class, and reads and writes of 4-byte values and
// texts through an object (a script file, a net connection), for the slots
// and for the host functions.
//
// The reads store into variable argument 1 and give 1, or give 0 and leave
// the variable as it was when there is no object or nothing came; the writes
// take value argument 1 and give 1 or 0.
#ifndef KS_HOSTAPI_HOSTSLOT_H
#define KS_HOSTAPI_HOSTSLOT_H

#include <cstdint>
#include <type_traits>

#include "base/dobject.h"
#include "base/drefptr.h"
#include "vm/vmbuiltin.h"
#include "vm/vmbuiltinregs.h"
#include "vm/vmvalue.h"

namespace kevra {

// The object in the register of a kind, or empty. The register of a kind
// holds objects of the one class T only.
template <class T>
DRefPtr<T> HostCurrent(int32_t kind)
{
    DRefPtr<DObject>* current = VmCurrentObject(kind);
    if (!current || !*current)
        return DRefPtr<T>();
    return current->StaticCast<T>();
}

// The 4-byte values that cross as script values.
template <class V>
constexpr bool kHostValue = std::is_same_v<V, int32_t> || std::is_same_v<V, float>;

// Reads a V through object->read(&value, 4) into *out: 1, or 0 with *out
// untouched (no object, no out, nothing came). The host functions' read and
// the slots' below.
template <class V, class T>
int32_t HostReadOut(V* out, const DRefPtr<T>& object, bool (T::*read)(void*, int32_t))
{
    static_assert(kHostValue<V>);
    V value = 0;
    if (!object || !out || !(object.Get()->*read)(&value, 4))
        return 0;
    *out = value;
    return 1;
}

// Reads a V through object->read(&value, 4) into variable argument 1.
template <class V, class T>
void HostReadArg(CVmContext* c, const DRefPtr<T>& object, bool (T::*read)(void*, int32_t))
{
    V value = 0;
    const bool ok = HostReadOut(&value, object, read) != 0;
    if (ok) {
        if constexpr (std::is_same_v<V, float>)
            c->GetArg(1)->SetFloat(value);
        else
            c->GetArg(1)->SetInt(value);
    }
    VmResult(c)->SetInt(ok ? 1 : 0);
}

// Stores a text read through an object (null: nothing came) into variable
// argument 1.
inline void HostTextArg(CVmContext* c, const char* text)
{
    if (text)
        c->GetArg(1)->SetString(text);
    VmResult(c)->SetInt(text ? 1 : 0);
}

// Writes a V through object->write(&value, 4): 1, or 0 (no object, not
// written). The host functions' write and the slots' below.
template <class V, class T>
int32_t HostWriteValue(V value, const DRefPtr<T>& object, bool (T::*write)(const void*, int32_t))
{
    static_assert(kHostValue<V>);
    return object && (object.Get()->*write)(&value, 4) ? 1 : 0;
}

// Writes value argument 1 as a V through object->write(&value, 4).
template <class V, class T>
void HostWriteArg(CVmContext* c, const DRefPtr<T>& object, bool (T::*write)(const void*, int32_t))
{
    V value;
    if constexpr (std::is_same_v<V, float>)
        value = static_cast<float>(VmArgFloat(c, 1));
    else
        value = VmArgInt(c, 1);
    VmResult(c)->SetInt(HostWriteValue(value, object, write));
}

}  // namespace kevra

#endif
