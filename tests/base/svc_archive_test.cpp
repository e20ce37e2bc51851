// PKV archives: reading directories made by the independent writer in
// tools/pkv, refusing malformed ones, lookups, entry views, the archive
// writer and its progress calls, and a folder of Shift-JIS names packed and
// read back byte for byte.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "base/darchive.h"
#include "base/dpath.h"
#include "svc_support.h"
#include "base/darchivewriter.h"

using namespace kevra;

namespace {

using Bytes = std::vector<uint8_t>;

// A memory DFile holding the bytes.
void Load(DFile& f, const Bytes& bytes, const char* name = "data.pkv") {
    // A memory file of size 0 cannot be opened (OpenMemory(0, ...) fails in the file tests), so an
    // empty input opens a one-byte file here and chops that byte away below.
    ASSERT_TRUE(f.OpenMemory(static_cast<int32_t>(bytes.empty() ? 1 : bytes.size()), name,
                             DFILE_READ | DFILE_WRITE));
    if (!bytes.empty()) {
        ASSERT_EQ(f.Write(bytes.data(), static_cast<int32_t>(bytes.size())),
                  static_cast<int32_t>(bytes.size()));
    }
    // The empty case removes the placeholder byte: Chop ends the file at the current position, so
    // seeking to 0 first leaves a file of size 0.
    if (bytes.empty()) {
        ASSERT_TRUE(f.Seek(DFILE_SEEK_SET, 0));
        ASSERT_TRUE(f.Chop());
    }
    // Write leaves the position at the end of the data, so the file is rewound for readers that
    // start from the current position.
    ASSERT_TRUE(f.Seek(DFILE_SEEK_SET, 0));
}

// Reads 1000 bytes at a time until Read returns 0 or -1. A memory or disk file gives 0 at its end,
// and a view gives -1 at its limit, so either one ends the loop.
Bytes ReadAll(DFile& f) {
    Bytes out;
    uint8_t chunk[1000];
    int32_t n;
    while ((n = f.Read(chunk, sizeof chunk)) > 0) out.insert(out.end(), chunk, chunk + n);
    return out;
}

// Directory order matters: the first test compares the name at GetPosition(i) with entries[i]. The
// empty entry checks that an entry of 0 bytes opens and reads as nothing.
std::vector<kspkv::Entry> SampleEntries() {
    return {{"bg/title.png", svc::Pattern(300, 1)},
            {"se/click.wav", svc::Pattern(10, 2)},
            {"empty.txt", {}},
            {"script/main.dat", svc::Pattern(5000, 3)}};
}

TEST(SvcArchiveTest, ReadsWhatTheWriterMade) {
    std::vector<kspkv::Entry> entries = SampleEntries();
    DFile src;
    Load(src, kspkv::Build(entries));
    DArchive a;
    ASSERT_TRUE(a.Open(src));
    EXPECT_TRUE(a.IsOpen());
    // GetPosition takes indexes 0 to count-1 in directory order, so position i names the i-th
    // entry passed to Build.
    ASSERT_EQ(a.GetCount(), 4);
    for (int32_t i = 0; i < 4; ++i) {
        EXPECT_STREQ(a.GetEntryName(a.GetPosition(i)).GetChars(), entries[i].name.c_str());
        DFile e;
        ASSERT_TRUE(a.OpenFile(entries[i].name.c_str(), e));
        EXPECT_EQ(e.GetSize(), static_cast<int32_t>(entries[i].data.size()));
        EXPECT_EQ(ReadAll(e), entries[i].data);
        // An entry's DFile name is the source's name, " | ", then the entry name, for example
        // "data.pkv | se/click.wav".
        EXPECT_EQ(std::string(e.GetName()), "data.pkv | " + entries[i].name);
    }
    // Indexes outside 0..3, whether too high or negative, give an empty position instead of
    // failing.
    EXPECT_TRUE(a.GetPosition(4).IsEmpty());
    EXPECT_TRUE(a.GetPosition(-1).IsEmpty());

    // An entry of 10 bytes gives 10 bytes, then -1.
    DFile click;
    ASSERT_TRUE(a.OpenFile("se/click.wav", click));
    uint8_t b[64];
    // The first read is cut to the entry's 10 bytes. The second read starts at the view's limit,
    // so it returns -1, not 0.
    EXPECT_EQ(click.Read(b, 64), 10);
    EXPECT_EQ(click.Read(b, 64), -1);

    // Lookups ignore ASCII case only; "\" is not "/".
    EXPECT_FALSE(a.Find("BG/TITLE.PNG").IsEmpty());
    EXPECT_TRUE(a.Find("bg\\title.png").IsEmpty());
    // Names are not normalized: a leading "./" is kept as part of the name, and a prefix of a
    // stored name does not match it.
    EXPECT_TRUE(a.Find("./bg/title.png").IsEmpty());
    EXPECT_TRUE(a.Find("bg/title.pn").IsEmpty());
    DFile none;
    // A failed OpenFile leaves the target DFile closed instead of half-open.
    EXPECT_FALSE(a.OpenFile("missing", none));
    EXPECT_FALSE(none.IsOpen());

    // Entry views outlive the archive.
    EXPECT_TRUE(a.Close());
    EXPECT_FALSE(a.IsOpen());
    // After Close, lookups and names give empty results, but the view opened earlier can still be
    // rewound and read in full.
    EXPECT_TRUE(a.Find("se/click.wav").IsEmpty());
    EXPECT_STREQ(a.GetEntryName(a.GetPosition(0)).GetChars(), "");
    ASSERT_TRUE(click.Seek(DFILE_SEEK_SET, 0));
    EXPECT_EQ(ReadAll(click), entries[1].data);
}

TEST(SvcArchiveTest, ArchiveInsideALargerFile) {
    // Offsets count from the source's own start, so an archive can be read
    // through a view into a larger file.
    Bytes archive = kspkv::Build(SampleEntries());
    // The outer file is 777 pattern bytes, then the archive, then 50 bytes of 0xEE. A view of
    // exactly the archive's length therefore starts at 777.
    Bytes outer = svc::Pattern(777);
    outer.insert(outer.end(), archive.begin(), archive.end());
    outer.insert(outer.end(), 50, 0xEE);
    DFile whole, view;
    Load(whole, outer);
    // The directory's data offsets are counted from the view's start, not from the outer file, so
    // entries are read at 777 plus their stored offset.
    ASSERT_TRUE(view.OpenView(whole, 777, static_cast<int32_t>(archive.size())));
    DArchive a;
    ASSERT_TRUE(a.Open(view));
    DFile e;
    ASSERT_TRUE(a.OpenFile("script/main.dat", e));
    EXPECT_EQ(ReadAll(e), svc::Pattern(5000, 3));
}

TEST(SvcArchiveTest, OpenStates) {
    DFile src;
    // Build with no entries writes a directory with a count of 0, and that still opens.
    Load(src, kspkv::Build({}));
    DArchive a;
    ASSERT_TRUE(a.Open(src)) << "0 entries open fine";
    EXPECT_EQ(a.GetCount(), 0);
    // The second Open fails and also leaves the archive closed, so the third Open below starts
    // from a closed state and succeeds.
    EXPECT_FALSE(a.Open(src)) << "Open on an open archive closes it";
    EXPECT_FALSE(a.IsOpen());
    EXPECT_TRUE(a.Open(src));
    // MarkOpen is refused on an archive that is already open.
    EXPECT_FALSE(a.MarkOpen());
    EXPECT_FALSE(src.GetExceptions()) << "the source's throw flag is restored";
}

// Malformed archives: refused as a whole, false with a quiet source, or
// DExceptFile with a throwing one; the archive is closed afterwards.
struct Bad {
    const char* what;
    Bytes bytes;
};

std::vector<Bad> BadArchives() {
    using kspkv::BuildRaw;
    using kspkv::kMagic;
    // Truncated cases take a prefix of this valid archive. The others build the directory field by
    // field with BuildRaw, giving the magic, the count, the records and the data bytes.
    Bytes good = kspkv::Build(SampleEntries());
    std::vector<Bad> v;
    v.push_back({"empty file", {}});
    // Seven bytes, cut from the start of a valid archive.
    v.push_back({"short header", Bytes(good.begin(), good.begin() + 7)});
    v.push_back({"count but no records", BuildRaw(kMagic, 1, {}, {})});
    // A count of 0xFFFFFFFF with only one record present.
    v.push_back({"huge count", BuildRaw(kMagic, 0xFFFFFFFFu, {{1, "a", 0, 0}}, {})});
    v.push_back({"count beyond the file", BuildRaw(kMagic, 2, {{1, "a", 8, 0}}, Bytes(4, 0))});
    // The declared name length is 5, but only 2 name bytes follow it.
    v.push_back({"name longer than stored", BuildRaw(kMagic, 1, {{5, "ab", 0, 0}}, {})});
    // 300 bytes is above 260, the length the writer test shows names being cut to.
    v.push_back({"name of 300 bytes",
                 BuildRaw(kMagic, 1, {{300, std::string(300, 'n'), 0, 0}}, Bytes(16, 0))});
    // 264 bytes is only a little above 260, and it is still refused.
    v.push_back({"name of 264 bytes",
                 BuildRaw(kMagic, 1, {{264, std::string(264, 'n'), 0, 0}}, Bytes(16, 0))});
    v.push_back({"name length past the end", BuildRaw(kMagic, 1, {{0xFFFFFFF0u, "abc", 0, 0}}, {})});
    // The data would span offset 21 to 31, but the file ends before that.
    v.push_back({"data past the end", BuildRaw(kMagic, 1, {{1, "a", 21, 10}}, Bytes(5, 0))});
    v.push_back({"offset past the end", BuildRaw(kMagic, 1, {{1, "a", 0x7FFFFFF0u, 0}}, {})});
    // In 32-bit arithmetic, offset 21 plus length 0xFFFFFFFF wraps to 20. A wrapped sum must not
    // pass as inside the file.
    v.push_back({"length wraps", BuildRaw(kMagic, 1, {{1, "a", 21, 0xFFFFFFFFu}}, Bytes(5, 0))});
    // Thirty bytes of a valid archive, ending part way through a directory record.
    v.push_back({"short last record", Bytes(good.begin(), good.begin() + 30)});
    return v;
}

TEST(SvcArchiveTest, MalformedArchivesAreRefused) {
    // Each malformed input is tried twice: once with a quiet source, where false is expected, and
    // once with a throwing source, where DExceptFile is expected.
    for (const Bad& bad : BadArchives()) {
        for (bool throwing : {false, true}) {
            DFile src;
            Load(src, bad.bytes);
            src.SetExceptions(throwing);
            DArchive a;
            if (throwing) {
                EXPECT_THROW(a.Open(src), DExceptFile) << bad.what;
                // In the throwing case Open does not return, so Close is called before the state
                // checks below.
                a.Close();
            } else {
                EXPECT_FALSE(a.Open(src)) << bad.what;
                // A quiet source stays quiet: the refusal does not leave the throw flag switched
                // on.
                EXPECT_FALSE(src.GetExceptions());
            }
            EXPECT_FALSE(a.IsOpen()) << bad.what;
            // A refused archive reports 0 entries, not the count read from the bad header.
            EXPECT_EQ(a.GetCount(), 0) << bad.what;
        }
    }
}

TEST(SvcArchiveTest, RefusedWithoutThrowing) {
    using kspkv::BuildRaw;
    struct Case {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"wrong magic", BuildRaw(0x204B5650u, 0, {}, {})},
        {"names differing in case",
         kspkv::Build({{"Bg.png", Bytes(1, 1)}, {"bG.PNG", Bytes(1, 2)}})},
    };
    for (const Case& c : cases) {
        DFile src;
        Load(src, c.bytes);
        src.SetExceptions(true);
        DArchive a;
        // These refusals return false even though the source throws, and the source's flag is
        // still on afterwards.
        EXPECT_FALSE(a.Open(src)) << c.what;
        EXPECT_FALSE(a.IsOpen());
        EXPECT_TRUE(src.GetExceptions());
    }
}

