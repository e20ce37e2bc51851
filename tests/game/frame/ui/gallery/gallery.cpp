// uigallery.vrx: the UI kit's visual check, a test plug-in built from the
// game's own frame and kit. Its "start" reads the skin "data/sys/prop.txt"
// beside the engine, starts the kit and shows one skinned window with four
// buttons: "ふつう" (left to the pointer), "ホット" and "オス" (held in the
// hot and pushed looks every frame, so one screenshot shows all three looks)
// and "とじる", whose click ends the gallery; the label "なまえ" with an
// edit box, the label "パス" with a masked edit box, and a six-row text log.
// Enter in the first box writes its text to the log; Enter in the masked box
// opens a Yes/No box (its answer goes to the log). It renders a frame of the
// engine's TSS display 60 times a second until the host asks to exit.
//
// What it saw goes to "uigallery-report.txt" in the engine's folder, one
// line each, for the test that drives it:
//   ready
//   area NAME X Y W H      a rectangle to sample, screen pixels; NAME is
//                          panel (the window's panel), normal, hot, pushed,
//                          close (the inner panel of each button), name,
//                          password, log (inside the text controls' frames);
//                          once the Yes/No box is open also yes, no (its
//                          buttons) and behind (the gallery's panel)
//   point NAME X Y         the screen point at a button's centre
//   rect window X Y W H    the gallery window on the screen
//   click NAME             a completed click
//   name TEXT              Enter in the first box, with its text
//   password N bytes       Enter in the masked box (never its text)
//   box open               the Yes/No box is shown
//   answer yes|no          its answer
//   end
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "game/frame/plugin.h"
#include "game/frame/skin.h"
#include "game/frame/start.h"
#include "game/frame/ui/uibutton.h"
#include "game/frame/ui/uiedit.h"
#include "game/frame/ui/uikit.h"
#include "game/frame/ui/uilabel.h"
#include "game/frame/ui/uimsgbox.h"
#include "game/frame/ui/uitextlog.h"
#include "game/frame/ui/uiwindow.h"

