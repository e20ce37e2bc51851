// pkvtool: pack, list and verify round trips; the names and archives it
// refuses; verify finding every difference; a pack that fails while writing
// leaves the old archive as it was.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "base/darchive.h"
#include "base/dpath.h"
#include "tests/base/svc_support.h"
#include "base/darchivewriter.h"
#include "tools/pkv/pkvtool_run.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Result {
    int code;
    std::string out, err;
};

std::string ReadBack(std::FILE* f) {
    std::string text;
    std::rewind(f);
    char chunk[4096];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
        text.append(chunk, n);
    std::fclose(f);
    return text;
}

Result Tool(std::vector<std::string> args) {
    args.insert(args.begin(), "pkvtool");
    std::vector<const char*> argv;
    for (const std::string& a : args)
        argv.push_back(a.c_str());
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    Result r;
    r.code = kspkv::PkvtoolRun(static_cast<int>(argv.size()), argv.data(), out, err);
    r.out = ReadBack(out);
    r.err = ReadBack(err);
    return r;
}

void Put(const std::string& path, const Bytes& bytes) {
    char folder[kevra::DPATH_BUFFER];
    kevra::DpathSplit(path.c_str(), folder, nullptr, nullptr);
    ASSERT_TRUE(kevra::DpathCreateDir(folder)) << folder;
    ASSERT_TRUE(kspkv::WriteWholeFile(path, bytes)) << path;
}

Bytes Get(const std::string& path) {
    Bytes b;
    EXPECT_TRUE(kspkv::ReadWholeFile(path, b)) << path;
    return b;
}

// A small game folder: nested files, an empty one, a Shift-JIS name.
struct Game {
    svc::TempDir dir;
    std::string root = dir / "game";
    std::string archive = dir / "data.pkv";
    Game() {
        Put(root + "/bg/title.png", svc::Pattern(3000, 1));
        Put(root + "/se/click.wav", svc::Pattern(10, 2));
        Put(root + "/empty.txt", {});
        Put(root + "/script/main.dat", svc::Pattern(5000, 3));
    }
};

TEST(PkvtoolTest, PackListAndVerifyRoundTrip) {
    Game g;
    Result pack = Tool({"pack", g.root, g.archive});
    ASSERT_EQ(pack.code, 0) << pack.err;
    EXPECT_EQ(pack.out, "4 entries\n");
    EXPECT_EQ(Get(g.archive), kspkv::Build({{"bg/title.png", svc::Pattern(3000, 1)},
                                            {"empty.txt", {}},
                                            {"script/main.dat", svc::Pattern(5000, 3)},
                                            {"se/click.wav", svc::Pattern(10, 2)}}));
    Result list = Tool({"list", g.archive});
    EXPECT_EQ(list.code, 0) << list.err;
    EXPECT_EQ(list.out,
              "      3000  bg/title.png\n"
              "         0  empty.txt\n"
              "      5000  script/main.dat\n"
              "        10  se/click.wav\n");
    Result verify = Tool({"verify", g.archive, g.root});
    EXPECT_EQ(verify.code, 0) << verify.err;
    EXPECT_EQ(verify.out, "4 entries verified\n");

    // Packing again replaces the archive and leaves no temporary file.
    Put(g.root + "/se/click.wav", svc::Pattern(20, 9));
    ASSERT_EQ(Tool({"pack", g.root, g.archive}).code, 0);
    EXPECT_EQ(Tool({"verify", g.archive, g.root}).code, 0);
    std::vector<kspkv::Entry> files;
    ASSERT_TRUE(kspkv::CollectFolder(g.dir.path(), files, nullptr));
    size_t archives = 0;
    for (const kspkv::Entry& f : files)
        archives += f.name.rfind("game/", 0) != 0;
    EXPECT_EQ(archives, 1u) << "only data.pkv beside the folder";
}

// Every way a folder can differ from the archive is reported, including an
// empty file whose entry is not empty.
TEST(PkvtoolTest, VerifyFindsEveryDifference) {
    struct Case {
        const char* what;
        const char* file;  // changed or removed
        bool remove;
        Bytes bytes;
        const char* message;
    } cases[] = {
        {"empty file, full entry", "bg/title.png", false, {}, "different: bg/title.png"},
        {"same size, other bytes", "se/click.wav", false, svc::Pattern(10, 7),
         "different: se/click.wav"},
        {"longer file", "empty.txt", false, Bytes(1, 0), "different: empty.txt"},
        {"file not in the archive", "new.bin", false, Bytes(3, 1), "missing: new.bin"},
        {"entry not in the folder", "script/main.dat", true, {}, "archive holds 4 entries"},
    };
    for (const Case& c : cases) {
        Game g;
        ASSERT_EQ(Tool({"pack", g.root, g.archive}).code, 0);
        if (c.remove)
            ASSERT_EQ(std::remove((g.root + "/" + c.file).c_str()), 0);
        else
            Put(g.root + "/" + c.file, c.bytes);
        Result r = Tool({"verify", g.archive, g.root});
        EXPECT_EQ(r.code, 1) << c.what;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.what << ": " << r.err;
        EXPECT_EQ(r.out, "") << c.what;
    }
}

