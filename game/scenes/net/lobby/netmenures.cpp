// The net-menu resources (background strip, music, sounds), the frame pumps
// and the small helpers the lobby screens share.
#include <cstdio>
#include <string>
#include <vector>

#include "game/frame/assetnames.h"
#include "game/frame/config.h"
#include "game/frame/factories.h"
#include "game/frame/hostapi.h"
#include "game/frame/sysfatal.h"
#include "game/match/segroup.h"
#include "game/scenes/menu/menuresources.h"
#include "game/scenes/net/lobby/lobbygame.h"
#include "game/scenes/net/lobby/lobbylink.h"
#include "game/scenes/net/lobby/netmenu.h"
#include "game/scenes/net/lobby/netmenuui.h"

// Title and text of the connection-error box that OpenNetError in the sign-in screens opens.
const char kNetErrorTitle[] = "接続エラー";
const char kNetErrorText[] = "サーバーから切断されました。";

namespace {

// The background strip: "data/net/back0", "back1", ... side by side from x = 0.
struct CNetMenuBack {
    // Index i of images and of sprites both belong to back<i>; holding the references here keeps
    // the strip loaded until ReleaseBack.
    std::vector<CImageRef> images;
    std::vector<CSpriteRef> sprites;
    bool made = false;
};
CNetMenuBack g_back;

// Loads back0, back1, ... until the first missing file, placing each sprite to the right of the
// previous one by adding up the image widths: with widths 320 and 400, back0 is at x 0, back1 at x
// 320 and a back2 would be at x 720.
void MakeBack()
{
    if (g_back.made)
        return;
    // Set before the loop, so a strip with no files at all is not searched for again by each
    // netmenuPrepare.
    g_back.made = true;
    int32_t x = 0;
    for (int32_t i = 0;; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "data/net/back%d", static_cast<int>(i));
        char path[kSysPathSize];
        // The resolved path is used only for the existence test; the image itself is loaded by its
        // bare name.
        sysFindImageFile(name, path, sizeof path);
        if (!g_host.ksIsFileExist(path))
            break;
        CImageRef image = sysLoadImage(name);
        CSpriteRef sprite = sysCreateSprite(image, 0, 0);
        g_host.kstsSetSpritePos(hostHandle(sprite), x, 0);
        KsSize size = {0, 0};
        g_host.kstsGetImageSize(&size, hostHandle(image));
        x += size.width;
        g_back.images.push_back(image);
        g_back.sprites.push_back(sprite);
    }
}

// Sprites are dropped before the images they were made from, and clearing made lets the next
// netmenuPrepare build the strip again.
void ReleaseBack()
{
    g_back.sprites.clear();
    g_back.images.clear();
    g_back.made = false;
}

}  // namespace

void netmenuPrepare()
{
    MakeBack();
    menuPlayBgm2();
    menuAcquireSe();
}

void netmenuRelease()
{
    ReleaseBack();
    menuStopBgm();
    menuReleaseSe();
}

// Plays nothing when there is no menu sound group.
void netmenuPlay(int32_t sound)
{
    if (CSeGroup* se = menuSe())
        se->Play(sound);
}

// One frame of a modal screen; hello is true only in the game-start window, the game-end send and
// the broken-session box, where the session must keep hearing from this machine.
void netmenuFrame(bool hello)
{
    uiUpdate(1);
    if (hello)
        g_lobbyGame.sendHello();
    if (g_host.ksIsExit())
        sysAbort();
    g_host.kstsRenderWait();
}

// The same frame, but pumping the lobby connection's received packets instead of the session
// hello.
void netmenuLobbyFrame(const CNetRef& net)
{
    uiUpdate(1);
    _shareRecvPacketWork(net);
    if (g_host.ksIsExit())
        sysAbort();
    g_host.kstsRenderWait();
}

// Called every frame: opens the box with the error sound on the first call, then returns true only
// on the frame its OK is taken, after closing it.
bool netmenuNotice(CUiMessageBox& box, const char* title, const char* text)
{
    if (!box.IsOpen()) {
        box.Open(title, text, 0);
        netmenuPlay(kNetSoundError);
    }
    if (!box.TakeOk())
        return false;
    box.Close();
    return true;
}

// Centres the converted window size in a 640 by 480 area: a converted width of 211 gives x = (640
// - 211) / 2 = 214.
void netmenuOpenCentred(CUiWindow& window, const char* title, int32_t clientWidth, int32_t clientHeight,
                        int32_t flags)
{
    int32_t width = clientWidth, height = clientHeight;
    uiClientToWindowSize(&width, &height);
    window.Create(title, (640 - width) / 2, (480 - height) / 2, width, height, flags);
}

// Volatile writes keep the compiler from dropping the zeroing of buffers that are never read
// again.
void netmenuWipe(void* bytes, size_t size)
{
    volatile unsigned char* p = static_cast<volatile unsigned char*>(bytes);
    for (size_t i = 0; i < size; ++i)
        p[i] = 0;
}

const char* netmenuServerHost()
{
    static std::string host;
    host = "127.0.0.1";
    if (std::unique_ptr<CConfigProfile> profile = configMakeProfile ? configMakeProfile() : nullptr) {
        if (profile->Open(configPath(), "Lobby")) {
            host = profile->ReadText("Host", "127.0.0.1");
            profile->Close();
        }
    }
    return host.c_str();
}
