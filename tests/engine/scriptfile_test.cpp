// Script files: text and byte reads, group coherence, seeks, the archive and
// disk lookups, and the sound results of missing files and long names.
#include "engine/scriptfile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "base/darchive.h"
#include "tests/base/svc_support.h"

using namespace kevra;

namespace {

// Writes the bytes exactly as given, in binary mode, so CR, NUL and lead bytes reach the file
// unchanged. The stream closes at the end of the scope, so the file is complete before the test
// opens it.
void WriteBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Reads the whole file in binary mode. A missing file reads as an empty string, just like an empty
// one, so the tests use Exists when they must tell the two apart.
std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool Exists(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return in.good();
}

// Each test gets a fresh temporary folder and an initialized manager. Because the manager is
// declared after dir, it is destroyed before the temporary folder is removed.
class ScriptFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(manager.Initialize());
        // The trailing slash matters: Open passes this folder as the base that relative names are
        // resolved against.
        folder = dir.path() + "/";
    }
    // With no archive given, names are looked up on disk only.
    DRefPtr<CScriptFile> Open(const char* name, int32_t mode, DArchive* archive = nullptr)
    {
        return manager.Open(name, folder.c_str(), archive, mode);
    }
    DRefPtr<CScriptFile> OpenWith(const char* name, const std::string& bytes, int32_t mode = 1)
    {
        // The content is written before the open, so whatever the file reads starts from exactly
        // these bytes.
        WriteBytes(dir / name, bytes);
        return Open(name, mode);
    }

    svc::TempDir dir;
    std::string folder;
    CFileManager manager;
};

TEST_F(ScriptFileTest, LineModeEndsAtLfAndDropsCr)
{
    auto file = OpenWith("a.txt", std::string("ab\r\ncd", 6));
    ASSERT_TRUE(file);
    // An LF ends a line and the CR before it is dropped. "ab\r\ncd" reads as "ab", then "cd" (a
    // last line with no LF still counts), then null.
    EXPECT_STREQ(file->ReadString(true), "ab");
    EXPECT_STREQ(file->ReadString(true), "cd");
    EXPECT_EQ(file->ReadString(true), nullptr);
    // Reading past the end both returns null and sets the error flag.
    EXPECT_TRUE(file->GetFlags() & SCRIPTFILE_ERROR);
}

TEST_F(ScriptFileTest, StringModeKeepsTabAndLfDropsOtherControls)
{
    // The string literal is split after \x01 so the hex escape does not swallow the "c". The
    // content is a, tab, b, 0x01, c, LF, d: seven bytes.
    auto file = OpenWith("a.txt", std::string("a\tb\x01" "c\nd", 7));
    ASSERT_TRUE(file);
    // String mode reads on through the LF to the end of the file. Tab and LF survive and 0x01 is
    // dropped, so seven bytes give six characters.
    EXPECT_STREQ(file->ReadString(false), "a\tbc\nd");
    EXPECT_EQ(file->ReadString(false), nullptr);
}

TEST_F(ScriptFileTest, WritesLineThenString)
{
    auto file = Open("new.bin", SCRIPTFILE_READ | SCRIPTFILE_WRITE);
    ASSERT_TRUE(file);
    EXPECT_TRUE(file->WriteString("x", true));
    EXPECT_TRUE(file->WriteString("y", false));
    file = DRefPtr<CScriptFile>();  // the last reference closes the file
    // A line write appends LF and a string write appends NUL, so "x" and "y" become the four bytes
    // x, LF, y, NUL. Once the file is closed its group is gone too.
    EXPECT_EQ(ReadBytes(dir / "new.bin"), std::string("x\ny\0", 4));
    EXPECT_EQ(manager.GetGroupCount(), 0);
}

