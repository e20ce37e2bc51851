// The fake host's state and its host functions.
#include "game/testhost/fakehost.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <unordered_map>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "base/darchive.h"
#include "base/dfile.h"
#include "base/dlittleendian.h"
#include "base/dpath.h"
#include "base/dstr.h"
#include "blit/dimgblt.h"
#include "engine/scriptfile.h"
#include "image/dimage.h"
#include "graphics/dimgload.h"
#include "base/darchivewriter.h"

using namespace kevra;

namespace {

// The host whose state every exported host function reaches through I(). The constructor sets it
// and the destructor clears it, so constructing a second host sends all calls to the newer one,
// and destroying either host clears it.
FakeHost* g_current = nullptr;

// Joined with g_hostSerial in the scratch folder's name, so hosts in different processes, and
// successive hosts in one process, get separate folders.
unsigned long ProcessId()
{
#ifdef _WIN32
    return GetCurrentProcessId();
#else
    return static_cast<unsigned long>(getpid());
#endif
}
// Counts hosts constructed in this process; it is pre-incremented, so the first host's folder name
// ends in "_1".
int g_hostSerial = 0;

// Handles are numbers dressed as pointers: the code here uses them only as map keys and for Id,
// never as addresses.
constexpr uintptr_t kHandleBase = 0x10000;

// Id 3 gives 0x10000 + 3 * 16 = 0x10030, and FakeHost::Id maps that back to 3, which is the "#3"
// in recorded call lines. Ids start at 1, so a made handle is never null and is never taken for
// the null handle that Find refuses quietly.
ksHandle HandleOf(int id) { return reinterpret_cast<ksHandle>(kHandleBase + static_cast<uintptr_t>(id) * 16); }

// Value-initialises any result type: 0 for integers and floats, nullptr for handles and pointers,
// and a plain return for void. This lets one stub macro serve every signature in the host table.
template <class T>
T Zero()
{
    return T();
}

// vsnprintf always terminates the buffer, so text longer than 511 characters comes back cut to its
// first 511.
std::string Format(const char* format, va_list args)
{
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    return text;
}

// Maps a colour channel from 0..1 to 0..255, rounded to nearest: 0.5 gives lrint(127.5) = 128. The
// negated test also sends NaN to 0, which a plain "value <= 0" would let through.
uint8_t Byte(float value)
{
    if (!(value > 0))
        return 0;
    if (value >= 1)
        return 255;
    return static_cast<uint8_t>(std::lrint(value * 255.0f));
}

}  // namespace

namespace fakehost_model {

// A character set made by ksCreateChar, which stores its face and size. code is the last character
// passed to ksRenderChar, and it decides whether CharBox gives a half-width or full-width box.
struct CharSet {
    std::string face;
    int32_t size = 0;
    int32_t code = 0;
};
// The names queued by ksAddStreamList. Once ksPlayStream sets played, further additions are
// refused, and neither ksStopStream nor ksClearStreamList clears the flag.
struct Stream {
    std::vector<std::string> list;
    bool played = false;
};
// One input device. script maps a frame to a button bitmask, which holds from that frame until the
// next entry. snapshot is the mask read by the last ksClearInput, and changed holds the bits that
// flipped at that read. eventCursor is the next bit ksGetInputEvent will examine.
struct Device {
    std::string name;
    std::map<int32_t, uint64_t> script;
    uint64_t snapshot = 0;
    uint64_t changed = 0;
    int eventCursor = 0;
};

}  // namespace fakehost_model

using fakehost_model::CharSet;
using fakehost_model::Device;
using fakehost_model::Stream;

// All of one host's state. The exported functions reach it through I(), and FakeHost's members
// through impl_. It records calls, counts handles made and destroyed per Kind, holds the stored
// files in an in-memory archive, and steps frames, time, input and sprites.
struct FakeHost::Impl {
    FakeHost& host;
    // EndFrame calls it with the number of the frame just finished, before the counter moves on. A
    // hook set to record frames therefore sees 0 on the first ksWaitTime.
    std::function<void(int32_t)> frameHook;
    // One line per recorded call: the function's name, then a space and the formatted arguments
    // when a format is given. Lines are kept only while recording is on.
    std::vector<std::string> calls;
    // Counts every Record call, including those made while recording is off.
    uint64_t callCount = 0;
    // Keyed by the name's pointer, not its text. One name that reaches Record through different
    // literals can therefore hold several entries, and CallCounts adds these up by text.
    std::unordered_map<const char*, int64_t> counts;  // by the function's name
    // Calls come in runs on one function and one sprite (an effect's four
    // corners): the last name's counter and the last sprite found are kept
    // (elements of an unordered map stay where they are until erased).
    const char* lastName = nullptr;
    int64_t* lastCount = nullptr;
    // kstsDestroySprite resets lastSprite when that sprite goes, so SpriteOf never hands back the
    // address of an erased element.
    ksHandle lastSprite = nullptr;
    Sprite* lastSpriteAt = nullptr;
    // When off, Record still counts the call in callCount and counts, but it formats and stores no
    // line. Count and CallsOf, which read calls, then miss those calls.
    bool recording = true;
    // When off, new images get no RGBA buffer. FillRect, kstsDrawChar and kstsLoadImage's copy
    // each check for an empty buffer and then skip their writes, while sizes and handles behave as
    // usual.
    bool pixels = true;
    // Misuse found by Find, Destroy and kstsConnectSprite, such as a handle that is not live or a
    // sprite made its own ancestor. Nothing here ever clears it.
    std::vector<std::string> errors;
    // Each ksMessage call's text, caption and yes/no flag, in call order.
    std::vector<Message> messages;
    // Answers ksMessage hands out front first. Once the queue is empty every message is answered
    // 0.
    std::vector<int32_t> answers;
    std::string title, copyright, dataFile;
    bool fullscreen = false;
    std::vector<KsWndProcHook> hooks;
    int32_t windowWidth = 640, windowHeight = 480;
    // Per-Kind counters, bumped by Make and by a successful Destroy; Live is made minus destroyed.
    int made[static_cast<int>(Kind::Count)] = {};
    int destroyed[static_cast<int>(Kind::Count)] = {};
    // Faces for which ksCreateChar returns null.
    std::vector<std::string> missingFonts;
    int32_t mouseX = 0, mouseY = 0;
    // Advanced only by EndFrame, which ksWaitTime and kstsRenderWait call. Scripted input and
    // mouse events are matched against it.
    int32_t frame = 0;
    // Moves by 1000 / fps per frame, with integer division, so at 60 fps each frame adds 16 and 60
    // frames give 960 ms. ksWaitEvent also adds its argument.
    int32_t milliseconds = 0;
    int32_t fps = 60;
    // ExitWanted turns true once frame reaches this. The default is far beyond any ordinary test,
    // so only SetExitFrame or an exit request end a run.
    int32_t exitFrame = 100000;
    bool exitRequested = false;
    // Frames on which ksWaitTime reports lateness. The test is exact membership, so a frame counts
    // only if it is listed.
    std::vector<int32_t> lateFrames;
    // The last ksWaitTime's answer, repeated by ksIsDelayTime until the next ksWaitTime.
    bool late = false;
    // The store behind every file function. Exists, ReadStored and ksCreateFile look names up in
    // it, and Store, AddFile and RemoveFile change it.
    DArchive archive;
    CFileManager files;
    // A single counter shared by every Kind, never reset or reused. Handles of different kinds
    // never collide, and a destroyed handle is never issued again, so a stale handle is always
    // reported as not live.
    int nextId = 1;
    // Stamped on a sprite when it is made, when its level changes and when it is shown. Within one
    // level, DrawOrder puts a higher stamp later.
    uint64_t nextOrder = 1;
    std::map<ksHandle, Image> images;
    std::unordered_map<ksHandle, Sprite> sprites;  // DrawOrder gives them in order
    std::map<ksHandle, CharSet> chars;
    // Reference pointers to the files ksCreateFile opened, keyed by handle. ~Impl clears them
    // before finalising the file manager.
    std::map<ksHandle, DRefPtr<CScriptFile>> openFiles;
    std::map<ksHandle, Stream> streams;
    std::map<ksHandle, std::string> sounds;
    std::map<ksHandle, std::string> wipes;
    // Each connection's port, the only thing kept of it.
    std::map<ksHandle, int> nets;
    // The index into devices that each input handle stands for. Devices are only ever appended, so
    // a stored index stays valid.
    std::map<ksHandle, int> inputs;
    std::vector<Device> devices;
    // Scripted mouse events sorted by frame. Entries before mouseTaken have already been moved to
    // the queue.
    std::vector<MouseEvent> mouseScript;
    size_t mouseTaken = 0;
    // The events released by the last ksClearMouse; ksGetMouse hands them out from mouseRead on.
    std::vector<MouseEvent> mouseQueue;
    size_t mouseRead = 0;

    // The archive is marked open before anything is stored in it. Device 0 is the keyboard, which
    // ksGetInputKeyboard returns, so pads added by AddPad start at index 1.
    explicit Impl(FakeHost& h) : host(h)
    {
        archive.MarkOpen();
        files.Initialize();
        devices.push_back(Device{"Keyboard", {}, 0, 0, 0});
    }
    ~Impl()
    {
        // The open files are released before files.Finalize runs, so that none of them outlives
        // the manager that opened them.
        openFiles.clear();
        files.Finalize();
    }

