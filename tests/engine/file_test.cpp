// The file and path host functions in the engine: handles, the mounted
// archive against the disk, and the path table.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/datafile.h"
#include "engine/engine.h"
#include "engine/scriptfile.h"
#include "hostapi/ks_hostapi.h"
#include "tests/engine/engine_support.h"
#include "base/darchivewriter.h"

using namespace kevra;
using namespace enginetest;

namespace {

class FileFunctions : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = Slashes(ProcessFolder("ks_file_test"));
        // Without a running task the script folder is the main image's.
        std::string image = folder + "main.mei";
        std::strncpy(Engine().imagePath, image.c_str(), sizeof Engine().imagePath - 1);
        ASSERT_TRUE(FileUnitStart());
    }
    void TearDown() override
    {
        ksSetDataFile("");
        FileUnitStop();
        DeleteFolderFiles(folder);
        RemoveDirectoryA((folder + "made/deeper").c_str());
        RemoveDirectoryA((folder + "made").c_str());
        RemoveDirectoryA(folder.c_str());
    }
    std::string folder;
};

TEST_F(FileFunctions, ReadAndWriteOnDiskThroughHandles)
{
    const char* kana = "\x83\x65\x83\x58\x83\x67.txt";
    ksHandle out = ksCreateFile(kana, 3);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(ksWriteFileLine(out, "first"), 1);
    EXPECT_EQ(ksWriteFileString(out, "second"), 1);
    EXPECT_EQ(ksWriteFileNumber(out, 0x12345678), 1);
    EXPECT_EQ(ksWriteFileFloat(out, 2.5f), 1);
    std::string big(3000, 'q');
    EXPECT_EQ(ksWriteFileData(out, big.data(), 3000), 1);
    EXPECT_EQ(ksTellFile(out), 6 + 7 + 8 + 3000);
    ksRewindFile(out);
    EXPECT_STREQ(ksReadFileLine(out), "first");
    EXPECT_STREQ(ksReadFileString(out), "second");
    int32_t number = 0;
    float real = 0;
    EXPECT_EQ(ksReadFileNumber(&number, out), 1);
    EXPECT_EQ(ksReadFileFloat(&real, out), 1);
    EXPECT_EQ(number, 0x12345678);
    EXPECT_EQ(real, 2.5f);
    std::string back(3000, 0);
    EXPECT_EQ(ksReadFileData(&back[0], 3000, out), 1);  // more than the buffer at once
    EXPECT_EQ(back, big);
    EXPECT_EQ(ksReadFileNumber(&number, out), 0);  // past the end
    EXPECT_EQ(ksTellFile(out), -1);                // the sticky flag
    ksRewindFile(out);
    EXPECT_EQ(ksSeekFile(out, -3000, 2), 1);
    EXPECT_EQ(ksTellFile(out), 21);
    EXPECT_EQ(ksSeekFile(out, 1, 2), 0);
    ksRewindFile(out);
    EXPECT_EQ(ksSeekFile(out, 21, 0), 1);
    EXPECT_EQ(ksChopFile(out), 1);
    EXPECT_EQ(ksGetFileSize(out), 21);
    ksDestroyFile(out);
    EXPECT_EQ(ksTellFile(out), -1);  // a destroyed handle is refused
    EXPECT_EQ(ksIsFileExist(kana), 1);

    // A missing file opened for reading fails and is not created.
    EXPECT_EQ(ksCreateFile("missing.txt", 1), nullptr);
    EXPECT_EQ(ksIsFileExist("missing.txt"), 0);
    EXPECT_EQ(ksCreateFile(std::string(300, 'a').c_str(), 3), nullptr);
}

TEST_F(FileFunctions, MountedArchiveServesReadsAndExistenceChecks)
{
    std::string archive = folder + "data.pkv";
    std::string text = "from the archive\n";
    ASSERT_TRUE(kspkv::WriteWholeFile(archive, kspkv::Build({{"sub/a.txt", {text.begin(), text.end()}},
                                                             {"\x83\x65.txt", {'k', '\n'}}})));
    ksHandle disk = ksCreateFile("disk.txt", 2);
    ASSERT_NE(disk, nullptr);
    EXPECT_EQ(ksWriteFileLine(disk, "on disk"), 1);
    ksDestroyFile(disk);
    ASSERT_EQ(ksSetDataFile(archive.c_str()), 1);

    ksHandle entry = ksCreateFile("SUB\\a.txt", 1);
    ASSERT_NE(entry, nullptr);
    EXPECT_STREQ(ksReadFileLine(entry), "from the archive");
    EXPECT_EQ(ksReadFileLine(entry), nullptr);
    EXPECT_EQ(ksWriteFileLine(entry, "no"), 0);
    ksDestroyFile(entry);
    ksHandle kana = ksCreateFile("\x83\x65.txt", 1);
    ASSERT_NE(kana, nullptr);
    EXPECT_STREQ(ksReadFileLine(kana), "k");
    ksDestroyFile(kana);
    EXPECT_EQ(ksCreateFile("disk.txt", 1), nullptr);  // never the disk while mounted
    EXPECT_EQ(ksIsFileExist("disk.txt"), 0);
    EXPECT_EQ(ksIsFileExist("sub\\a.txt"), 1);
    EXPECT_EQ(ksIsDirExist("sub"), 0);
    EXPECT_EQ(ksIsFileExist(std::string(300, 'a').c_str()), 0);
    ksSetDataFile("");
    EXPECT_EQ(ksIsFileExist("disk.txt"), 1);
    EXPECT_EQ(ksIsDirExist("disk.txt"), 0);
}

