#include "base/dsettings.h"

#include <windows.h>

#include "base/dpath.h"
#include "base/dregkey.h"

namespace kevra {

namespace {

const char* Text(const char* s) { return s ? s : ""; }

bool IsIni(const DSettingsLocation& where) {
    return where.mode == DSETTINGS_INI_PROGRAM_FOLDER || where.mode == DSETTINGS_INI_WINDOWS_FOLDER;
}

HKEY Root(const DSettingsLocation& where) {
    return where.mode == DSETTINGS_REGISTRY_MACHINE ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
}

}  // namespace

DString DSettingsKeyPath(const DSettingsLocation& where, const char* section) {
    DString key("Software\\");
    key += Text(where.companyName);
    key += "\\";
    key += Text(where.programName);
    key += "\\";
    key += Text(section);
    return key;
}

DString DSettingsIniPath(const DSettingsLocation& where) {
    char path[DPATH_BUFFER];
    if (where.mode == DSETTINGS_INI_WINDOWS_FOLDER) {
        char windows[DPATH_BUFFER] = {};
        GetWindowsDirectoryA(windows, DPATH_BUFFER);
        windows[DPATH_MAX] = 0;
        DpathMarge(path, windows, where.programName, "ini");
    } else {
        DpathMarge(path, where.moduleFolder, where.programName, "ini");
    }
    return DString(path);
}

namespace {

// The store a mode selects, opened on one section: a registry key or an ini
// section, both used through the DRegKey interface, so every operation of
// every mode goes through the same calls.
class SectionStore {
public:
    SectionStore(const DSettingsLocation& where, const char* section) {
        if (IsIni(where)) {
            if (profile_.Open(DSettingsIniPath(where).GetChars(), section))
                store_ = &profile_;
        } else if (registry_.Open(Root(where), DSettingsKeyPath(where, section).GetChars())) {
            store_ = &registry_;
        }
    }
    // The opened store, or null when it could not be opened.
    DRegKey* Get() { return store_; }

private:
    DRegKey registry_;
    DProfile profile_;
    DRegKey* store_ = nullptr;
};

}  // namespace

int32_t DSettingsReadInt(const DSettingsLocation& where, const char* section, const char* key,
                         int32_t defaultValue) {
    SectionStore store(where, section);
    return store.Get() ? store.Get()->ReadInt(key, defaultValue) : defaultValue;
}

bool DSettingsWriteInt(const DSettingsLocation& where, const char* section, const char* key,
                       int32_t value) {
    SectionStore store(where, section);
    return store.Get() && store.Get()->WriteInt(key, value);
}

DString DSettingsReadString(const DSettingsLocation& where, const char* section, const char* key,
                            const char* defaultValue) {
    // A store that cannot be opened gives the default, as every other failure does.
    SectionStore store(where, section);
    return store.Get() ? store.Get()->ReadString(key, defaultValue) : DString(Text(defaultValue));
}

bool DSettingsWriteString(const DSettingsLocation& where, const char* section, const char* key,
                          const char* value) {
    SectionStore store(where, section);
    return store.Get() && store.Get()->WriteString(key, value);
}

}  // namespace kevra
