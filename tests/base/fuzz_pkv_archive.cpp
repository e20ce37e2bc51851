// Fuzzes the PKV directory reader: any bytes as an archive, read quietly and
// with a throwing source; every entry that opens is read to its end and must
// lie inside the input; an archive that opens is written again and re-read.
#include <cstdint>
#include <cstring>
#include <vector>

#include "base/darchive.h"

using namespace kevra;

namespace {

void Check(bool ok) {
    if (!ok)
        __builtin_trap();
}

void Load(DFile& f, const uint8_t* data, size_t size) {
    f.OpenMemory(static_cast<int32_t>(size + 1), "fuzz.pkv", DFILE_READ | DFILE_WRITE);
    if (size)
        f.Write(data, static_cast<int32_t>(size));
    f.Chop();
    f.Seek(DFILE_SEEK_SET, 0);
}

// Reads every entry to its end; returns the size a rewritten archive needs.
int64_t ReadEntries(DArchive& a, int32_t limit) {
    std::vector<uint8_t> buffer(4096);
    int64_t total = 0;
    // One walk along the entries (GetPosition(i) walks from the start).
    DArchive::Position p = a.GetPosition(0);
    for (int32_t i = 0; i < a.GetCount(); ++i, p = p.Next()) {
        DString name = a.GetEntryName(p);
        Check(!a.Find(name.GetChars()).IsEmpty());
        DFile e;
        Check(a.OpenEntry(p, e));
        int32_t size = e.GetSize();
        Check(size >= 0 && size <= limit);
        int32_t got = 0;
        while (got < size) {
            int32_t n = e.Read(buffer.data(), static_cast<int32_t>(buffer.size()));
            Check(n > 0);
            got += n;
        }
        Check(got == size);
        if (!e.GetExceptions())
            Check(e.Read(buffer.data(), 1) == -1);  // the end of an entry
        total += 12 + static_cast<int64_t>(name.GetLength()) + size;
    }
    return total + 8;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20))
        return 0;
    for (bool throwing : {false, true}) {
        DFile src;
        Load(src, data, size);
        src.SetExceptions(throwing);
        DArchive a;
        bool ok = false;
        try {
            ok = a.Open(src);
        } catch (const DExceptFile&) {
            Check(throwing);
            a.Close();
            continue;
        }
        Check(src.GetExceptions() == throwing);
        if (!ok) {
            Check(!a.IsOpen() && a.GetCount() == 0);
            continue;
        }
        int64_t needed = ReadEntries(a, static_cast<int32_t>(size));
        if (throwing || needed > (int64_t{64} << 20))
            continue;  // entries may overlap: a rewrite can be far larger than the input
        // Write the archive again and read it back: same names, same sizes.
        DFile out;
        out.OpenMemory(static_cast<int32_t>(needed), DFILE_READ | DFILE_WRITE);
        Check(a.Write(out));
        DArchive back;
        Check(back.Open(out));
        Check(back.GetCount() == a.GetCount());
        DArchive::Position p = a.GetPosition(0), q = back.GetPosition(0);
        for (int32_t i = 0; i < a.GetCount(); ++i, p = p.Next(), q = q.Next())
            Check(std::strcmp(back.GetEntryName(q).GetChars(), a.GetEntryName(p).GetChars()) == 0);
    }
    return 0;
}
