// Asset names, resource factories, holders and the binary property readers
// against the fake host.
#include <cmath>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "game/frame/assetnames.h"
#include "game/frame/factories.h"
#include "game/frame/prp.h"
#include "game/frame/sysfatal.h"
#include "tests/game/frame/frame_support.h"

using Kind = FakeHost::Kind;
using ResourceTest = FrameTest;

namespace {

// The buffer is first filled with '#' so that bytes the resolver leaves unwritten show up in the
// result. The last byte is forced to 0, so the string conversion stops even when size 0 leaves no
// terminator. The 8 spare bytes give room past kSysPathSize.
std::string Resolve(void (*find)(const char*, char*, int32_t), const std::string& name, int32_t size = kSysPathSize)
{
    char out[kSysPathSize + 8];
    std::memset(out, '#', sizeof out);
    find(name.c_str(), out, size);
    out[sizeof out - 1] = 0;
    return out;
}

}  // namespace

TEST_F(ResourceTest, ResolversTryTheNameThenTheirExtensionsInOrder)
{
    // Each name is stored with the content "x"; only its existence matters to the resolvers.
    for (const char* file : {"data/x.png", "data/y.rnq", "data/y.png", "data/z", "data/z.rnq", "se/a.wav", "se/b.hbv",
                             "se/b.wav", "bgm/t.kfw", "bgm/u.wav", "data/k.bmp", "Data/Sub/m.JPG"})
        host.AddFile(file, "x");
    // Each resolver tries the name as given first, then its own extensions in its own order: rnq
    // before png for images, hbv before wav for sounds. A match through a differing case or
    // backslashes comes back in lower case with forward slashes. A name found nowhere comes back
    // unchanged, backslashes included.
    const struct {
        void (*find)(const char*, char*, int32_t);
        const char* name;
        const char* result;
    } cases[] = {
        {sysFindImageFile, "data/x", "data/x.png"},
        {sysFindImageFile, "data/y", "data/y.rnq"},           // rnq before png
        {sysFindImageFile, "data/z", "data/z"},               // as given wins
        {sysFindImageFile, "data/k", "data/k.bmp"},
        {sysFindImageFile, "data\\sub\\m", "data/sub/m.jpg"},  // found variant: slashes
        {sysFindImageFile, "data\\none", "data\\none"},        // not found: unchanged
        {sysFindImageFile, "data/x.png", "data/x.png"},
        {sysFindSoundFile, "se/a", "se/a.wav"},
        {sysFindSoundFile, "se/b", "se/b.hbv"},
        {sysFindSoundFile, "data/x", "data/x"},                // png is no sound extension
        {sysFindStreamFile, "bgm/t", "bgm/t.kfw"},
        {sysFindStreamFile, "bgm/u", "bgm/u.wav"},
        {sysFindStreamFile, "se/b", "se/b.wav"},               // hbv is no stream extension
    };
    for (const auto& c : cases)
        EXPECT_EQ(Resolve(c.find, c.name), c.result) << c.name;

    // The existence checks follow the same search. data/y exists through its rnq file, while bgm/t
    // is a kfw, which the sound search never tries.
    EXPECT_TRUE(sysIsImageExist("data/y"));
    EXPECT_FALSE(sysIsImageExist("data/none"));
    EXPECT_TRUE(sysIsSoundExist("se/b"));
    EXPECT_FALSE(sysIsSoundExist("bgm/t"));
    EXPECT_TRUE(sysIsStreamExist("bgm/t"));
}

