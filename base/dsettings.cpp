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

int32_t DSettingsReadInt(const DSettingsLocation& where, const char* section, const char* key,
                         int32_t defaultValue) {
    if (IsIni(where)) {
        DProfile profile;
        if (!profile.Open(DSettingsIniPath(where).GetChars(), section))
            return defaultValue;
        return profile.ReadInt(key, defaultValue);
    }
    DRegKey reg;
    if (!reg.Open(Root(where), DSettingsKeyPath(where, section).GetChars()))
        return defaultValue;
    return reg.ReadInt(key, defaultValue);
}

bool DSettingsWriteInt(const DSettingsLocation& where, const char* section, const char* key,
                       int32_t value) {
    if (IsIni(where)) {
        DProfile profile;
        if (!profile.Open(DSettingsIniPath(where).GetChars(), section))
            return false;
        return profile.WriteInt(key, value);
    }
    DRegKey reg;
    if (!reg.Open(Root(where), DSettingsKeyPath(where, section).GetChars()))
        return false;
    return reg.WriteInt(key, value);
}

DString DSettingsReadString(const DSettingsLocation& where, const char* section, const char* key,
                            const char* defaultValue) {
    if (IsIni(where)) {
        DProfile profile;
        if (!profile.Open(DSettingsIniPath(where).GetChars(), section))
            return DString(Text(defaultValue));
        return profile.ReadString(key, defaultValue);
    }
    DRegKey reg;
    // A key that cannot be opened gives the default, as every other failure does.
    if (!reg.Open(Root(where), DSettingsKeyPath(where, section).GetChars()))
        return DString(Text(defaultValue));
    return reg.ReadString(key, defaultValue);
}

bool DSettingsWriteString(const DSettingsLocation& where, const char* section, const char* key,
                          const char* value) {
    if (IsIni(where)) {
        DString file = DSettingsIniPath(where);
        if (file.IsEmpty() || !section || !*section)
            return false;
        return WritePrivateProfileStringA(section, key, value, file.GetChars()) != 0;
    }
    DRegKey reg;
    if (!reg.Open(Root(where), DSettingsKeyPath(where, section).GetChars()))
        return false;
    return reg.WriteString(key, value);
}

}  // namespace kevra
