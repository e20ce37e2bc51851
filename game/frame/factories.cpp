// The resource factories: one form for all, a row per resource kind.
#include "game/frame/factories.h"

#include "game/frame/assetnames.h"
#include "game/frame/sysfatal.h"

namespace {

// The holder is made before the host call, so that a handle the host gave is
// always owned (a failed allocation cannot leak it). A null handle is fatal
// with the message, formatted with the argument.
template <class Ref, class Call>
Ref Make(Call call, const char* message, const char* argument = nullptr)
{
    Ref ref;
    ref.Create(1);
    // The lambda runs here, while the caller's local path buffer it captures by reference is still
    // alive.
    ref->handle = call();
    // The message is formatted with the argument, and a null argument is passed as "".
    if (!ref->handle)
        sysFatal(message, argument ? argument : "");
    return ref;
}

}  // namespace

CSoundRef sysLoadSound(const char* name)
{
    char path[kSysPathSize];
    sysFindSoundFile(name, path, kSysPathSize);
    // The asset is named in the message by the caller's name, not by the resolved path.
    return Make<CSoundRef>([&] { return g_host.ksLoadSound(path, 1); }, "効果音(%s)が読み込めません", name);
}

CSoundRef sysLoadSound3D(const char* name)
{
    char path[kSysPathSize];
    sysFindSoundFile(name, path, kSysPathSize);
    return Make<CSoundRef>([&] { return g_host.ksLoadSound3D(path); }, "効果音(%s)が読み込めません", name);
}

CStreamRef sysCreateStream()
{
    // This message has no placeholder, so no argument is passed.
    return Make<CStreamRef>([] { return g_host.ksCreateStream(); }, "サウンドストリームが作成できません。");
}

// No handle is returned here, so Make is not used; only a false result from ksAddStreamList is
// fatal.
void sysAddStreamList(const CStreamRef& stream, const char* name, int32_t repeat, float loopStart, int32_t flags)
{
    char path[kSysPathSize];
    sysFindStreamFile(name, path, kSysPathSize);
    if (!g_host.ksAddStreamList(hostHandle(stream), path, repeat, loopStart, flags))
        sysFatal("BGMファイル(%s)が見つかりません", name ? name : "");
}

CFileRef sysCreateFile(const char* name, int32_t mode)
{
    // The name goes to the host as given, without resolving, and the mode passes unchanged.
    return Make<CFileRef>([&] { return g_host.ksCreateFile(name, mode); }, "ファイル \"%s\" が開けません。", name);
}

CCharRef sysCreateChar(const char* face, int32_t size, int32_t weight, int32_t italic, int32_t fixedPitch,
                       int32_t glyphFlags)
{
    // A failed font is named by its face name.
    return Make<CCharRef>(
        [&] { return g_host.ksCreateChar(face, size, weight, italic, fixedPitch, glyphFlags); },
        "フォント\"%s\"が存在しません。", face);
}

CSpriteRef sysCreateSprite(const CImageRef& image, int32_t level, int32_t flags)
{
    // The sprite takes the image's host handle; the caller keeps its own reference to the image.
    return Make<CSpriteRef>([&] { return g_host.kstsCreateSprite(hostHandle(image), level, flags); },
                            "スプライトを作成できません。");
}

CImageRef sysLoadImage(const char* name, int32_t format1, int32_t format2)
{
    char path[kSysPathSize];
    sysFindImageFile(name, path, kSysPathSize);
    // The resolved path goes to the host, but the message names the image as the caller did.
    return Make<CImageRef>([&] { return g_host.kstsLoadImage(format1, format2, path, 2); },
                           "画像 \"%s\" が読み込めません。", name);
}

CImageRef sysCreateImage(int32_t width, int32_t height)
{
    return Make<CImageRef>([&] { return g_host.kstsCreateImage(width, height); }, "画像が作成できません。");
}

CImageRef sysCreateDynamicImage(int32_t width, int32_t height)
{
    return Make<CImageRef>([&] { return g_host.kstsCreateDynamicImage(width, height); }, "画像が作成できません。");
}

CWipeRef sysLoadWipe(const char* name)
{
    char path[kSysPathSize];
    sysFindImageFile(name, path, kSysPathSize);
    // Wipes are found through the image extension list.
    return Make<CWipeRef>([&] { return g_host.kstsLoadWipe(path); }, "ワイプ \"%s\" が読み込めません。", name);
}

CNetRef sysConnectNet(const char* host, int32_t port, int32_t wait)
{
    // Only a null handle reaches the fatal path; a connection returned already closed passes
    // through.
    return Make<CNetRef>([&] { return g_host.ksConnectNet(host, port, wait); },
                         "ネットワークの接続が作成できません。");
}
