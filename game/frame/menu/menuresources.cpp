// The shared menu resources and the menu routines.
#include "game/frame/menu/menuresources.h"

#include <cmath>
#include <cstdio>
#include <memory>

#include "game/frame/factories.h"
#include "game/frame/menu/menuwidgets.h"
#include "game/frame/sjis.h"
#include "game/frame/sysfatal.h"

namespace {

// The back is owned here from menuAcquireBack until menuReleaseBack or menuReleaseAll.
std::unique_ptr<CMenuBack> g_back;
CImageRef g_frameImage;

}  // namespace

void menuAcquireBack()
{
    if (g_back)
        return;
    auto back = std::make_unique<CMenuBack>();
    // g_back is set only after Load returns, so a Load that throws leaves it null and the next
    // acquire tries again.
    back->Load();
    g_back = std::move(back);
}

void menuReleaseBack() { g_back.reset(); }

CMenuBack* menuBack() { return g_back.get(); }

CImageRef menuFrameImage()
{
    // The frame image is loaded on first use and shared. Callers keep their own references alive
    // after menuReleaseAll.
    if (!g_frameImage)
        g_frameImage = sysLoadImage("data/menu/menu_frame", 0, 0);
    return g_frameImage;
}

void menuReleaseAll()
{
    g_frameImage = CImageRef();
    menuReleaseBack();
    menuStopBgm();
    menuReleaseSe();
}

CCharRef menuCreateFont(int32_t size, int32_t weight, int32_t italic, int32_t fixedPitch, int32_t glyphFlags)
{
    return sysCreateChar("ＭＳ ゴシック", size, weight, italic, fixedPitch, glyphFlags);
}

void menuDrawText(const CImageRef& image, int32_t y, const CCharRef& font, const char* text, int32_t x)
{
    ksHandle chars = hostHandle(font);
    // The loop ends where sjisCharLength gives 0. A null text draws nothing. x advances by each
    // character's feed width, and the draw position adds the host's offset.
    for (const char* p = text ? text : ""; int n = sjisCharLength(p); p += n) {
        if (!g_host.ksRenderChar(chars, sjisCharCode(p)))
            sysFatal("文字が表示できません。");
        KsPoint offset = {};
        g_host.ksGetCharDrawPos(&offset, chars);
        g_host.kstsDrawChar(hostHandle(image), x + offset.x, y + offset.y, chars);
        KsPoint feed = {};
        g_host.ksGetCharFeedSize(&feed, chars);
        x += feed.x;
    }
}

void menuDrawHp(float current, float maximum, const CImageRef& image, const CCharRef& font)
{
    // The image is cleared to white with zero alpha before both lines are drawn.
    g_host.kstsFillImage(hostHandle(image), 1.0f, 1.0f, 1.0f, 0.0f);
    char text[32];
    std::snprintf(text, sizeof text, "HP%3d", static_cast<int>(std::nearbyint(current)));
    menuDrawText(image, 0, font, text, 0);
    std::snprintf(text, sizeof text, " /%3d", static_cast<int>(std::nearbyint(maximum)));
    menuDrawText(image, 18, font, text, 0);
}
