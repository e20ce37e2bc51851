// Path and file-system host functions and built-in slots: separators,
// joining and splitting, wildcards, absolute and relative paths against the
// script folder, existence checks, folder creation and copying.
#include <windows.h>

#include <cstring>

#include "base/dpath.h"
#include "base/dstr.h"
#include "base/dstring.h"
#include "engine/engine.h"
#include "engine/scriptname.h"
#include "hostapi/hostguard.h"
#include "hostapi/ks_builtins.h"
#include "hostapi/ks_hostapi.h"
#include "vm/vmbuiltin.h"

namespace kevra {

namespace {

// Copies at most 260 bytes of text and a NUL.
void Cut(char* out, const char* text) { DStrCopyN(out, text ? text : "", DPATH_BUFFER); }

// EngineScriptFolder is told the buffer is DPATH_BUFFER bytes, so every out passed here must hold
// that many. This includes the caller's buffer in ksGetCurrentPath.
void ScriptFolder(char* out) { EngineScriptFolder(out, DPATH_BUFFER); }

// The path resolved against the script folder; false when it is missing or
// does not fit a path (see EngineResolveScriptName).
bool ResolveOnDisk(const char* path, char* out)
{
    DString resolved;
    // When resolution fails, out is left untouched and callers return 0 without touching the disk.
    if (!EngineResolveScriptName(path, &resolved))
        return false;
    // The copy has no length limit. It relies on EngineResolveScriptName having refused any result
    // that would not fit a path buffer.
    DStrCopy(out, resolved.GetChars());
    return true;
}

// Whether the mounted archive names an entry so; names longer than an entry
// name may be are never found.
bool InArchive(DArchive& archive, const char* path)
{
    // A null path or a path longer than DARCHIVE_NAME_MAX is rejected before it is copied into
    // name.
    if (!path || std::strlen(path) > static_cast<size_t>(DARCHIVE_NAME_MAX))
        return false;
    char name[DPATH_BUFFER];
    // The lookup uses the path as converted by DpathCopyConvSlash, not the raw text.
    DpathCopyConvSlash(name, path);
    // An entry counts as present when Find returns a non-empty result.
    return !archive.Find(name).IsEmpty();
}

int32_t DiskExists(const char* path, bool folder)
{
    char resolved[DPATH_BUFFER];
    if (!ResolveOnDisk(path, resolved))
        return 0;
    // The folder flag picks which test runs. A path that exists as the other kind gives 0.
    return (folder ? DpathIsDirectory(resolved) : DpathIsFile(resolved)) ? 1 : 0;
}

int32_t Exists(const char* path, bool folder)
{
    DArchive* archive = Engine().archive.Get();
    // While an archive is open only the archive is consulted and the disk is never checked. The
    // folder flag is not used in that branch, so a file entry and a folder entry answer alike. The
    // IsFileExist and IsDirExist built-ins call DiskExists directly and never look at the archive.
    if (archive && archive->IsOpen())
        return InArchive(*archive, path) ? 1 : 0;
    return DiskExists(path, folder);
}

// Absolute or relative form against a base (empty: the script folder).
DString Against(const char* path, const char* base, bool absolute)
{
    char cutBase[DPATH_BUFFER] = {};
    // A null or empty base falls back to the script folder. A supplied base is cut to the buffer
    // first.
    if (base && *base)
        Cut(cutBase, base);
    else
        ScriptFolder(cutBase);
    // A null path is treated as an empty string in both the absolute and the relative form.
    return absolute ? DpathGetAbsolute(path ? path : "", cutBase) : DpathGetRelative(path ? path : "", cutBase);
}

int32_t CopyFileOnDisk(const char* target, const char* source)
{
    char to[DPATH_BUFFER], from[DPATH_BUFFER];
    // The target is resolved first, then the source. If either fails, 0 is returned and nothing is
    // copied.
    if (!ResolveOnDisk(target, to) || !ResolveOnDisk(source, from))
        return 0;
    // The arguments keep the order DpathCopyFile takes: target first, then source.
    return DpathCopyFile(to, from) ? 1 : 0;
}

int32_t CreateDirOnDisk(const char* path)
{
    char resolved[DPATH_BUFFER];
    if (!ResolveOnDisk(path, resolved))
        return 0;
    // The folder is created only after the path resolves against the script folder.
    return DpathCreateDir(resolved) ? 1 : 0;
}

// --- built-ins ---
void SplitPath(CVmContext* c)
{
    // The path is argument 4. Arguments 1 to 3 receive the folder, name and extension.
    VmArgText path(c, 4);
    // Zeroed buffers mean that any part DpathSplit does not write comes back as an empty string.
    char folder[DPATH_BUFFER] = {}, name[DPATH_BUFFER] = {}, extension[DPATH_BUFFER] = {};
    DpathSplit(path, folder, name, extension);
    c->GetArg(1)->SetString(folder);
    c->GetArg(2)->SetString(name);
    c->GetArg(3)->SetString(extension);
}
void MargePath(CVmContext* c)
{
    VmArgText folder(c, 1), name(c, 2), extension(c, 3);
    char f[DPATH_BUFFER], n[DPATH_BUFFER];
    // The folder and name are cut to the buffer size. The extension goes to DpathMarge as given.
    Cut(f, folder);
    Cut(n, name);
    char out[DPATH_BUFFER] = {};
    DpathMarge(out, f, n, extension);
    VmResult(c)->SetString(out);
}
void RelativePath(CVmContext* c)
{
    VmArgText path(c, 1), base(c, 2);
    // An empty base argument makes the path relative to the script folder, through Against.
    VmResult(c)->SetString(Against(path, base, false).GetChars());
}
void AbsolutePath(CVmContext* c)
{
    VmArgText path(c, 1), base(c, 2);
    VmResult(c)->SetString(Against(path, base, true).GetChars());
}
void WildCompare(CVmContext* c)
{
    VmArgText name(c, 1), pattern(c, 2);
    char n[DPATH_BUFFER];
    // Only the name is cut. The pattern goes through as given, and it is DpathWildCompare's first
    // argument.
    Cut(n, name);
    VmResult(c)->SetInt(DpathWildCompare(pattern, n) ? 1 : 0);
}
void CreateDir(CVmContext* c)
{
    VmArgText path(c, 1);
    // Resolves against the script folder and stores 1 or 0.
    VmResult(c)->SetInt(CreateDirOnDisk(path));
}
void CopyFileSlot(CVmContext* c)
{
    VmArgText target(c, 1), source(c, 2);
    // Argument 1 is the target and argument 2 the source.
    VmResult(c)->SetInt(CopyFileOnDisk(target, source));
}
void ConvYen(CVmContext* c)
{
    VmArgText path(c, 1);
    char out[DPATH_BUFFER];
    // Unlike ksConvYenPath, this writes into a local buffer and returns a new string. The argument
    // is never changed.
    DpathCopyConvYen(out, path);
    VmResult(c)->SetString(out);
}
void ConvSlash(CVmContext* c)
{
    VmArgText path(c, 1);
    char out[DPATH_BUFFER];
    DpathCopyConvSlash(out, path);
    VmResult(c)->SetString(out);
}
void IsFileExist(CVmContext* c)
{
    VmArgText path(c, 1);
    // Checks the disk only, even while an archive is open.
    VmResult(c)->SetInt(DiskExists(path, false));
}
void IsDirExist(CVmContext* c)
{
    VmArgText path(c, 1);
    VmResult(c)->SetInt(DiskExists(path, true));
}
void WindowsPath(CVmContext* c)
{
    char out[DPATH_BUFFER] = {};
    // If the call fails or the folder needs more than DPATH_BUFFER bytes, out keeps its zeros and
    // the script gets an empty string.
    GetWindowsDirectoryA(out, DPATH_BUFFER);
    VmResult(c)->SetString(out);
}
void CurrentPath(CVmContext* c)
{
    char out[DPATH_BUFFER] = {};
    ScriptFolder(out);
    VmResult(c)->SetString(out);
}

const VmBuiltinSlot kSlots[] = {
    {192, &SplitPath, "SplitPath"},
    {193, &MargePath, "MargePath"},
    {194, &RelativePath, "GetRelativePath"},
    {195, &AbsolutePath, "GetAbsolutePath"},
    {196, &WildCompare, "IsWildPathCompare"},
    {197, &CreateDir, "CreateDir"},
    {198, &CopyFileSlot, "CopyFile"},
    {199, &ConvYen, "ConvYenPath"},
    {200, &ConvSlash, "ConvSlashPath"},
    {201, &IsFileExist, "IsFileExist"},
    {202, &IsDirExist, "IsDirExist"},
    {203, &WindowsPath, "GetWindowsPath"},
    {204, &CurrentPath, "GetCurrentPath"},
};

}  // namespace

void HostRegisterPathBuiltins()
{
    VmRegisterBuiltins(kSlots);
}

}  // namespace kevra