TEST_F(ResourceTest, ResolverOutputIsCutToItsBuffer)
{
    // A 300-byte name that exists unchanged: 260 bytes and the terminator.
    std::string longName = "data/" + std::string(295, 'n');
    // Only the 260-byte prefix is stored, and the resolver is expected to report exactly that
    // prefix.
    host.AddFile(longName.substr(0, 260), "x");  // the store keeps 260-byte names
    EXPECT_EQ(Resolve(sysFindImageFile, longName), longName.substr(0, 260));
    // A small buffer takes size - 1 bytes; size 0 writes nothing.
    EXPECT_EQ(Resolve(sysFindImageFile, "abcdef", 4), "abc");
    // Only the first four bytes are compared. Size 0 writes nothing, so the buffer still holds
    // Resolve's '#' fill.
    EXPECT_EQ(Resolve(sysFindImageFile, "abcdef", 0).substr(0, 4), "####");
}

namespace {

// One factory failure: a label for the output, the call that must abort, and the exact text of the
// message it must report.
struct FailureCase {
    const char* what;
    std::function<void()> call;
    const char* message;
};

}  // namespace

TEST_F(ResourceTest, EveryFactoryFailureIsOneReportAndAnAbort)
{
    // The message caption comes from g_skin.title, so the title is set before any failure.
    std::strcpy(g_skin.title, "テストゲーム");
    // The font case needs the host to treat this font as absent.
    host.SetMissingFont("ＭＳ ゴシック");
    const FailureCase cases[] = {
        {"sound", [] { sysLoadSound("se01"); }, "効果音(se01)が読み込めません"},
        {"3D sound", [] { sysLoadSound3D("se\\02"); }, "効果音(se\\02)が読み込めません"},
        {"stream list", [] { sysAddStreamList(sysCreateStream(), "bgm/none", 0, 0.0f, 0); },
         "BGMファイル(bgm/none)が見つかりません"},
        {"file", [] { sysCreateFile("data/none.prp", 1); }, "ファイル \"data/none.prp\" が開けません。"},
        {"font", [] { sysCreateChar("ＭＳ ゴシック", 12, 3, 0, 1, 0x21); }, "フォント\"ＭＳ ゴシック\"が存在しません。"},
        {"sprite of no image", [] { sysCreateSprite(CImageRef(), 0, 0); }, "スプライトを作成できません。"},
        {"image", [] { sysLoadImage("data/menu/title"); }, "画像 \"data/menu/title\" が読み込めません。"},
        {"empty image", [] { sysCreateImage(0, 16); }, "画像が作成できません。"},
        {"dynamic image", [] { sysCreateDynamicImage(16, -1); }, "画像が作成できません。"},
        {"wipe", [] { sysLoadWipe("data/wipe0"); }, "ワイプ \"data/wipe0\" が読み込めません。"},
    };
    for (const FailureCase& c : cases) {
        // Counts are taken per case, so each failure is checked for exactly one new message.
        size_t before = host.Messages().size();
        std::string logBefore = Log();
        EXPECT_THROW(c.call(), CExceptGame) << c.what;
        ASSERT_EQ(host.Messages().size(), before + 1) << c.what;
        EXPECT_EQ(host.Messages().back().text, c.message) << c.what;
        EXPECT_EQ(host.Messages().back().caption, "テストゲーム") << c.what;
        // Only the part of the log written by this case is compared: the message followed by CRLF.
        EXPECT_EQ(Log().substr(logBefore.size()), std::string(c.message) + "\r\n") << c.what;
    }
    // Nothing made on the way stays alive.
    for (Kind kind : {Kind::Image, Kind::Sprite, Kind::Char, Kind::File, Kind::Stream, Kind::Sound, Kind::Wipe})
        EXPECT_EQ(host.Live(kind), 0);
}