TEST_F(ScriptFileTest, WriteThroughOneFileIsSeenByItsGroup)
{
    WriteBytes(dir / "g.txt", "old1\nold2\n");
    auto reader = Open("g.txt", SCRIPTFILE_READ);
    auto writer = Open("g.txt", SCRIPTFILE_READ | SCRIPTFILE_WRITE);
    ASSERT_TRUE(reader && writer);
    // Two opens of one name share a single group.
    EXPECT_EQ(manager.GetGroupCount(), 1);
    // The reader has now buffered the whole file. The next read therefore shows "new2" only if the
    // writer's change reaches the buffers of every file in the group.
    EXPECT_STREQ(reader->ReadString(true), "old1");  // reads ahead the whole file
    // Offset 5 is just past "old1\n", so "new2\n" overwrites "old2\n" byte for byte.
    ASSERT_TRUE(writer->Seek(5, SCRIPTFILE_FROM_START));
    EXPECT_TRUE(writer->WriteString("new2", true));
    EXPECT_STREQ(reader->ReadString(true), "new2");
}

TEST_F(ScriptFileTest, NumbersAndFloatsAreFourLittleEndianBytes)
{
    auto file = Open("n.bin", SCRIPTFILE_READ | SCRIPTFILE_WRITE);
    ASSERT_TRUE(file);
    int32_t value = 0x01020304;
    float real = 1.5f;
    EXPECT_TRUE(file->WriteData(&value, 4));
    EXPECT_TRUE(file->WriteData(&real, 4));
    EXPECT_EQ(file->Tell(), 8);
    file->Rewind();
    int32_t back = 0;
    float realBack = 0;
    EXPECT_TRUE(file->ReadData(&back, 4));
    EXPECT_TRUE(file->ReadData(&realBack, 4));
    EXPECT_EQ(back, value);
    EXPECT_EQ(realBack, real);
    // 0x01020304 is stored low byte first, giving 04 03 02 01.
    EXPECT_EQ(ReadBytes(dir / "n.bin").substr(0, 4), std::string("\x04\x03\x02\x01", 4));
}

TEST_F(ScriptFileTest, ReadsLargerThanTheBufferArriveWhole)
{
    std::vector<uint8_t> pattern = svc::Pattern(5000);
    auto file = OpenWith("big.bin", std::string(pattern.begin(), pattern.end()));
    ASSERT_TRUE(file);
    uint8_t first[10];
    // This 4000-byte read must join the bytes still buffered with bytes fetched fresh from the
    // file.
    ASSERT_TRUE(file->ReadData(first, 10));  // leaves bytes buffered
    std::vector<uint8_t> rest(4000);
    ASSERT_TRUE(file->ReadData(rest.data(), 4000));
    EXPECT_EQ(0, std::memcmp(rest.data(), pattern.data() + 10, 4000));
    EXPECT_EQ(file->Tell(), 4010);
    // More than is left: false, nothing consumed, the flag set.
    std::vector<uint8_t> tooMany(1025);
    // After 4010 bytes, 990 of the 5000 remain, so asking for 1025 fails.
    EXPECT_FALSE(file->ReadData(tooMany.data(), 1025));
    EXPECT_TRUE(file->GetFlags() & SCRIPTFILE_ERROR);
    file->Rewind();
    ASSERT_TRUE(file->Seek(4010, SCRIPTFILE_FROM_START));
    uint8_t last[990];
    ASSERT_TRUE(file->ReadData(last, 990));
    EXPECT_EQ(0, std::memcmp(last, pattern.data() + 4010, 990));
    uint8_t one;
    EXPECT_FALSE(file->ReadData(&one, 1));  // past the end
    // A negative count is refused as well.
    EXPECT_FALSE(file->ReadData(&one, -1));
}

TEST_F(ScriptFileTest, MissingFileOpenedForReadingFailsAndCreatesNothing)
{
    EXPECT_FALSE(Open("missing.txt", SCRIPTFILE_READ));
    EXPECT_FALSE(Exists(dir / "missing.txt"));
    EXPECT_EQ(manager.GetGroupCount(), 0);
    auto created = Open("made.txt", SCRIPTFILE_WRITE);
    ASSERT_TRUE(created);
    EXPECT_TRUE(Exists(dir / "made.txt"));
    // Opening for write alone creates the file, but it cannot then be read.
    EXPECT_EQ(created->ReadString(true), nullptr);  // not readable
}

