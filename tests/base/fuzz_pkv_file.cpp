// Fuzzes the PKV reader through a real file: the input is written to a disk
// file and opened with DArchive::OpenPath, and the same bytes are opened from
// memory. Both must agree: the same entries under the same names, and for
// every entry the same results for a walk of seeks (from the start, the
// current position and the end, with the offsets the walk's bytes give),
// positions and reads. The walk is the input's last 32 bytes (or fewer).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "base/darchive.h"

using namespace kevra;

namespace {

void Check(bool ok) {
    if (!ok)
        __builtin_trap();
}

void RemoveDiskFile();

// A file of this process in the working folder, removed when it exits.
const std::string& DiskPath() {
    static const std::string path = [] {
        std::atexit(&RemoveDiskFile);
        return "fuzz_pkv_file." + std::to_string(getpid()) + ".pkv";
    }();
    return path;
}

void RemoveDiskFile() { std::remove(DiskPath().c_str()); }

bool WriteDisk(const uint8_t* data, size_t size) {
    std::FILE* f = std::fopen(DiskPath().c_str(), "wb");
    if (!f)
        return false;
    bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

// Same operation on both views of one entry; traps on any difference.
void Walk(DFile& disk, DFile& memory, const uint8_t* walk, size_t steps) {
    static const int32_t kOrigins[] = {DFILE_SEEK_SET, DFILE_SEEK_CUR, DFILE_SEEK_END};
    uint8_t a[64], b[64];
    for (size_t i = 0; i < steps; ++i) {
        const uint8_t op = walk[i];
        if (op & 0x80) {
            const int32_t n = (op & 0x3F) + 1;
            const int32_t ra = disk.Read(a, n);
            const int32_t rb = memory.Read(b, n);
            Check(ra == rb);
            if (ra > 0)
                Check(std::memcmp(a, b, static_cast<size_t>(ra)) == 0);
        } else {
            const int32_t origin = kOrigins[(op >> 5) % 3];
            // -16 .. 15, scaled for some steps so that far seeks happen too.
            int32_t offset = static_cast<int32_t>(op & 0x1F) - 16;
            if (op & 0x40)
                offset *= 97;
            Check(disk.Seek(origin, offset) == memory.Seek(origin, offset));
        }
        Check(disk.Tell() == memory.Tell());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20) || !WriteDisk(data, size))
        return 0;
    const size_t steps = size < 32 ? size : 32;
    const uint8_t* walk = data + size - steps;

    DArchive fromDisk, fromMemory;
    const bool diskOk = fromDisk.OpenPath(DiskPath().c_str());
    DFile memory;
    memory.OpenMemory(static_cast<int32_t>(size + 1), "fuzz.pkv", DFILE_READ | DFILE_WRITE);
    if (size)
        memory.Write(data, static_cast<int32_t>(size));
    memory.Chop();
    memory.Seek(DFILE_SEEK_SET, 0);
    const bool memoryOk = fromMemory.Open(memory);
    Check(diskOk == memoryOk);
    if (!diskOk)
        return 0;
    Check(fromDisk.GetCount() == fromMemory.GetCount());

    DArchive::Position p = fromDisk.GetPosition(0);
    DArchive::Position q = fromMemory.GetPosition(0);
    for (int32_t i = 0; i < fromDisk.GetCount(); ++i, p = p.Next(), q = q.Next()) {
        DString name = fromDisk.GetEntryName(p);
        Check(std::strcmp(name.GetChars(), fromMemory.GetEntryName(q).GetChars()) == 0);
        DFile a, b;
        Check(fromDisk.OpenFile(name.GetChars(), a));
        Check(fromMemory.OpenEntry(q, b));
        Check(a.GetSize() == b.GetSize());
        Check(a.GetSize() >= 0 && a.GetSize() <= static_cast<int32_t>(size));
        // A few entries walk in full; the rest take a short walk, so that a
        // directory of many entries stays fast.
        Walk(a, b, walk, i < 8 ? steps : (steps < 4 ? steps : 4));
    }
    return 0;
}