namespace {

class Report {
public:
    Report() : file_(std::fopen("uigallery-report.txt", "wb")) {}
    ~Report()
    {
        if (file_)
            std::fclose(file_);
    }
    template <class... Args>
    void Line(const char* format, Args... args)
    {
        if (!file_)
            return;
        std::fprintf(file_, format, args...);
        std::fputc('\n', file_);
        std::fflush(file_);
    }

private:
    std::FILE* file_;
};

POINT ToScreen(int32_t x, int32_t y)
{
    POINT p = {x, y};
    ClientToScreen(g_host.ksGetWindow(), &p);
    return p;
}

// The middle half of a button's stretched panel: its inner colour, away
// from the part borders (the caption's glyphs cover only some of it).
void ReportButton(Report& report, const char* name, const CUiButton& button)
{
    KsPoint at = {0, 0};
    g_host.kstsGetSpriteAbsPos(&at, button.GetRootSprite());
    int32_t left = g_skin.buttonParts[kPartLeft][2], top = g_skin.buttonParts[kPartTop][3];
    int32_t pw = button.GetWidth() - left - g_skin.buttonParts[kPartRight][2];
    int32_t ph = button.GetHeight() - top - g_skin.buttonParts[kPartBottom][3];
    POINT p = ToScreen(at.x + left + pw / 4, at.y + top + ph / 4);
    report.Line("area %s %ld %ld %d %d", name, p.x, p.y, pw / 2, ph / 2);
    POINT c = ToScreen(at.x + button.GetWidth() / 2, at.y + button.GetHeight() / 2);
    report.Line("point %s %ld %ld", name, c.x, c.y);
}

// The inside of a text control's one-pixel frame.
void ReportInside(Report& report, const char* name, ksHandle sprite, ksHandle image)
{
    KsPoint at = {0, 0};
    KsSize size = {0, 0};
    g_host.kstsGetSpriteAbsPos(&at, sprite);
    g_host.kstsGetImageSize(&size, image);
    POINT p = ToScreen(at.x + 1, at.y + 1);
    report.Line("area %s %ld %ld %d %d", name, p.x, p.y, size.width - 2, size.height - 2);
    POINT c = ToScreen(at.x + 4, at.y + size.height / 2);
    report.Line("point %s %ld %ld", name, c.x, c.y);
}

void Gallery()
{
    Report report;
    sysLoadProp("data/sys/prop.txt");
    g_host.ksSetFPS(60);
    sysInit();
    uiSetLevel(g_skin.uiLevel);
    struct KitEnd {
        ~KitEnd() { uiExit(); }
    } kitEnd;

    CUiWindow window;
    window.Create("ギャラリー", 24, 24, 420, 300, 0);
    CUiButton normal, hot, pushed, close;
    normal.Create(&window, "ふつう", 8, 8);
    hot.Create(&window, "ホット", 8 + normal.GetWidth() + 12, 8);
    pushed.Create(&window, "オス", 8 + normal.GetWidth() + hot.GetWidth() + 24, 8);
    close.Create(&window, "とじる", 8, 220);
    CUiLabel nameLabel, passwordLabel;
    nameLabel.Create(&window, "なまえ", 8, 42, kUiAlignLeft, 0);
    passwordLabel.Create(&window, "パス", 8, 64, kUiAlignLeft, 0);
    CUiEdit name, password;
    name.Create(&window, 60, 40, 20, 0, true);
    password.Create(&window, 60, 62, 20, '*', true);
    CUiTextLog log;
    log.Create(&window, 8, 90, 30, 6);
    log.Append("ようこそ。ここはギャラリーです。\n");
    log.Append("ながい行は三十バイトのところで折り返して、次の行は空白で始まります。\n");
    CUiMessageBox question;

    for (int32_t frame = 0;; ++frame) {
        uiUpdate(1);
        hot.SetState(kUiButtonHot);
        pushed.SetState(kUiButtonPushed);
        if (normal.TakeClicked())
            report.Line("click normal");
        if (close.TakeClicked()) {
            report.Line("click close");
            break;
        }
        if (name.TakeEnter()) {
            char text[64];
            name.GetText(text, sizeof text);
            report.Line("name %s", text);
            log.Append(text);
            log.Append("\n");
        }
        if (password.TakeEnter()) {
            char text[64];
            password.GetText(text, sizeof text);
            report.Line("password %d bytes", static_cast<int>(std::strlen(text)));
            std::memset(text, 0, sizeof text);
            question.Open("しつもん", "つづけますか？", kUiMessageYesNo);
            uiUpdate(0);
            ReportButton(report, "yes", question.First());
            ReportButton(report, "no", question.Second());
            const CUiClientRect& c = window.GetClientRect();
            POINT p = ToScreen(window.GetX() + c.x + 300, window.GetY() + c.y + 30);
            report.Line("area behind %ld %ld %d %d", p.x, p.y, 80, 20);
            report.Line("box open");
        }
        if (question.IsOpen()) {
            bool yes = question.TakeYes(), no = question.TakeNo();
            if (yes || no) {
                report.Line("answer %s", yes ? "yes" : "no");
                log.Append(yes ? "はい\n" : "いいえ\n");
                question.Close();
            }
        }
        g_host.kstsRender();
        g_host.kstsPresent();
        if (frame == 30) {
            // The window's panel below the buttons, clear of every control.
            const CUiClientRect& c = window.GetClientRect();
            POINT p = ToScreen(window.GetX() + c.x + 260, window.GetY() + c.y + 100);
            report.Line("area panel %ld %ld %d %d", p.x, p.y, 100, 60);
            POINT w = ToScreen(window.GetX(), window.GetY());
            report.Line("rect window %ld %ld %d %d", w.x, w.y, window.GetWidth(), window.GetHeight());
            ReportButton(report, "normal", normal);
            ReportButton(report, "hot", hot);
            ReportButton(report, "pushed", pushed);
            ReportButton(report, "close", close);
            ReportInside(report, "name", name.GetTextSprite(), name.GetTextImage());
            ReportInside(report, "password", password.GetTextSprite(), password.GetTextImage());
            ReportInside(report, "log", log.GetSprite(), log.GetImage());
            report.Line("ready");
        }
        g_host.ksWaitTime();
        if (g_host.ksIsExit())
            break;
    }
    report.Line("end");
}

}  // namespace

const char* const g_pluginFunctions[] = {"start", nullptr};

extern "C" {

int32_t KSAPI start(int32_t) noexcept { return coreStartWith(Gallery); }

}  // extern "C"
