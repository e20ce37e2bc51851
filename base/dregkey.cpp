/*
 * Implements two settings stores behind one virtual interface. DRegKey reads and writes typed
 * values of a registry key through the ANSI registry calls, and DProfile overrides every operation
 * to call the ini-file functions on a file and section held in fixed buffers. A DProfile never
 * uses the base's handle: it counts as open only while its file name is non-empty, and it is
 * usable only while its section is non-empty too. Both stores treat a null name in WriteString as
 * "delete every value". Open refuses a second call until Close or Release.
 */
#include "base/dregkey.h"

#include <cstdio>
#include <vector>

#include "base/dprofiletext.h"
#include "base/dstr.h"

namespace kevra {

namespace {

// Deletes every value of the key (its subkeys stay), as deleting an ini
// section removes every key in it.
bool DeleteAllValues(HKEY key) {
    // Holds the longest value name the registry allows (16383 characters) plus its terminator.
    char name[16384];
    for (;;) {
        // Reset on every pass, because RegEnumValueA replaces it with the length of the name it
        // returned.
        DWORD length = sizeof name;
        // Always index 0: deleting that value moves the rest down, so index 0 reaches each value
        // in turn.
        LONG result = RegEnumValueA(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (result == ERROR_NO_MORE_ITEMS)
            return true;
        // Stops at the first failed enumeration or delete; values already deleted stay deleted.
        if (result != ERROR_SUCCESS || RegDeleteValueA(key, name) != ERROR_SUCCESS)
            return false;
    }
}

}  // namespace

DRegKey::DRegKey(HKEY root, const char* subkey) { DRegKey::Open(root, subkey); }

DRegKey::DRegKey(HKEY key) : handle_(key) {}

// Assignments drop the old reference without closing it.
DRegKey& DRegKey::operator=(HKEY key) {
    handle_.Assign(key, [] {});
    return *this;
}

DRegKey::DRegKey(const DRegKey& other) : DObject(other), handle_(other.handle_) {}

DRegKey& DRegKey::operator=(const DRegKey& other) {
    handle_.Assign(other.handle_, [] {});
    return *this;
}

// In a DProfile this runs after ~DProfile and touches only the base's handle record.
DRegKey::~DRegKey() { DRegKey::Release(); }

bool DRegKey::Open(HKEY root, const char* subkey) {
    if (handle_.HasRecord())
        return false;
    HKEY key = nullptr;
    // RegCreateKeyExA takes a writable class string, so a writable empty array is passed instead
    // of a literal.
    char emptyClass[] = "";
    // A null subkey becomes "", which gives a new handle to root itself. Full access is requested,
    // so a key the caller may not write cannot be opened at all, and the object stays empty.
    if (RegCreateKeyExA(root, subkey ? subkey : "", 0, emptyClass, REG_OPTION_NON_VOLATILE,
                        KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return false;
    handle_.Bind(key, true);
    return true;
}

bool DRegKey::Close() {
    return handle_.Free([](HKEY key) { RegCloseKey(key); });
}

void DRegKey::Release() {
    // Closes only a key this object opened; a key handed in as an HKEY is only forgotten.
    if (handle_.IsCreated())
        Close();
    handle_.Drop();
}

bool DRegKey::WriteInt(const char* name, int32_t value) {
    HKEY key = GetHandle();
    if (!key || !name)
        return false;
    // Negative values are stored as their bit pattern, for example -1 as 0xFFFFFFFF, and ReadInt
    // casts them back.
    DWORD data = static_cast<DWORD>(value);
    return RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data),
                          sizeof data) == ERROR_SUCCESS;
}

bool DRegKey::WriteString(const char* name, const char* text) {
    HKEY key = GetHandle();
    if (!key)
        return false;
    if (!name)
        return DeleteAllValues(key);
    if (!text) {
        LONG result = RegDeleteValueA(key, name);
        // A value that is already missing counts as deleted.
        return result == ERROR_SUCCESS || result == ERROR_FILE_NOT_FOUND;
    }
    // The size includes the terminator, so "abc" is stored as 4 bytes.
    return RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                          DStrLength(text) + 1) == ERROR_SUCCESS;
}

int32_t DRegKey::ReadInt(const char* name, int32_t defaultValue) {
    HKEY key = GetHandle();
    DWORD type = 0, size = 0;
    // The first query asks only for type and size, so anything but a 4-byte DWORD gives the
    // default without reading data.
    if (!key || !name || RegQueryValueExA(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        type != REG_DWORD || size != 4)
        return defaultValue;
    DWORD data = 0;
    // The first query overwrote size, and the second query checks type and size again in case the
    // value changed between the two calls.
    size = sizeof data;
    if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&data), &size) !=
            ERROR_SUCCESS ||
        type != REG_DWORD || size != 4)
        return defaultValue;
    return static_cast<int32_t>(data);
}