TEST(SvcArchiveTest, ThrowingSourceGivesThrowingEntries) {
    DFile src;
    Load(src, kspkv::Build(SampleEntries()));
    src.SetExceptions(true);
    DArchive a;
    ASSERT_TRUE(a.Open(src));
    EXPECT_TRUE(src.GetExceptions());
    DFile e;
    // Entries opened from a throwing source throw as well.
    ASSERT_TRUE(a.OpenFile("se/click.wav", e));
    uint8_t b[16];
    EXPECT_EQ(e.Read(b, 16), 10);
    // The 10 bytes read normally. The next read, at the entry's limit, throws instead of returning
    // -1.
    EXPECT_THROW(e.Read(b, 1), DExceptFile);
}

// Record is passed to Write as a plain function address, so it reports into this global. The
// global is cleared before each Write that records.
std::vector<std::pair<int32_t, int32_t>> g_progress;
void Record(int32_t copied, int32_t total) { g_progress.push_back({copied, total}); }

TEST(SvcArchiveTest, WriterRoundTripAndProgress) {
    DArchive a;
    DFile data;
    // A closed archive refuses to write. It returns false with a quiet target and throws
    // DExceptFile with a throwing one.
    EXPECT_FALSE(a.Write(data)) << "a closed archive writes nothing";
    data.SetExceptions(true);
    EXPECT_THROW(a.Write(data), DExceptFile);

    // MarkOpen gives an empty open archive that accepts AddEntry, RemoveEntry and SetEntryFile.
    ASSERT_TRUE(a.MarkOpen());
    DFile big, small;
    Bytes bigBytes = svc::Pattern(10000, 9), smallBytes = svc::Pattern(5, 4);
    Load(big, bigBytes);
    Load(small, smallBytes);
    ASSERT_TRUE(a.AddEntry("big.bin", big));
    // The duplicate check ignores ASCII case, just as Find does.
    EXPECT_FALSE(a.AddEntry("BIG.BIN", small)) << "a second entry of the same name";
    ASSERT_TRUE(a.AddEntry("sub/small.bin", small));
    ASSERT_TRUE(a.AddEntry("gone.bin", small));
    EXPECT_TRUE(a.RemoveEntry("gone.bin"));
    EXPECT_FALSE(a.RemoveEntry("gone.bin"));
    // A 300-character name is stored as its first 260 characters. It is found and removed by that
    // 260-character name.
    ASSERT_TRUE(a.AddEntry(std::string(300, 'L').c_str(), small));
    EXPECT_FALSE(a.Find(std::string(260, 'L').c_str()).IsEmpty()) << "names are cut to 260";
    EXPECT_TRUE(a.RemoveEntry(std::string(260, 'L').c_str()));

    svc::TempDir dir;
    std::string path = dir / "out.pkv";
    DFile target;
    ASSERT_TRUE(target.Open(path.c_str(), DFILE_READ | DFILE_WRITE | DFILE_CREATE | DFILE_NEW));
    // In the expected calls, the total 10005 is the 10000 bytes of big.bin plus the 5 of
    // sub/small.bin. The copied count rises in steps of 4096 (4096, 8192), reaches 10000 after
    // big.bin's last 1808 bytes, repeats 10000 once, then ends at 10005.
    g_progress.clear();
    ASSERT_TRUE(a.Write(target, &Record));
    EXPECT_FALSE(target.GetExceptions());
    std::vector<std::pair<int32_t, int32_t>> want = {
        {0, 10005}, {4096, 10005}, {8192, 10005}, {10000, 10005}, {10000, 10005}, {10005, 10005}};
    EXPECT_EQ(g_progress, want);
    target.Close();

    // The independent writer lays out the same bytes.
    Bytes written;
    ASSERT_TRUE(kspkv::ReadWholeFile(path, written));
    // The output matches kspkv::Build of the two surviving entries in insertion order, so removed
    // entries leave no trace in the bytes.
    EXPECT_EQ(written, kspkv::Build({{"big.bin", bigBytes}, {"sub/small.bin", smallBytes}}));

    // Replace an entry's data, write again into memory, read it back.
    DFile other;
    Load(other, svc::Pattern(70, 8));
    // SetEntryFile swaps an entry's data source by name. An unknown name is refused.
    EXPECT_TRUE(a.SetEntryFile("sub/small.bin", other));
    EXPECT_FALSE(a.SetEntryFile("nothing", other));
    DFile mem;
    // The memory target of 20000 bytes is larger than the archive. It is not rewound after Write,
    // and Open still reads it from its start.
    ASSERT_TRUE(mem.OpenMemory(20000, DFILE_READ | DFILE_WRITE));
    ASSERT_TRUE(a.Write(mem));
    DArchive back;
    ASSERT_TRUE(back.Open(mem));
    ASSERT_EQ(back.GetCount(), 2);
    DFile e;
    // Position 1 is sub/small.bin, which now carries the 70 replacement bytes.
    ASSERT_TRUE(back.OpenEntry(back.GetPosition(1), e));
    EXPECT_EQ(ReadAll(e), svc::Pattern(70, 8));

    // A target too small for the archive: false (or DExceptFile when it throws).
    DFile tiny;
    ASSERT_TRUE(tiny.OpenMemory(100, DFILE_READ | DFILE_WRITE));
    // Memory files never grow, so 100 bytes cannot hold the archive. Write fails, and it throws
    // once the target's flag is set.
    EXPECT_FALSE(a.Write(tiny));
    tiny.SetExceptions(true);
    EXPECT_THROW(a.Write(tiny), DExceptFile);
    EXPECT_TRUE(tiny.GetExceptions());
}

