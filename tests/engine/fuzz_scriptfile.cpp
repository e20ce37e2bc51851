// Fuzzer of script files: the input holds a list of operations and then a
// file's bytes. The bytes are served as an entry of an archive in memory
// (two read-only files on it) or written to a disk file in the working folder
// (two read-write files of one group); the operations read texts in both
// modes and blocks of any size, write, seek from every origin, chop, rewind,
// close and reopen, on either file in turn. No crash, no read or write
// outside a buffer, every text within its file's bytes.
//   input: count N (1 byte), then N operations of 3 bytes, then the file
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/darchive.h"
#include "base/dfile.h"
#include "engine/scriptfile.h"

using namespace kevra;

namespace {

constexpr const char kDiskName[] = "fuzz_scriptfile.bin";

bool WriteDiskFile(const uint8_t* data, size_t size)
{
    FILE* f = std::fopen(kDiskName, "wb");
    if (!f)
        return false;
    const bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > (1u << 18))
        return 0;
    const size_t count = data[0];
    const size_t opsBytes = count * 3;
    if (size < 1 + opsBytes)
        return 0;
    const uint8_t* ops = data + 1;
    const uint8_t* body = data + 1 + opsBytes;
    const size_t bodySize = size - 1 - opsBytes;
    // Odd counts use the disk, even ones the archive.
    const bool disk = (count & 1) != 0;

    CFileManager manager;
    manager.Initialize();
    DArchive archive;
    DFile memory;
    if (disk) {
        if (!WriteDiskFile(body, bodySize))
            return 0;
    } else {
        if (!memory.OpenMemory(static_cast<int32_t>(bodySize + 1), "fuzz", DFILE_READ | DFILE_WRITE))
            return 0;
        if (bodySize)
            memory.Write(body, static_cast<int32_t>(bodySize));
        memory.Chop();
        archive.MarkOpen();
        archive.AddEntry("sub/entry.txt", memory);
    }
    const int32_t mode = disk ? SCRIPTFILE_READ | SCRIPTFILE_WRITE : SCRIPTFILE_READ;
    const char* name = disk ? kDiskName : "SUB\\entry.txt";
    DArchive* source = disk ? nullptr : &archive;
    DRefPtr<CScriptFile> files[2];
    for (auto& f : files)
        f = manager.Open(name, "", source, mode);

    std::vector<uint8_t> block;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t op = ops[3 * i];
        const uint16_t arg = static_cast<uint16_t>(ops[3 * i + 1] | ops[3 * i + 2] << 8);
        DRefPtr<CScriptFile>& file = files[op >> 7];
        if (!file) {
            file = manager.Open(name, "", source, mode);
            continue;
        }
        switch (op & 15) {
        case 0:
        case 1:
            if (const char* text = file->ReadString((op & 15) == 0)) {
                volatile size_t length = std::strlen(text);
                (void)length;
            }
            break;
        case 2:
            block.assign(arg % 5000u, 0);
            file->ReadData(block.data(), static_cast<int32_t>(block.size()));
            break;
        case 3:
            file->Seek(static_cast<int16_t>(arg), (op >> 4) & 3);
            break;
        case 4:
            file->Seek(static_cast<int32_t>(arg) * 97, SCRIPTFILE_FROM_START);
            break;
        case 5:
            file->Tell();
            file->GetSize();
            break;
        case 6:
            file->Rewind();
            break;
        case 7: {
            // Bytes of the input itself, so that texts and lead bytes land
            // at any offset.
            const size_t n = arg % 3000u;
            block.assign(n, 0);
            for (size_t k = 0; k < n && bodySize; ++k)
                block[k] = body[k % bodySize];
            file->WriteData(block.data(), static_cast<int32_t>(n));
            break;
        }
        case 8: {
            const std::string text(reinterpret_cast<const char*>(body), bodySize < arg ? bodySize : arg);
            file->WriteString(text.c_str(), (op & 16) != 0);
            break;
        }
        case 9:
            file->Chop();
            break;
        case 10:
            file->Close();
            file = DRefPtr<CScriptFile>();
            break;
        default:
            file->ReadString((op & 16) != 0);
            break;
        }
    }
    manager.Finalize();
    if (disk)
        std::remove(kDiskName);
    return 0;
}
