// Script images: locating an image appended to an executable, checking and
// parsing an image into the shared program descriptor CScriptImage.
//
// Images are outside input. Before anything is read from an image, every
// section is checked to lie inside it: the tables' counts against the bytes
// that follow, every method and source-file name to end inside the image,
// the string pool, the globals block, and every export and method entry
// point to name a word of the code. The code runs from its offset to the
// next section that begins at or above it, or to the end of the image. An image
// that fails any check is refused as a whole.
#ifndef KS_VM_VMIMAGE_H
#define KS_VM_VMIMAGE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/drefptr.h"
#include "vm/vmformat.h"
#include "vm/vmlimits.h"

namespace kevra {

class DFile;

// The few file operations the image locator needs: absolute seek, read, size.
class CVmImageSource {
public:
    virtual ~CVmImageSource() = default;
    // False when the position cannot be reached.
    virtual bool Seek(uint64_t position) = 0;
    // Number of bytes read (fewer at the end of the file).
    virtual size_t Read(void* buffer, size_t count) = 0;
    // False when the size cannot be determined.
    virtual bool GetSize(uint64_t* size) = 0;
};

// A block of bytes in memory as an image source.
class CVmMemorySource : public CVmImageSource {
public:
    CVmMemorySource(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool Seek(uint64_t position) override;
    size_t Read(void* buffer, size_t count) override;
    bool GetSize(uint64_t* size) override;

private:
    const uint8_t* data_;
    size_t size_;
    uint64_t position_ = 0;
};

// An open DFile as an image source. The file's own rules apply: a file
// opened in throwing mode throws DExceptFile when a seek or read fails.
class CVmFileSource : public CVmImageSource {
public:
    explicit CVmFileSource(DFile& file) : file_(file) {}
    bool Seek(uint64_t position) override;
    size_t Read(void* buffer, size_t count) override;
    bool GetSize(uint64_t* size) override;

private:
    DFile& file_;
};

// The image appended behind the last section of a PE executable: the whole
// image (magic first) and its length, or an empty buffer when the file
// carries none. Never reports an error of its own; the length word is checked
// against the bytes really behind it before anything is allocated.
DRefPtr<uint8_t> VmReadOverlayImage(CVmImageSource& file, uint32_t* length);
DRefPtr<uint8_t> VmReadOverlayImage(DFile& file, uint32_t* length);

// A script file's image: the image appended to an executable, else the whole
// file when it begins with the magic; empty otherwise.
DRefPtr<uint8_t> VmLoadScriptImage(CVmImageSource& file, uint32_t* length);
// The same for a script file by name: opened for reading and closed again.
DRefPtr<uint8_t> VmLoadScriptFile(const char* path, uint32_t* length);

// Descrambles string-pool bytes in place.
void VmDescrambleStringPool(uint32_t length, uint8_t* bytes);

struct CScriptMethod {
    std::string name;
    int32_t entry = 0;
};

// Parses `count` method records (name, NUL, u32 entry point) from bytes of
// the given size; false when a record runs past the end.
bool VmParseMethodTable(const uint8_t* bytes, size_t size, uint32_t count,
                        std::vector<CScriptMethod>* methods);

// One code index decoded as the start of an instruction, made by the run
// loop the first time it reaches the index (vminstr.cpp). handler 0 means
// not decoded yet; the others pick the run loop's route for the instruction
// there. For the routes of instructions whose operands are all plain global
// or local slots or arguments, x holds the operands' words and then the
// immediate, and frame[k] is -1 when operand k adds the frame base, 1 for an
// argument, else 0; each such route knows the length of its instruction.
// need is the room that such a route's operands take of the slot array
// above the frame base, so that the run loop checks them all at once: 1 +
// (the largest local index + 1), or 1 for global slots only (each below the
// program's global count); UINT32_MAX (never enough) with an argument or any
// other operand. The keyed routes (slots keyed by slots) carry the need of
// all their slots the same way, and the calls (their return index) and the
// fused movi, compare and jump (its jump target) hold a word of their own in
// it; count is the callee's variable count of a fused call. reach says how
// the run loop may read the operands of such a route: VM_REACH_LOCALS when every one is a local of
// index 0 up to VM_SLOT_TAIL (vmslots.h), read from the cells above the
// frame base with no check of the room (one past the capacity reads the trap
// cell, and the route goes on to the general body); VM_REACH_NEAR when each
// is such a local, a global below both VM_SLOT_TAIL and the global count, or
// the argument a fused call keeps (vminstr.cpp), with at least one that is
// not a local; else VM_REACH_CHECKED, each read as need says. route is the
// address of the run loop's code for handler, which the run loop dispatches
// to in one jump (it sets every entry's before its first run on the program,
// and each decoded one's when it decodes it). Depends on the program only.
struct VmDecoded {
    uint8_t handler = 0;
    int8_t frame[3] = {0, 0, 0};
    int32_t x[3] = {0, 0, 0};
    uint32_t need = UINT32_MAX;
    uint8_t reach = 0;
    uint16_t count = 0;
    const void* route = nullptr;
};
// One entry per code word: kept at 32 bytes, so that an index scales by a shift.
static_assert(sizeof(VmDecoded) == 32 || sizeof(void*) != 8, "VmDecoded grew");

// VmDecoded::reach.
enum : uint8_t { VM_REACH_CHECKED = 0, VM_REACH_LOCALS = 1, VM_REACH_NEAR = 2 };

// Guard words behind the code: more than the words any instruction's plain
// form reads after its opcode.
constexpr uint32_t VM_CODE_GUARD = 8;

// The program descriptor shared by every context made from one image.
class CScriptImage {
public:
    uint32_t exportCount = 0;
    std::vector<int32_t> exports;         // entry points
    uint32_t methodCount = 0;
    std::vector<CScriptMethod> methods;
    uint32_t globalCount = 0;             // G
    uint32_t startWord = 0;               // S
    uint32_t sourceFileCount = 0;
    std::vector<std::string> sourceFiles;
    // The descrambled pool with one extra NUL behind it, so that a text at any
    // offset inside the pool ends inside the buffer.
    std::vector<char> pool;
    uint32_t poolLength = 0;
    // One past the pool's last NUL (0 without one): the texts at offsets below
    // it end inside the pool, the texts above it run to the pool's end.
    uint32_t poolTerminated = 0;
    // The code words (copied, so that they are aligned), followed by
    // VM_CODE_GUARD words of instruction 6 that no index reaches: an
    // instruction that runs past the end reads them instead of memory
    // outside the code (the run loop checks its end index before it acts).
    std::vector<int32_t> code;
    uint32_t codeLength = 0;
    // One entry per code word and one for the index behind the last (see
    // VmDecoded), all undecoded after Load.
    std::vector<VmDecoded> decoded;

    // Builds the descriptor from image bytes; false (with a reason) when the
    // image is refused.
    bool Load(const uint8_t* bytes, size_t length, std::string* reason);
    // Entry point of the first method whose name equals name ignoring ASCII case.
    bool FindMethod(const char* name, int32_t* entry) const;
    bool FindExport(int32_t index, int32_t* entry) const;
    // The index-th source-file name, or "(error)".
    const char* GetSourceFileName(int32_t index) const;
};

}  // namespace kevra

#endif