using namespace kevra;

extern "C" {

void KSAPI ksGetCurrentPath(char* out)
{
    HostGuardVoid("ksGetCurrentPath", [&] {
        // A null out is ignored.
        if (out)
            ScriptFolder(out);
    });
}

int32_t KSAPI ksGetWindowsPath(char* out)
{
    return HostGuard("ksGetWindowsPath", 0, [&] {
        // Returns what GetWindowsDirectoryA returns: the length written without the NUL, 0 on
        // failure, or the size needed when the buffer is too small. In the last case nothing is
        // written.
        return out ? static_cast<int32_t>(GetWindowsDirectoryA(out, DPATH_BUFFER)) : 0;
    });
}

void KSAPI ksConvSlashPath(char* out, const char* path)
{
    HostGuardVoid("ksConvSlashPath", [&] {
        if (!out || !path)
            return;
        // memmove allows out and path to overlap or to be the same buffer. out must hold
        // strlen(path)+1 bytes, and the conversion then runs in place.
        std::memmove(out, path, std::strlen(path) + 1);
        DpathConvSlash(out);
    });
}

void KSAPI ksConvYenPath(char* out, const char* path)
{
    HostGuardVoid("ksConvYenPath", [&] {
        if (!out || !path)
            return;
        // Copies the same way as ksConvSlashPath, then converts with DpathConvYen in place.
        std::memmove(out, path, std::strlen(path) + 1);
        DpathConvYen(out);
    });
}

void KSAPI ksMargePath(char* out, const char* folder, const char* name, const char* extension)
{
    HostGuardVoid("ksMargePath", [&] {
        // Only out is checked. The folder, name and extension pointers reach DpathMarge as given.
        if (out)
            DpathMarge(out, folder, name, extension);
    });
}

void KSAPI ksSplitPath(char* folder, char* name, char* extension, const char* path)
{
    // A null path becomes an empty string. The three output pointers go to DpathSplit as given.
    HostGuardVoid("ksSplitPath", [&] { DpathSplit(path ? path : "", folder, name, extension); });
}

int32_t KSAPI ksIsWildPathCompare(const char* name, const char* pattern)
{
    return HostGuard("ksIsWildPathCompare", 0, [&] {
        // A null name or pattern returns 0 without calling DpathWildCompare.
        return name && pattern && DpathWildCompare(pattern, name) ? 1 : 0;
    });
}

void KSAPI ksGetAbsolutePath(char* out, const char* path, const char* base)
{
    HostGuardVoid("ksGetAbsolutePath", [&] {
        if (out)
            Cut(out, Against(path, base, true).GetChars());
    });
}

void KSAPI ksGetRelativePath(char* out, const char* path, const char* base)
{
    HostGuardVoid("ksGetRelativePath", [&] {
        if (out)
            Cut(out, Against(path, base, false).GetChars());
    });
}

int32_t KSAPI ksIsFileExist(const char* path)
{
    // Unlike the IsFileExist built-in, this checks the open archive when there is one.
    return HostGuard("ksIsFileExist", 0, [&] { return Exists(path, false); });
}

int32_t KSAPI ksIsDirExist(const char* path)
{
    // Inside an archive this answers the same as ksIsFileExist, because Exists ignores the folder
    // flag there.
    return HostGuard("ksIsDirExist", 0, [&] { return Exists(path, true); });
}

int32_t KSAPI ksCopyFile(const char* target, const char* source)
{
    // Uses the same resolution and the same 1 or 0 result as the CopyFile built-in.
    return HostGuard("ksCopyFile", 0, [&] { return CopyFileOnDisk(target, source); });
}

int32_t KSAPI ksCreateDir(const char* path)
{
    // Uses the same resolution and the same 1 or 0 result as the CreateDir built-in.
    return HostGuard("ksCreateDir", 0, [&] { return CreateDirOnDisk(path); });
}

}  // extern "C"