// Shift-JIS names, among them trail bytes of 0x5C ("\") and half-width
// katakana, in nested folders.
std::vector<std::pair<std::string, Bytes>> JapaneseTree() {
    // The tree is built anew on each call and compared by value, so the several calls below all
    // see the same names and data.
    return {
        {"\x95\x5C/\x83\x5E\x83\x43\x83\x67\x83\x8B.png", svc::Pattern(4000, 1)},  // 表/タイトル.png
        {"\x95\x5C/\x8C\xFC.txt", svc::Pattern(1, 2)},                              // 表/向.txt
        {"\x83\x5C\x83\x74\x83\x67/\x89\xB9\x8A\x79.ogg", svc::Pattern(9000, 3)},   // ソフト/音楽.ogg
        {"\xB1\xB2\xB3.dat", svc::Pattern(17, 4)},                                  // ｱｲｳ.dat
        {"ascii/deep/er/file.bin", svc::Pattern(0, 5)},
        {"\x83\x5C.bin", svc::Pattern(333, 6)},                                     // ソ.bin
    };
}

TEST(SvcArchiveTest, JapaneseFolderPackedAndReadBack) {
    svc::TempDir dir;
    std::string root = dir / "game";
    // A single folder with a Shift-JIS name is made first, so a system that cannot store such
    // names fails here, with this explanation.
    ASSERT_TRUE(DpathCreateDir((dir / "\x82\xA0").c_str()))
        << "the system cannot make a folder with a Shift-JIS name (under Wine: code page 932 "
           "and a host locale ja_JP.UTF-8 are needed)";
    for (const auto& f : JapaneseTree()) {
        std::string path = root + "/" + f.first;
        char folder[DPATH_BUFFER];
        // The folder part is created for every file. That includes folders made for an earlier
        // file and the three levels of the ASCII path, and each call must succeed.
        DpathSplit(path.c_str(), folder, nullptr, nullptr);
        ASSERT_TRUE(DpathCreateDir(folder));
        DFile out;
        ASSERT_TRUE(out.Open(path.c_str(), DFILE_WRITE | DFILE_CREATE | DFILE_NEW)) << path;
        // Files of 0 bytes are created but not written.
        if (!f.second.empty()) {
            ASSERT_EQ(out.Write(f.second.data(), static_cast<int32_t>(f.second.size())),
                      static_cast<int32_t>(f.second.size()));
        }
    }

    std::vector<kspkv::Entry> collected;
    std::string error;
    ASSERT_TRUE(kspkv::CollectFolder(root, collected, &error)) << error;
    ASSERT_EQ(collected.size(), JapaneseTree().size());
    std::string archivePath = dir / "data.pkv";
    ASSERT_TRUE(kspkv::WriteWholeFile(archivePath, kspkv::Build(collected)));

    DArchive a;
    ASSERT_TRUE(a.OpenPath(archivePath.c_str()));
    // OpenPath on an open archive returns false and closes it, just as Open does, so the next
    // OpenPath succeeds.
    EXPECT_FALSE(a.OpenPath(archivePath.c_str())) << "already open";
    ASSERT_TRUE(a.OpenPath(archivePath.c_str()));
    EXPECT_EQ(a.GetCount(), static_cast<int32_t>(JapaneseTree().size()));
    for (const auto& f : JapaneseTree()) {
        // The engine's lookup: every "\" of the name turned into "/".
        std::string asked = f.first;
        for (char& c : asked)
            if (c == '/') c = '\\';
        char name[DPATH_BUFFER];
        DpathCopyConvSlash(name, asked.c_str());
        EXPECT_EQ(std::string(name), f.first) << "trail bytes of 0x5C stay as they are";
        DFile e;
        ASSERT_TRUE(a.OpenFile(name, e)) << f.first;
        EXPECT_EQ(ReadAll(e), f.second) << f.first;
    }
    EXPECT_FALSE(a.OpenPath((dir / "missing.pkv").c_str()));
}

