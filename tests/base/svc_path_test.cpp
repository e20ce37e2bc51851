// Path toolkit: separators, joining and splitting, wildcards, absolute and
// relative paths, folders on disk, and inputs longer than the buffers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/dpath.h"
#include "svc_support.h"
#include "base/darchivewriter.h"

using namespace kevra;

namespace {

// 表 is 0x95 0x5C: its trail byte is the code of "\".
const std::string kHyo = "\x95\x5C";

// Output buffers of exactly 261 bytes on the heap, so that the address
// sanitizer sees any write past them.
struct Buf {
    // Filling with '#' rather than zeros means a function that forgets to write the terminator
    // leaves '#' bytes for str() to pick up. The comparison then fails instead of passing by
    // accident.
    std::vector<char> b = std::vector<char>(DPATH_BUFFER, '#');
    char* get() { return b.data(); }
    // str() reads up to the first NUL. If none was written, the read runs past the vector, and the
    // address sanitizer reports it.
    std::string str() const { return b.data(); }
};

// Each case checks the two in-place conversions and the two copying ones against the same
// expectations. The kHyo case requires that its 0x5C trail byte is left alone while real "\" and
// "/" are turned. The "\x81" case requires that a lead byte directly before the terminator does
// not carry the scan past the end.
TEST(SvcPathTest, SeparatorConversion) {
    struct Case {
        std::string in, slash, yen;
    } cases[] = {
        {"a\\b/c", "a/b/c", "a\\b\\c"},
        {kHyo + "\\x/" + kHyo, kHyo + "/x/" + kHyo, kHyo + "\\x\\" + kHyo},
        {"", "", ""},
        {"\x81", "\x81", "\x81"},  // a lead byte at the end
    };
    for (const Case& c : cases) {
        std::string s = c.in;
        EXPECT_EQ(DpathConvSlash(&s[0]), std::string(c.slash)) << c.in;
        // s is reset because the first in-place call rewrote it.
        s = c.in;
        EXPECT_EQ(std::string(DpathConvYen(&s[0])), c.yen) << c.in;
        Buf out;
        DpathCopyConvSlash(out.get(), c.in.c_str());
        EXPECT_EQ(out.str(), c.slash);
        DpathCopyConvYen(out.get(), c.in.c_str());
        EXPECT_EQ(out.str(), c.yen);
    }
    // Copies are cut to 260 bytes.
    std::string longPath(1000, 'a');
    Buf out;
    // 1000 'a' must come back as exactly 260 'a', leaving the 261st byte of the buffer for the
    // terminator.
    DpathCopyConvSlash(out.get(), longPath.c_str());
    EXPECT_EQ(out.str(), std::string(260, 'a'));
    DpathCopyConvYen(out.get(), longPath.c_str());
    EXPECT_EQ(out.str().size(), 260u);
}

// A trailing separator of either kind is not doubled, and "\" inside the folder becomes "/". A
// null or empty extension adds no dot, and a null or empty folder adds no separator. A null name
// with an extension still gives "data/.png". The buffer and DString overloads must agree on every
// case.
TEST(SvcPathTest, Marge) {
    struct Case {
        const char* folder;
        const char* name;
        const char* ext;
        std::string want;
    } cases[] = {
        {"data", "bg", "png", "data/bg.png"},
        {"data\\", "bg", "png", "data/bg.png"},
        {"data/", "bg", "png", "data/bg.png"},
        {"", "bg", "png", "bg.png"},
        {nullptr, "bg", nullptr, "bg"},
        {"a\\b", "c", "", "a/b/c"},
        {"data", nullptr, "png", "data/.png"},
        {"", "", "", ""},
    };
    for (const Case& c : cases) {
        Buf out;
        DpathMarge(out.get(), c.folder, c.name, c.ext);
        EXPECT_EQ(out.str(), c.want) << (c.folder ? c.folder : "(null)");
        DString s;
        DpathMarge(s, c.folder, c.name, c.ext);
        EXPECT_STREQ(s.GetChars(), c.want.c_str());
    }
    // A folder ending in a double-byte character with trail byte 0x5C still
    // gets its separator.
    Buf out;
    // If the join looked only at the last byte, it would see 0x5C, take it for a separator and add
    // none. The expected "/" shows it walks whole characters.
    DpathMarge(out.get(), kHyo.c_str(), "x", "png");
    EXPECT_EQ(out.str(), kHyo + "/x.png");
    DpathMarge(nullptr, "a", "b", "c");  // no output buffer: nothing happens

    Buf drive;
    // The drive goes unchanged in front of the folder, and a null drive leaves just the folder.
    DpathMargeDrive(drive.get(), "C:", "/game", "bg", "png");
    EXPECT_EQ(drive.str(), "C:/game/bg.png");
    DpathMargeDrive(drive.get(), nullptr, "/game", "bg", "png");
    EXPECT_EQ(drive.str(), "/game/bg.png");
}

// The last dot starts the extension, so "bg.title.png" keeps "bg.title" as the name. ".profile"
// puts everything in the extension and leaves the name empty. "/x." gives name "x" and an empty
// extension. The folder keeps its trailing separator in "/" form. "d" + kHyo + ".t" keeps kHyo in
// the name because its trail byte is no separator.
TEST(SvcPathTest, Split) {
    struct Case {
        std::string path, drive, folder, name, ext;
    } cases[] = {
        {"C:\\game\\bg.title.png", "C:", "/game/", "bg.title", "png"},
        {".profile", "", "", "", "profile"},
        {"noext", "", "", "noext", ""},
        {"a/b/", "", "a/b/", "", ""},
        {"/x.", "", "/", "x", ""},
        {kHyo + "\\x.png", "", kHyo + "/", "x", "png"},
        {"d" + kHyo + ".t", "", "", "d" + kHyo, "t"},
        {"", "", "", "", ""},
    };
    for (const Case& c : cases) {
        Buf d, f, n, e;
        DpathSplitDrive(c.path.c_str(), d.get(), f.get(), n.get(), e.get());
        EXPECT_EQ(d.str(), c.drive) << c.path;
        EXPECT_EQ(f.str(), c.folder) << c.path;
        EXPECT_EQ(n.str(), c.name) << c.path;
        EXPECT_EQ(e.str(), c.ext) << c.path;
        // With no drive buffer, the drive stays in the folder: "C:\\game\\bg.title.png" gives
        // "C:/game/". Null name and extension buffers are allowed.
        DpathSplit(c.path.c_str(), f.get(), nullptr, nullptr);
        EXPECT_EQ(f.str(), c.drive + c.folder) << "the plain split keeps the drive";
        // The DString overload is checked only for folder and extension.
        DString sd, sf, sn, se;
        DpathSplitDrive(c.path.c_str(), &sd, &sf, &sn, &se);
        EXPECT_STREQ(sf.GetChars(), c.folder.c_str());
        EXPECT_STREQ(se.GetChars(), c.ext.c_str());
    }
}

// "*" matches any run, including none. "?" matches exactly one character, and a double-byte
// character counts as one. Letter case matters. "*aab" on "aaab" only matches if the star retries
// after its first attempt fails. The eight-star pattern against 200 'a' with no 'b' must come back
// false.
TEST(SvcPathTest, WildCompare) {
    struct Case {
        const char* pattern;
        std::string name;
        bool match;
    } cases[] = {
        {"*.png", "a.png", true},
        {"*.png", ".png", true},
        {"a?c", "abc", true},
        {"a?c", "ac", false},
        {"*", "", true},
        {"**", "", true},       // any run of stars matches the empty name
        {"a*?", "ab", true},
        {"a*?", "a", false},
        {"*ab", "xab", true},
        {"*aab", "aaab", true},  // the star gives back a character it took
        {"*.PNG", "a.png", false},
        {"", "", true},
        {"", "a", false},
        {"a*b*c", "aXbYbZc", true},
        {"a*b*c", "aXbYbZ", false},
        {"?", kHyo, true},       // one double-byte character is one "?"
        {"??", kHyo, false},
        {"*\\", kHyo, false},    // a trail byte 0x5C is no "\"
        {"*a*a*a*a*a*a*a*a*b", std::string(200, 'a'), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DpathWildCompare(c.pattern, c.name.c_str()), c.match)
            << c.pattern << " / " << c.name;
    // These 5000-byte names are far beyond the 260-byte buffers, yet both must match. The compare
    // therefore works on the inputs in full and does not cut them to a buffer.
    std::string longName(5000, 'x');
    EXPECT_TRUE(DpathWildCompare("*x", (longName).c_str()));
    EXPECT_TRUE(DpathWildCompare(("*" + longName).c_str(), longName.c_str()));
}

// "../" climbs one folder from the base, ".../" climbs two ("/game/data/" goes to "/"), and "./"
// stays put. A base without a final separator still gets one. A base that is not rooted ("game/")
// leaves the path unchanged. Climbing past the root keeps the whole path after "/". A path with
// the same drive letter (byte for byte) and no separator is placed in the base, while another
// drive is left alone. An empty path gives the base itself.
TEST(SvcPathTest, GetAbsolute) {
    struct Case {
        const char* path;
        const char* base;
        const char* want;
    } cases[] = {
        {"../x.png", "/game/data/", "/game/x.png"},
        {".../x.png", "/game/data/", "/x.png"},
        {"./x.png", "/game/data", "/game/data/x.png"},
        {"x.png", "game/", "x.png"},
        {"../../../x.png", "/game/", "/../../../x.png"},
        {"/abs/x.png", "/game/", "/abs/x.png"},
        {"sub/x.png", "\\game\\data\\", "/game/data/sub/x.png"},
        {"a/../x.png", "/game/", "/game/a/../x.png"},  // steps only at the start
        {"..a/x.png", "/game/", "/game/..a/x.png"},    // not a step: a name
        {"", "/game/", "/game/"},
        {"x.png", "", "x.png"},
        {"x.png", "C:/game/", "C:/game/x.png"},
        {"C:x.png", "C:/game/", "C:/game/x.png"},
        {"D:x.png", "C:/game/", "D:x.png"},            // another drive
        {"c:x.png", "C:/game/", "c:x.png"},            // letters compare byte for byte
        {"C:/abs.png", "/game/", "C:/abs.png"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(DpathGetAbsolute(c.path, c.base).GetChars(), c.want) << c.path << " @ " << c.base;
}

// Folder names compare regardless of case ("/GAME/" against "/game/"), but whole names must match,
// so "/a/b/" is not taken as inside "/a/bc/". Two levels up is written ".../". Unrooted paths, an
// empty base and a different drive leave the path unchanged.
TEST(SvcPathTest, GetRelative) {
    struct Case {
        const char* path;
        const char* base;
        const char* want;
    } cases[] = {
        {"/game/x.png", "/game/data/sub/", ".../x.png"},
        {"/game/dat2/x.png", "/game/data/", "../dat2/x.png"},
        {"/GAME/x.png", "/game/", "x.png"},
        {"/game/data/sub/x.png", "/game/", "data/sub/x.png"},
        {"/a/b/x.png", "/a/bc/", "../b/x.png"},  // a folder name that the base's name extends
        {"/a/bc/x.png", "/a/b/", "../bc/x.png"},
        {"game/x.png", "/game/", "game/x.png"},  // not rooted: unchanged
        {"/x.png", "", "/x.png"},
        {"C:/game/x.png", "D:/game/", "C:/game/x.png"},
        {"C:/game/x.png", "C:/game/", "x.png"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(DpathGetRelative(c.path, c.base).GetChars(), c.want) << c.path << " @ " << c.base;

    // What GetRelative writes, GetAbsolute reads back.
    const char* bases[] = {"/game/", "/game/data/", "/game/data/sub/", "/a/bc/"};
    const char* paths[] = {"/game/x.png", "/game/data/y.txt", "/game/dat2/z", "/a/b/x.png",
                           "/other/deep/f.bin"};
    for (const char* base : bases)
        for (const char* path : paths) {
            DString rel = DpathGetRelative(path, base);
            EXPECT_STREQ(DpathGetAbsolute(rel.GetChars(), base).GetChars(), path)
                << path << " @ " << base << " via " << rel.GetChars();
        }
}

// 127 "./" steps make 254 bytes, and "ww.wav" brings the total to 260. GetAbsolute, which cuts,
// resolves this to "/game/ww.wav". DpathResolve must instead refuse it, return false and leave the
// output empty.
TEST(SvcPathTest, ResolveRefusesWhatMayHaveBeenCut) {
    // A climb of "./" steps whose 260th byte ends a name: cut to 260 bytes
    // and resolved, it names a short file that was not asked for.
    std::string steps;
    for (int i = 0; i < 127; ++i)
        steps += "./";
    const std::string climb = steps + "ww.wav" + "-and-more.txt";
    ASSERT_EQ(steps.size() + 6, 260u);
    EXPECT_STREQ(DpathGetAbsolute(climb.c_str(), "/game/").GetChars(), "/game/ww.wav");

    const std::string base = "/game/";
    // With base "/game/" (6 bytes), fits is 249 'f' plus ".bin", 253 bytes in all. Together they
    // make 259, so 259 resolved bytes are accepted and 260 are refused.
    const std::string fits = std::string(259 - base.size() - 4, 'f') + ".bin";  // resolves to 259 bytes
    struct Case {
        std::string path;
        bool ok;
        std::string want;
    } cases[] = {
        {"x.png", true, "/game/x.png"},
        {"../x.png", true, "/x.png"},
        {"", false, ""},
        {climb, false, ""},
        {fits, true, base + fits},
        {fits + "x", false, ""},                              // 260 bytes resolved
        {"/" + std::string(259, 'a'), false, ""},             // 260 bytes as given and resolved
        {std::string(261, 'a'), false, ""},                   // longer than a path may be
        {steps + "x.png", true, "/game/x.png"},               // 259 bytes of steps, nothing cut
    };
    for (const Case& c : cases) {
        // Starting from "stale" proves that a refusal clears the output. A null result is compared
        // as "".
        DString out("stale");
        EXPECT_EQ(DpathResolve(c.path.c_str(), base.c_str(), &out), c.ok) << c.path.size() << " bytes";
        EXPECT_STREQ(out.GetChars() ? out.GetChars() : "", c.want.c_str()) << c.path.size() << " bytes";
    }
    // A null path with no output given must also return false.
    EXPECT_FALSE(DpathResolve(nullptr, "/game/", nullptr));
}

// Each input exceeds the buffers: 300 bytes, 1000 bytes with one separator, 400 dots, and 200 kHyo
// (ending in a 0x5C trail byte). Every cut result must stay within 260 bytes. The DpathSplit and
// DpathWildCompare calls are unchecked, so the test only requires that they return without a
// sanitizer report.
TEST(SvcPathTest, LongInputsAreCut) {
    const std::string l300(300, 'p');
    const std::string l1000 = std::string(500, 'd') + "/" + std::string(499, 'f');
    const std::string dots = std::string(400, '.') + "/x";
    std::string sjis;
    for (int i = 0; i < 200; ++i) sjis += kHyo;
    const std::string* inputs[] = {&l300, &l1000, &dots, &sjis};
    for (const std::string* in : inputs) {
        const char* s = in->c_str();
        Buf a, b, c, d;
        DpathMarge(a.get(), s, s, s);
        EXPECT_LE(a.str().size(), 260u);
        DpathMargeDrive(a.get(), s, s, s, s);
        EXPECT_LE(a.str().size(), 260u);
        DpathSplitDrive(s, a.get(), b.get(), c.get(), d.get());
        EXPECT_LE(b.str().size(), 260u);
        EXPECT_LE(c.str().size(), 260u);
        DpathSplit(s, b.get(), c.get(), d.get());
        EXPECT_LE(DpathGetAbsolute(s, ("/" + *in).c_str()).GetLength(), 260u);
        EXPECT_LE(DpathGetAbsolute(("../" + *in).c_str(), ("/" + *in + "/").c_str()).GetLength(), 260u);
        EXPECT_LE(DpathGetRelative(("/" + *in).c_str(), ("/" + *in + "/q/").c_str()).GetLength(), 260u);
        DpathWildCompare(s, s);
    }
}

// CreateDir makes every missing level. It accepts a final "/" and "\" separators, and it succeeds
// when the folder already exists. It fails on an empty path and below a file.
TEST(SvcPathTest, FoldersOnDisk) {
    svc::TempDir dir;
    std::string a = dir / "a";
    ASSERT_TRUE(DpathCreateDir(a.c_str()));
    EXPECT_TRUE(DpathIsDirectory(a.c_str()));
    EXPECT_FALSE(DpathIsFile(a.c_str()));
    std::string abc = dir / "a/b/c/";
    EXPECT_TRUE(DpathCreateDir(abc.c_str()));
    EXPECT_TRUE(DpathIsDirectory((dir / "a/b").c_str()));
    EXPECT_TRUE(DpathIsDirectory((dir / "a/b/c").c_str()));
    EXPECT_TRUE(DpathCreateDir(abc.c_str())) << "an existing folder is fine";
    std::string win = dir / "w\\x\\y";
    EXPECT_TRUE(DpathCreateDir(win.c_str()));
    EXPECT_TRUE(DpathIsDirectory((dir / "w/x/y").c_str()));
    EXPECT_FALSE(DpathCreateDir(""));

    // Below a file nothing can be made.
    std::string file = dir / "f.bin";
    ASSERT_TRUE(kspkv::WriteWholeFile(file, svc::Pattern(10)));
    EXPECT_TRUE(DpathIsFile(file.c_str()));
    EXPECT_FALSE(DpathIsDirectory(file.c_str()));
    EXPECT_FALSE(DpathCreateDir((file + "/sub/deeper").c_str()));

    // CopyFile makes the target's folders and overwrites.
    std::string target = dir / ("n/" + kHyo + "/copy.bin");
    EXPECT_TRUE(DpathCopyFile(target.c_str(), file.c_str()));
    EXPECT_TRUE(DpathIsDirectory((dir / ("n/" + kHyo)).c_str())) << "a name ending in a 0x5C trail byte";
    EXPECT_TRUE(DpathCopyFile(target.c_str(), file.c_str()));
    std::vector<uint8_t> got;
    ASSERT_TRUE(kspkv::ReadWholeFile(target, got));
    EXPECT_EQ(got, svc::Pattern(10));
    // A target with no folder part fails, and so does a missing source.
    EXPECT_FALSE(DpathCopyFile("nofolder.bin", file.c_str())) << "a target without a folder fails";
    EXPECT_FALSE(DpathCopyFile((dir / "z/out.bin").c_str(), (dir / "missing").c_str()));
}

// A path longer than 260 bytes is refused by the calls that act on the disk:
// its first 260 bytes name another folder ("made/./././..." is "made").
TEST(SvcPathTest, LongPathsAreRefusedNotCut) {
    // Cut to 260 bytes, this path is "made" followed only by "/." steps, which names "made"
    // itself. The check on "made" afterwards shows CreateDir refused the whole path instead of
    // creating the cut one.
    svc::TempDir dir;
    std::string made = dir / "made";
    std::string longPath = made;
    while (longPath.size() < 262)
        longPath += "/.";
    longPath += "/more";
    ASSERT_GT(longPath.size(), static_cast<size_t>(DPATH_MAX));
    EXPECT_FALSE(DpathCreateDir(longPath.c_str()));
    EXPECT_FALSE(DpathIsDirectory(made.c_str())) << "the cut path was created";

    std::string file = dir / "f.bin";
    ASSERT_TRUE(kspkv::WriteWholeFile(file, svc::Pattern(10)));
    // The same trick on the copy target must fail without creating "made". On the source side, a
    // long path that would resolve to f.bin must still be refused.
    std::string longTarget = made;
    while (longTarget.size() < 262)
        longTarget += "/.";
    longTarget += "/copy.bin";
    EXPECT_FALSE(DpathCopyFile(longTarget.c_str(), file.c_str()));
    EXPECT_FALSE(DpathIsDirectory(made.c_str()));
    std::string longSource = dir.path();
    while (longSource.size() < 262)
        longSource += "/.";
    longSource += "/f.bin";
    EXPECT_FALSE(DpathCopyFile((dir / "c.bin").c_str(), longSource.c_str()));
}

}  // namespace