TEST_F(ScriptFileTest, TruncateEmptiesOnlyWithWrite)
{
    WriteBytes(dir / "t.txt", "keep");
    // With read only, truncation has no effect and the content stays.
    EXPECT_TRUE(Open("t.txt", SCRIPTFILE_READ | SCRIPTFILE_TRUNCATE));
    EXPECT_EQ(ReadBytes(dir / "t.txt"), "keep");
    EXPECT_TRUE(Open("t.txt", SCRIPTFILE_WRITE | SCRIPTFILE_TRUNCATE));
    EXPECT_EQ(ReadBytes(dir / "t.txt"), "");
    // Neither read nor write opens nothing, truncation alone included.
    WriteBytes(dir / "t.txt", "keep");
    EXPECT_FALSE(Open("t.txt", SCRIPTFILE_TRUNCATE));
    EXPECT_FALSE(Open("t.txt", 0));
    EXPECT_EQ(ReadBytes(dir / "t.txt"), "keep");
}

TEST_F(ScriptFileTest, SeekTable)
{
    struct Case {
        int32_t start, offset, origin;
        bool ok;
        int32_t position;
    } cases[] = {
        {2, -3, SCRIPTFILE_FROM_CURRENT, false, -1},
        {2, 5, SCRIPTFILE_FROM_CURRENT, true, 7},
        {0, -1, SCRIPTFILE_FROM_START, false, -1},
        {0, 4, SCRIPTFILE_FROM_START, true, 4},
        {0, 0, SCRIPTFILE_FROM_END, true, 10},
        {0, -3, SCRIPTFILE_FROM_END, true, 7},
        {0, -10, SCRIPTFILE_FROM_END, true, 0},
        {0, -11, SCRIPTFILE_FROM_END, false, -1},
        {0, 1, SCRIPTFILE_FROM_END, false, -1},
        {5, INT32_MAX, SCRIPTFILE_FROM_CURRENT, false, -1},
        {5, INT32_MIN, SCRIPTFILE_FROM_END, false, -1},
        {0, 0, 3, false, -1},
    };
    WriteBytes(dir / "s.bin", "0123456789");
    // Each case reopens the 10-byte file so it starts from a known position. For example, 0 from
    // the end lands on 10, -3 from the end on 7, and -11 from the end would fall before the start.
    // Every failing row expects Tell to report -1 afterwards.
    for (const Case& c : cases) {
        auto file = Open("s.bin", SCRIPTFILE_READ);
        ASSERT_TRUE(file);
        ASSERT_TRUE(file->Seek(c.start, SCRIPTFILE_FROM_START));
        EXPECT_EQ(file->Seek(c.offset, c.origin), c.ok) << c.start << " " << c.offset << " " << c.origin;
        EXPECT_EQ(file->Tell(), c.position);
        // Position 10 is the end, where no byte is left to read, so the byte check is skipped
        // there.
        if (c.ok && c.position < 10) {
            char byte = 0;
            ASSERT_TRUE(file->ReadData(&byte, 1));
            EXPECT_EQ(byte, '0' + c.position);
        }
    }
}

TEST_F(ScriptFileTest, LongLineArrivesInPiecesOf1023)
{
    auto file = OpenWith("long.txt", std::string(2000, 'x'));
    ASSERT_TRUE(file);
    const char* text = file->ReadString(true);
    ASSERT_NE(text, nullptr);
    // A 2000-byte line with no LF comes back in pieces: 1023 bytes first, then the remaining 2000
    // - 1023 = 977, then null.
    EXPECT_EQ(std::strlen(text), 1023u);
    text = file->ReadString(true);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::strlen(text), 977u);
    EXPECT_EQ(file->ReadString(true), nullptr);
}

