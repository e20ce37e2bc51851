// The shared menu resources and the menu routines.
#include "game/scenes/menu/menuresources.h"

#include <cmath>
#include <cstdio>
#include <memory>

#include "game/frame/factories.h"
#include "game/scenes/menu/menuwidgets.h"

namespace {

// Owned here; null until menuAcquireBack, and again after menuReleaseBack.
std::unique_ptr<CMenuBack> g_back;
CImageRef g_frameImage;

}  // namespace

void menuAcquireBack()
{
    if (g_back)
        return;
    // The background is stored only after Load returns, so menuBack() returns it only once it is
    // loaded.
    auto back = std::make_unique<CMenuBack>();
    back->Load();
    g_back = std::move(back);
}

void menuReleaseBack() { g_back.reset(); }

CMenuBack* menuBack() { return g_back.get(); }

CImageRef menuFrameImage()
{
    // An empty reference means not loaded; menuReleaseAll empties it, so the next call loads the
    // file again.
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

void menuDrawHp(float current, float maximum, const CImageRef& image, const CCharRef& font)
{
    // Cleared first so the digits of an earlier, wider value do not stay behind the new text.
    g_host.kstsFillImage(hostHandle(image), 1.0f, 1.0f, 1.0f, 0.0f);
    char text[32];
    // The values print with at least three columns, so 7.4 gives "HP  7" and 100 gives "HP100".
    std::snprintf(text, sizeof text, "HP%3d", static_cast<int>(std::nearbyint(current)));
    menuDrawText(image, 0, font, text, 0);
    std::snprintf(text, sizeof text, " /%3d", static_cast<int>(std::nearbyint(maximum)));
    menuDrawText(image, 18, font, text, 0);
}
