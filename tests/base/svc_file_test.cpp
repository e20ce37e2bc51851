// DFile: memory files, disk files, views, the seek table, the throw flag,
// and views of one file read from several threads at once.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "base/dfile.h"
#include "svc_support.h"
#include "base/darchivewriter.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dirent.h>
#endif

using namespace kevra;

namespace {

constexpr uint32_t kRW = DFILE_READ | DFILE_WRITE;
constexpr uint32_t kCreate = DFILE_READ | DFILE_WRITE | DFILE_CREATE | DFILE_NEW;  // 15

// A memory file of n pattern bytes, positioned at 0.
void MakeMemory(DFile& f, const std::vector<uint8_t>& bytes, uint32_t mode = kRW) {
    // DFILE_WRITE is always added so the initial bytes can be written even when the caller asks
    // for read-only. Bytes must not be empty, since a size of 0 is refused.
    ASSERT_TRUE(f.OpenMemory(static_cast<int32_t>(bytes.size()), mode | DFILE_WRITE));
    ASSERT_EQ(f.Write(bytes.data(), static_cast<int32_t>(bytes.size())),
              static_cast<int32_t>(bytes.size()));
    ASSERT_TRUE(f.Seek(DFILE_SEEK_SET, 0));
}

// Reads in 333-byte chunks until Read returns 0, at the end of a memory or disk file, or -1, at a
// view's limit or on a closed file.
std::vector<uint8_t> ReadAll(DFile& f) {
    std::vector<uint8_t> out;
    uint8_t chunk[333];
    for (;;) {
        int32_t n = f.Read(chunk, sizeof chunk);
        if (n <= 0) break;
        out.insert(out.end(), chunk, chunk + n);
    }
    return out;
}

TEST(SvcFileTest, OpeningAndNames) {
    DFile f;
    // Close on a DFile that was never opened returns false.
    EXPECT_FALSE(f.Close());
    // A memory file of size 0 is refused.
    EXPECT_FALSE(f.OpenMemory(0, kRW));
    EXPECT_TRUE(f.OpenMemory(16, kRW));
    EXPECT_STREQ(f.GetName(), "(In Memory)");
    EXPECT_FALSE(f.OpenMemory(16, kRW)) << "open file refuses a second open";
    // Open is refused as well while the memory file is open, whatever mode it is given.
    EXPECT_FALSE(f.Open("whatever", kCreate));
    EXPECT_TRUE(f.Close());
    EXPECT_FALSE(f.Close());

    std::string longName(300, 'n');
    // The name is cut to its first 260 characters.
    ASSERT_TRUE(f.OpenMemory(4, longName.c_str(), kRW));
    EXPECT_EQ(std::string(f.GetName()), longName.substr(0, 260));
    f.SetName("short");
    EXPECT_STREQ(f.GetName(), "short");

    // A closed file answers every transfer with a failure.
    DFile closed;
    char b[4];
    EXPECT_EQ(closed.Read(b, 4), -1);
    EXPECT_EQ(closed.Write(b, 4), -1);
    EXPECT_EQ(closed.Tell(), -1);
    EXPECT_EQ(closed.GetSize(), -1);
    EXPECT_FALSE(closed.Seek(DFILE_SEEK_SET, 0));
    EXPECT_FALSE(closed.Flush());
    EXPECT_FALSE(closed.Chop());
    DFile view;
    // A view of a closed file is refused, even with length -1, which means "to the end".
    EXPECT_FALSE(view.OpenView(closed, 0, -1));
}

TEST(SvcFileTest, MemoryFileEndIsAValidPosition) {
    DFile f;
    MakeMemory(f, svc::Pattern(10));
    EXPECT_EQ(f.GetSize(), 10);
    // Seek to the end by either origin works, and Tell reports the end.
    EXPECT_TRUE(f.Seek(DFILE_SEEK_END, 0));
    EXPECT_EQ(f.Tell(), 10);
    EXPECT_TRUE(f.Seek(DFILE_SEEK_SET, 10));
    EXPECT_EQ(f.Tell(), 10);
    char b[4];
    // At the end of a memory file, reads and writes return 0, not -1.
    EXPECT_EQ(f.Read(b, 4), 0) << "reading at the end of a memory file gives 0, as on disk";
    EXPECT_EQ(f.Write(b, 4), 0) << "a memory file never grows";
    // Past the end: false, position at the end.
    EXPECT_FALSE(f.Seek(DFILE_SEEK_SET, 11));
    EXPECT_EQ(f.Tell(), 10);
    EXPECT_FALSE(f.Seek(DFILE_SEEK_END, 5));
    EXPECT_EQ(f.Tell(), 10);
    EXPECT_TRUE(f.Seek(DFILE_SEEK_END, -10));
    EXPECT_EQ(f.Tell(), 0);
    EXPECT_FALSE(f.Seek(DFILE_SEEK_END, -11));
    EXPECT_EQ(f.Tell(), 0);
    EXPECT_TRUE(f.Seek(DFILE_SEEK_CUR, 7));
    EXPECT_FALSE(f.Seek(DFILE_SEEK_CUR, 4));
    EXPECT_EQ(f.Tell(), 10);
    EXPECT_FALSE(f.Seek(DFILE_SEEK_CUR, -11));
    EXPECT_EQ(f.Tell(), 0);
    // As the message says, the origins are 1, 2 and 4, so 3 and 0 are refused.
    EXPECT_FALSE(f.Seek(3, 0)) << "origins are 1, 2 and 4";
    EXPECT_FALSE(f.Seek(0, 0));
}

TEST(SvcFileTest, MemoryFileChopAndModes) {
    DFile f;
    std::vector<uint8_t> bytes = svc::Pattern(20);
    MakeMemory(f, bytes);
    ASSERT_TRUE(f.Seek(DFILE_SEEK_SET, 8));
    // Chop cuts the file at the position, so the size becomes 8.
    EXPECT_TRUE(f.Chop());
    EXPECT_EQ(f.GetSize(), 8);
    ASSERT_TRUE(f.Seek(DFILE_SEEK_SET, 5));
    uint8_t w[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    // Ten bytes are written from position 5, but the file now ends at 8, so only 3 are taken.
    EXPECT_EQ(f.Write(w, 10), 3) << "writes stop at the chopped end";
    ASSERT_TRUE(f.Seek(DFILE_SEEK_SET, 0));
    std::vector<uint8_t> got = ReadAll(f);
    std::vector<uint8_t> want(bytes.begin(), bytes.begin() + 5);
    want.insert(want.end(), w, w + 3);
    EXPECT_EQ(got, want);

    DFile ro;
    ASSERT_TRUE(ro.OpenMemory(4, DFILE_READ));
    // A read-only memory file answers a write with -1, and a write-only one answers a read with
    // -1.
    EXPECT_EQ(ro.Write(w, 1), -1);
    DFile wo;
    ASSERT_TRUE(wo.OpenMemory(4, DFILE_WRITE));
    EXPECT_EQ(wo.Write(w, 4), 4);
    ASSERT_TRUE(wo.Seek(DFILE_SEEK_SET, 0));
    EXPECT_EQ(wo.Read(w, 1), -1);
}

TEST(SvcFileTest, DiskFile) {
    svc::TempDir dir;
    std::string path = dir / "a.bin";
    DFile f;
    // Without DFILE_CREATE a missing file is not opened, for reading or for reading and writing.
    EXPECT_FALSE(f.Open(path.c_str(), DFILE_READ)) << "opening a missing file for reading fails";
    EXPECT_FALSE(f.Open(path.c_str(), DFILE_READ | DFILE_WRITE)) << "and never creates it";
    ASSERT_TRUE(f.Open(path.c_str(), kCreate));
    EXPECT_EQ(std::string(f.GetName()), path);
    // A second Open on an open DFile is refused.
    EXPECT_FALSE(f.Open(path.c_str(), kCreate));
    std::vector<uint8_t> bytes = svc::Pattern(5000);
    EXPECT_EQ(f.Write(bytes.data(), 5000), 5000);
    EXPECT_TRUE(f.Flush());
    EXPECT_EQ(f.GetSize(), 5000);
    char b[8];
    // The write left the position at 5000. A disk file without a view limit reads 0 there.
    EXPECT_EQ(f.Read(b, 8), 0) << "end of a disk file without a limit";
    // Failed seeks on disk clamp like memory ones. END +5 leaves 5000, SET -1 leaves 0, and CUR
    // -5000 from 4900 leaves 0.
    EXPECT_FALSE(f.Seek(DFILE_SEEK_END, 5));
    EXPECT_EQ(f.Tell(), 5000);
    EXPECT_FALSE(f.Seek(DFILE_SEEK_SET, -1));
    EXPECT_EQ(f.Tell(), 0);
    EXPECT_TRUE(f.Seek(DFILE_SEEK_END, -100));
    EXPECT_EQ(f.Tell(), 4900);
    EXPECT_FALSE(f.Seek(DFILE_SEEK_CUR, -5000));
    EXPECT_EQ(f.Tell(), 0);
    ASSERT_TRUE(f.Seek(DFILE_SEEK_SET, 0));
    EXPECT_EQ(ReadAll(f), bytes);

    // Chop ends the file where the last transfer left the position.
    ASSERT_TRUE(f.Seek(DFILE_SEEK_SET, 1234));
    // The file is cut at position 1234, which the file on disk then confirms.
    EXPECT_TRUE(f.Chop());
    EXPECT_EQ(f.GetSize(), 1234);
    EXPECT_TRUE(f.Close());

    // Mode 15 truncates an existing file; 8 alone refuses it; 4 alone keeps it.
    std::vector<uint8_t> disk;
    ASSERT_TRUE(kspkv::ReadWholeFile(path, disk));
    EXPECT_EQ(disk, std::vector<uint8_t>(bytes.begin(), bytes.begin() + 1234));
    EXPECT_FALSE(f.Open(path.c_str(), DFILE_READ | DFILE_WRITE | DFILE_NEW));
    ASSERT_TRUE(f.Open(path.c_str(), DFILE_READ | DFILE_CREATE));
    EXPECT_EQ(f.GetSize(), 1234);
    f.Close();
    ASSERT_TRUE(f.Open(path.c_str(), kCreate));
    EXPECT_EQ(f.GetSize(), 0);
}

// Views over a memory source and over a disk source behave alike.
class SvcViewTest : public ::testing::TestWithParam<bool> {
protected:
    // With the parameter true, src_ is a read-only disk file; with false, it is a memory file.
    // Either way it holds the same 100 pattern bytes.
    void SetUp() override {
        bytes_ = svc::Pattern(100, 7);
        if (GetParam()) {
            std::string path = dir_ / "v.bin";
            ASSERT_TRUE(kspkv::WriteWholeFile(path, bytes_));
            ASSERT_TRUE(src_.Open(path.c_str(), DFILE_READ));
        } else {
            MakeMemory(src_, bytes_, DFILE_READ);
        }
    }
    // Copies bytes at through at+n-1 of the source data, as expected output for a view.
    std::vector<uint8_t> Range(size_t at, size_t n) {
        return std::vector<uint8_t>(bytes_.begin() + at, bytes_.begin() + at + n);
    }
    svc::TempDir dir_;
    std::vector<uint8_t> bytes_;
    DFile src_;
};

TEST_P(SvcViewTest, LimitsAndPositions) {
    DFile v;
    // The view covers source bytes 5 to 14.
    ASSERT_TRUE(v.OpenView(src_, 5, 10));
    EXPECT_FALSE(v.OpenView(src_, 0, 1)) << "an open file refuses OpenView";
    EXPECT_EQ(v.GetSize(), 10);
    uint8_t b[32];
    EXPECT_EQ(v.Read(b, 4), 4);
    EXPECT_EQ(std::vector<uint8_t>(b, b + 4), Range(5, 4));
    EXPECT_EQ(v.Read(b, 32), 6) << "a read crossing the limit is cut";
    EXPECT_EQ(std::vector<uint8_t>(b, b + 6), Range(9, 6));
    // At a view's limit a read returns -1, unlike the 0 of a plain file's end.
    EXPECT_EQ(v.Read(b, 1), -1) << "reading at a view's limit fails";
    EXPECT_EQ(v.Tell(), 10);
    EXPECT_FALSE(v.Seek(DFILE_SEEK_SET, 11));
    EXPECT_EQ(v.Tell(), 10);
    // END -3 puts the position at 7 in the view, so the read returns source bytes 12 to 14.
    EXPECT_TRUE(v.Seek(DFILE_SEEK_END, -3));
    EXPECT_EQ(v.Read(b, 32), 3);
    EXPECT_EQ(std::vector<uint8_t>(b, b + 3), Range(12, 3));
    EXPECT_FALSE(v.Seek(DFILE_SEEK_CUR, 1));
    // This failed seek clamps the position to the view's start, 0.
    EXPECT_FALSE(v.Seek(DFILE_SEEK_END, -11));
    EXPECT_EQ(v.Tell(), 0);

    // A view of a view: bases add up, the limit is the smaller one.
    DFile vv;
    // Base 5 plus 2 gives source offset 7. The length is min(50, 10 - 2) = 8.
    ASSERT_TRUE(vv.OpenView(v, 2, 50));
    EXPECT_EQ(vv.GetSize(), 8);
    EXPECT_EQ(ReadAll(vv), Range(7, 8));

    // A negative offset starts at the source's position.
    ASSERT_TRUE(src_.Seek(DFILE_SEEK_SET, 40));
    DFile at;
    // Offset -1 takes the source's current position, 40, as the view's start.
    ASSERT_TRUE(at.OpenView(src_, -1, 5));
    EXPECT_EQ(ReadAll(at), Range(40, 5));

    // The copy constructor and assignment make views on the whole.
    DFile whole(v);
    EXPECT_EQ(whole.GetSize(), 10);
    DFile assigned;
    assigned = vv;
    EXPECT_EQ(assigned.GetSize(), 8);
    // Self-assignment keeps the 8-byte view intact.
    assigned = assigned;
    EXPECT_EQ(assigned.GetSize(), 8);
}

TEST_P(SvcViewTest, ViewsAreClampedToTheirSource) {
    struct Case {
        int32_t offset, length, size;
    } cases[] = {
        {90, 50, 10},    // length cut to what follows the offset
        {100, 5, 0},     // at the end: empty
        {250, 5, 0},     // beyond the end: empty
        {250, -1, 0},
        {0, 100, 100},
    };
    for (const Case& c : cases) {
        DFile v;
        ASSERT_TRUE(v.OpenView(src_, c.offset, c.length));
        EXPECT_EQ(v.GetSize(), c.size) << c.offset << "," << c.length;
        std::vector<uint8_t> got = ReadAll(v);
        EXPECT_EQ(got.size(), static_cast<size_t>(c.size));
        if (c.size > 0) {
            EXPECT_EQ(got, Range(static_cast<size_t>(c.offset), static_cast<size_t>(c.size)));
        }
        // Seeking to END 0 works even on an empty view, and Tell then reports the view's size.
        EXPECT_TRUE(v.Seek(DFILE_SEEK_END, 0));
        EXPECT_EQ(v.Tell(), c.size);
    }
    // A view into a limited view cannot reach beyond the outer limit.
    DFile outer, inner;
    ASSERT_TRUE(outer.OpenView(src_, 10, 20));
    // Offset 25 lies past the outer view's 20 bytes, so the inner view is empty and reads fail
    // with -1.
    ASSERT_TRUE(inner.OpenView(outer, 25, 10));
    EXPECT_EQ(inner.GetSize(), 0);
    uint8_t b[4];
    EXPECT_EQ(inner.Read(b, 4), -1);
}

TEST_P(SvcViewTest, ThrowFlag) {
    DFile v;
    ASSERT_TRUE(v.OpenView(src_, 0, 4));
    // SetExceptions(true) returns false here while turning the flag on.
    EXPECT_FALSE(v.SetExceptions(true));
    EXPECT_TRUE(v.GetExceptions());
    uint8_t b[8];
    EXPECT_EQ(v.Read(b, 8), 4);
    EXPECT_THROW(v.Read(b, 1), DExceptFile);
    // Seeks that fail also throw once the flag is on.
    EXPECT_THROW(v.Seek(DFILE_SEEK_SET, -1), DExceptFile);
    EXPECT_THROW(v.Seek(DFILE_SEEK_END, 1), DExceptFile);
    try {
        v.Read(b, 1);
        FAIL();
    } catch (const DExcept& e) {
        // A DExcept compares equal to the text "DExceptFile".
        EXPECT_TRUE(e == "DExceptFile");
    }
    // Views copy the flag; Close clears it.
    DFile copy(v);
    EXPECT_TRUE(copy.GetExceptions());
    EXPECT_TRUE(v.Close());
    EXPECT_FALSE(v.GetExceptions());
    EXPECT_EQ(v.Read(b, 1), -1);
}

// The parameter names the cases Memory and Disk.
INSTANTIATE_TEST_SUITE_P(MemoryAndDisk, SvcViewTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Disk" : "Memory"; });

// Whether the system still holds the file open: on Windows the file cannot
// be deleted while a handle without delete sharing is open; natively the
// process's descriptors are counted.
#ifdef _WIN32
bool HeldOpen(const std::string& path, int) {
    // A file that cannot be deleted is counted as held. If deletion succeeds, the file is written
    // back with its 64 pattern bytes so later steps still find it. The baseline is not used here.
    if (!DeleteFileA(path.c_str())) return true;
    EXPECT_TRUE(kspkv::WriteWholeFile(path, svc::Pattern(64)));  // put it back
    return false;
}
int Baseline() { return 0; }
#else
// Counts the entries of /proc/self/fd, including "." and ".." and opendir's own descriptor.
// Baseline and HeldOpen count the same way, so these constant extras cancel out.
int Descriptors() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (readdir(d)) ++n;
        closedir(d);
    }
    return n;
}
bool HeldOpen(const std::string&, int baseline) { return Descriptors() > baseline; }
int Baseline() { return Descriptors(); }
#endif

#ifndef _WIN32
// Sizes of disk files beyond what the file's 32-bit sizes can say (sparse
// files, so nothing is written; native only, where that is certain).
TEST(SvcFileTest, AFileTooLargeToMeasureHasNoSize) {
    svc::TempDir dir;
    // 0x7FFFFFFF is reported exactly. Larger sizes give -1, including 0x100000010, whose low 32
    // bits would read as 16.
    const struct {
        uint64_t size;
        int32_t reported;
    } cases[] = {
        {0x7FFFFFFFull, 0x7FFFFFFF},
        {0x80000000ull, -1},
        {0x100000010ull, -1},  // would wrap to 16
    };
    for (const auto& c : cases) {
        const std::string path = dir / "big.bin";
        {
            DFile make;
            // The inner scope closes the file again, so it exists and is empty before it is
            // resized.
            ASSERT_TRUE(make.Open(path.c_str(), kCreate));
        }
        std::error_code error;
        std::filesystem::resize_file(path, c.size, error);
        ASSERT_FALSE(error) << error.message();
        DFile f;
        ASSERT_TRUE(f.Open(path.c_str(), DFILE_READ));
        EXPECT_EQ(f.GetSize(), c.reported) << c.size;
        DFile view;
        ASSERT_TRUE(view.OpenView(f, 0, -1));
        EXPECT_EQ(view.GetSize(), c.reported) << c.size;
        // Both the file and its view are closed before the file is removed.
        f.Close();
        view.Close();
        std::filesystem::remove(path);
    }
}
#endif

TEST(SvcFileTest, LastViewClosesTheHandle) {
    svc::TempDir dir;
    std::string path = dir / "h.bin";
    ASSERT_TRUE(kspkv::WriteWholeFile(path, svc::Pattern(64)));
    // The baseline is taken after WriteWholeFile, so only descriptors opened below count.
    int baseline = Baseline();
    DFile view;
    {
        DFile src;
        ASSERT_TRUE(src.Open(path.c_str(), DFILE_READ));
        // src is destroyed at the end of the scope, and the view alone then keeps the file in use.
        ASSERT_TRUE(view.OpenView(src, 8, 8));
    }
    EXPECT_TRUE(HeldOpen(path, baseline)) << "the view keeps the handle open";
    uint8_t b[8];
    EXPECT_EQ(view.Read(b, 8), 8);
    std::vector<uint8_t> bytes = svc::Pattern(64);
    EXPECT_EQ(std::vector<uint8_t>(b, b + 8), std::vector<uint8_t>(bytes.begin() + 8, bytes.begin() + 16));
    EXPECT_TRUE(view.Close());
    EXPECT_FALSE(HeldOpen(path, baseline)) << "the last view closed it";
}

// Two threads read views of one file (each with its own position, seeking
// around) while the main thread reads the file itself and makes and drops
// views of it. Every byte must come from the right place.
void ConcurrentReads(DFile& src, const std::vector<uint8_t>& bytes) {
    const int32_t size = static_cast<int32_t>(bytes.size());
    std::atomic<int> errors{0};
    auto worker = [&](uint32_t seed) {
        uint32_t x = seed;
        // A linear congruential step with the low 8 bits dropped. Each worker keeps its own state,
        // so seeds 11 and 29 give two fixed, different sequences.
        auto next = [&x]() { return x = x * 1103515245u + 12345u, (x >> 8); };
        std::vector<uint8_t> b(3000);
        for (int round = 0; round < 300; ++round) {
            int32_t off = static_cast<int32_t>(next() % static_cast<uint32_t>(size));
            // Lengths run up to 19999 and may exceed what follows the offset, so the expected size
            // is min(len, size - off).
            int32_t len = static_cast<int32_t>(next() % 20000);
            DFile v;
            if (!v.OpenView(src, off, len)) {
                ++errors;
                continue;
            }
            int32_t expect = std::min(len, size - off);
            if (v.GetSize() != expect) ++errors;
            for (int k = 0; k < 4; ++k) {
                // Read offsets fall in 0 to expect-1, or are 0 when the view is empty.
                int32_t at = expect > 0 ? static_cast<int32_t>(next() % static_cast<uint32_t>(expect)) : 0;
                int32_t want = static_cast<int32_t>(next() % b.size());
                if (!v.Seek(DFILE_SEEK_SET, at)) {
                    ++errors;
                    continue;
                }
                int32_t n = v.Read(b.data(), want);
                // When nothing is due (want is 0, or the view is empty), the read must return -1.
                // Otherwise it must return exactly min(want, expect - at).
                int32_t should = std::min(want, expect - at);
                if (should == 0 ? n != -1 : n != should) {
                    ++errors;
                    continue;
                }
                if (n > 0 && std::memcmp(b.data(), bytes.data() + off + at, static_cast<size_t>(n)) != 0)
                    ++errors;
            }
        }
    };
    std::thread t1(worker, 11u), t2(worker, 29u);
    std::vector<uint8_t> b(4096);
    for (int round = 0; round < 200; ++round) {
        // The main thread moves src's own position on every round while the workers read; each
        // view keeps its own position.
        int32_t at = (round * 7919) % size;
        if (!src.Seek(DFILE_SEEK_SET, at)) ++errors;
        int32_t n = src.Read(b.data(), 4096);
        int32_t should = std::min(4096, size - at);
        if (n != should || std::memcmp(b.data(), bytes.data() + at, static_cast<size_t>(n)) != 0) ++errors;
        // A whole-file view is made and dropped on every round, alongside the workers' views.
        DFile whole(src);
        if (whole.GetSize() != size) ++errors;
    }
    t1.join();
    t2.join();
    // The errors come from all three threads, so they are counted in an atomic.
    EXPECT_EQ(errors.load(), 0);
}

TEST(SvcFileTest, ThreadsReadViewsOfOneDiskFile) {
    svc::TempDir dir;
    std::string path = dir / "t.bin";
    // 1 << 18 is 262144 bytes, so offsets up to 262143 are drawn.
    std::vector<uint8_t> bytes = svc::Pattern(1 << 18, 3);
    ASSERT_TRUE(kspkv::WriteWholeFile(path, bytes));
    DFile src;
    ASSERT_TRUE(src.Open(path.c_str(), DFILE_READ));
    ConcurrentReads(src, bytes);
}

TEST(SvcFileTest, ThreadsReadViewsOfOneMemoryFile) {
    std::vector<uint8_t> bytes = svc::Pattern(1 << 18, 5);
    DFile src;
    MakeMemory(src, bytes);
    ConcurrentReads(src, bytes);
}

}  // namespace