    // Example: Record("kstsSetSpritePos", "#%d %d %d", 3, 10, 20) stores "kstsSetSpritePos #3 10
    // 20". The per-name counter is always bumped, but the text is built only while recording.
    void Record(const char* name, const char* format = nullptr, ...) __attribute__((format(printf, 3, 4)))
    {
        ++callCount;
        // Compared by pointer: a run of calls to one function passes the same __func__ literal, so
        // the counter is hashed once per run instead of once per call.
        if (name != lastName) {
            lastCount = &counts[name];
            lastName = name;
        }
        ++*lastCount;
        if (!recording)
            return;
        std::string line = name;
        if (format) {
            va_list args;
            va_start(args, format);
            line += " " + Format(format, args);
            va_end(args);
        }
        calls.push_back(line);
    }
    void Error(const std::string& text) { errors.push_back(text); }

    // Counts the kind and returns a fresh handle from the shared id counter. Every creating
    // function calls this only after its checks pass, so failed creations never show in Made.
    ksHandle Make(Kind kind)
    {
        ++made[static_cast<int>(kind)];
        return HandleOf(nextId++);
    }

    // A null handle is refused quietly (the engine refuses it with a log
    // line); any other handle that is not live is an error of the caller.
    template <class Map>
    typename Map::mapped_type* Find(Map& map, ksHandle handle, const char* function)
    {
        if (!handle)
            return nullptr;
        auto found = map.find(handle);
        if (found == map.end()) {
            // A handle below kHandleBase shows as "#0" in the message, as Id gives 0 for it.
            Error(std::string(function) + ": not a live handle #" + std::to_string(FakeHost::Id(handle)));
            return nullptr;
        }
        return &found->second;
    }
    // Behaves like Find: a null handle is ignored, and a handle that is not live is logged. Only a
    // live handle is erased and counted, so destroying a handle twice logs an error and is counted
    // once.
    template <class Map>
    void Destroy(Map& map, ksHandle handle, Kind kind, const char* function)
    {
        if (!handle)
            return;
        auto found = map.find(handle);
        if (found == map.end()) {
            Error(std::string(function) + ": not a live handle #" + std::to_string(FakeHost::Id(handle)));
            return;
        }
        map.erase(found);
        ++destroyed[static_cast<int>(kind)];
    }

    // Every archive lookup and store goes through this conversion, so a name is found under the
    // same form it was stored in; a null path becomes the empty name.
    static std::string EntryName(const char* path)
    {
        char name[DPATH_BUFFER];
        DpathCopyConvSlash(name, path ? path : "");
        return name;
    }
    // Null paths and paths longer than DARCHIVE_NAME_MAX are refused before they are copied into
    // the DPATH_BUFFER array.
    bool Exists(const char* path)
    {
        if (!path || std::strlen(path) > static_cast<size_t>(DARCHIVE_NAME_MAX))
            return false;
        return !archive.Find(EntryName(path).c_str()).IsEmpty();
    }
    // The whole of a stored file, or false.
    bool ReadStored(const char* path, std::vector<uint8_t>& out)
    {
        DFile file;
        if (!Exists(path) || !archive.OpenFile(EntryName(path).c_str(), file))
            return false;
        // A negative size fails, and a zero size succeeds with an empty vector and no read. A
        // short read fails, but leaves out resized to the full size.
        int32_t size = file.GetSize();
        out.resize(size > 0 ? static_cast<size_t>(size) : 0);
        return size >= 0 && (size == 0 || file.Read(out.data(), size) == size);
    }
    void Store(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        DFile data;
        int32_t size = static_cast<int32_t>(bytes.size());
        // A memory file needs at least one byte, so an empty file is backed by one byte. The view
        // opened over it below covers only size bytes, so the entry still reads as empty.
        data.OpenMemory(size > 0 ? size : 1, DFILE_READ | DFILE_WRITE);
        if (size > 0)
            data.Write(bytes.data(), size);
        DFile view;
        view.OpenView(data, 0, size);
        std::string entry = EntryName(name.c_str());
        // A name not yet stored is added; an existing one has its contents replaced. Storing the
        // same name twice keeps the second contents.
        if (archive.Find(entry.c_str()).IsEmpty())
            archive.AddEntry(entry.c_str(), view);
        else
            archive.SetEntryFile(entry.c_str(), view);
    }

    // Input handle to index to device. A null or stale handle gives null, and a stale one is also
    // logged by Find.
    Device* DeviceOf(ksHandle input, const char* function)
    {
        int* index = Find(inputs, input, function);
        return index ? &devices[static_cast<size_t>(*index)] : nullptr;
    }
    uint64_t ScriptedStates(const Device& device) const
    {
        // upper_bound finds the first entry after the current frame, and the entry before it is
        // the one in force. With script {10: 0x1, 20: 0x0}, frame 5 gives 0 (no entry yet), frame
        // 15 gives 0x1 and frame 20 gives 0.
        auto it = device.script.upper_bound(frame);
        return it == device.script.begin() ? 0 : std::prev(it)->second;
    }

    void EndFrame()
    {
        if (frameHook)
            frameHook(frame);
        ++frame;
        // A zero or negative fps would divide by zero, so it falls back to 16 ms a frame.
        milliseconds += fps > 0 ? 1000 / fps : 16;
    }
    // Reports both an explicit exit (ksExit or RequestExit) and reaching the scripted exit frame.
    bool ExitWanted() const { return exitRequested || frame >= exitFrame; }
};

namespace {

// Null when no host exists. The stubs check for that, but the modelled functions below dereference
// it directly, so they must only run while a host is alive.
FakeHost::Impl* I() { return g_current ? &g_current->impl() : nullptr; }

}  // namespace

