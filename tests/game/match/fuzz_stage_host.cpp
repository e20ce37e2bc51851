// The match fuzzers' host over files in memory.
#include "tests/game/match/fuzz_stage_host.h"

#include <cstring>

#include "game/frame/hostapi.h"

namespace {

// The files the host serves by path. fuzzHostInstall must set this before any file or image call,
// because Find reads it without a check.
std::map<std::string, std::vector<uint8_t>>* g_files = nullptr;
// Handles handed out and not yet given back. Each file, loaded image, sprite and created image
// adds one, and each destroy of a non-null handle takes one away.
int g_live = 0;

// An open file: the stored bytes it reads and its read position. It points into the map entry, so
// the map must outlive the handle.
struct File {
    const std::vector<uint8_t>* data;
    size_t at;
};

// A fresh allocation stands in for the object, so each handle is distinct and stays counted until
// Drop.
ksHandle Token()
{
    ++g_live;
    return reinterpret_cast<ksHandle>(new char);
}

// A null handle leaves the count unchanged.
void Drop(ksHandle h)
{
    if (h) {
        --g_live;
        delete reinterpret_cast<char*>(h);
    }
}

// Returns the bytes stored under exactly this path, or null for a null or unknown path.
const std::vector<uint8_t>* Find(const char* path)
{
    if (!path)
        return nullptr;
    auto it = g_files->find(path);
    return it == g_files->end() ? nullptr : &it->second;
}

int32_t KSAPI IsFileExist(const char* path) { return Find(path) ? 1 : 0; }

// Joins folder, name and, when an extension is given, a dot and the extension: "data/guide/",
// "img0" and "png" give "data/guide/img0.png". The result is cut to 260 characters and ended at
// out[260], so out must hold 261 bytes.
void KSAPI MargePath(char* out, const char* folder, const char* name, const char* extension)
{
    std::string s = std::string(folder ? folder : "") + (name ? name : "");
    if (extension && *extension)
        s += std::string(".") + extension;
    std::strncpy(out, s.c_str(), 260);
    out[260] = 0;
}

// The mode is ignored; every handle starts reading at byte 0 of the stored bytes.
ksHandle KSAPI CreateFileHandle(const char* path, int32_t mode)
{
    const std::vector<uint8_t>* data = Find(path);
    if (!data)
        return nullptr;
    ++g_live;
    return reinterpret_cast<ksHandle>(new File{data, 0});
}

void KSAPI DestroyFile(ksHandle file)
{
    if (file) {
        --g_live;
        delete reinterpret_cast<File*>(file);
    }
}

// Reads are all or nothing. A read that would pass the end returns 0 and leaves the position where
// it was: with 10 bytes at position 8, a count of 4 reaches 12 > 10 and fails.
int32_t KSAPI ReadFileData(void* out, int32_t count, ksHandle handle)
{
    File* f = reinterpret_cast<File*>(handle);
    if (!f || count < 0 || f->at + static_cast<size_t>(count) > f->data->size())
        return 0;
    std::memcpy(out, f->data->data() + f->at, static_cast<size_t>(count));
    f->at += static_cast<size_t>(count);
    return 1;
}

// Assembles the four bytes as a little-endian int32, whatever the machine's byte order.
int32_t KSAPI ReadFileNumber(int32_t* out, ksHandle handle)
{
    uint8_t p[4];
    if (!ReadFileData(p, 4, handle))
        return 0;
    *out = static_cast<int32_t>(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
    return 1;
}

// Copies the int32's bit pattern into the float, so NaN, infinities and denormals in a file arrive
// unchanged.
int32_t KSAPI ReadFileFloat(float* out, ksHandle handle)
{
    int32_t bits = 0;
    if (!ReadFileNumber(&bits, handle))
        return 0;
    std::memcpy(out, &bits, sizeof *out);
    return 1;
}

int32_t KSAPI GetFileSize(ksHandle handle)
{
    File* f = reinterpret_cast<File*>(handle);
    return f ? static_cast<int32_t>(f->data->size()) : 0;
}

int32_t KSAPI TellFile(ksHandle handle)
{
    File* f = reinterpret_cast<File*>(handle);
    return f ? static_cast<int32_t>(f->at) : 0;
}

// Only paths present in the map load. Each load gives a counted token, and every loaded image
// reports 128 by 64.
ksHandle KSAPI LoadImageHandle(int32_t, int32_t, const char* path, int32_t) { return Find(path) ? Token() : nullptr; }
void KSAPI GetImageSize(KsSize* out, ksHandle image)
{
    out->width = image ? 128 : 0;
    out->height = image ? 64 : 0;
}
// Every sprite is a new counted token, whatever image it is made from.
ksHandle KSAPI CreateSprite(ksHandle image, int32_t, int32_t) { return Token(); }
// Serves both image and sprite destruction, since both are plain tokens.
void KSAPI DestroyHandle(ksHandle h) { Drop(h); }
// The drawing calls below only accept their arguments; they record nothing.
void KSAPI ConnectSprite(ksHandle, ksHandle) {}
void KSAPI SetSpriteInt(ksHandle, int32_t) {}
void KSAPI SetSpritePos(ksHandle, int32_t, int32_t) {}
int32_t KSAPI SetSpriteLevel(ksHandle, int32_t) { return 0; }
void KSAPI SetSpriteNcPos(ksHandle, int32_t, float, float) {}
void KSAPI SetSpriteNcImageMap(ksHandle, int32_t, int32_t, int32_t) {}
int32_t KSAPI Message(const char*, const char*, int32_t) { return 0; }
ksHandle KSAPI CreateImage(int32_t, int32_t) { return Token(); }
void KSAPI FillImage(ksHandle, float, float, float, float) {}
void KSAPI SetSpriteRect(ksHandle, int32_t, int32_t, int32_t, int32_t) {}
void KSAPI SetSpriteSize(ksHandle, int32_t, int32_t) {}
void KSAPI SetSpriteColorA(ksHandle, int32_t, float) {}
void KSAPI SetSpriteColorRGBA(ksHandle, int32_t, float, float, float, float) {}
void KSAPI SetSpriteAlphaTest(ksHandle, float) {}

}  // namespace

// Points the global host table at these functions. The map is held by pointer, so it must stay
// alive while the game reads from it; g_live is not reset here.
void fuzzHostInstall(std::map<std::string, std::vector<uint8_t>>* files)
{
    g_files = files;
    g_host.ksIsFileExist = IsFileExist;
    g_host.ksMargePath = MargePath;
    g_host.ksCreateFile = CreateFileHandle;
    g_host.ksDestroyFile = DestroyFile;
    g_host.ksReadFileData = ReadFileData;
    g_host.ksReadFileNumber = ReadFileNumber;
    g_host.ksReadFileFloat = ReadFileFloat;
    g_host.ksGetFileSize = GetFileSize;
    g_host.ksTellFile = TellFile;
    g_host.kstsLoadImage = LoadImageHandle;
    g_host.kstsGetImageSize = GetImageSize;
    g_host.kstsDestroyImage = DestroyHandle;
    g_host.kstsCreateSprite = CreateSprite;
    g_host.kstsDestroySprite = DestroyHandle;
    g_host.kstsConnectSprite = ConnectSprite;
    g_host.kstsSetSpriteBlend = SetSpriteInt;
    g_host.kstsSetSpriteDraw = SetSpriteInt;
    g_host.kstsSetSpritePos = SetSpritePos;
    g_host.kstsSetSpriteLevel = SetSpriteLevel;
    g_host.kstsSetSpriteNcMode = SetSpriteInt;
    g_host.kstsSetSpriteNcPos = SetSpriteNcPos;
    g_host.kstsSetSpriteNcImageMap = SetSpriteNcImageMap;
    g_host.ksMessage = Message;
    // The overlay's sprite calls.
    g_host.kstsCreateImage = CreateImage;
    g_host.kstsFillImage = FillImage;
    g_host.kstsSetSpriteMap = SetSpriteRect;
    g_host.kstsSetSpriteSize = SetSpriteSize;
    g_host.kstsSetSpriteColorA = SetSpriteColorA;
    g_host.kstsSetSpriteColorRGBA = SetSpriteColorRGBA;
    g_host.kstsSetSpriteAlphaTest = SetSpriteAlphaTest;
}

// A nonzero result after a run means the game kept a handle it never gave back.
int fuzzHostLive() { return g_live; }