TEST_F(ResourceTest, FactoriesHandTheResolvedNameToTheHostAndHoldTheHandle)
{
    // The sound and stream files exist only as their hbv and kfw variants, so the host calls below
    // show the names after resolution.
    host.AddFile("se/hit.hbv", "x");
    host.AddFile("bgm/title.kfw", "x");
    host.AddImageFile("data/menu/back.png", 20, 10);
    host.AddFile("data/wipe.bmp", "x");
    {
        CSoundRef sound = sysLoadSound("se/hit");
        CStreamRef stream = sysCreateStream();
        // The stream arguments 2, 1.5 and 1 reach the host call unchanged, after the stream's
        // handle.
        sysAddStreamList(stream, "bgm/title", 2, 1.5f, 1);
        CImageRef image = sysLoadImage("data/menu/back");
        CSpriteRef sprite = sysCreateSprite(image, 3, 2);
        CWipeRef wipe = sysLoadWipe("data/wipe");
        CCharRef font = sysCreateChar("ＭＳ ゴシック", 12, 3, 0, 1, 0x21);
        CImageRef blank = sysCreateDynamicImage(1, 1);
        EXPECT_EQ(host.CallsOf("ksLoadSound"), std::vector<std::string>{"ksLoadSound se/hit.hbv 1"});
        // Each recorded call text starts with its call name, so it is compared from after the
        // first space. What remains is the handle's id followed by the arguments.
        EXPECT_EQ(host.CallsOf("ksAddStreamList")[0].substr(host.CallsOf("ksAddStreamList")[0].find(' ') + 1),
                  "#" + std::to_string(FakeHost::Id(hostHandle(stream))) + " bgm/title.kfw 2 1.5 1");
        EXPECT_EQ(host.CallsOf("kstsLoadImage"), std::vector<std::string>{"kstsLoadImage data/menu/back.png"});
        ASSERT_NE(host.FindImage(hostHandle(image)), nullptr);
        EXPECT_EQ(host.FindImage(hostHandle(image))->width, 20);
        const FakeHost::Sprite* s = host.FindSprite(hostHandle(sprite));
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->level, 3);
        EXPECT_FALSE(s->shown);  // flags 2: hidden
        EXPECT_EQ(s->image, hostHandle(image));
        // The factory's result is the only holder of the sound, so its count is 1.
        EXPECT_EQ(sound.GetRefCount(), 1);
        EXPECT_TRUE(hostHandle(wipe) && hostHandle(font) && hostHandle(blank));
        // Two images are live: the loaded back.png and the dynamic 1×1 image.
        EXPECT_EQ(host.Live(Kind::Image), 2);
    }
    // Each handle went back once when its only reference went.
    for (Kind kind : {Kind::Image, Kind::Sprite, Kind::Char, Kind::Stream, Kind::Sound, Kind::Wipe}) {
        EXPECT_EQ(host.Live(kind), 0);
        EXPECT_EQ(host.Destroyed(kind), host.Made(kind));
    }
    // A run where every factory succeeds reports nothing.
    EXPECT_TRUE(host.Messages().empty());
}

TEST_F(ResourceTest, AConnectionThatFailedComesBackClosedWithoutAReport)
{
    // A connection that the host marks as errored still comes back as a live reference, and no
    // message is reported.
    CNetRef net = sysConnectNet("192.0.2.1", 14140, 1);
    ASSERT_TRUE(net);
    EXPECT_EQ(g_host.ksIsNetError(hostHandle(net)), 1);
    EXPECT_TRUE(host.Messages().empty());
    // Releasing the reference returns the handle to the host.
    net.Release();
    EXPECT_EQ(host.Destroyed(Kind::Net), 1);
}

TEST_F(ResourceTest, ANullConnectionIsFatalLikeAFailedLoad)
{
    // Making the host's connect entry return null turns sysConnectNet into a fatal call: one
    // message, then CExceptGame.
    g_host.ksConnectNet = [](const char*, int32_t, int32_t) -> ksHandle { return nullptr; };
    EXPECT_THROW(sysConnectNet("host", 1, 0), CExceptGame);
    ASSERT_EQ(host.Messages().size(), 1u);
    EXPECT_EQ(host.Messages()[0].text, "ネットワークの接続が作成できません。");
}