// Every host function as a recording function that does nothing and returns
// 0 or null; the host installs these first, then its models over them.
namespace fakehost_stub {
// For every row of the host table, defines a function with that row's exact signature. It records
// only the name, with no arguments, and returns Zero of the result type.
#define KS_HOST_FN(family, result, name, parameters) \
    result KSAPI name parameters                     \
    {                                                \
        if (I())                                     \
            I()->Record(#name);                      \
        return Zero<result>();                       \
    }
#include "hostapi/ks_hostapi_rows.h"
#undef KS_HOST_FN
}  // namespace fakehost_stub

// The modelled host functions, named as their exports.
namespace fakehost_fn {

using Kind = FakeHost::Kind;

// --- Window and application ---
int32_t KSAPI ksSetTitle(const char* text)
{
    // The call is recorded with its argument before the state changes, and so are the other
    // modelled functions; a null text is recorded and stored as empty.
    I()->Record(__func__, "%s", text ? text : "");
    I()->title = text ? text : "";
    return 1;
}
// Answers come from the queue set by AnswerMessages, one per call and in order; with the queue
// empty the answer is 0.
int32_t KSAPI ksMessage(const char* text, const char* caption, int32_t yesNo)
{
    I()->Record(__func__, "%s", text ? text : "");
    FakeHost::Impl& h = *I();
    h.messages.push_back({text ? text : "", caption ? caption : "", yesNo});
    int32_t answer = 0;
    if (!h.answers.empty()) {
        answer = h.answers.front();
        h.answers.erase(h.answers.begin());
    }
    return answer;
}
// Only sets the flag. The run ends when the game next asks ksIsExit or ksWaitEvent, both of which
// then answer 1.
void KSAPI ksExit()
{
    I()->Record(__func__);
    I()->exitRequested = true;
}
int32_t KSAPI ksIsExit()
{
    I()->Record(__func__);
    return I()->ExitWanted() ? 1 : 0;
}
void KSAPI ksAddWndProc(KsWndProcHook hook)
{
    I()->Record(__func__);
    I()->hooks.push_back(hook);
}
// Removes only the first matching hook, so a hook added twice must be removed twice; a hook that
// is not there is ignored without an error.
void KSAPI ksDelWndProc(KsWndProcHook hook)
{
    I()->Record(__func__);
    auto& hooks = I()->hooks;
    auto found = std::find(hooks.begin(), hooks.end(), hook);
    if (found != hooks.end())
        hooks.erase(found);
}
void KSAPI ksGetWindowSize(int32_t* width, int32_t* height)
{
    I()->Record(__func__);
    if (width)
        *width = I()->windowWidth;
    if (height)
        *height = I()->windowHeight;
}
int32_t KSAPI ksSetFullscreen(int32_t on)
{
    I()->Record(__func__, "%d", on);
    I()->fullscreen = on != 0;
    return 1;
}
int32_t KSAPI ksIsFullscreen()
{
    I()->Record(__func__);
    return I()->fullscreen ? 1 : 0;
}
void KSAPI ksSetCopyright(const char* text)
{
    I()->Record(__func__, "%s", text ? text : "");
    I()->copyright = text ? text : "";
}
int32_t KSAPI ksSetDataFile(const char* path)
{
    I()->Record(__func__, "%s", path ? path : "");
    // A null or empty path clears the data file and succeeds.
    if (!path || !*path) {
        I()->dataFile.clear();
        return 1;
    }
    // A path not in the archive fails and leaves the previous data file in place.
    if (!I()->Exists(path))
        return 0;
    I()->dataFile = path;
    return 1;
}
// Always the smaller bound: ksRandom(1, 6) and ksRandom(6, 1) both give 1, so any choice made
// through it is the same on every run.
int32_t KSAPI ksRandom(int32_t a, int32_t b)
{
    I()->Record(__func__, "%d %d", a, b);
    return std::min(a, b);
}

// --- Time ---
void KSAPI ksSetFPS(int32_t fps)
{
    I()->Record(__func__, "%d", fps);
    I()->fps = fps;
}
int32_t KSAPI ksWaitTime()
{
    I()->Record(__func__);
    FakeHost::Impl& h = *I();
    // Lateness is decided for the frame that is now ending, before EndFrame moves the counter, so
    // SetLateFrames({0}) makes the very first ksWaitTime return 1.
    h.late = std::find(h.lateFrames.begin(), h.lateFrames.end(), h.frame) != h.lateFrames.end();
    I()->EndFrame();
    return h.late ? 1 : 0;
}
int32_t KSAPI ksIsDelayTime()
{
    I()->Record(__func__);
    return I()->late ? 1 : 0;
}
int32_t KSAPI ksGetTimeCount()
{
    I()->Record(__func__);
    return I()->milliseconds;
}
void KSAPI ksClearTime() { I()->Record(__func__); }
// Moves the clock but not the frame, so waiting on events never triggers the frame hook or
// scripted input.
int32_t KSAPI ksWaitEvent(int32_t milliseconds)
{
    I()->Record(__func__, "%d", milliseconds);
    if (milliseconds > 0)
        I()->milliseconds += milliseconds;
    return I()->ExitWanted() ? 1 : 0;
}
// Ends a frame like ksWaitTime, but it never consults lateFrames and it leaves late unchanged.
int32_t KSAPI kstsRenderWait()
{
    I()->Record(__func__);
    I()->EndFrame();
    return 1;
}
// Draws nothing and moves no frame; only the wait functions advance time.
int32_t KSAPI kstsRender()
{
    I()->Record(__func__);
    return 1;
}

// --- Paths and files ---
void KSAPI ksMargePath(char* out, const char* folder, const char* name, const char* extension)
{
    I()->Record(__func__, "%s %s", name ? name : "", extension ? extension : "");
    // The folder is not recorded, only the name and extension; a null out buffer skips the merge
    // but the call is still recorded.
    if (out)
        DpathMarge(out, folder ? folder : "", name, extension);
}
int32_t KSAPI ksIsFileExist(const char* path)
{
    I()->Record(__func__, "%s", path ? path : "");
    return I()->Exists(path) ? 1 : 0;
}
ksHandle KSAPI ksCreateFile(const char* path, int32_t mode)
{
    I()->Record(__func__, "%s %d", path ? path : "", mode);
    FakeHost::Impl& s = *I();
    // The file manager opens the name against the archive, with this host's scratch folder given
    // as the folder argument.
    DRefPtr<CScriptFile> file = s.files.Open(path, g_current->ScratchFolder().c_str(), &s.archive, mode);
    // A failed open returns null before Make, so Made(File) counts only files that actually
    // opened.
    if (!file)
        return nullptr;
    ksHandle handle = s.Make(Kind::File);
    s.openFiles[handle] = file;
    return handle;
}
void KSAPI ksDestroyFile(ksHandle file)
{
    I()->Record(__func__, "#%d", FakeHost::Id(file));
    I()->Destroy(I()->openFiles, file, Kind::File, __func__);
}
// Null for a null handle quietly, and null with a logged error for a handle that is not live.
CScriptFile* FileOf(ksHandle file, const char* function)
{
    DRefPtr<CScriptFile>* f = I()->Find(I()->openFiles, file, function);
    return f ? f->Get() : nullptr;
}
// A call of a file function with only the handle to record: recorded, then
// the file (null for none).
CScriptFile* RecordedFile(ksHandle file, const char* function)
{
    I()->Record(function, "#%d", FakeHost::Id(file));
    return FileOf(file, function);
}
int32_t KSAPI ksReadFileNumber(int32_t* out, ksHandle file)
{
    CScriptFile* f = RecordedFile(file, __func__);
    uint8_t bytes[4];
    // Four bytes read as a little-endian integer: the bytes 01 00 00 00 give 1. A short read or a
    // null out returns 0 and leaves *out unchanged.
    if (!f || !out || !f->ReadData(bytes, 4))
        return 0;
    *out = ReadLeI32(bytes);
    return 1;
}
int32_t KSAPI ksReadFileFloat(float* out, ksHandle file)
{
    CScriptFile* f = RecordedFile(file, __func__);
    uint8_t bytes[4];
    if (!f || !out || !f->ReadData(bytes, 4))
        return 0;
    // The four bytes are taken as the float's bit pattern, so 00 00 80 3F gives 1.0f.
    const uint32_t bits = ReadLe32(bytes);
    std::memcpy(out, &bits, 4);
    return 1;
}
// Records its count ahead of the handle, so it records the call itself instead of going through
// RecordedFile.
int32_t KSAPI ksReadFileData(void* out, int32_t count, ksHandle file)
{
    I()->Record(__func__, "%d #%d", count, FakeHost::Id(file));
    CScriptFile* f = FileOf(file, __func__);
    return f && out && f->ReadData(out, count) ? 1 : 0;
}
char* KSAPI ksReadFileLine(ksHandle file)
{
    CScriptFile* f = RecordedFile(file, __func__);
    // ReadString(true) is the line form and ReadString(false) the string form. The const_cast
    // matches the host signature, which returns char*.
    return f ? const_cast<char*>(f->ReadString(true)) : nullptr;
}
char* KSAPI ksReadFileString(ksHandle file)
{
    CScriptFile* f = RecordedFile(file, __func__);
    return f ? const_cast<char*>(f->ReadString(false)) : nullptr;
}
int32_t KSAPI ksWriteFileData(ksHandle file, const void* bytes, int32_t count)
{
    I()->Record(__func__, "#%d %d", FakeHost::Id(file), count);
    CScriptFile* f = FileOf(file, __func__);
    return f && f->WriteData(bytes, count) ? 1 : 0;
}
int32_t KSAPI ksWriteFileLine(ksHandle file, const char* text)
{
    CScriptFile* f = RecordedFile(file, __func__);
    return f && f->WriteString(text, true) ? 1 : 0;
}
int32_t KSAPI ksWriteFileString(ksHandle file, const char* text)
{
    CScriptFile* f = RecordedFile(file, __func__);
    return f && f->WriteString(text, false) ? 1 : 0;
}
int32_t KSAPI ksGetFileSize(ksHandle file)
{
    CScriptFile* f = RecordedFile(file, __func__);
    return f ? f->GetSize() : 0;
}
// The offset and origin go straight to the file's Seek; 0 means no file or a failed seek.
int32_t KSAPI ksSeekFile(ksHandle file, int32_t offset, int32_t origin)
{
    I()->Record(__func__, "#%d %d %d", FakeHost::Id(file), offset, origin);
    CScriptFile* f = FileOf(file, __func__);
    return f && f->Seek(offset, origin) ? 1 : 0;
}
int32_t KSAPI ksTellFile(ksHandle file)
{
    CScriptFile* f = RecordedFile(file, __func__);
    return f ? f->Tell() : 0;
}
void KSAPI ksRewindFile(ksHandle file)
{
    if (CScriptFile* f = RecordedFile(file, __func__))
        f->Rewind();
}

// --- TSS images and wipes ---
ksHandle NewImage(int32_t width, int32_t height, bool dynamic)
{
    // Both sides must lie within 1..8192; anything else returns null without making a handle. The
    // pixels start as all zero, so every channel, alpha included, is 0.
    if (width <= 0 || height <= 0 || width > 8192 || height > 8192)
        return nullptr;
    ksHandle handle = I()->Make(Kind::Image);
    FakeHost::Image& image = I()->images[handle];
    image.width = width;
    image.height = height;
    // While pixels are off the image keeps its size but has an empty buffer, which every pixel
    // writer here checks.
    if (I()->pixels)
        image.rgba.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0);
    image.dynamic = dynamic;
    return handle;
}
ksHandle KSAPI kstsCreateImage(int32_t width, int32_t height)
{
    I()->Record(__func__, "%d %d", width, height);
    return NewImage(width, height, false);
}
ksHandle KSAPI kstsCreateDynamicImage(int32_t width, int32_t height)
{
    I()->Record(__func__, "%d %d", width, height);
    return NewImage(width, height, true);
}
// format1 and format2 are recorded nowhere and play no part; only the name and flags shape the
// result.
ksHandle KSAPI kstsLoadImage(int32_t format1, int32_t format2, const char* name, int32_t flags)
{
    I()->Record(__func__, "%s", name ? name : "");
    std::vector<uint8_t> bytes;
    if (!I()->ReadStored(name, bytes) || bytes.empty())
        return nullptr;
    // The stored bytes are copied into a writable memory file and rewound, because DimgLoad
    // decodes from a DFile.
    DFile file;
    file.OpenMemory(static_cast<int32_t>(bytes.size()), DFILE_READ | DFILE_WRITE);
    file.Write(bytes.data(), static_cast<int32_t>(bytes.size()));
    file.Seek(DFILE_SEEK_SET, 0);
    DMemImage decoded;
    if (!DimgLoad(file, decoded))
        return nullptr;
    // The pixels as the engine's loader makes them, with its own blit cells:
    // flag 2 takes the colour from the left half and 255 - green of the right
    // half (the mask) as alpha, flag 1 the file's alpha inverted (the readers
    // keep PNG alpha inverted), no flag opaque.
    const int32_t w = decoded.GetWidth(), h = decoded.GetHeight();
    // With flag 2 the file holds colour and mask side by side, so the image is half as wide: a
    // 64-pixel-wide file gives a 32-pixel-wide image, with the mask read from column 32 on.
    const int32_t side = (flags & 2) ? w / 2 : w;
    DMemImage made;
    if (side <= 0 || h <= 0 || !made.Create(static_cast<uint32_t>(side), static_cast<uint32_t>(h), DPF_BGRA32))
        return nullptr;
    const uint32_t uw = static_cast<uint32_t>(side), uh = static_cast<uint32_t>(h);
    if (flags & 2) {
        DimgCopyConvert(made, decoded, uw, uh, 0, 0, 0, 0);
        DimgBltAlphaFromGreen(made, decoded, 0, 0, uw, uh, side, 0, uw, uh);
    } else if (flags & 1) {
        DimgCopyConvert(made, decoded, uw, uh, 0, 0, 0, 0);
    } else {
        DimgCopyColorConstAlpha(made, decoded, uw, uh, 0, 0, 0, 0, 255);
    }
    ksHandle handle = NewImage(side, h, false);
    if (!handle)
        return nullptr;
    FakeHost::Image& image = I()->images[handle];
    image.name = name;
    // Flags 1 and 2 both invert the alpha on the way out. With neither flag the alpha is copied,
    // and DimgCopyColorConstAlpha has set it to 255.
    const bool invert = (flags & 3) != 0;
    // Each pixel is converted from B, G, R, A to R, G, B, A; the empty-buffer test skips the copy
    // while pixels are off.
    for (int32_t y = 0; y < h && !image.rgba.empty(); ++y) {
        for (int32_t x = 0; x < side; ++x) {
            const uint8_t* p = made.GetPixelAddress(x, y);  // B, G, R, A
            uint8_t* q = &image.rgba[(static_cast<size_t>(y) * side + x) * 4];
            q[0] = p[2], q[1] = p[1], q[2] = p[0];
            q[3] = invert ? static_cast<uint8_t>(255 - p[3]) : p[3];
        }
    }
    return handle;
}
// Sprites that show this image get their image reset to null first, so they outlive it without
// keeping a destroyed handle. A handle that is not live leaves the sprites untouched and is logged
// by Destroy.
void KSAPI kstsDestroyImage(ksHandle image)
{
    I()->Record(__func__, "#%d", FakeHost::Id(image));
    if (I()->images.count(image))
        for (auto& sprite : I()->sprites)
            if (sprite.second.image == image)
                sprite.second.image = nullptr;
    I()->Destroy(I()->images, image, Kind::Image, __func__);
}
void KSAPI kstsGetImageSize(KsSize* out, ksHandle image)
{
    I()->Record(__func__, "#%d", FakeHost::Id(image));
    if (FakeHost::Image* i = I()->Find(I()->images, image, __func__))
        if (out)
            *out = {i->width, i->height};
}
void FillRect(FakeHost::Image& image, int32_t x, int32_t y, int32_t w, int32_t h, const uint8_t rgba[4])
{
    if (image.rgba.empty())
        return;
    // Clipped to the image, with the far edges summed in 64 bits so that a huge width cannot
    // overflow. x = -5, w = 10 on an 8-pixel-wide image fills columns 0 to 4; a zero or negative
    // width or height fills nothing.
    int32_t x0 = std::max(x, 0), y0 = std::max(y, 0);
    int32_t x1 = std::min<int64_t>(int64_t(x) + w, image.width), y1 = std::min<int64_t>(int64_t(y) + h, image.height);
    for (int32_t yy = y0; yy < y1; ++yy)
        for (int32_t xx = x0; xx < x1; ++xx)
            std::memcpy(&image.rgba[(static_cast<size_t>(yy) * image.width + xx) * 4], rgba, 4);
}
void KSAPI kstsFillImage(ksHandle image, float r, float g, float b, float a)
{
    I()->Record(__func__, "#%d %g %g %g %g", FakeHost::Id(image), r, g, b, a);
    if (FakeHost::Image* i = I()->Find(I()->images, image, __func__)) {
        // Each channel goes through Byte, so 1.0 becomes 255 and values outside 0..1 are clamped.
        const uint8_t rgba[4] = {Byte(r), Byte(g), Byte(b), Byte(a)};
        FillRect(*i, 0, 0, i->width, i->height, rgba);
    }
}
void KSAPI kstsFillImageRect(ksHandle image, int32_t x, int32_t y, int32_t w, int32_t h, float r, float g, float b,
                             float a)
{
    // Records the rectangle but not the colour.
    I()->Record(__func__, "#%d %d %d %d %d", FakeHost::Id(image), x, y, w, h);
    if (FakeHost::Image* i = I()->Find(I()->images, image, __func__)) {
        const uint8_t rgba[4] = {Byte(r), Byte(g), Byte(b), Byte(a)};
        FillRect(*i, x, y, w, h, rgba);
    }
}
// Only checks that the name is stored; the wipe keeps its name and nothing is read from it.
ksHandle KSAPI kstsLoadWipe(const char* name)
{
    I()->Record(__func__, "%s", name ? name : "");
    if (!I()->Exists(name))
        return nullptr;
    ksHandle handle = I()->Make(Kind::Wipe);
    I()->wipes[handle] = name;
    return handle;
}
void KSAPI kstsDestroyWipe(ksHandle wipe)
{
    I()->Record(__func__, "#%d", FakeHost::Id(wipe));
    I()->Destroy(I()->wipes, wipe, Kind::Wipe, __func__);
}

// --- TSS sprites ---
FakeHost::Sprite* SpriteOf(ksHandle sprite, const char* function)
{
    FakeHost::Impl* i = I();
    // A repeat call on the cached sprite skips both the lookup and the error path. Only a
    // successful lookup fills the cache, so a null or stale handle never hits it.
    if (sprite && sprite == i->lastSprite)
        return i->lastSpriteAt;
    FakeHost::Sprite* s = i->Find(i->sprites, sprite, function);
    if (s)
        i->lastSprite = sprite, i->lastSpriteAt = s;
    return s;
}
// A sprite getter's call: recorded, then the field's value (0 for no sprite).
template <class T>
T SpriteField(ksHandle sprite, const char* function, T FakeHost::Sprite::*field)
{
    // field is a member pointer such as &Sprite::level. A null or stale sprite gives a
    // value-initialised T, which is 0.
    I()->Record(function, "#%d", FakeHost::Id(sprite));
    FakeHost::Sprite* s = SpriteOf(sprite, function);
    return s ? s->*field : T();
}
// A sprite getter with an out value: recorded, then *out = get(sprite) where
// both are there.
template <class T, class Get>
void SpriteOut(T* out, ksHandle sprite, const char* function, Get get) {
    // Both the sprite and out must be there, otherwise out is left as it was.
    I()->Record(function, "#%d", FakeHost::Id(sprite));
    if (FakeHost::Sprite* s = SpriteOf(sprite, function))
        if (out)
            *out = get(*s);
}
// Fails with null, and no handle made, when the image is not live. The new sprite takes the
// image's size as both its size and its map.
ksHandle KSAPI kstsCreateSprite(ksHandle image, int32_t level, int32_t flags)
{
    I()->Record(__func__, "#%d %d %d", FakeHost::Id(image), level, flags);
    FakeHost::Image* i = I()->Find(I()->images, image, __func__);
    if (!i)
        return nullptr;
    ksHandle handle = I()->Make(Kind::Sprite);
    FakeHost::Sprite& s = I()->sprites[handle];
    s.image = image;
    s.level = level;
    s.width = i->width;
    s.height = i->height;
    s.map = {0, 0, i->width, i->height};
    // Flags 2 creates a hidden sprite; every other flags value creates a shown one.
    s.shown = flags != 2;
    // A new sprite gets the highest stamp, so it draws after everything already on its level.
    s.order = I()->nextOrder++;
    return handle;
}
void KSAPI kstsDestroySprite(ksHandle sprite)
{
    I()->Record(__func__, "#%d", FakeHost::Id(sprite));
    auto& sprites = I()->sprites;
    // Parent links are fixed up only for a live sprite; Destroy below still logs a handle that is
    // not live.
    auto found = sprites.find(sprite);
    if (found != sprites.end()) {
        // Its children become roots; its parent loses a child.
        if (found->second.children > 0)
            for (auto& other : sprites)
                if (other.second.parent == sprite)
                    other.second.parent = nullptr;
        // The parent is always live here, because destroying a parent turns all its children into
        // roots; that is why at() cannot throw.
        if (ksHandle parent = found->second.parent)
            --sprites.at(parent).children;
    }
    // The cache is reset before the erase, so SpriteOf cannot return the erased element.
    if (sprite == I()->lastSprite)
        I()->lastSprite = nullptr;
    I()->Destroy(sprites, sprite, Kind::Sprite, __func__);
}
// A null parent detaches the sprite and makes it a root. The children counters are moved from the
// old parent to the new one only after every check has passed.
void KSAPI kstsConnectSprite(ksHandle sprite, ksHandle parent)
{
    I()->Record(__func__, "#%d #%d", FakeHost::Id(sprite), FakeHost::Id(parent));
    FakeHost::Sprite* s = SpriteOf(sprite, __func__);
    if (!s)
        return;
    // A stale parent handle is logged by SpriteOf and leaves the sprite as it was.
    if (parent && !SpriteOf(parent, __func__))
        return;
    // Walks up from the new parent to its root. If A is B's parent, connecting A under B walks B,
    // then A, finds A and refuses, leaving both unchanged.
    for (ksHandle p = parent; p; p = I()->sprites[p].parent)
        if (p == sprite) {
            I()->Error("kstsConnectSprite: a sprite would become its own ancestor");
            return;
        }
    if (s->parent)
        --I()->sprites.at(s->parent).children;
    if (parent)
        ++I()->sprites.at(parent).children;
    s->parent = parent;
}
int32_t KSAPI kstsGetSpriteLevel(ksHandle sprite)
{
    return SpriteField(sprite, __func__, &FakeHost::Sprite::level);
}
// Returns 0 only for a missing sprite.
int32_t KSAPI kstsSetSpriteLevel(ksHandle sprite, int32_t level)
{
    I()->Record(__func__, "#%d %d", FakeHost::Id(sprite), level);
    FakeHost::Sprite* s = SpriteOf(sprite, __func__);
    if (!s)
        return 0;
    // The stamp changes only when the level really changes, which puts the sprite last on its new
    // level. Setting the same level again keeps its place.
    if (s->level != level) {
        s->level = level;
        s->order = I()->nextOrder++;
    }
    return 1;
}
int32_t KSAPI kstsIsSpriteDraw(ksHandle sprite)
{
    I()->Record(__func__, "#%d", FakeHost::Id(sprite));
    FakeHost::Sprite* s = SpriteOf(sprite, __func__);
    return s && s->shown ? 1 : 0;
}
void KSAPI kstsSetSpriteDraw(ksHandle sprite, int32_t show)
{
    I()->Record(__func__, "#%d %d", FakeHost::Id(sprite), show);
    if (FakeHost::Sprite* s = SpriteOf(sprite, __func__)) {
        s->shown = show != 0;
        // Showing restamps even a sprite that is already shown, moving it last on its level.
        // Hiding keeps the stamp, so a sprite hidden and shown again also moves last.
        if (show)
            s->order = I()->nextOrder++;
    }
}
void KSAPI kstsGetSpritePos(KsPoint* out, ksHandle sprite)
{
    SpriteOut(out, sprite, __func__, [](const FakeHost::Sprite& s) { return KsPoint{s.x, s.y}; });
}
void KSAPI kstsGetSpriteAbsPos(KsPoint* out, ksHandle sprite)
{
    I()->Record(__func__, "#%d", FakeHost::Id(sprite));
    FakeHost::Sprite* s = SpriteOf(sprite, __func__);
    if (!s || !out)
        return;
    // Sums the positions up the parent chain: a child at (3, 4) under a parent at (10, 20) gives
    // (13, 24). Pivot, size and rotation play no part.
    KsPoint p = {0, 0};
    for (ksHandle h = sprite; h; h = I()->sprites[h].parent) {
        p.x += I()->sprites[h].x;
        p.y += I()->sprites[h].y;
    }
    *out = p;
}
void KSAPI kstsSetSpritePos(ksHandle sprite, int32_t x, int32_t y)
{
    I()->Record(__func__, "#%d %d %d", FakeHost::Id(sprite), x, y);
    if (FakeHost::Sprite* s = SpriteOf(sprite, __func__))
        s->x = x, s->y = y;
}
void KSAPI kstsGetSpriteSize(KsSize* out, ksHandle sprite)
{
    SpriteOut(out, sprite, __func__, [](const FakeHost::Sprite& s) {
        return KsSize{s.width, s.height};
    });
}
void KSAPI kstsSetSpriteSize(ksHandle sprite, int32_t width, int32_t height)
{
    I()->Record(__func__, "#%d %d %d", FakeHost::Id(sprite), width, height);
    if (FakeHost::Sprite* s = SpriteOf(sprite, __func__))
        s->width = width, s->height = height;
}
void KSAPI kstsGetSpriteMap(KsRect* out, ksHandle sprite)
{
    SpriteOut(out, sprite, __func__, [](const FakeHost::Sprite& s) { return s.map; });
}
void KSAPI kstsSetSpriteMap(ksHandle sprite, int32_t x, int32_t y, int32_t width, int32_t height)
{
    I()->Record(__func__, "#%d %d %d %d %d", FakeHost::Id(sprite), x, y, width, height);
    if (FakeHost::Sprite* s = SpriteOf(sprite, __func__))
        s->map = {x, y, width, height};
}
void KSAPI kstsSetSpritePivot(ksHandle sprite, float px, float py)
{
    I()->Record(__func__, "#%d %g %g", FakeHost::Id(sprite), px, py);
    if (FakeHost::Sprite* s = SpriteOf(sprite, __func__))
        s->pivotX = px, s->pivotY = py;
}
int32_t KSAPI kstsGetSpriteBlend(ksHandle sprite)
{
    return SpriteField(sprite, __func__, &FakeHost::Sprite::blend);
}
void KSAPI kstsSetSpriteBlend(ksHandle sprite, int32_t mode)
{
    // Modes outside 0..7 are recorded and then ignored, so the previous blend stays.
    I()->Record(__func__, "#%d %d", FakeHost::Id(sprite), mode);
    if (FakeHost::Sprite* s = SpriteOf(sprite, __func__))
        if (mode >= 0 && mode <= 7)
            s->blend = mode;
}
float KSAPI kstsGetSpriteAlphaTest(ksHandle sprite)
{
    return SpriteField(sprite, __func__, &FakeHost::Sprite::alphaTest);
}
void KSAPI kstsSetSpriteAlphaTest(ksHandle sprite, float value)
{
    I()->Record(__func__, "#%d %g", FakeHost::Id(sprite), value);
    if (FakeHost::Sprite* s = SpriteOf(sprite, __func__))
        s->alphaTest = value;
}
// Writes count channels starting at channel first, so RGB leaves alpha alone and A writes only
// channel 3. A corner outside 0..3 is ignored.
void SetColor(ksHandle sprite, int32_t corner, const float* rgba, int first, int count, const char* function)
{
    FakeHost::Sprite* s = SpriteOf(sprite, function);
    if (!s || corner < 0 || corner > 3)
        return;
    for (int c = first; c < first + count; ++c)
        s->color[corner][c] = rgba[c - first];
}
void KSAPI kstsSetSpriteColorRGBA(ksHandle sprite, int32_t corner, float r, float g, float b, float a)
{
    I()->Record(__func__, "#%d %d %g %g %g %g", FakeHost::Id(sprite), corner, r, g, b, a);
    const float rgba[4] = {r, g, b, a};
    SetColor(sprite, corner, rgba, 0, 4, __func__);
}
void KSAPI kstsSetSpriteColorRGB(ksHandle sprite, int32_t corner, float r, float g, float b)
{
    I()->Record(__func__, "#%d %d %g %g %g", FakeHost::Id(sprite), corner, r, g, b);
    const float rgb[3] = {r, g, b};
    SetColor(sprite, corner, rgb, 0, 3, __func__);
}
void KSAPI kstsSetSpriteColorA(ksHandle sprite, int32_t corner, float a)
{
    I()->Record(__func__, "#%d %d %g", FakeHost::Id(sprite), corner, a);
    // The single alpha value is passed as a one-element array starting at channel 3.
    SetColor(sprite, corner, &a, 3, 1, __func__);
}
// Every rotation back to none, as the engine resets the sprite's whole
// rotation matrix (the pivot stays).
void KSAPI kstsRotateSpriteNone(ksHandle sprite)
{
    I()->Record(__func__, "#%d", FakeHost::Id(sprite));
    if (FakeHost::Sprite* s = SpriteOf(sprite, __func__)) {
        s->rotationZ = 0;
        s->rotationY = 0;
    }
}
// Rotations add up: two calls of 45 give 90. Only kstsRotateSpriteNone brings them back to 0.
void KSAPI kstsRotateSpriteZ(ksHandle sprite, float degrees)
{
    I()->Record(__func__, "#%d %g", FakeHost::Id(sprite), degrees);
    if (FakeHost::Sprite* s = SpriteOf(sprite, __func__))
        s->rotationZ += degrees;
}

void KSAPI kstsRotateSpriteY(ksHandle sprite, float degrees)
{
    I()->Record(__func__, "#%d %g", FakeHost::Id(sprite), degrees);
    if (FakeHost::Sprite* s = SpriteOf(sprite, __func__))
        s->rotationY += degrees;
}
void KSAPI kstsSetSpriteNcMode(ksHandle sprite, int32_t on)
{
    I()->Record(__func__, "#%d %d", FakeHost::Id(sprite), on);
    if (FakeHost::Sprite* s = SpriteOf(sprite, __func__))
        s->nc = on != 0;
}
// Corners outside 0..3 are ignored; position and map are both stored per corner as an x, y pair.
void KSAPI kstsSetSpriteNcPos(ksHandle sprite, int32_t corner, float x, float y)
{
    I()->Record(__func__, "#%d %d %g %g", FakeHost::Id(sprite), corner, x, y);
    FakeHost::Sprite* s = SpriteOf(sprite, __func__);
    if (s && corner >= 0 && corner < 4)
        s->ncPos[corner][0] = x, s->ncPos[corner][1] = y;
}
void KSAPI kstsSetSpriteNcImageMap(ksHandle sprite, int32_t corner, int32_t u, int32_t v)
{
    I()->Record(__func__, "#%d %d %d %d", FakeHost::Id(sprite), corner, u, v);
    FakeHost::Sprite* s = SpriteOf(sprite, __func__);
    if (s && corner >= 0 && corner < 4)
        s->ncMap[corner][0] = u, s->ncMap[corner][1] = v;
}

// --- Characters ---
ksHandle KSAPI ksCreateChar(const char* face, int32_t size, int32_t weight, int32_t italic, int32_t fixedPitch,
                            int32_t flags)
{
    // Italic, fixed pitch and flags play no part, and only the face, size and weight are recorded.
    I()->Record(__func__, "%s %d %d", face ? face : "", size, weight);
    const auto& missing = I()->missingFonts;
    // A negative size is a character height, as the engine takes it.
    if (size < 0)
        size = size == INT32_MIN ? 0 : -size;
    // A zero size, a null face or a face listed by SetMissingFont gives null with no handle made.
    // INT32_MIN cannot be negated, so it becomes 0 and is refused here.
    if (!face || size == 0 || std::find(missing.begin(), missing.end(), face) != missing.end())
        return nullptr;
    ksHandle handle = I()->Make(Kind::Char);
    I()->chars[handle] = CharSet{face, size, 0};
    return handle;
}
void KSAPI ksDestroyChar(ksHandle charSet)
{
    I()->Record(__func__, "#%d", FakeHost::Id(charSet));
    I()->Destroy(I()->chars, charSet, Kind::Char, __func__);
}
int32_t KSAPI ksRenderChar(ksHandle charSet, int32_t code)
{
    I()->Record(__func__, "#%d %d", FakeHost::Id(charSet), code);
    CharSet* c = I()->Find(I()->chars, charSet, __func__);
    if (!c)
        return 0;
    // Stores the code for the box functions and kstsDrawChar; any code is accepted.
    c->code = code;
    return 1;
}
// The glyph box: half the size wide for a single byte, the size for a
// double-byte character; as high as the size.
KsSize CharBox(const CharSet& c) { return {c.code > 0xFF ? c.size : c.size / 2, c.size}; }
// Example: at size 16, code 65 gives an 8 x 16 box and code 300 gives 16 x 16. out is returned as
// given, also when nothing was written to it.
KsSize* KSAPI ksGetCharBoxSize(KsSize* out, ksHandle charSet)
{
    I()->Record(__func__, "#%d", FakeHost::Id(charSet));
    CharSet* c = I()->Find(I()->chars, charSet, __func__);
    if (c && out)
        *out = CharBox(*c);
    return out;
}
KsPoint* KSAPI ksGetCharDrawPos(KsPoint* out, ksHandle charSet)
{
    I()->Record(__func__, "#%d", FakeHost::Id(charSet));
    if (I()->Find(I()->chars, charSet, __func__) && out)
        *out = {0, 0};
    return out;
}
// The advance is the box's width across and 0 down, so text moves along one line by half the size
// for single-byte codes.
KsPoint* KSAPI ksGetCharFeedSize(KsPoint* out, ksHandle charSet)
{
    I()->Record(__func__, "#%d", FakeHost::Id(charSet));
    CharSet* c = I()->Find(I()->chars, charSet, __func__);
    if (c && out)
        *out = {CharBox(*c).width, 0};
    return out;
}
int32_t KSAPI ksGetCharHeight(ksHandle charSet)
{
    I()->Record(__func__, "#%d", FakeHost::Id(charSet));
    CharSet* c = I()->Find(I()->chars, charSet, __func__);
    return c ? c->size : 0;
}
void KSAPI kstsDrawChar(ksHandle image, int32_t x, int32_t y, ksHandle charSet)
{
    // The set is looked up before the call is recorded so that its code can go into the line; an
    // error for a bad set is therefore logged before the call appears.
    CharSet* c = I()->Find(I()->chars, charSet, __func__);
    I()->Record(__func__, "#%d %d %d %d", FakeHost::Id(image), x, y, c ? c->code : 0);
    FakeHost::Image* i = I()->Find(I()->images, image, __func__);
    if (!c || !i || i->rgba.empty())
        return;
    // The glyph is drawn as its clipped box, with only the alpha set to 255 and the colour
    // channels left as they were.
    KsSize box = CharBox(*c);
    int32_t x0 = std::max(x, 0), y0 = std::max(y, 0);
    int32_t x1 = std::min<int64_t>(int64_t(x) + box.width, i->width);
    int32_t y1 = std::min<int64_t>(int64_t(y) + box.height, i->height);
    for (int32_t yy = y0; yy < y1; ++yy)
        for (int32_t xx = x0; xx < x1; ++xx)
            i->rgba[(static_cast<size_t>(yy) * i->width + xx) * 4 + 3] = 255;
}

// --- Sounds and streams ---
ksHandle LoadSound(const char* name)
{
    // A sound is only its stored name: existence is checked, nothing is decoded, and the voice
    // count plays no part.
    if (!I()->Exists(name))
        return nullptr;
    ksHandle handle = I()->Make(Kind::Sound);
    I()->sounds[handle] = name;
    return handle;
}
ksHandle KSAPI ksLoadSound(const char* name, int32_t voices)
{
    I()->Record(__func__, "%s %d", name ? name : "", voices);
    return LoadSound(name);
}
ksHandle KSAPI ksLoadSound3D(const char* name)
{
    I()->Record(__func__, "%s", name ? name : "");
    return LoadSound(name);
}
void KSAPI ksDestroySound(ksHandle sound)
{
    I()->Record(__func__, "#%d", FakeHost::Id(sound));
    I()->Destroy(I()->sounds, sound, Kind::Sound, __func__);
}
void KSAPI ksPlaySound(ksHandle sound, int32_t flags)
{
    I()->Record(__func__, "#%d %d", FakeHost::Id(sound), flags);
    // Playing and stopping only check the handle, so a stale one is logged and nothing else
    // changes.
    I()->Find(I()->sounds, sound, __func__);
}
void KSAPI ksStopSound(ksHandle sound)
{
    I()->Record(__func__, "#%d", FakeHost::Id(sound));
    I()->Find(I()->sounds, sound, __func__);
}
ksHandle KSAPI ksCreateStream()
{
    I()->Record(__func__);
    ksHandle handle = I()->Make(Kind::Stream);
    I()->streams[handle] = Stream();
    return handle;
}
void KSAPI ksDestroyStream(ksHandle stream)
{
    I()->Record(__func__, "#%d", FakeHost::Id(stream));
    I()->Destroy(I()->streams, stream, Kind::Stream, __func__);
}
int32_t KSAPI ksAddStreamList(ksHandle stream, const char* name, int32_t repeat, float loopStart, int32_t flags)
{
    I()->Record(__func__, "#%d %s %d %g %d", FakeHost::Id(stream), name ? name : "", repeat, loopStart, flags);
    Stream* s = I()->Find(I()->streams, stream, __func__);
    // Refused after the stream has played, or when the name is not stored; the list keeps the
    // names in the order added.
    if (!s || s->played || !I()->Exists(name))
        return 0;
    s->list.push_back(name);
    return 1;
}
void KSAPI ksClearStreamList(ksHandle stream)
{
    I()->Record(__func__, "#%d", FakeHost::Id(stream));
    if (Stream* s = I()->Find(I()->streams, stream, __func__))
        s->list.clear();
}
// played stays set from here on: ksStopStream only checks the handle, so later ksAddStreamList
// calls keep failing.
void KSAPI ksPlayStream(ksHandle stream)
{
    I()->Record(__func__, "#%d", FakeHost::Id(stream));
    if (Stream* s = I()->Find(I()->streams, stream, __func__))
        s->played = true;
}
void KSAPI ksStopStream(ksHandle stream)
{
    I()->Record(__func__, "#%d", FakeHost::Id(stream));
    I()->Find(I()->streams, stream, __func__);
}

// --- Network ---
ksHandle KSAPI ksConnectNet(const char* host, int32_t port, int32_t wait)
{
    I()->Record(__func__, "%s %d %d", host ? host : "", port, wait);
    // Every connection succeeds whatever the host and port, and the port is the only part kept.
    ksHandle handle = I()->Make(Kind::Net);
    I()->nets[handle] = port;
    return handle;
}
void KSAPI ksDestroyNet(ksHandle net)
{
    I()->Record(__func__, "#%d", FakeHost::Id(net));
    I()->Destroy(I()->nets, net, Kind::Net, __func__);
}
// Answers 1 for any live net handle, and 0 for null or an unknown handle.
int32_t KSAPI ksIsNetError(ksHandle net)
{
    I()->Record(__func__, "#%d", FakeHost::Id(net));
    return I()->Find(I()->nets, net, __func__) ? 1 : 0;
}

// --- Input ---
int32_t KSAPI ksGetInputCount()
{
    I()->Record(__func__);
    return static_cast<int32_t>(I()->devices.size());
}
// Each call makes a new handle, counted as an Input, even for the same index, so several live
// handles can share one device and its snapshot. An out-of-range index gives null with nothing
// made.
ksHandle InputHandle(int32_t index)
{
    if (index < 0 || index >= static_cast<int32_t>(I()->devices.size()))
        return nullptr;
    ksHandle handle = I()->Make(Kind::Input);
    I()->inputs[handle] = index;
    return handle;
}
ksHandle KSAPI ksGetInputDevice(int32_t index)
{
    I()->Record(__func__, "%d", index);
    return InputHandle(index);
}
ksHandle KSAPI ksGetInputKeyboard()
{
    I()->Record(__func__);
    return InputHandle(0);
}
void KSAPI ksDestroyInput(ksHandle input)
{
    I()->Record(__func__, "#%d", FakeHost::Id(input));
    I()->Destroy(I()->inputs, input, Kind::Input, __func__);
}
void KSAPI ksGetInputName(char* buffer, uint32_t size, int32_t index)
{
    I()->Record(__func__, "%d", index);
    if (!buffer || size == 0)
        return;
    const auto& devices = I()->devices;
    // An out-of-range index gives an empty name; DStrCopyN bounds the copy by size.
    const char* name = index >= 0 && index < static_cast<int32_t>(devices.size()) ? devices[index].name.c_str() : "";
    DStrCopyN(buffer, name, size);
}
void KSAPI ksClearInput(ksHandle input)
{
    I()->Record(__func__, "#%d", FakeHost::Id(input));
    Device* d = I()->DeviceOf(input, __func__);
    if (!d)
        return;
    // Samples the scripted mask at the current frame. If the last snapshot was 0b01 and the script
    // now gives 0b11, changed becomes 0b10, and ksGetInputEvent will report button 1 with state 1.
    uint64_t now = I()->ScriptedStates(*d);
    d->changed = now ^ d->snapshot;
    d->snapshot = now;
    d->eventCursor = 0;
}
int32_t KSAPI ksGetInputState(ksHandle input, int32_t button)
{
    I()->Record(__func__, "#%d %d", FakeHost::Id(input), button);
    Device* d = I()->DeviceOf(input, __func__);
    // The buttons are bits 0 to 35 of the mask; other button numbers read as 0.
    if (!d || button < 0 || button > 35)
        return 0;
    return (d->snapshot >> button) & 1 ? 1 : 0;
}
int32_t KSAPI ksGetInputEvent(int32_t* button, int32_t* state, ksHandle input)
{
    I()->Record(__func__, "#%d", FakeHost::Id(input));
    Device* d = I()->DeviceOf(input, __func__);
    if (!d)
        return 0;
    // Scans the changed bits from the cursor up and returns the first one set, with the cursor
    // moved past it. Repeated calls list every change once until the next ksClearInput resets the
    // cursor.
    for (; d->eventCursor < 36; ++d->eventCursor) {
        if ((d->changed >> d->eventCursor) & 1) {
            if (button)
                *button = d->eventCursor;
            if (state)
                *state = (d->snapshot >> d->eventCursor) & 1 ? 1 : 0;
            ++d->eventCursor;
            return 1;
        }
    }
    return 0;
}
void KSAPI ksClearMouse()
{
    I()->Record(__func__);
    FakeHost::Impl& s = *I();
    s.mouseQueue.clear();
    s.mouseRead = 0;
    // Moves every scripted event whose frame has come, in order, from the script into a fresh
    // queue, at most 64 per call. Further due events stay in the script for the next ksClearMouse;
    // events not yet handed out are dropped when the queue is cleared.
    while (s.mouseTaken < s.mouseScript.size() && s.mouseScript[s.mouseTaken].frame <= I()->frame &&
           s.mouseQueue.size() < 64)
        s.mouseQueue.push_back(s.mouseScript[s.mouseTaken++]);
}
int32_t KSAPI ksGetMouse(int32_t* type, int32_t* x, int32_t* y)
{
    I()->Record(__func__);
    FakeHost::Impl& s = *I();
    // Returns 0 once every event released by the last ksClearMouse has been handed out.
    if (s.mouseRead >= s.mouseQueue.size())
        return 0;
    const FakeHost::MouseEvent& e = s.mouseQueue[s.mouseRead++];
    if (type)
        *type = e.type;
    if (x)
        *x = e.x;
    if (y)
        *y = e.y;
    // Each event read also moves the cursor, so ksGetMousePos afterwards gives the last event's
    // position.
    I()->mouseX = e.x;
    I()->mouseY = e.y;
    return 1;
}
void KSAPI ksGetMousePos(int32_t* x, int32_t* y)
{
    I()->Record(__func__);
    if (x)
        *x = I()->mouseX;
    if (y)
        *y = I()->mouseY;
}
void KSAPI ksSetMousePos(int32_t x, int32_t y)
{
    I()->Record(__func__, "%d %d", x, y);
    I()->mouseX = x;
    I()->mouseY = y;
}

}  // namespace fakehost_fn