TEST(PkvtoolTest, RefusedCommandsAndArchives) {
    Game g;
    EXPECT_EQ(Tool({}).code, 2);
    EXPECT_EQ(Tool({"pack", g.root}).code, 2);
    EXPECT_EQ(Tool({"unpack", g.archive, g.root}).code, 2);
    Result missing = Tool({"list", g.dir / "missing.pkv"});
    EXPECT_EQ(missing.code, 1);
    EXPECT_NE(missing.err.find("not a readable PKV archive"), std::string::npos);
    Put(g.dir / "bad.pkv", kspkv::BuildRaw(kspkv::kMagic, 3, {}, {}));
    EXPECT_EQ(Tool({"verify", g.dir / "bad.pkv", g.root}).code, 1);
    Result noFolder = Tool({"pack", g.dir / "nothing", g.archive});
    EXPECT_EQ(noFolder.code, 1);
    EXPECT_FALSE(kevra::DpathIsFile(g.archive.c_str()));
}

// A pack that cannot finish leaves the old archive as it was: here the
// temporary file's name is taken by a folder, so nothing can be written.
TEST(PkvtoolTest, APackThatCannotWriteKeepsTheOldArchive) {
    Game g;
    ASSERT_EQ(Tool({"pack", g.root, g.archive}).code, 0);
    const Bytes before = Get(g.archive);
    Put(g.root + "/more.bin", svc::Pattern(100, 5));
#ifdef _WIN32
    const int pid = _getpid();
#else
    const int pid = getpid();
#endif
    const std::string temp = g.archive + "." + std::to_string(pid) + ".tmp";
    ASSERT_TRUE(kevra::DpathCreateDir(temp.c_str()));
    Result r = Tool({"pack", g.root, g.archive});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("cannot write"), std::string::npos) << r.err;
    EXPECT_EQ(Get(g.archive), before);
}

#ifndef _WIN32
// Names the reader would refuse or cut are refused before anything is
// written (natively: the Windows file system cannot hold names that differ
// only in case, nor the long path).
TEST(PkvtoolTest, NamesTheReaderWouldRefuseAreRefused) {
    struct Case {
        const char* what;
        std::vector<std::string> files;
        const char* message;
    } cases[] = {
        {"names differing only in case", {"Bg/Title.png", "bg/title.PNG"},
         "names differ only in case"},
        {"a name of 261 bytes", {std::string(200, 'd') + "/" + std::string(60, 'f')},
         "name longer than 260 bytes"},
    };
    for (const Case& c : cases) {
        Game g;
        ASSERT_EQ(Tool({"pack", g.root, g.archive}).code, 0);
        const Bytes before = Get(g.archive);
        for (const std::string& f : c.files)
            Put(g.root + "/" + f, svc::Pattern(5));
        Result r = Tool({"pack", g.root, g.archive});
        EXPECT_EQ(r.code, 1) << c.what;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.what << ": " << r.err;
        EXPECT_EQ(Get(g.archive), before) << c.what;
    }
    // 260 bytes is still a name.
    Game g;
    Put(g.root + "/" + std::string(200, 'd') + "/" + std::string(59, 'f'), svc::Pattern(5));
    EXPECT_EQ(Tool({"pack", g.root, g.archive}).code, 0);
    EXPECT_EQ(Tool({"verify", g.archive, g.root}).code, 0);
}

// The file system refuses the write half-way (a file size limit, as a full
// disk or a quota would): the old archive is untouched and no temporary file
// stays behind.
TEST(PkvtoolTest, AWriteThatFailsHalfWayKeepsTheOldArchive) {
    Game g;
    ASSERT_EQ(Tool({"pack", g.root, g.archive}).code, 0);
    const Bytes before = Get(g.archive);
    Put(g.root + "/big.bin", svc::Pattern(200000, 6));
    std::fflush(nullptr);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = {4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        const char* argv[] = {"pkvtool", "pack", g.root.c_str(), g.archive.c_str()};
        std::FILE* sink = std::fopen("/dev/null", "w");
        _exit(kspkv::PkvtoolRun(4, argv, sink, sink));
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(Get(g.archive), before);
    std::vector<kspkv::Entry> files;
    ASSERT_TRUE(kspkv::CollectFolder(g.dir.path(), files, nullptr));
    for (const kspkv::Entry& f : files)
        EXPECT_EQ(f.name.find(".tmp"), std::string::npos) << f.name;
}
#endif

}  // namespace
