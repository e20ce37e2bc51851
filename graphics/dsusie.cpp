// Susie image plug-ins: the folder scan, the plug-in list and the reader.
//
// Plug-ins are 64-bit libraries; their entry points take pointer-sized
// lengths and handles. Everything a plug-in returns is checked before it is
// used: the picture header by DSusieCheckInfo, the memory blocks by their
// real sizes. The conversion to BGR24 goes through two GDI DIB sections and
// one BitBlt, so every layout the system accepts comes out the same way.
#include "graphics/dsusie.h"

#include <cstring>
#include <limits>
#include <new>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

#include "base/ddebuglog.h"
#include "base/dlittleendian.h"
#include "base/dpath.h"
#include "base/dstr.h"
#include "base/dstring.h"
#include "graphics/dimgload.h"

namespace kevra {

bool DSusieCheckInfo(const uint8_t* info, uint64_t infoSize, DSusiePicture& picture) {
    if (!info || infoSize < 40)
        return false;
    const uint64_t biSize = ReadLe32(info);
    const int32_t width = ReadLeI32(info + 4);
    const int32_t height = ReadLeI32(info + 8);
    const uint32_t bitCount = ReadLe16(info + 14);
    const uint32_t compression = ReadLe32(info + 16);
    const uint64_t clrUsed = ReadLe32(info + 32);
    if (biSize < 40 || biSize > infoSize)
        return false;
    if (width <= 0 || height == 0 || height == std::numeric_limits<int32_t>::min())
        return false;
    if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 16 && bitCount != 24 &&
        bitCount != 32)
        return false;
    if (compression != 0 && !(compression == 3 && (bitCount == 16 || bitCount == 32)))
        return false;
    // What the system reads behind the header: the masks of a 40-byte
    // BI_BITFIELDS header, and the colour table (all 2^n entries of an n-bit
    // picture unless biClrUsed says fewer; biClrUsed entries otherwise).
    uint64_t tableEntries = clrUsed;
    if (bitCount <= 8) {
        const uint64_t full = uint64_t(1) << bitCount;
        if (clrUsed > full)
            return false;
        if (clrUsed == 0)
            tableEntries = full;
    } else if (clrUsed > 256) {
        return false;
    }
    const uint64_t masks = (compression == 3 && biSize == 40) ? 12 : 0;
    if (biSize + masks + tableEntries * 4 > infoSize)
        return false;
    const uint64_t w = uint64_t(width);
    const uint64_t h = height < 0 ? uint64_t(-int64_t(height)) : uint64_t(height);
    if (!DimgSizeAllowed(w, h))
        return false;
    picture.width = width;
    picture.height = int32_t(h);
    picture.bitCount = bitCount;
    picture.rowBytes = (uint64_t(bitCount) * w + 31) / 32 * 4;
    picture.bitsSize = picture.rowBytes * h;
    return true;
}

#ifdef _WIN32