namespace {

// Every slot to a recording stub, then the modelled functions over them.
void Install(bool models)
{
    // The table is reset first so that no slot keeps a function from an earlier install. Every
    // slot then gets its stub, and with models off only the stubs remain.
    g_host = CHostApi();
#define KS_HOST_FN(family, result, name, parameters) g_host.name = fakehost_stub::name;
#include "hostapi/ks_hostapi_rows.h"
#undef KS_HOST_FN
    if (!models)
        return;
// Each listed export replaces its stub; functions not listed keep recording their name and
// returning 0 or null.
#define FAKE(name) g_host.name = fakehost_fn::name;
    FAKE(ksSetTitle) FAKE(ksMessage) FAKE(ksExit) FAKE(ksIsExit) FAKE(ksAddWndProc) FAKE(ksDelWndProc)
    FAKE(ksGetWindowSize) FAKE(ksSetFullscreen) FAKE(ksIsFullscreen) FAKE(ksSetCopyright) FAKE(ksSetDataFile)
    FAKE(ksRandom)
    FAKE(ksSetFPS) FAKE(ksWaitTime) FAKE(ksIsDelayTime) FAKE(ksGetTimeCount) FAKE(ksClearTime) FAKE(ksWaitEvent)
    FAKE(kstsRenderWait) FAKE(kstsRender)
    FAKE(ksMargePath) FAKE(ksIsFileExist) FAKE(ksCreateFile) FAKE(ksDestroyFile) FAKE(ksReadFileNumber)
    FAKE(ksReadFileFloat) FAKE(ksReadFileData) FAKE(ksReadFileLine) FAKE(ksReadFileString) FAKE(ksWriteFileData)
    FAKE(ksWriteFileLine) FAKE(ksWriteFileString) FAKE(ksGetFileSize) FAKE(ksSeekFile) FAKE(ksTellFile)
    FAKE(ksRewindFile)
    FAKE(kstsCreateImage) FAKE(kstsCreateDynamicImage) FAKE(kstsLoadImage) FAKE(kstsDestroyImage)
    FAKE(kstsGetImageSize) FAKE(kstsFillImage) FAKE(kstsFillImageRect) FAKE(kstsLoadWipe) FAKE(kstsDestroyWipe)
    FAKE(kstsCreateSprite) FAKE(kstsDestroySprite) FAKE(kstsConnectSprite) FAKE(kstsGetSpriteLevel)
    FAKE(kstsSetSpriteLevel) FAKE(kstsIsSpriteDraw) FAKE(kstsSetSpriteDraw) FAKE(kstsGetSpritePos)
    FAKE(kstsGetSpriteAbsPos) FAKE(kstsSetSpritePos) FAKE(kstsGetSpriteSize) FAKE(kstsSetSpriteSize)
    FAKE(kstsGetSpriteMap) FAKE(kstsSetSpriteMap) FAKE(kstsSetSpritePivot) FAKE(kstsGetSpriteBlend)
    FAKE(kstsSetSpriteBlend) FAKE(kstsGetSpriteAlphaTest) FAKE(kstsSetSpriteAlphaTest) FAKE(kstsSetSpriteColorRGBA)
    FAKE(kstsSetSpriteColorRGB) FAKE(kstsSetSpriteColorA) FAKE(kstsRotateSpriteNone) FAKE(kstsRotateSpriteZ)
    FAKE(kstsRotateSpriteY) FAKE(kstsSetSpriteNcMode) FAKE(kstsSetSpriteNcPos) FAKE(kstsSetSpriteNcImageMap)
    FAKE(ksCreateChar) FAKE(ksDestroyChar) FAKE(ksRenderChar) FAKE(ksGetCharBoxSize) FAKE(ksGetCharDrawPos)
    FAKE(ksGetCharFeedSize) FAKE(ksGetCharHeight) FAKE(kstsDrawChar)
    FAKE(ksLoadSound) FAKE(ksLoadSound3D) FAKE(ksDestroySound) FAKE(ksPlaySound) FAKE(ksStopSound)
    FAKE(ksCreateStream) FAKE(ksDestroyStream) FAKE(ksAddStreamList) FAKE(ksClearStreamList) FAKE(ksPlayStream)
    FAKE(ksStopStream)
    FAKE(ksConnectNet) FAKE(ksDestroyNet) FAKE(ksIsNetError)
    FAKE(ksGetInputCount) FAKE(ksGetInputDevice) FAKE(ksGetInputKeyboard) FAKE(ksDestroyInput)
    FAKE(ksGetInputName) FAKE(ksClearInput) FAKE(ksGetInputState) FAKE(ksGetInputEvent) FAKE(ksClearMouse)
    FAKE(ksGetMouse) FAKE(ksGetMousePos) FAKE(ksSetMousePos)
#undef FAKE
    g_host.kstsGetImageSize2 = fakehost_fn::kstsGetImageSize;
}

}  // namespace

