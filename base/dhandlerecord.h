// The shared record of a Windows handle wrapper (device context, GDI object,
// menu, registry key, thread, module): every copy of a wrapper points to one
// record, so a copy sees the null its original leaves when the handle is
// freed; only the wrapper that made the handle (created) frees it when
// released.
#ifndef KS_BASE_DHANDLERECORD_H
#define KS_BASE_DHANDLERECORD_H

#include "base/drefptr.h"

namespace kevra {

template <class H>
class DHandleRecord {
public:
    DHandleRecord() = default;
    // A bare handle: named, never freed by this wrapper.
    explicit DHandleRecord(H handle) { Bind(handle, false); }
    // A copy shares the record and never owns the handle.
    DHandleRecord(const DHandleRecord& other) : record_(other.record_) {}
    DHandleRecord& operator=(const DHandleRecord&) = delete;

    H Get() const { return record_ ? *record_ : nullptr; }
    bool IsCreated() const { return created_; }
    bool HasRecord() const { return static_cast<bool>(record_); }

    // A fresh record holding handle.
    void Bind(H handle, bool created)
    {
        DRefPtr<H> record;
        record.Create(1);
        *record = handle;
        record_ = record;
        created_ = created;
    }
    // Takes a new handle as owner; false for null.
    bool Adopt(H handle)
    {
        if (!handle)
            return false;
        Bind(handle, true);
        return true;
    }
    // The wrapper's assignments: release() (the wrapper's own rule) frees
    // what it holds, then the other's record or a bare handle is taken.
    template <class Release>
    void Assign(const DHandleRecord& other, Release release)
    {
        if (this == &other)
            return;
        const DRefPtr<H> keep = other.record_;
        release();
        record_ = keep;
        created_ = false;
    }
    template <class Release>
    void Assign(H handle, Release release)
    {
        release();
        Bind(handle, false);
    }
    // Drops this wrapper's record (and ownership).
    void Drop()
    {
        record_.Release();
        created_ = false;
    }
    // Clears the handle in the shared record, then drops the record.
    void Clear()
    {
        if (record_)
            *record_ = nullptr;
        Drop();
    }
    // free(handle) where the record holds one, the handle cleared in the
    // shared record, and the record dropped; false without a record.
    template <class F>
    bool Free(F free)
    {
        if (!record_)
            return false;
        if (*record_)
            free(*record_);
        Clear();
        return true;
    }

private:
    DRefPtr<H> record_;
    bool created_ = false;
};

}  // namespace kevra

#endif