namespace {

using GetPluginInfoFn = int(WINAPI*)(int, LPSTR, int);
using IsSupportedFn = int(WINAPI*)(LPCSTR, void*);
using GetPictureInfoFn = int(WINAPI*)(LPCSTR, LONG_PTR, unsigned int, void*);
using GetPictureFn = int(WINAPI*)(LPCSTR, LONG_PTR, unsigned int, HLOCAL*, HLOCAL*, FARPROC,
                                  LONG_PTR);

struct DSusiePlugin {
    HMODULE module = nullptr;
    IsSupportedFn isSupported = nullptr;
    GetPictureInfoFn getPictureInfo = nullptr;
    GetPictureFn getPicture = nullptr;
};

// The plug-in list: filled at start, only read while the engine runs.
std::vector<DSusiePlugin>& Plugins() {
    static std::vector<DSusiePlugin> list;
    return list;
}

void Log3(const char* prefix, const char* path, const char* suffix) {
    g_debugLog.Write(prefix);
    g_debugLog.Write(path);
    g_debugLog.Write(suffix);
}

// True when the name really ends in ".spi": the system's pattern match also
// takes longer extensions through their short names ("x.spiold").
bool HasSpiExtension(const char* name) {
    const size_t n = std::strlen(name);
    return n > 4 && DStrCompareNoCase(name + n - 4, ".spi") == 0;
}

void TryPlugin(const char* path) {
    HMODULE module = LoadLibraryA(path);
    if (!module)
        return;
    auto getInfo = reinterpret_cast<GetPluginInfoFn>(
        reinterpret_cast<void*>(GetProcAddress(module, "GetPluginInfo")));
    if (!getInfo) {
        Log3("[_DSusieInit] can't get \"GetPluginInfo\" in \"", path, "\"\n");
        FreeLibrary(module);
        return;
    }
    // The text ends at its first zero byte, at the buffer's end at the latest.
    char buffer[257] = {};
    const int answered = getInfo(0, buffer, 256);
    buffer[256] = 0;
    if (answered == 0 || DStrCompareNoCase(buffer, "00IN") != 0) {
        Log3("[_DSusieInit] \"", path, "\": version error.\n");
        FreeLibrary(module);
        return;
    }
    DSusiePlugin plugin;
    plugin.module = module;
    plugin.isSupported = reinterpret_cast<IsSupportedFn>(
        reinterpret_cast<void*>(GetProcAddress(module, "IsSupported")));
    plugin.getPictureInfo = reinterpret_cast<GetPictureInfoFn>(
        reinterpret_cast<void*>(GetProcAddress(module, "GetPictureInfo")));
    plugin.getPicture = reinterpret_cast<GetPictureFn>(
        reinterpret_cast<void*>(GetProcAddress(module, "GetPicture")));
    if (!plugin.isSupported || !plugin.getPictureInfo || !plugin.getPicture) {
        Log3("[_DSusieInit] \"", path, "\": can't find functions.\n");
        FreeLibrary(module);
        return;
    }
    Plugins().push_back(plugin);
    Log3("[_DSusieInit] \"", path, "\": loaded.\n");
}

void ScanFolder(const char* drive, const char* folder) {
    DString pattern;
    DpathMargeDrive(pattern, drive, folder, "*", "spi");
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(pattern.GetChars(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            continue;
        if (!HasSpiExtension(found.cFileName))
            continue;
        DString path;
        DpathMargeDrive(path, drive, folder, found.cFileName, nullptr);
        TryPlugin(path.GetChars());
    } while (FindNextFileA(search, &found));
    FindClose(search);
}

// Owns what one decode made, and frees it in the required order on every path.
struct SusieDecode {
    HLOCAL infoHandle = nullptr, bitsHandle = nullptr;
    const uint8_t* info = nullptr;
    const uint8_t* bits = nullptr;
    HDC sourceDC = nullptr, targetDC = nullptr;
    HBITMAP source = nullptr, target = nullptr;
    HGDIOBJ sourceOld = nullptr, targetOld = nullptr;

    ~SusieDecode() {
        if (targetDC) {
            if (targetOld)
                SelectObject(targetDC, targetOld);
            DeleteDC(targetDC);
        }
        if (target)
            DeleteObject(target);
        if (sourceDC) {
            if (sourceOld)
                SelectObject(sourceDC, sourceOld);
            DeleteDC(sourceDC);
        }
        if (source)
            DeleteObject(source);
        if (infoHandle) {
            if (info)
                LocalUnlock(infoHandle);
            LocalFree(infoHandle);
        }
        if (bitsHandle) {
            if (bits)
                LocalUnlock(bitsHandle);
            LocalFree(bitsHandle);
        }
    }
};

// Turns the plug-in's picture into top-down BGR24 in the image.
bool Convert(SusieDecode& d, DImage& image) {
    d.info = static_cast<const uint8_t*>(LocalLock(d.infoHandle));
    d.bits = static_cast<const uint8_t*>(LocalLock(d.bitsHandle));
    if (!d.info || !d.bits)
        return false;
    DSusiePicture picture;
    if (!DSusieCheckInfo(d.info, LocalSize(d.infoHandle), picture))
        return false;
    d.sourceDC = CreateCompatibleDC(nullptr);
    if (!d.sourceDC)
        return false;
    void* sourceBits = nullptr;
    d.source = CreateDIBSection(d.sourceDC, reinterpret_cast<const BITMAPINFO*>(d.info),
                                DIB_RGB_COLORS, &sourceBits, nullptr, 0);
    if (!d.source || !sourceBits)
        return false;
    // The smallest of what the plug-in's memory holds, what the header
    // promises and what the section really has.
    DIBSECTION section;
    if (GetObjectA(d.source, sizeof section, &section) != sizeof section)
        return false;
    uint64_t copy = picture.bitsSize;
    const uint64_t sectionSize =
        uint64_t(section.dsBm.bmWidthBytes) * uint64_t(section.dsBm.bmHeight);
    if (copy > sectionSize)
        copy = sectionSize;
    if (copy > LocalSize(d.bitsHandle))
        copy = LocalSize(d.bitsHandle);
    std::memcpy(sourceBits, d.bits, size_t(copy));
    GdiFlush();
    d.sourceOld = SelectObject(d.sourceDC, d.source);

    BITMAPINFOHEADER header = {};
    header.biSize = sizeof header;
    header.biWidth = picture.width;
    header.biHeight = -picture.height;
    header.biPlanes = 1;
    header.biBitCount = 24;
    header.biCompression = BI_RGB;
    d.targetDC = CreateCompatibleDC(nullptr);
    if (!d.targetDC)
        return false;
    void* targetBits = nullptr;
    d.target = CreateDIBSection(d.targetDC, reinterpret_cast<const BITMAPINFO*>(&header),
                                DIB_RGB_COLORS, &targetBits, nullptr, 0);
    if (!d.target || !targetBits)
        return false;
    d.targetOld = SelectObject(d.targetDC, d.target);
    if (!BitBlt(d.targetDC, 0, 0, picture.width, picture.height, d.sourceDC, 0, 0, SRCCOPY))
        return false;
    GdiFlush();
    const uint32_t pitch = (uint32_t(picture.width) * 3 + 3) / 4 * 4;
    image.Free();
    if (!image.Create(uint32_t(picture.width), uint32_t(picture.height), pitch, DPF_BGR24))
        return false;
    std::memcpy(image.Lock(), targetBits, size_t(pitch) * size_t(picture.height));
    image.Unlock();
    return true;
}

}  // namespace

bool DSusieInitFolder(const char* folder) {
    if (!folder)
        return true;
    // A trailing separator makes the whole text the folder.
    // Walks whole characters: a trail byte can have the value of "\".
    char last = 0;
    for (const char* p = folder; *p; p += DStrCharBytes(p))
        last = DStrCharBytes(p) == 1 ? *p : 0;
    DString withSlash(folder);
    if (last != '/' && last != '\\')
        withSlash += "/";
    DString drive, dir;
    DpathSplitDrive(withSlash.GetChars(), &drive, &dir, nullptr, nullptr);
    ScanFolder(drive.GetChars(), dir.GetChars());
    return true;
}

bool DSusieInit() {
    char program[261] = {};
    if (GetModuleFileNameA(nullptr, program, 261) == 0)
        return true;
    program[260] = 0;
    DString drive, folder;
    DpathSplitDrive(program, &drive, &folder, nullptr, nullptr);
    ScanFolder(drive.GetChars(), folder.GetChars());
    return true;
}

void DSusieExit() {
    for (const DSusiePlugin& p : Plugins())
        FreeLibrary(p.module);
    Plugins().clear();
}

int32_t DSusieGetCount() { return int32_t(Plugins().size()); }

bool DSusieLoad(DFile& file, DImage& image) {
    file.Seek(DFILE_SEEK_SET, 0);
    const int32_t n = file.GetSize();
    if (n < 0)
        return false;
    std::vector<uint8_t> data;
    std::vector<uint8_t> padded;
    try {
        data.resize(size_t(n));
        if (n > 0 && file.Read(data.data(), n) != n)
            return false;
        if (n < 4096) {
            padded.assign(4096, 0);
            if (n > 0)
                std::memcpy(padded.data(), data.data(), size_t(n));
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    uint8_t* header = n < 4096 ? padded.data() : data.data();
    const DSusiePlugin* chosen = nullptr;
    bool macBinary = false;
    for (const DSusiePlugin& p : Plugins()) {
        if (p.isSupported(file.GetName(), header)) {
            chosen = &p;
            break;
        }
        if (p.isSupported(file.GetName(), header + 128)) {
            chosen = &p;
            macBinary = true;
            break;
        }
    }
    if (!chosen)
        return false;
    const uint8_t* start = data.data();
    LONG_PTR length = n;
    if (macBinary && n >= 128) {
        start += 128;
        length -= 128;
    }
    SusieDecode d;
    if (chosen->getPicture(reinterpret_cast<LPCSTR>(start), length, 1, &d.infoHandle,
                           &d.bitsHandle, nullptr, 0) != 0) {
        // The handles are not the plug-in's to have set: nothing to free.
        d.infoHandle = d.bitsHandle = nullptr;
        return false;
    }
    if (!d.infoHandle || !d.bitsHandle)
        return false;
    try {
        return Convert(d, image);
    } catch (const std::bad_alloc&) {
        image.Free();
        return false;
    }
}

#else  // the native build has no plug-ins

bool DSusieInit() { return true; }
bool DSusieInitFolder(const char*) { return true; }
void DSusieExit() {}
int32_t DSusieGetCount() { return 0; }
bool DSusieLoad(DFile&, DImage&) { return false; }

#endif

}  // namespace kevra
