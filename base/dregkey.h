// Settings stores with one interface: DRegKey, a registry key, and DProfile,
// a section of an ini file (Windows only). Reads fall back to the caller's
// default on every failure; nothing throws.
//
// Both stores treat missing names alike, as the system's ini calls do:
//   WriteString(name, null)   deletes the value (true when it is gone);
//   WriteString(null, ...)    deletes every value of the key or section;
//   WriteInt(null, ...)       is refused;
//   ReadInt / ReadString(null, default) give the default.
#ifndef KS_BASE_DREGKEY_H
#define KS_BASE_DREGKEY_H

#include <windows.h>

#include <cstdint>

#include "base/dhandlerecord.h"
#include "base/dobject.h"
#include "base/drefptr.h"
#include "base/dstring.h"

namespace kevra {

class DRegKey : public DObject {
public:
    DRegKey() = default;
    DRegKey(HKEY root, const char* subkey);
    // Names a key without owning it.
    DRegKey(HKEY key);
    DRegKey& operator=(HKEY key);
    DRegKey(const DRegKey& other);
    DRegKey& operator=(const DRegKey& other);
    ~DRegKey() override;

    // Opens the subkey, creating it when missing. Refused while a key is held.
    virtual bool Open(HKEY root, const char* subkey);
    virtual void Release();
    virtual bool Close();
    virtual bool WriteInt(const char* name, int32_t value);
    virtual bool WriteString(const char* name, const char* text);
    virtual int32_t ReadInt(const char* name, int32_t defaultValue);
    virtual DString ReadString(const char* name, const char* defaultValue);

    HKEY GetHandle() const { return handle_.Get(); }
    bool IsOwner() const { return handle_.IsCreated(); }

private:
    DHandleRecord<HKEY> handle_;
};

class DProfile : public DRegKey {
public:
    static constexpr int kTextMax = 260;

    DProfile() = default;
    DProfile(const char* file, const char* section);
    DProfile(const DProfile& other);
    DProfile& operator=(const DProfile& other);
    ~DProfile() override;

    using DRegKey::Open;
    // Names the ini file and section; refused while open.
    bool Open(const char* file, const char* section);
    void Release() override;
    bool Close() override;
    bool WriteInt(const char* key, int32_t value) override;
    bool WriteString(const char* key, const char* text) override;
    int32_t ReadInt(const char* key, int32_t defaultValue) override;
    DString ReadString(const char* key, const char* defaultValue) override;

    bool IsOpen() const { return fileName_[0] != 0; }
    const char* GetFileName() const { return fileName_; }
    const char* GetSection() const { return section_; }

private:
    bool Usable() const { return fileName_[0] != 0 && section_[0] != 0; }

    char fileName_[kTextMax + 1] = {};
    char section_[kTextMax + 1] = {};
};

}  // namespace kevra

#endif