FakeHost::FakeHost() : impl_(new Impl(*this))
{
    namespace fs = std::filesystem;
    // The scratch folder sits under the system temporary folder and is named from the process id
    // and the host serial.
    fs::path dir = fs::temp_directory_path() /
                   ("ks_fakehost_" + std::to_string(ProcessId()) + "_" + std::to_string(++g_hostSerial));
    // A failure to create the folder is ignored; file opens that need it then fail on their own.
    std::error_code ignored;
    fs::create_directories(dir, ignored);
    scratch_ = dir.generic_string() + "/";
    // g_current is set before Install, so the modelled functions find this host from their first
    // call.
    g_current = this;
    Install(true);
}

FakeHost::~FakeHost()
{
    // Stubs go back in first and g_current is cleared, so a call made after this point is a stub
    // that finds no host and records nothing.
    Install(false);
    g_current = nullptr;
    // The Impl goes before the scratch folder, so its open files are released before the folder is
    // removed.
    impl_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(scratch_, ignored);
}

FakeHost* FakeHost::Current() { return g_current; }

int FakeHost::Id(ksHandle handle)
{
    uintptr_t value = reinterpret_cast<uintptr_t>(handle);
    // The inverse of HandleOf: 0x10030 gives 3, and null or any value below the base gives 0.
    return value >= kHandleBase ? static_cast<int>((value - kHandleBase) / 16) : 0;
}