DString DRegKey::ReadString(const char* name, const char* defaultValue) {
    HKEY key = GetHandle();
    DWORD type = 0, size = 0;
    if (!key || !name || RegQueryValueExA(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        type != REG_SZ || size == 0)
        return DString(defaultValue ? defaultValue : "");
    DString text;
    // One byte more than the stored size, so a terminator fits even when the data has none.
    text.Reserve(size + 1);
    char* buffer = text.GetBuffer();
    buffer[size] = 0;
    DWORD got = size;
    if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &got) !=
            ERROR_SUCCESS ||
        type != REG_SZ)
        return DString(defaultValue ? defaultValue : "");
    buffer[got < size ? got : size] = 0;  // the stored value need not end in a NUL
    text.UpdateLength();
    return text;
}

namespace {

// Null gives an empty field, and longer texts are cut to kTextMax bytes.
void CopyCut(char* out, const char* text) { DStrCopyN(out, text, DProfile::kTextMax + 1); }

}  // namespace

DProfile::DProfile(const char* file, const char* section) { Open(file, section); }

// The copy opens the same file and section by name; the two objects share no handle.
DProfile::DProfile(const DProfile& other) : DRegKey() { Open(other.fileName_, other.section_); }

DProfile& DProfile::operator=(const DProfile& other) {
    if (this != &other) {
        Release();
        Open(other.fileName_, other.section_);
    }
    return *this;
}

DProfile::~DProfile() { DProfile::Close(); }

bool DProfile::Open(const char* file, const char* section) {
    // An empty file name leaves the object closed, so Open can be called again.
    if (fileName_[0])
        return false;
    CopyCut(fileName_, file);
    CopyCut(section_, section);
    return true;
}

bool DProfile::Close() {
    if (!fileName_[0])
        return false;
    // Only the file name is cleared; section_ keeps its text until the next Open overwrites it.
    fileName_[0] = 0;
    return true;
}

void DProfile::Release() { Close(); }

bool DProfile::WriteInt(const char* key, int32_t value) {
    // A null key would delete the whole section.
    if (!Usable() || !key)
        return false;
    char text[256];
    // "-2147483648", the longest int32 text, needs 12 bytes, well within 256.
    std::snprintf(text, sizeof text, "%d", value);
    return WritePrivateProfileStringA(section_, key, text, fileName_) != 0;
}

bool DProfile::WriteString(const char* key, const char* text) {
    if (!Usable())
        return false;
    return WritePrivateProfileStringA(section_, key, text, fileName_) != 0;
}

int32_t DProfile::ReadInt(const char* key, int32_t defaultValue) {
    // A null key would read the list of key names.
    if (!Usable() || !key)
        return defaultValue;
    char fallback[256], text[256];
    std::snprintf(fallback, sizeof fallback, "%d", defaultValue);
    // The default is passed as text, so a missing key yields the default's digits, which
    // DProfileTextToInt converts back.
    GetPrivateProfileStringA(section_, key, fallback, text, sizeof text, fileName_);
    text[sizeof text - 1] = 0;
    return DProfileTextToInt(text);
}

DString DProfile::ReadString(const char* key, const char* defaultValue) {
    if (!Usable() || !key)
        return DString(defaultValue ? defaultValue : "");
    // Grows in 256-byte steps until the value fits with room to spare.
    std::vector<char> buffer;
    for (DWORD size = 256;; size += 256) {
        buffer.assign(size, 0);
        DWORD got = GetPrivateProfileStringA(section_, key, defaultValue ? defaultValue : "",
                                             buffer.data(), size, fileName_);
        // A cut-off value makes the call return size - 1. For a 300-character value, the 256-byte
        // pass returns 255 and loops; the 512-byte pass returns 300 and stops.
        if (got < size - 1)
            break;
    }
    // Keeps the buffer terminated even if the last pass filled it.
    buffer.back() = 0;
    return DString(buffer.data());
}

}  // namespace kevra