// The first byte of the data file the engine's media loaders would read for
// the name, or -1 when none opens.
int FirstDataByte(const std::string& name)
{
    DFile file;
    if (!EngineOpenDataFile(name.c_str(), file))
        return -1;
    uint8_t byte = 0;
    return file.Read(&byte, 1) == 1 ? byte : -1;
}

TEST_F(FileFunctions, DataFileNamesThatDoNotFitAreNotFoundRatherThanCut)
{
    // In the archive: entry names of 259 and 260 bytes, the shorter the
    // longer's start. Each name finds its own entry; a longer name finds
    // neither, whatever its start.
    const std::string n259(259, 'a');
    const std::string n260 = n259 + "b";
    std::string archive = folder + "long.pkv";
    ASSERT_TRUE(kspkv::WriteWholeFile(archive, kspkv::Build({{n259, {1}}, {n260, {2}}, {"short", {3}}})));
    ASSERT_EQ(ksSetDataFile(archive.c_str()), 1);
    const struct {
        std::string name;
        int expected;
    } archiveCases[] = {
        {n259, 1},
        {n260, 2},
        {n260 + "c", -1},
        {n259 + "\\", -1},
        {"short", 3},
        {"short" + std::string(300, ' '), -1},
    };
    for (const auto& c : archiveCases)
        EXPECT_EQ(FirstDataByte(c.name), c.expected) << c.name.size() << " bytes";
    ksSetDataFile("");

    // On disk: a file whose path takes 259 bytes, and names that resolve to
    // longer paths beginning with that path. Cut to 259 bytes they would open
    // the file; they are not found.
    ASSERT_LT(folder.size() + 8, 259u);
    const std::string relative = std::string(259 - folder.size() - 4, 'x') + ".bin";
    ASSERT_EQ((folder + relative).size(), 259u);
    {
        std::vector<uint8_t> one{7};
        ASSERT_TRUE(kspkv::WriteWholeFile(folder + relative, one));
    }
    const struct {
        std::string name;
        int expected;
    } diskCases[] = {
        {relative, 7},
        {relative + "z", -1},
        {relative + std::string(100, 'z'), -1},
        {std::string(400, 'y'), -1},
        // "./" steps ending a 260-byte start at "xx.bin": cut there, the
        // name would open that file.
        {[] {
             std::string steps;
             for (int i = 0; i < 127; ++i)
                 steps += "./";
             return steps + "xx.bin" + "-and-more";
         }(),
         -1},
        {"./xx.bin", 8},
    };
    {
        std::vector<uint8_t> eight{8};
        ASSERT_TRUE(kspkv::WriteWholeFile(folder + "xx.bin", eight));
    }
    for (const auto& c : diskCases)
        EXPECT_EQ(FirstDataByte(c.name), c.expected) << c.name.size() << " bytes";
}

TEST_F(FileFunctions, PathTable)
{
    char a[261] = {}, b[261] = {}, c[261] = {};
    ksSplitPath(a, b, c, "a/b/note.txt");
    EXPECT_STREQ(a, "a/b/");
    EXPECT_STREQ(b, "note");
    EXPECT_STREQ(c, "txt");
    ksSplitPath(nullptr, b, nullptr, "x\\y.z");
    EXPECT_STREQ(b, "y");

    struct Wild {
        const char* name;
        const char* pattern;
        int32_t match;
    } wild[] = {{"abc.txt", "*.txt", 1}, {"*.txt", "abc.txt", 0}, {"abc.txt", "a?c.*", 1}, {"abc.bin", "*.txt", 0}};
    for (const Wild& w : wild)
        EXPECT_EQ(ksIsWildPathCompare(w.name, w.pattern), w.match) << w.name << " " << w.pattern;

    ksConvSlashPath(a, "a\\b\\c");
    EXPECT_STREQ(a, "a/b/c");
    ksConvYenPath(a, "a/b/c");
    EXPECT_STREQ(a, "a\\b\\c");
    ksMargePath(a, "dir/", "name", "ext");
    EXPECT_STREQ(a, "dir/name.ext");

    ksGetCurrentPath(a);
    EXPECT_EQ(std::string(a), folder);
    ksGetAbsolutePath(a, "sub/f.txt", "");
    EXPECT_EQ(std::string(a), folder + "sub/f.txt");
    ksGetAbsolutePath(a, "f.txt", "c:/game/");
    EXPECT_STREQ(a, "c:/game/f.txt");
    ksGetRelativePath(a, "c:/game/sub/f.txt", "c:/game/");
    EXPECT_STREQ(a, "sub/f.txt");
    EXPECT_GT(ksGetWindowsPath(a), 0);

    // Copying into a folder that does not exist yet creates it.
    ksHandle source = ksCreateFile("src.txt", 2);
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(ksWriteFileLine(source, "copied"), 1);
    ksDestroyFile(source);
    EXPECT_EQ(ksCopyFile("made/copy.txt", "src.txt"), 1);
    EXPECT_EQ(ksIsDirExist("made"), 1);
    ksHandle copy = ksCreateFile("made/copy.txt", 1);
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(ksReadFileLine(copy), "copied");
    ksDestroyFile(copy);
    DeleteFileA((folder + "made/copy.txt").c_str());
    EXPECT_EQ(ksCreateDir("made/deeper"), 1);
    EXPECT_EQ(ksIsDirExist("made/deeper"), 1);
    EXPECT_EQ(ksCopyFile("x.txt", "no_such.txt"), 0);
}

}  // namespace