// The string's bytes are stored as they are, embedded zero bytes included.
void FakeHost::AddFile(const std::string& name, const std::string& bytes)
{
    impl_->Store(name, std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

void FakeHost::AddFile(const std::string& name, const std::vector<uint8_t>& bytes) { impl_->Store(name, bytes); }

void FakeHost::AddImageFile(const std::string& name, int32_t width, int32_t height, uint32_t rgba)
{
    // A 32-bit BI_RGB bitmap in the game's colour-and-mask form: width x
    // height of the colour, then as wide again of the grey mask (black
    // opaque); 14-byte file header, 40-byte info header, rows bottom up in B,
    // G, R, A order.
    if (width <= 0 || height <= 0)
        return;
    // Twice the width, because the colour and the mask lie side by side, times four bytes per
    // pixel: 4 x 3 gives 96 bytes of pixels and a 150-byte file.
    const uint32_t pixels = static_cast<uint32_t>(width) * 2 * static_cast<uint32_t>(height) * 4;
    std::vector<uint8_t> bytes;
    // Appends count bytes of value, low byte first.
    auto put = [&](uint32_t value, int count) {
        for (int i = 0; i < count; ++i)
            bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
    };
    // The two bytes 'B' then 'M'.
    put('B' | 'M' << 8, 2);
    put(54 + pixels, 4);
    put(0, 4);
    put(54, 4);
    put(40, 4);
    // The bitmap's stored width is twice the colour width, to hold the mask beside it.
    put(static_cast<uint32_t>(width) * 2, 4);
    put(static_cast<uint32_t>(height), 4);
    put(1, 2);
    put(32, 2);
    put(0, 4);
    put(pixels, 4);
    put(2835, 4);
    put(2835, 4);
    put(0, 4);
    put(0, 4);
    // rgba is read as 0xRRGGBBAA, and the mask grey is 255 minus the alpha: 0xFF000080 gives red
    // with alpha 128 and a grey of 127, while full alpha gives a black mask.
    const uint8_t grey = static_cast<uint8_t>(255 - (rgba & 0xFF));
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            // Colour bytes in B, G, R order, each pixel's fourth byte 255.
            bytes.push_back(static_cast<uint8_t>(rgba >> 8));
            bytes.push_back(static_cast<uint8_t>(rgba >> 16));
            bytes.push_back(static_cast<uint8_t>(rgba >> 24));
            bytes.push_back(255);
        }
        for (int32_t x = 0; x < width; ++x) {
            bytes.push_back(grey);
            bytes.push_back(grey);
            bytes.push_back(grey);
            bytes.push_back(255);
        }
    }
    // Stored under name, replacing any earlier file of that name.
    impl_->Store(name, bytes);
}

