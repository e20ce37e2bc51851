// Script file host functions and built-in slots, and the File unit's start
// and stop.
#include <cstdio>
#include <cstring>

#include "base/dpath.h"
#include "base/dregkey.h"
#include "base/dstr.h"
#include "base/dstring.h"
#include "engine/engine.h"
#include "engine/scriptfile.h"
#include "engine/scriptname.h"
#include "hostapi/hostcell.h"
#include "hostapi/hostguard.h"
#include "hostapi/hostslot.h"
#include "hostapi/ks_builtins.h"
#include "hostapi/ks_hostapi.h"
#include "vm/vmbuiltin.h"
#include "vm/vmbuiltinregs.h"
#include "vm/vmvalue.h"

namespace kevra {

// Start reports the file manager's Initialize result; stop calls its Finalize.
bool FileUnitStart() { return TheFileManager().Initialize(); }
void FileUnitStop() { TheFileManager().Finalize(); }

// Passes path and mode to the file manager's Open together with the engine's script folder and
// archive; the result is empty when the open fails, which both callers check for.
DRefPtr<CScriptFile> ScriptFileOpen(const char* path, int32_t mode)
{
    char folder[DPATH_BUFFER] = {};
    EngineScriptFolder(folder, sizeof folder);
    return TheFileManager().Open(path, folder, Engine().archive.Get(), mode);
}

namespace {

// The live file behind a handle, or empty (logged).
DRefPtr<CScriptFile> FileOf(ksHandle handle, const char* function)
{
    return HostCellObject(handle, KS_CELL_FILE, function).StaticCast<CScriptFile>();
}

// The VM's current file, or empty.
DRefPtr<CScriptFile> Current() { return HostCurrent<CScriptFile>(VALUE_FILE); }

void CreateFileSlot(CVmContext* c)
{
    // Argument 1 is the path and 2 the mode, both passed to ScriptFileOpen unchanged.
    VmArgText path(c, 1);
    int32_t mode = VmArgInt(c, 2);
    DRefPtr<CScriptFile> file = ScriptFileOpen(path, mode);
    // A failed open raises a builtin error naming the path; snprintf cuts a path too long for the
    // message buffer rather than overrunning it.
    if (!file) {
        char message[DPATH_BUFFER + 64];
        std::snprintf(message, sizeof message, "ファイルを開けません。\n\"%s\"", path.Get());
        VmBuiltinError(c, message);
        return;
    }
    // On success the result holds the file as a VALUE_FILE object together with that kind's
    // destroy function.
    VmResult(c)->SetObject(DRefPtr<DObject>(file), VALUE_FILE, VmDestroyFunctionOf(VALUE_FILE));
}

// Both numeric reads go through HostReadArg with CScriptFile::ReadData on the current file, one
// for a 32-bit integer and one for a float.
void ReadNumber(CVmContext* c) { HostReadArg<int32_t>(c, Current(), &CScriptFile::ReadData); }
void ReadFloat(CVmContext* c) { HostReadArg<float>(c, Current(), &CScriptFile::ReadData); }

void ReadText(CVmContext* c, bool lineMode)
{
    DRefPtr<CScriptFile> file = Current();  // keeps the text's buffer alive
    HostTextArg(c, file ? file->ReadString(lineMode) : nullptr);
}
void ReadString(CVmContext* c) { ReadText(c, false); }
void ReadLine(CVmContext* c) { ReadText(c, true); }

// The writes mirror the reads through HostWriteArg and CScriptFile::WriteData.
void WriteNumber(CVmContext* c) { HostWriteArg<int32_t>(c, Current(), &CScriptFile::WriteData); }
void WriteFloat(CVmContext* c) { HostWriteArg<float>(c, Current(), &CScriptFile::WriteData); }

// The result is 1 only when there is a current file and WriteString succeeds; lineMode is true for
// WriteLine and false for WriteString.
void WriteText(CVmContext* c, bool lineMode)
{
    DRefPtr<CScriptFile> file = Current();
    VmArgText text(c, 1);
    VmResult(c)->SetInt(file && file->WriteString(text, lineMode) ? 1 : 0);
}
void WriteString(CVmContext* c) { WriteText(c, false); }
void WriteLine(CVmContext* c) { WriteText(c, true); }

void Rewind(CVmContext*)
{
    if (DRefPtr<CScriptFile> file = Current())
        file->Rewind();
}
// -1 stands for no current file, both here and in Tell.
void GetSize(CVmContext* c)
{
    DRefPtr<CScriptFile> file = Current();
    VmResult(c)->SetInt(file ? file->GetSize() : -1);
}
// Chop and Seek give 1 or 0 the same way as WriteText, with 0 also for no current file.
void Chop(CVmContext* c)
{
    DRefPtr<CScriptFile> file = Current();
    VmResult(c)->SetInt(file && file->Chop() ? 1 : 0);
}
void Seek(CVmContext* c)
{
    DRefPtr<CScriptFile> file = Current();
    int32_t offset = VmArgInt(c, 1);
    int32_t origin = VmArgInt(c, 2);
    VmResult(c)->SetInt(file && file->Seek(offset, origin) ? 1 : 0);
}
void Tell(CVmContext* c)
{
    DRefPtr<CScriptFile> file = Current();
    VmResult(c)->SetInt(file ? file->Tell() : -1);
}

// --- profiles (ini-file settings) ---

// The VM's current profile, or null.
DRefPtr<DProfile> CurrentProfile() { return HostCurrent<DProfile>(VALUE_PROFILE); }

// A key cut to 260 bytes, as the profile's own fields are.
void CutKey(char (&key)[DPATH_BUFFER], const char* text) { DStrCopyN(key, text, sizeof key); }

// Argument 1 is the ini path and 2 the section; the result is a VALUE_PROFILE object whether or
// not Open ran.
void CreateProfile(CVmContext* c)
{
    VmArgText path(c, 1);
    VmArgText section(c, 2);
    DString absolute;
    DRefPtr<DProfile> profile;
    profile.Create(1);
    // A path that does not fit leaves the profile closed (reads give their
    // defaults, writes do nothing) rather than touching the file of a cut name.
    if (EngineResolveScriptName(path, &absolute))
        profile->Open(absolute.GetChars(), section);
    VmResult(c)->SetObject(DRefPtr<DObject>(profile), VALUE_PROFILE, VmDestroyFunctionOf(VALUE_PROFILE));
}

void WriteProfile(CVmContext* c)
{
    // Without a current profile the write is dropped without an error.
    DRefPtr<DProfile> profile = CurrentProfile();
    if (!profile)
        return;
    VmArgText key(c, 1);
    VmArgText value(c, 2);
    char cut[DPATH_BUFFER];
    // Only the key is cut; the value goes to WriteString at full length.
    CutKey(cut, key);
    profile->WriteString(cut, value);
}

void ReadProfile(CVmContext* c)
{
    DRefPtr<DProfile> profile = CurrentProfile();
    VmArgText key(c, 1);
    VmArgText fallback(c, 2);
    // With no current profile the fallback itself becomes the result.
    if (!profile) {
        DString text(fallback.Get());
        VmResult(c)->SetString(text.GetChars());
        return;
    }
    char cut[DPATH_BUFFER];
    CutKey(cut, key);
    DString text = profile->ReadString(cut, fallback);
    // A null text from ReadString is stored as an empty string.
    VmResult(c)->SetString(text.GetChars() ? text.GetChars() : "");
}

// Each row ties a slot number to its routine and script name.
const VmBuiltinSlot kSlots[] = {
    {187, &CreateProfile, "CreateProfile"},
    {190, &WriteProfile, "WriteProfile"},
    {191, &ReadProfile, "ReadProfile"},
    // Slots 278 and 279 (get and select the current file) are the register's own.
    {277, &CreateFileSlot, "CreateFile"},
    {280, &ReadNumber, "ReadFileNumber"},
    {281, &ReadFloat, "ReadFileFloat"},
    {282, &ReadString, "ReadFileString"},
    {285, &ReadLine, "ReadFileLine"},
    {286, &WriteNumber, "WriteFileNumber"},
    {287, &WriteFloat, "WriteFileFloat"},
    {288, &WriteString, "WriteFileString"},
    {289, &Rewind, "RewindFile"},
    {290, &GetSize, "GetFileSize"},
    {291, &Chop, "ChopFile"},
    {292, &Seek, "SeekFile"},
    {293, &Tell, "TellFile"},
    {294, &WriteLine, "WriteFileLine"},
};

}  // namespace

void HostRegisterFileBuiltins()
{
    VmRegisterBuiltins(kSlots);
}

}  // namespace kevra