// A directory of 200,000 entries opens in time linear in the count (names
// are found through an index, not by walking every earlier entry), and the
// index answers lookups in any ASCII case and refuses a late duplicate.
TEST(SvcArchiveTest, ManyEntriesOpenWithoutQuadraticWork) {
    // Entry i is named "d" plus i mod 97 as two digits, then "/E" plus i as six digits, for
    // example "d03/E000100" for i = 100. Only the middle entry has data.
    constexpr uint32_t kCount = 200000;
    std::vector<kspkv::Entry> entries(kCount);
    char name[32];
    for (uint32_t i = 0; i < kCount; ++i) {
        std::snprintf(name, sizeof name, "d%02u/E%06u", i % 97, i);
        entries[i].name = name;
    }
    entries[kCount / 2].data = svc::Pattern(9, 7);
    DFile src;
    Load(src, kspkv::Build(entries));
    DArchive a;
    ASSERT_TRUE(a.Open(src));
    ASSERT_EQ(a.GetCount(), static_cast<int32_t>(kCount));
    for (uint32_t i : {0u, 1u, kCount / 2, kCount - 1}) {
        // The lookup flips the case of both letters, so the index must ignore ASCII case.
        std::snprintf(name, sizeof name, "D%02u/e%06u", i % 97, i);
        DFile e;
        ASSERT_TRUE(a.OpenFile(name, e)) << name;
        EXPECT_EQ(ReadAll(e), entries[i].data) << name;
    }
    // Index 200000 is one past the last entry that was written.
    EXPECT_TRUE(a.Find("d00/E200000").IsEmpty());
}