TEST_F(ScriptFileTest, ALongLineIsNeverCutInsideADoubleByteCharacter)
{
    // A line longer than the buffer, with a Shift-JIS pair ("\x82\xa0") at a
    // given offset among single bytes. A pair that would end past the 1023rd
    // byte is left whole for the next piece, which starts with it.
    const std::string pair("\x82\xa0", 2);
    struct Case {
        size_t pairAt;
        size_t firstLength;
    } cases[] = {
        {1020, 1023},  // ends at byte 1022: fits
        {1021, 1023},  // ends at byte 1023: fits exactly
        {1022, 1022},  // would end at byte 1024: cut before it
        {1023, 1023},  // starts past the cut
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pairAt);
        // The line holds pairAt x's, the pair, then 1500 - pairAt y's, which is 1502 bytes
        // whatever pairAt is.
        std::string line = std::string(c.pairAt, 'x') + pair + std::string(1500 - c.pairAt, 'y');
        auto file = OpenWith("pair.txt", line + "\n");
        ASSERT_TRUE(file);
        std::string read;
        // The pieces are joined and must rebuild the line exactly, so no byte is lost or doubled
        // at the cut.
        for (const char* text; (text = file->ReadString(true)) != nullptr;) {
            std::string piece(text);
            if (read.empty()) {
                EXPECT_EQ(piece.size(), c.firstLength);
            }
            // No piece ends on a lead byte or starts with the pair's trail byte.
            EXPECT_NE(static_cast<unsigned char>(piece.back()), 0x82u);
            EXPECT_NE(static_cast<unsigned char>(piece.front()), 0xa0u);
            read += piece;
        }
        EXPECT_EQ(read, line);
    }
}

TEST_F(ScriptFileTest, LoneLeadByteAtTheEndIsConsumed)
{
    // "ab" then a Shift-JIS lead byte with no trail byte.
    auto file = OpenWith("lead.txt", std::string("ab\x82", 3));
    ASSERT_TRUE(file);
    const char* text = file->ReadString(true);
    ASSERT_NE(text, nullptr);
    // A lead byte at the very end is returned with the text rather than held back waiting for a
    // trail. The following read is null.
    EXPECT_EQ(std::string(text), std::string("ab\x82", 3));
    EXPECT_EQ(file->ReadString(true), nullptr);
    // A double-byte character whose trail is LF stays whole.
    auto pair = OpenWith("pair.txt", std::string("\x82\x0a" "z\n", 4));
    ASSERT_TRUE(pair);
    // The LF right after a lead byte is taken as its trail byte, not as a line end, so the line
    // runs on to the LF after "z".
    EXPECT_EQ(std::string(pair->ReadString(true)), std::string("\x82\x0az", 3));
}

TEST_F(ScriptFileTest, ChopCutsAtThePosition)
{
    WriteBytes(dir / "c.txt", "0123456789");
    auto file = Open("c.txt", SCRIPTFILE_READ | SCRIPTFILE_WRITE);
    ASSERT_TRUE(file);
    ASSERT_TRUE(file->Seek(4, SCRIPTFILE_FROM_START));
    EXPECT_TRUE(file->Chop());
    // Chop cuts at position 4, and GetSize reflects the new length at once.
    EXPECT_EQ(file->GetSize(), 4);
    file = DRefPtr<CScriptFile>();
    EXPECT_EQ(ReadBytes(dir / "c.txt"), "0123");
    auto reader = Open("c.txt", SCRIPTFILE_READ);
    // Chop needs write access, so it fails on a file opened for reading only.
    EXPECT_FALSE(reader->Chop());  // not writable
}

TEST_F(ScriptFileTest, ShiftJisNamesAndSubfolders)
{
    const char* name = "\x83\x65\x83\x58\x83\x67.txt";  // katakana "tesuto"
    auto file = Open(name, SCRIPTFILE_READ | SCRIPTFILE_WRITE);
    ASSERT_TRUE(file);
    EXPECT_TRUE(file->WriteString("hello", true));
    file = DRefPtr<CScriptFile>();
    EXPECT_EQ(ReadBytes(dir / name), "hello\n");
    std::filesystem::create_directories(dir.path() + "/sub");
    WriteBytes(dir / "sub/f.txt", "inside\n");
    // A backslash in the name reaches the subfolder on disk.
    auto sub = Open("sub\\f.txt", SCRIPTFILE_READ);
    ASSERT_TRUE(sub);
    EXPECT_STREQ(sub->ReadString(true), "inside");
}