using namespace kevra;

extern "C" {

ksHandle KSAPI ksCreateFile(const char* path, int32_t mode)
{
    return HostGuard("ksCreateFile", static_cast<ksHandle>(nullptr), [&] {
        // ScriptFileOpen's result is handed to HostNewCell as a file cell, and that cell is the
        // handle the export returns.
        return HostNewCell(KS_CELL_FILE, DRefPtr<DObject>(ScriptFileOpen(path, mode)));
    });
}

void KSAPI ksDestroyFile(ksHandle file)
{
    HostGuardVoid("ksDestroyFile", [&] { HostDestroyCell(file, KS_CELL_FILE, "ksDestroyFile"); });
}

char* KSAPI ksReadFileLine(ksHandle file)
{
    return HostGuard("ksReadFileLine", static_cast<char*>(nullptr), [&]() -> char* {
        DRefPtr<CScriptFile> f = FileOf(file, "ksReadFileLine");
        // true asks ReadString for a whole line, while ksReadFileString passes false; a handle
        // without a live file gives nullptr.
        return f ? const_cast<char*>(f->ReadString(true)) : nullptr;
    });
}

char* KSAPI ksReadFileString(ksHandle file)
{
    return HostGuard("ksReadFileString", static_cast<char*>(nullptr), [&]() -> char* {
        DRefPtr<CScriptFile> f = FileOf(file, "ksReadFileString");
        return f ? const_cast<char*>(f->ReadString(false)) : nullptr;
    });
}

int32_t KSAPI ksReadFileNumber(int32_t* out, ksHandle file)
{
    return HostGuard("ksReadFileNumber", 0, [&] {
        // HostReadOut reads the typed value into out through ReadData, as HostReadArg does for the
        // slots.
        return HostReadOut(out, FileOf(file, "ksReadFileNumber"), &CScriptFile::ReadData);
    });
}

int32_t KSAPI ksReadFileFloat(float* out, ksHandle file)
{
    return HostGuard("ksReadFileFloat", 0, [&] {
        return HostReadOut(out, FileOf(file, "ksReadFileFloat"), &CScriptFile::ReadData);
    });
}

int32_t KSAPI ksReadFileData(void* out, int32_t count, ksHandle file)
{
    return HostGuard("ksReadFileData", 0, [&] {
        DRefPtr<CScriptFile> f = FileOf(file, "ksReadFileData");
        // count goes to ReadData as given; the result is 1 on success and 0 for a bad handle or a
        // failed read.
        return f && f->ReadData(out, count) ? 1 : 0;
    });
}

int32_t KSAPI ksWriteFileLine(ksHandle file, const char* text)
{
    return HostGuard("ksWriteFileLine", 0, [&] {
        DRefPtr<CScriptFile> f = FileOf(file, "ksWriteFileLine");
        return f && f->WriteString(text, true) ? 1 : 0;
    });
}

int32_t KSAPI ksWriteFileString(ksHandle file, const char* text)
{
    return HostGuard("ksWriteFileString", 0, [&] {
        DRefPtr<CScriptFile> f = FileOf(file, "ksWriteFileString");
        return f && f->WriteString(text, false) ? 1 : 0;
    });
}

int32_t KSAPI ksWriteFileNumber(ksHandle file, int32_t value)
{
    return HostGuard("ksWriteFileNumber", 0, [&] {
        return HostWriteValue(value, FileOf(file, "ksWriteFileNumber"), &CScriptFile::WriteData);
    });
}

int32_t KSAPI ksWriteFileFloat(ksHandle file, float value)
{
    return HostGuard("ksWriteFileFloat", 0, [&] {
        return HostWriteValue(value, FileOf(file, "ksWriteFileFloat"), &CScriptFile::WriteData);
    });
}

int32_t KSAPI ksWriteFileData(ksHandle file, const void* bytes, int32_t count)
{
    return HostGuard("ksWriteFileData", 0, [&] {
        DRefPtr<CScriptFile> f = FileOf(file, "ksWriteFileData");
        return f && f->WriteData(bytes, count) ? 1 : 0;
    });
}

int32_t KSAPI ksTellFile(ksHandle file)
{
    // -1 rather than 0 marks a bad handle here and in ksGetFileSize, since 0 is also a real
    // position and size.
    return HostGuard("ksTellFile", -1, [&] {
        DRefPtr<CScriptFile> f = FileOf(file, "ksTellFile");
        return f ? f->Tell() : -1;
    });
}

int32_t KSAPI ksSeekFile(ksHandle file, int32_t offset, int32_t origin)
{
    return HostGuard("ksSeekFile", 0, [&] {
        DRefPtr<CScriptFile> f = FileOf(file, "ksSeekFile");
        return f && f->Seek(offset, origin) ? 1 : 0;
    });
}

int32_t KSAPI ksChopFile(ksHandle file)
{
    return HostGuard("ksChopFile", 0, [&] {
        DRefPtr<CScriptFile> f = FileOf(file, "ksChopFile");
        return f && f->Chop() ? 1 : 0;
    });
}

int32_t KSAPI ksGetFileSize(ksHandle file)
{
    return HostGuard("ksGetFileSize", -1, [&] {
        DRefPtr<CScriptFile> f = FileOf(file, "ksGetFileSize");
        return f ? f->GetSize() : -1;
    });
}

void KSAPI ksRewindFile(ksHandle file)
{
    HostGuardVoid("ksRewindFile", [&] {
        // Rewind has no result, so a bad handle only leaves the call without effect.
        if (DRefPtr<CScriptFile> f = FileOf(file, "ksRewindFile"))
            f->Rewind();
    });
}

}  // extern "C"