bool FakeHost::AddFolder(const std::string& folder)
{
    std::vector<kspkv::Entry> entries;
    std::string error;
    // On failure nothing is stored and the error text is dropped.
    if (!kspkv::CollectFolder(folder, entries, &error))
        return false;
    for (const kspkv::Entry& entry : entries)
        impl_->Store(entry.name, entry.data);
    return true;
}

// The name goes through the same conversion as every lookup, so it removes what AddFile stored
// under that name.
void FakeHost::RemoveFile(const std::string& name) { impl_->archive.RemoveEntry(Impl::EntryName(name.c_str()).c_str()); }

bool FakeHost::HasFile(const std::string& name) const { return impl_->Exists(name.c_str()); }

// Counts recorded lines only, so calls made while recording was off are missed here but still
// appear in CallCounts.
int FakeHost::Count(const std::string& name) const { return static_cast<int>(CallsOf(name).size()); }

std::vector<std::string> FakeHost::CallsOf(const std::string& name) const
{
    // Matches the whole name: "ksSetTitle" matches "ksSetTitle Demo" and "ksSetTitle", but "ksSet"
    // matches neither.
    std::vector<std::string> out;
    for (const std::string& call : impl_->calls)
        if (call.compare(0, name.size(), name) == 0 && (call.size() == name.size() || call[name.size()] == ' '))
            out.push_back(call);
    return out;
}