TEST(SvcArchiveTest, ALateDuplicateNameRefusesTheWholeDirectory) {
    std::vector<kspkv::Entry> entries;
    char name[32];
    for (uint32_t i = 0; i < 1000; ++i) {
        std::snprintf(name, sizeof name, "n%04u.bin", i);
        entries.push_back({name, {}});
    }
    // The extra entry repeats entry 7's name in upper case, after 1000 others, so it is the last
    // one checked.
    entries.push_back({"N0007.BIN", {}});
    DFile src;
    Load(src, kspkv::Build(entries));
    DArchive a;
    EXPECT_FALSE(a.Open(src));
    EXPECT_FALSE(a.IsOpen());
    EXPECT_EQ(a.GetCount(), 0);
}

// Edits never lose an entry's data: a view that cannot be opened leaves the
// entry as it was, and a name that cannot take its view is not added.
TEST(SvcArchiveTest, EditsThatFailChangeNothing) {
    DArchive a;
    ASSERT_TRUE(a.MarkOpen());
    DFile data, closed;
    Load(data, svc::Pattern(40, 3));
    ASSERT_TRUE(a.AddEntry("keep.bin", data));

    // A closed DFile cannot give a view, so the replacement is refused by name and by position,
    // and the 40 bytes are still read afterwards.
    EXPECT_FALSE(a.SetEntryFile("keep.bin", closed));
    EXPECT_FALSE(a.SetEntryFile(a.Find("KEEP.BIN"), closed));
    DFile e;
    ASSERT_TRUE(a.OpenFile("keep.bin", e));
    EXPECT_EQ(ReadAll(e), svc::Pattern(40, 3));

    // The failed add does not reserve the name: Find misses it, the count stays 1, and the next
    // add of the same name succeeds.
    EXPECT_FALSE(a.AddEntry("new.bin", closed));
    EXPECT_TRUE(a.Find("new.bin").IsEmpty());
    EXPECT_EQ(a.GetCount(), 1);
    // The name is still free for an entry that can open its view.
    EXPECT_TRUE(a.AddEntry("new.bin", data));
    EXPECT_EQ(a.GetCount(), 2);

    // A position of another archive is no entry of this one.
    DArchive other;
    ASSERT_TRUE(other.MarkOpen());
    ASSERT_TRUE(other.AddEntry("keep.bin", data));
    // The position comes from an archive that also holds "keep.bin", yet it is refused here, and
    // neither archive's count changes.
    EXPECT_FALSE(a.RemoveEntry(other.Find("keep.bin")));
    EXPECT_FALSE(a.SetEntryFile(other.Find("keep.bin"), data));
    EXPECT_EQ(a.GetCount(), 2);
    EXPECT_EQ(other.GetCount(), 1);
    // A removed entry's position is no entry either.
    DArchive::Position kept = a.Find("keep.bin");
    // After removal the same position is refused by both RemoveEntry and SetEntryFile.
    EXPECT_TRUE(a.RemoveEntry(kept));
    EXPECT_FALSE(a.RemoveEntry(kept));
    EXPECT_FALSE(a.SetEntryFile(kept, data));
    EXPECT_TRUE(a.Find("keep.bin").IsEmpty());
    EXPECT_TRUE(a.AddEntry("KEEP.bin", data)) << "the name is free again";
}

}  // namespace