TEST_F(ResourceTest, HoldersDestroyTheirHandleOnceWithTheLastReference)
{
    CImageRef a = sysCreateImage(8, 8);
    ksHandle handle = hostHandle(a);
    {
        // A copy shares the handle and raises the count to 2.
        CImageRef b = a;
        EXPECT_EQ(a.GetRefCount(), 2);
        // Releasing the copy only lowers the count; the image is not destroyed.
        b.Release();
        EXPECT_EQ(host.Destroyed(Kind::Image), 0);
        a = a;  // self-assignment keeps it
        EXPECT_EQ(a.GetRefCount(), 1);
    }
    // Releasing the last reference destroys the image exactly once, with the same handle that was
    // created.
    a.Release();
    EXPECT_EQ(host.CallsOf("kstsDestroyImage"),
              std::vector<std::string>{"kstsDestroyImage #" + std::to_string(FakeHost::Id(handle))});
    a.Release();  // an empty reference releases nothing
    EXPECT_EQ(host.Destroyed(Kind::Image), 1);

    // Create(0) empties the reference (releasing what it held) and makes nothing.
    CSpriteRef sprite = sysCreateSprite(sysCreateImage(4, 4), 0, 0);
    EXPECT_EQ(host.Live(Kind::Image), 0);  // the sprite's image went with its only reference
    EXPECT_EQ(host.Destroyed(Kind::Image), 2);
    sprite.Create(0);
    EXPECT_FALSE(sprite);
    EXPECT_EQ(host.Destroyed(Kind::Sprite), 1);

    // An array of holders goes last to first.
    CFileRef files;
    // Create(3) makes an array of three holders. Their handles are set straight from the host
    // below, so each one gets destroyed on release.
    files.Create(3);
    host.AddFile("f", "x");
    for (int i = 0; i < 3; ++i)
        files[i].handle = g_host.ksCreateFile("f", 1);
    std::vector<std::string> expected;
    // The expected destroy calls are listed from index 2 down to 0.
    for (int i = 2; i >= 0; --i)
        expected.push_back("ksDestroyFile #" + std::to_string(FakeHost::Id(files[i].handle)));
    files.Release();
    EXPECT_EQ(host.CallsOf("ksDestroyFile"), expected);
}

TEST_F(ResourceTest, AnAbortUnwindingThroughAScopeDestroysWhatItHeld)
{
    auto scene = [] {
        // The sprite holds the image, and both locals are destroyed as the lambda unwinds.
        CImageRef image = sysCreateImage(16, 16);
        CSpriteRef sprite = sysCreateSprite(image, 5, 0);
        sysLoadSound("se/missing");  // fatal: unwinds through this scope
    };
    EXPECT_THROW(scene(), CExceptGame);
    EXPECT_EQ(host.Live(Kind::Sprite), 0);
    EXPECT_EQ(host.Live(Kind::Image), 0);
    EXPECT_EQ(host.Destroyed(Kind::Sprite), 1);
    // The sprite went before its image.
    std::vector<std::string> calls = host.Calls();
    // Gives the index of the first call whose text starts with name, or calls.size() when there is
    // none, so a missing call sorts last and fails the checks below.
    auto at = [&](const char* name) {
        for (size_t i = 0; i < calls.size(); ++i)
            if (calls[i].compare(0, std::strlen(name), name) == 0)
                return i;
        return calls.size();
    };
    // The message is reported before the throw, so it comes before any destruction. The sprite,
    // made last, goes before its image.
    EXPECT_LT(at("ksMessage"), at("kstsDestroySprite"));
    EXPECT_LT(at("kstsDestroySprite"), at("kstsDestroyImage"));
}

namespace {

// Builds a byte string from ints. Each int is cast to char, so values 0x80 to 0xFF land as single
// bytes.
std::string Bytes(std::initializer_list<int> values)
{
    std::string out;
    for (int v : values)
        out.push_back(static_cast<char>(v));
    return out;
}

}  // namespace

