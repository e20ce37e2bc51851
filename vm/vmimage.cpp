/*
 * Turns a script image into the shared program descriptor. Image bytes come from an image source
 * (a memory block or an open DFile behind the one small seek/read/size interface), either from an
 * overlay behind a PE executable's last section or from a whole file that starts with the magic.
 * CScriptImage::Load then checks every header offset and count against the image length before it
 * copies exports, methods, the descrambled string pool, the globals, the code and the source-file
 * names. The lookup methods read only the vectors that Load filled.
 */
#include "vm/vmimage.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "base/dfile.h"
#include "base/dstr.h"

namespace kevra {

// --- sources --------------------------------------------------------------------------

bool CVmMemorySource::Seek(uint64_t position)
{
    // Seeking to exactly size_ is allowed; a later Read there returns 0.
    if (position > size_)
        return false;
    position_ = position;
    return true;
}

size_t CVmMemorySource::Read(void* buffer, size_t count)
{
    // A position past the end leaves nothing to read, so the copy is skipped and the position
    // stays where it is.
    size_t avail = position_ < size_ ? size_ - static_cast<size_t>(position_) : 0;
    size_t n = std::min(count, avail);
    if (n)
        std::memcpy(buffer, data_ + position_, n);
    position_ += n;
    return n;
}

bool CVmMemorySource::GetSize(uint64_t* size)
{
    *size = size_;
    return true;
}

bool CVmFileSource::Seek(uint64_t position)
{
    // DFile seeks take a signed 32-bit offset, so larger positions are refused here rather than
    // truncated.
    if (position > 0x7FFFFFFFu)
        return false;
    return file_.Seek(DFILE_SEEK_SET, static_cast<int32_t>(position));
}

size_t CVmFileSource::Read(void* buffer, size_t count)
{
    uint8_t* out = static_cast<uint8_t*>(buffer);
    size_t done = 0;
    while (done < count) {
        // DFile reads take a signed 32-bit count, so big requests are split into 2^30-byte chunks.
        // The loop stops at the first empty or failed read and returns what it had.
        int32_t chunk = static_cast<int32_t>(std::min<size_t>(count - done, 1u << 30));
        int32_t n = file_.Read(out + done, chunk);
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    return done;
}

bool CVmFileSource::GetSize(uint64_t* size)
{
    int32_t n = file_.GetSize();
    // A negative size from DFile means it could not be determined.
    if (n < 0)
        return false;
    *size = static_cast<uint64_t>(n);
    return true;
}

// --- locating an appended image -------------------------------------------------------

static bool ReadExact(CVmImageSource& file, void* buffer, size_t count)
{
    return file.Read(buffer, count) == count;
}

// A block for an image of n bytes; empty when memory runs out (the caller
// reports a load error).
static DRefPtr<uint8_t> NewImage(size_t n)
{
    DRefPtr<uint8_t> image;
    try {
        // Allocation failure is turned into an empty block so that every loader reports it as "no
        // image" instead of throwing.
        image.Create(n);
    } catch (const std::bad_alloc&) {
        return DRefPtr<uint8_t>();
    }
    return image;
}

DRefPtr<uint8_t> VmReadOverlayImage(CVmImageSource& file, uint32_t* length)
{
    *length = 0;
    if (!file.Seek(0))
        return DRefPtr<uint8_t>();
    uint8_t dos[64];
    // The PE parse follows the standard layout: an "MZ" DOS header whose word at 60 is the offset
    // of the "PE\0\0" signature, then the 20-byte COFF header, then the optional header, then
    // 40-byte section headers.
    if (!ReadExact(file, dos, sizeof dos) || dos[0] != 'M' || dos[1] != 'Z')
        return DRefPtr<uint8_t>();
    if (!file.Seek(ReadLe32(dos + 60)))
        return DRefPtr<uint8_t>();
    uint8_t sig[4];
    if (!ReadExact(file, sig, 4) || std::memcmp(sig, "PE\0\0", 4) != 0)
        return DRefPtr<uint8_t>();
    uint8_t header[20];
    if (!ReadExact(file, header, sizeof header))
        return DRefPtr<uint8_t>();
    // In the COFF header, the section count is at offset 2 and the optional header's size at
    // offset 16. The optional header is skipped in 256-byte steps because the source offers no
    // relative seek.
    uint32_t sections = ReadLe16(header + 2);
    uint32_t optional = ReadLe16(header + 16);
    uint8_t skip[256];
    for (uint32_t left = optional; left > 0;) {
        uint32_t n = std::min<uint32_t>(left, sizeof skip);
        if (!ReadExact(file, skip, n))
            return DRefPtr<uint8_t>();
        left -= n;
    }
    if (sections == 0)
        return DRefPtr<uint8_t>();

    bool kept = false;
    uint32_t keptPointer = 0, keptSize = 0;
    for (uint32_t i = 0; i < sections; ++i) {
        uint8_t sh[40];
        if (!ReadExact(file, sh, sizeof sh))
            return DRefPtr<uint8_t>();
        uint32_t size = ReadLe32(sh + 16);
        uint32_t pointer = ReadLe32(sh + 20);
        // Sections with no raw data or no file pointer take up no file bytes and cannot mark the
        // end of the executable.
        if (size == 0 || pointer == 0)
            continue;
        // The kept section is the one with the highest file pointer, and the larger size on a tie.
        // For example, sections at 0x400 size 0x200 and at 0x600 size 0x100 keep the latter, so
        // the overlay starts at 0x700.
        if (!kept || pointer > keptPointer || (pointer == keptPointer && size > keptSize)) {
            kept = true;
            keptPointer = pointer;
            keptSize = size;
        }
    }
    if (!kept)
        return DRefPtr<uint8_t>();
    uint64_t position = static_cast<uint64_t>(keptPointer) + keptSize;
    uint64_t fileSize = 0;
    // A section that ends at or past the file end means there is nothing appended.
    if (!file.GetSize(&fileSize) || position >= fileSize || !file.Seek(position))
        return DRefPtr<uint8_t>();

    uint8_t words[8];
    if (!ReadExact(file, words, sizeof words))
        return DRefPtr<uint8_t>();
    uint32_t l = ReadLe32(words);
    // The overlay starts with a length word and then the magic. The length counts the image
    // including its magic but not the length word, so it must be more than 4 to hold anything
    // after the magic.
    if (l <= 4 || ReadLe32(words + 4) != VM_IMAGE_MAGIC)
        return DRefPtr<uint8_t>();
    // The length word must not promise more than the file holds.
    if (static_cast<uint64_t>(l) + 4 > fileSize - position)
        return DRefPtr<uint8_t>();
    // For example, position 1000 and l = 100 need bytes 1000..1103, so fileSize must be at least
    // 1104. The 64-bit sum avoids overflow when l is near 2^32.
    DRefPtr<uint8_t> image = NewImage(l);
    if (!image)
        return image;
    // The magic has already been consumed with the length word, so it is written back and the
    // remaining l - 4 bytes are read after it.
    VmWriteU32(image.Get(), VM_IMAGE_MAGIC);
    if (!ReadExact(file, image.Get() + 4, l - 4))
        return DRefPtr<uint8_t>();
    *length = l;
    return image;
}

DRefPtr<uint8_t> VmLoadScriptImage(CVmImageSource& file, uint32_t* length)
{
    DRefPtr<uint8_t> image = VmReadOverlayImage(file, length);
    if (image)
        return image;
    *length = 0;
    uint64_t size = 0;
    // A plain script file becomes the whole image, so its size must fit the 32-bit length and hold
    // at least the magic.
    if (!file.Seek(0) || !file.GetSize(&size) || size < 4 || size > 0xFFFFFFFFull)
        return DRefPtr<uint8_t>();
    uint8_t magic[4];
    if (!ReadExact(file, magic, 4) || ReadLe32(magic) != VM_IMAGE_MAGIC)
        return DRefPtr<uint8_t>();
    image = NewImage(static_cast<size_t>(size));
    if (!image)
        return image;
    std::memcpy(image.Get(), magic, 4);
    if (!ReadExact(file, image.Get() + 4, static_cast<size_t>(size) - 4))
        return DRefPtr<uint8_t>();
    *length = static_cast<uint32_t>(size);
    return image;
}

DRefPtr<uint8_t> VmReadOverlayImage(DFile& file, uint32_t* length)
{
    CVmFileSource source(file);
    return VmReadOverlayImage(source, length);
}

DRefPtr<uint8_t> VmLoadScriptFile(const char* path, uint32_t* length)
{
    *length = 0;
    DFile file;
    if (!path || !file.Open(path, DFILE_READ))
        return DRefPtr<uint8_t>();
    CVmFileSource source(file);
    DRefPtr<uint8_t> image = VmLoadScriptImage(source, length);
    file.Close();
    return image;
}

// --- parsing ----------------------------------------------------------------------------

void VmDescrambleStringPool(uint32_t length, uint8_t* bytes)
{
    for (uint32_t i = 0; i < length; ++i)
        bytes[i] = VmDescrambleByte(bytes[i]);
}

bool VmParseMethodTable(const uint8_t* bytes, size_t size, uint32_t count, std::vector<CScriptMethod>* methods)
{
    methods->clear();
    // Each record takes at least five bytes. The table grows with the records
    // really read, not with what the count word claims.
    if (count > size / 5)
        return false;
    size_t at = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const void* nul = std::memchr(bytes + at, 0, size - at);
        if (!nul)
            return false;
        size_t nameLength = static_cast<size_t>(static_cast<const uint8_t*>(nul) - (bytes + at));
        // memchr found the NUL inside size - at, so this subtraction cannot wrap. It checks that
        // the four entry-point bytes follow the NUL.
        if (size - at - nameLength - 1 < 4)
            return false;
        CScriptMethod m;
        m.name.assign(reinterpret_cast<const char*>(bytes + at), nameLength);
        m.entry = static_cast<int32_t>(ReadLe32(bytes + at + nameLength + 1));
        methods->push_back(std::move(m));
        at += nameLength + 1 + 4;
    }
    return true;
}

bool CScriptImage::Load(const uint8_t* bytes, size_t length, std::string* reason)
{
    auto refuse = [&](const char* why) {
        if (reason)
            *reason = why;
        return false;
    };
    // Fields are filled section by section, so a refusal leaves the sections before it already
    // set.
    if (!bytes || length < VM_HEADER_BYTES)
        return refuse("image shorter than its header");
    if (length > 0xFFFFFFFFu)
        return refuse("image larger than 4 GiB");
    if (ReadLe32(bytes) != VM_IMAGE_MAGIC)
        return refuse("no \"QaVn\" magic");
    const uint8_t* img = bytes;
    const uint64_t len = length;
    uint32_t off[VM_HDR_WORDS];
    for (int k = 0; k < VM_HDR_WORDS; ++k)
        off[k] = ReadLe32(img + 4 * k);
    // A section that opens with a 32-bit count: the count, and where the
    // entries start; false when the count lies outside the image.
    auto counted = [&](int section, uint32_t* count, uint64_t* start) {
        const uint64_t at = off[section];
        // Offsets and lengths are held in 64 bits so that at + 4 cannot wrap for an offset near
        // 2^32.
        if (at + 4 > len)
            return false;
        *count = ReadLe32(img + at);
        *start = at + 4;
        return true;
    };

    // Exports.
    uint64_t eo;
    if (!counted(VM_HDR_EXPORTS, &exportCount, &eo))
        return refuse("export table outside the image");
    // The product is taken in 64 bits, so a huge count cannot wrap into a small size.
    if (static_cast<uint64_t>(exportCount) * 4 > len - eo)
        return refuse("export table runs past the image end");
    exports.resize(exportCount);
    for (uint32_t i = 0; i < exportCount; ++i)
        exports[i] = static_cast<int32_t>(ReadLe32(img + eo + 4ull * i));

    // Methods.
    uint64_t mo;
    if (!counted(VM_HDR_METHODS, &methodCount, &mo))
        return refuse("method table outside the image");
    if (!VmParseMethodTable(img + mo, static_cast<size_t>(len - mo), methodCount, &methods))
        return refuse("method table runs past the image end");

    // String pool.
    uint64_t po;
    if (!counted(VM_HDR_POOL, &poolLength, &po))
        return refuse("string pool outside the image");
    if (poolLength > len - po)
        return refuse("string pool runs past the image end");
    pool.assign(img + po, img + po + poolLength);
    VmDescrambleStringPool(poolLength, reinterpret_cast<uint8_t*>(pool.data()));
    // The appended NUL ends the last text even when the pool itself does not. For example, a pool
    // "ab\0cd" gives poolTerminated 3.
    pool.push_back('\0');
    poolTerminated = 0;
    for (uint32_t i = poolLength; i > 0; --i) {
        if (pool[i - 1] == '\0') {
            poolTerminated = i;
            break;
        }
    }

    // Globals.
    uint64_t go = off[VM_HDR_GLOBALS];
    // The globals block is two words: the global count and then the start word.
    if (go + 8 > len)
        return refuse("globals block outside the image");
    globalCount = ReadLe32(img + go);
    startWord = ReadLe32(img + go + 4);
    if (globalCount > VM_MAX_GLOBALS)
        return refuse("too many global variables");

    // Code: up to the next section that begins at or above it, or the image end.
    uint64_t co = off[VM_HDR_CODE];
    if (co > len)
        return refuse("code outside the image");
    uint64_t codeEnd = len;
    // Every other header word from VM_HDR_EXPORTS on is a candidate end. For example, code at 100
    // with the pool at 200 and the files at 80 ends at 200, giving 25 words. A section at exactly
    // the code offset gives 0 words, and trailing bytes short of a word are dropped.
    for (int k = VM_HDR_EXPORTS; k < VM_HDR_WORDS; ++k)
        if (k != VM_HDR_CODE && off[k] >= co && off[k] < codeEnd)
            codeEnd = off[k];
    size_t words = static_cast<size_t>((codeEnd - co) / 4);
    // The words past codeLength keep VMOP_END; these are the guard words.
    code.assign(words + VM_CODE_GUARD, VMOP_END);
    for (size_t i = 0; i < words; ++i)
        code[i] = static_cast<int32_t>(ReadLe32(img + co + 4 * i));
    codeLength = static_cast<uint32_t>(words);
    // decoded has one more entry than there are code words, for the index just behind the last
    // word.
    decoded.assign(words + 1, VmDecoded{0, {0, 0, 0}, {0, 0, 0}});

    // Source-file names.
    uint64_t at;
    if (!counted(VM_HDR_FILES, &sourceFileCount, &at))
        return refuse("source-file names outside the image");
    // Each name takes at least its NUL byte, so a count larger than the bytes left cannot be met.
    if (sourceFileCount > len - at)
        return refuse("source-file names run past the image end");
    sourceFiles.clear();
    for (uint32_t i = 0; i < sourceFileCount; ++i) {
        const void* nul = std::memchr(img + at, 0, static_cast<size_t>(len - at));
        if (!nul)
            return refuse("source-file names run past the image end");
        size_t n = static_cast<size_t>(static_cast<const uint8_t*>(nul) - (img + at));
        sourceFiles.emplace_back(reinterpret_cast<const char*>(img + at), n);
        at += n + 1;
    }

    // Entry points must name a word of the code.
    for (int32_t e : exports)
        if (e < 0 || static_cast<uint32_t>(e) >= codeLength)
            return refuse("export entry point outside the code");
    for (const CScriptMethod& m : methods)
        if (m.entry < 0 || static_cast<uint32_t>(m.entry) >= codeLength)
            return refuse("method entry point outside the code");
    return true;
}

bool CScriptImage::FindMethod(const char* name, int32_t* entry) const
{
    if (!name)
        return false;
    for (const CScriptMethod& m : methods) {
        // The scan is linear and stops at the first match, so a later method with the same name
        // under a different case is never found. On a miss, *entry is left unchanged.
        if (DStrCompareNoCase(m.name.c_str(), name) == 0) {
            *entry = m.entry;
            return true;
        }
    }
    return false;
}

bool CScriptImage::FindExport(int32_t index, int32_t* entry) const
{
    if (index < 0 || static_cast<uint32_t>(index) >= exportCount)
        return false;
    *entry = exports[static_cast<size_t>(index)];
    return true;
}

const char* CScriptImage::GetSourceFileName(int32_t index) const
{
    // A negative index becomes a huge unsigned value here, so it also gets "(error)".
    if (static_cast<uint32_t>(index) >= sourceFileCount)
        return "(error)";
    return sourceFiles[static_cast<size_t>(index)].c_str();
}

}  // namespace kevra