TEST_F(ScriptFileTest, NamesLongerThan260BytesFail)
{
    std::string longName(261, 'a');
    // A 261-byte name fails on its own.
    EXPECT_FALSE(Open(longName.c_str(), SCRIPTFILE_WRITE));
    // Resolved against the folder it grows past the limit too.
    std::string near(260 - 2, 'b');
    // A 258-byte name fails too, once the folder path is prefixed to it.
    EXPECT_FALSE(Open(near.c_str(), SCRIPTFILE_WRITE));
    DArchive archive;
    ASSERT_TRUE(archive.MarkOpen());
    // The limit still applies when an archive is mounted.
    EXPECT_FALSE(Open(longName.c_str(), SCRIPTFILE_READ, &archive));
}

TEST_F(ScriptFileTest, MountedArchiveServesReadsOnly)
{
    // An archive with two entries, written and mounted from disk.
    DFile data;
    ASSERT_TRUE(data.OpenMemory(12, DFILE_READ | DFILE_WRITE));
    ASSERT_EQ(data.Write("line1\nline2\n", 12), 12);
    DFile sjis;
    ASSERT_TRUE(sjis.OpenMemory(4, DFILE_READ | DFILE_WRITE));
    ASSERT_EQ(sjis.Write("\x82\xa0z\n", 4), 4);
    {
        DArchive built;
        ASSERT_TRUE(built.MarkOpen());
        ASSERT_TRUE(built.AddEntry("sub/data.txt", data));
        ASSERT_TRUE(built.AddEntry("\x83\x65\x83\x58\x83\x67.txt", sjis));
        DFile target;
        ASSERT_TRUE(target.Open((dir / "data.pkv").c_str(), DFILE_READ | DFILE_WRITE | DFILE_CREATE | DFILE_NEW));
        ASSERT_TRUE(built.Write(target));
    }
    DArchive archive;
    ASSERT_TRUE(archive.OpenPath((dir / "data.pkv").c_str()));
    WriteBytes(dir / "disk.txt", "on disk\n");

    // The archive lookup matches "SUB\\data.txt" to the entry stored as "sub/data.txt", so case
    // and the kind of separator do not matter.
    auto entry = Open("SUB\\data.txt", SCRIPTFILE_READ, &archive);
    ASSERT_TRUE(entry);
    EXPECT_STREQ(entry->ReadString(true), "line1");
    EXPECT_STREQ(entry->ReadString(true), "line2");
    EXPECT_EQ(entry->ReadString(true), nullptr);
    EXPECT_FALSE(entry->WriteString("no", true));  // archive entries are read-only
    auto kana = Open("\x83\x65\x83\x58\x83\x67.txt", SCRIPTFILE_READ, &archive);
    ASSERT_TRUE(kana);
    EXPECT_EQ(std::string(kana->ReadString(true)), "\x82\xa0z");
    // A name on disk but not in the archive is not found while it is mounted.
    EXPECT_FALSE(Open("disk.txt", SCRIPTFILE_READ, &archive));
    // Writes go to the disk.
    auto written = Open("out.txt", SCRIPTFILE_WRITE, &archive);
    ASSERT_TRUE(written);
    EXPECT_TRUE(written->WriteString("w", true));
    written = DRefPtr<CScriptFile>();
    EXPECT_EQ(ReadBytes(dir / "out.txt"), "w\n");
}

TEST_F(ScriptFileTest, ShutDownClosesFilesStillReferenced)
{
    auto file = OpenWith("a.txt", "x\n");
    ASSERT_TRUE(file);
    // Finalize closes files that are still referenced. The handle object stays usable, but it is
    // closed and reads return null. After Finalize the manager also refuses new opens.
    manager.Finalize();
    EXPECT_FALSE(file->IsOpen());
    EXPECT_EQ(file->ReadString(true), nullptr);
    EXPECT_FALSE(manager.Open("a.txt", folder.c_str(), nullptr, SCRIPTFILE_READ));
}

}  // namespace