TEST_F(ResourceTest, PropertyReadersReadLittleEndianValuesInOrder)
{
    // The readers take these bytes in file order: one int, one float, a point of two ints, a
    // rectangle of four ints, and a colour of four floats. Each value is four little-endian bytes,
    // 48 bytes in all, matching the checks below.
    host.AddFile("p.prp", Bytes({1, 0, 0, 0, 0, 0, 0x80, 0x3F, 0xFE, 0xFF, 0xFF, 0xFF, 2, 0, 0, 0,
                                 3, 0, 0, 0, 4, 0, 0, 0, 5, 0, 0, 0, 6, 0, 0, 0, 0, 0, 0, 0xBF, 0, 0, 0, 0,
                                 0, 0, 0x20, 0x41, 0, 0, 0x80, 0x3F}));
    CFileRef file = sysCreateFile("p.prp", 1);
    EXPECT_EQ(prpReadInt(file), 1);
    EXPECT_EQ(prpReadFloat(file), 1.0f);
    int32_t point[2];
    prpReadPoint(file, point);
    EXPECT_EQ(point[0], -2);
    EXPECT_EQ(point[1], 2);
    int32_t rect[4];
    prpReadRect(file, rect);
    EXPECT_EQ(rect[0], 3);
    EXPECT_EQ(rect[3], 6);
    float color[4];
    prpReadFloat4(file, color);
    EXPECT_EQ(color[0], -0.5f);
    EXPECT_EQ(color[1], 0.0f);
    EXPECT_EQ(color[2], 10.0f);
    EXPECT_EQ(color[3], 1.0f);
    // Reading the file exactly to its end reports nothing.
    EXPECT_TRUE(host.Messages().empty());
}

TEST_F(ResourceTest, AShortReadIsFatalAndKeepsWhatWasRead)
{
    // Each case gives a file shorter than its read needs. For example, a rectangle needs 16 bytes
    // and gets 12, and a point needs 8 and gets 4.
    const struct {
        const char* what;
        int bytes;
        std::function<void(const CFileRef&)> read;
    } cases[] = {
        {"rectangle from 12 bytes", 12, [](const CFileRef& f) { int32_t r[4] = {}; prpReadRect(f, r); }},
        {"int from 3 bytes", 3, [](const CFileRef& f) { prpReadInt(f); }},
        {"float from 0 bytes", 0, [](const CFileRef& f) { prpReadFloat(f); }},
        {"colour from 15 bytes", 15, [](const CFileRef& f) { float c[4]; prpReadFloat4(f, c); }},
        {"point from 4 bytes", 4, [](const CFileRef& f) { int32_t p[2]; prpReadPoint(f, p); }},
    };
    for (const auto& c : cases) {
        // Each case writes short.prp with its own count of filler bytes and opens it afresh.
        host.AddFile("short.prp", std::string(static_cast<size_t>(c.bytes), '\x07'));
        CFileRef file = sysCreateFile("short.prp", 1);
        size_t before = host.Messages().size();
        EXPECT_THROW(c.read(file), CExceptGame) << c.what;
        ASSERT_EQ(host.Messages().size(), before + 1) << c.what;
        // Every short read gives the same one message, whatever type was being read.
        EXPECT_EQ(host.Messages().back().text, "ファイルから読み込めません。") << c.what;
    }
    // The rectangle keeps its three values.
    host.AddFile("short.prp", Bytes({1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0}));
    CFileRef file = sysCreateFile("short.prp", 1);
    int32_t rect[4] = {9, 9, 9, 9};
    EXPECT_THROW(prpReadRect(file, rect), CExceptGame);
    // The first three ints are stored before the fourth read fails, so the reader writes into the
    // output value by value, and slot 3 keeps its 9.
    EXPECT_EQ(rect[0], 1);
    EXPECT_EQ(rect[2], 3);
    EXPECT_EQ(rect[3], 9);
}
