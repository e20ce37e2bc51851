// The application's settings store: one value at a time, in the store that a
// settings mode selects (Windows only).
//   mode 1      registry, HKEY_LOCAL_MACHINE\Software\<company>\<program>\<section>
//   mode 2      ini file "<program>.ini" in the program's folder
//   mode 3      ini file "<program>.ini" in the Windows folder
//   any other   registry, HKEY_CURRENT_USER\Software\<company>\<program>\<section>
// Each operation opens the store for the section afresh and closes it again,
// and goes through the store's DRegKey interface (DRegKey or DProfile), so the
// modes agree: a null value deletes the key, a null key with WriteString
// deletes the whole section. Reads give the default on every failure; writes
// give false.
#ifndef KS_BASE_DSETTINGS_H
#define KS_BASE_DSETTINGS_H

#include <cstdint>

#include "base/dstring.h"

namespace kevra {

enum DSettingsMode : int32_t {
    DSETTINGS_REGISTRY_MACHINE = 1,
    DSETTINGS_INI_PROGRAM_FOLDER = 2,
    DSETTINGS_INI_WINDOWS_FOLDER = 3,
    DSETTINGS_REGISTRY_USER = 4,  // as every other value
};

// Where the settings of one program live. Null texts stand for empty ones.
struct DSettingsLocation {
    int32_t mode;
    const char* companyName;
    const char* programName;
    const char* moduleFolder;  // "/"-form, ends in "/"
};

int32_t DSettingsReadInt(const DSettingsLocation& where, const char* section, const char* key,
                         int32_t defaultValue);
bool DSettingsWriteInt(const DSettingsLocation& where, const char* section, const char* key,
                       int32_t value);
DString DSettingsReadString(const DSettingsLocation& where, const char* section, const char* key,
                            const char* defaultValue);
bool DSettingsWriteString(const DSettingsLocation& where, const char* section, const char* key,
                          const char* value);

// The registry key path ("Software\<company>\<program>\<section>") and the ini
// file path the store uses.
DString DSettingsKeyPath(const DSettingsLocation& where, const char* section);
DString DSettingsIniPath(const DSettingsLocation& where);

}  // namespace kevra

#endif