// Made minus destroyed for one kind, so handles left over after a run show as a positive count.
int FakeHost::Live(Kind kind) const { return Made(kind) - Destroyed(kind); }
int FakeHost::Made(Kind kind) const { return impl_->made[static_cast<int>(kind)]; }
int FakeHost::Destroyed(Kind kind) const { return impl_->destroyed[static_cast<int>(kind)]; }
const std::vector<std::string>& FakeHost::Calls() const { return impl_->calls; }
void FakeHost::ClearCalls() { impl_->calls.clear(); }
// Affects only the text lines; CallCount and CallCounts keep counting either way.
void FakeHost::SetRecording(bool on) { impl_->recording = on; }
void FakeHost::SetPixels(bool on) { impl_->pixels = on; }
uint64_t FakeHost::CallCount() const { return impl_->callCount; }
std::map<std::string, int64_t> FakeHost::CallCounts() const
{
    // Adds up the per-pointer entries of one name, so each name appears once with its full count.
    std::map<std::string, int64_t> out;
    for (const auto& c : impl_->counts)
        out[c.first] += c.second;
    return out;
}
const std::vector<std::string>& FakeHost::Errors() const { return impl_->errors; }
const std::vector<FakeHost::Message>& FakeHost::Messages() const { return impl_->messages; }
void FakeHost::ClearMessages() { impl_->messages.clear(); }
// Replaces any answers still queued; ksMessage takes them front first.
void FakeHost::AnswerMessages(const std::vector<int32_t>& answers) { impl_->answers = answers; }
const std::string& FakeHost::Title() const { return impl_->title; }
const std::string& FakeHost::Copyright() const { return impl_->copyright; }
bool FakeHost::Fullscreen() const { return impl_->fullscreen; }
const std::vector<KsWndProcHook>& FakeHost::Hooks() const { return impl_->hooks; }
void FakeHost::SetWindowSize(int32_t width, int32_t height) { impl_->windowWidth = width, impl_->windowHeight = height; }
const std::string& FakeHost::DataFile() const { return impl_->dataFile; }
void FakeHost::SetMissingFont(const std::string& face) { impl_->missingFonts.push_back(face); }
void FakeHost::SetMousePos(int32_t x, int32_t y) { impl_->mouseX = x, impl_->mouseY = y; }
int32_t FakeHost::Frame() const { return impl_->frame; }
int32_t FakeHost::Milliseconds() const { return impl_->milliseconds; }
int32_t FakeHost::Fps() const { return impl_->fps; }
// The frame is compared with >=, so SetExitFrame(0) makes the first ksIsExit answer 1.
void FakeHost::SetExitFrame(int32_t frame) { impl_->exitFrame = frame; }
void FakeHost::RequestExit() { impl_->exitRequested = true; }
// Replaces the whole list; ksWaitTime tests each frame against it.
void FakeHost::SetLateFrames(const std::vector<int32_t>& frames) { impl_->lateFrames = frames; }
// Replaces any earlier hook; an empty function turns the hook off.
void FakeHost::SetFrameHook(std::function<void(int32_t)> hook) { impl_->frameHook = std::move(hook); }

// A direct lookup that never logs an error, so tests can look up destroyed handles.
const FakeHost::Image* FakeHost::FindImage(ksHandle image) const
{
    auto found = impl_->images.find(image);
    return found == impl_->images.end() ? nullptr : &found->second;
}

const FakeHost::Sprite* FakeHost::FindSprite(ksHandle sprite) const
{
    auto found = impl_->sprites.find(sprite);
    return found == impl_->sprites.end() ? nullptr : &found->second;
}

// Level first, then the stamp; parentage plays no part. A level-1 sprite with stamp 5 draws before
// a level-2 sprite with stamp 1.
std::vector<ksHandle> FakeHost::DrawOrder() const
{
    std::vector<ksHandle> order;
    for (const auto& sprite : impl_->sprites)
        order.push_back(sprite.first);
    const auto& sprites = impl_->sprites;
    // Stamps are unique, so the order is total and the same on every call.
    std::sort(order.begin(), order.end(), [&](ksHandle a, ksHandle b) {
        const Sprite& sa = sprites.at(a);
        const Sprite& sb = sprites.at(b);
        return sa.level != sb.level ? sa.level < sb.level : sa.order < sb.order;
    });
    return order;
}

// Roots are listed in draw order, each followed by its children in draw order, indented two spaces
// per depth. DrawOrder is rebuilt for each sprite listed.
std::string FakeHost::DumpSprites() const
{
    std::string out;
    std::function<void(ksHandle, int)> dump = [&](ksHandle handle, int depth) {
        const Sprite& s = impl_->sprites.at(handle);
        char line[256];
        // Each sprite's line is cut at 255 characters by snprintf.
        std::snprintf(line, sizeof line, "#%d L%d pos(%d,%d) size(%dx%d) map(%d,%d,%d,%d) %s blend%d image#%d\n",
                      Id(handle), s.level, s.x, s.y, s.width, s.height, s.map.x, s.map.y, s.map.width,
                      s.map.height, s.shown ? "shown" : "hidden", s.blend, Id(s.image));
        out += std::string(static_cast<size_t>(depth) * 2, ' ') + line;
        for (ksHandle child : DrawOrder())
            if (impl_->sprites.at(child).parent == handle)
                dump(child, depth + 1);
    };
    for (ksHandle root : DrawOrder())
        if (!impl_->sprites.at(root).parent)
            dump(root, 0);
    return out;
}

// Returns the new device's index for ScriptInput. The keyboard is 0, so the first pad is 1.
int FakeHost::AddPad(const std::string& name)
{
    impl_->devices.push_back(Device{name, {}, 0, 0, 0});
    return static_cast<int>(impl_->devices.size()) - 1;
}

// An index outside the device list is ignored; a second call for the same frame replaces its mask.
void FakeHost::ScriptInput(int device, int32_t frame, uint64_t states)
{
    if (device >= 0 && device < static_cast<int>(impl_->devices.size()))
        impl_->devices[static_cast<size_t>(device)].script[frame] = states;
}

// upper_bound places the new event after those of the same frame, so events of one frame keep the
// order given. The search starts at mouseTaken, so an event for a frame already past goes first in
// the part not yet taken and is released by the next ksClearMouse.
void FakeHost::ScriptMouse(int32_t frame, int32_t type, int32_t x, int32_t y)
{
    auto& script = impl_->mouseScript;
    MouseEvent event{frame, type, x, y};
    // Kept in frame order; events of one frame in the order given.
    auto at = std::upper_bound(script.begin() + static_cast<ptrdiff_t>(impl_->mouseTaken), script.end(), event,
                               [](const MouseEvent& a, const MouseEvent& b) { return a.frame < b.frame; });
    script.insert(at, event);
}
