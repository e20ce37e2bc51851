// The words the menu screens show, read off the screens the fake host holds
// on the generated data set: every label of a generated picture that a shown
// sprite maps (the generator records where each label's glyphs are) must be
// whole at rest: inside the sprite's source rectangle, on the 640 x 480
// screen, not mirrored, and under no opaque pixel of a sprite drawn after
// it; on the guide screens every labelled picture stays on the guide's
// balloon. The title's logo pieces read the game's name from left to right.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "game/frame/gamerand.h"
#include "game/scenes/chara/charaselect.h"
#include "game/scenes/edit/stageedit.h"
#include "game/scenes/event/eventscreens.h"
#include "game/scenes/guide/guides.h"
#include "game/scenes/title/title.h"
#include "tests/game/scenes/menus/scene_support.h"

namespace {

constexpr int32_t kScreenW = 640, kScreenH = 480;

// A shown sprite as the screen draws it.
struct Placed {
    const FakeHost::Sprite* s = nullptr;
    const FakeHost::Image* image = nullptr;
    std::string name;  // the picture's file in the set ("" for a made image)
    int32_t x = 0, y = 0;  // the unmirrored top-left corner on the screen
    int32_t left = 0, top = 0, right = 0, bottom = 0;  // the covered box
    bool mirrored = false;
    bool visible = true;  // its corner alphas let it cover what lies below
};

bool Mirrored(const FakeHost::Sprite& s)
{
    const float turn = std::fmod(std::fabs(s.rotationY), 360.0f);
    return std::fabs(turn - 180.0f) < 1.0f;
}

std::string Lower(std::string s)
{
    for (char& c : s)
        c = c == '\\' ? '/' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The set's file a loaded image came from ("" for a made image): its name
// from "data/" on (look-ups ignore case).
std::string SetName(const FakeHost::Image& image, const mkgd::GameSet& set)
{
    static const std::map<std::string, std::string> names = [&set] {
        std::map<std::string, std::string> m;
        for (const auto& f : set.Files())
            m[Lower(f.first)] = f.first;
        return m;
    }();
    const std::string lower = Lower(image.name);
    const size_t at = lower.find("data/");
    auto found = at == std::string::npos ? names.end() : names.find(lower.substr(at));
    return found == names.end() ? "" : found->second;
}

std::vector<Placed> Screen(const FakeHost& host, const mkgd::GameSet& set)
{
    std::vector<Placed> out;
    for (ksHandle h : host.DrawOrder()) {
        const FakeHost::Sprite* s = host.FindSprite(h);
        const FakeHost::Image* image = s ? host.FindImage(s->image) : nullptr;
        if (!s || !image || !s->shown || s->nc || s->width <= 0 || s->height <= 0)
            continue;
        Placed p;
        p.s = s;
        p.image = image;
        p.name = SetName(*image, set);
        for (ksHandle a = h; a; a = host.FindSprite(a)->parent) {
            p.x += host.FindSprite(a)->x;
            p.y += host.FindSprite(a)->y;
        }
        p.mirrored = Mirrored(*s);
        // Mirrored about the pivot: the box moves when the pivot is not the middle.
        const int32_t shift = p.mirrored ? static_cast<int32_t>(std::lround(2 * s->pivotX * s->width)) - s->width : 0;
        p.left = p.x + shift;
        p.right = p.left + s->width;
        p.top = p.y;
        p.bottom = p.y + s->height;
        for (const auto& corner : s->color)
            p.visible = p.visible && corner[3] >= 0.5f;
        out.push_back(p);
    }
    return out;
}

// The source pixel a screen pixel shows; false outside the sprite.
bool SourceOf(const Placed& p, int32_t sx, int32_t sy, int32_t* ix, int32_t* iy)
{
    if (sx < p.left || sx >= p.right || sy < p.top || sy >= p.bottom)
        return false;
    const FakeHost::Sprite& s = *p.s;
    int32_t u = sx - p.x;
    if (p.mirrored)
        u = static_cast<int32_t>(std::lround(2 * s.pivotX * s.width)) - 1 - u;
    const int32_t v = sy - p.y;
    *ix = s.map.x + static_cast<int32_t>(static_cast<int64_t>(u) * s.map.width / s.width);
    *iy = s.map.y + static_cast<int32_t>(static_cast<int64_t>(v) * s.map.height / s.height);
    return *ix >= 0 && *iy >= 0 && *ix < p.image->width && *iy < p.image->height;
}

// Whether the sprite covers the screen pixel: a pixel of half alpha or more,
// or any pixel of a sprite drawn without blending or alpha test.
bool Opaque(const Placed& p, int32_t sx, int32_t sy)
{
    int32_t ix = 0, iy = 0;
    if (!p.visible || !SourceOf(p, sx, sy, &ix, &iy))
        return false;
    return (p.s->blend == 0 && p.s->alphaTest == 0.0f) ||
           p.image->rgba[(static_cast<size_t>(iy) * p.image->width + ix) * 4 + 3] >= 128;
}

bool Inside(const mkgd::LabelBox& b, int32_t x, int32_t y)
{
    return x >= b.x && y >= b.y && x < b.x + b.w && y < b.y + b.h;
}

std::string Short(const std::string& name) { return name.substr(name.rfind('/') + 1); }

// What keeps a label of the screen from being read, one line per fault. The
// scrolling bars (level 1) repeat one strip across the screen under the
// content: a bar's label is read when one copy of it is whole.
std::set<std::string> Faults(const FakeHost& host, const mkgd::GameSet& set)
{
    std::set<std::string> faults;
    std::map<std::string, std::set<std::string>> strips;  // label -> faults of its copies
    std::set<std::string> wholeStrips;                    // labels with a whole copy
    const std::vector<Placed> screen = Screen(host, set);
    const Placed* balloon = nullptr;
    for (const Placed& p : screen)
        if (Short(p.name) == "menu_balloon.png")
            balloon = &p;
    for (size_t i = 0; i < screen.size(); ++i) {
        const Placed& p = screen[i];
        auto found = set.Labels().find(p.name);
        if (found == set.Labels().end() || !p.visible)
            continue;
        const KsRect& map = p.s->map;
        std::vector<const mkgd::LabelBox*> shown;
        std::map<const mkgd::LabelBox*, std::set<std::string>> own;  // each shown label's faults
        auto what = [&p](const mkgd::LabelBox& b) { return Short(p.name) + " \"" + b.text + "\""; };
        for (const mkgd::LabelBox& b : found->second) {
            const bool meets = b.x < map.x + map.width && b.x + b.w > map.x && b.y < map.y + map.height &&
                               b.y + b.h > map.y;
            if (!meets)
                continue;
            shown.push_back(&b);
            std::set<std::string>& mine = own[&b];
            if (b.x < map.x || b.y < map.y || b.x + b.w > map.x + map.width || b.y + b.h > map.y + map.height)
                mine.insert(what(b) + " is cut by its source rectangle");
            if (p.mirrored)
                mine.insert(what(b) + " is mirrored");
            if (std::fmod(p.s->rotationZ, 360.0f) != 0.0f)
                mine.insert(what(b) + " is turned");
        }
        if (shown.empty())
            continue;
        for (int32_t sy = p.top; sy < p.bottom; ++sy)
            for (int32_t sx = p.left; sx < p.right; ++sx) {
                int32_t ix = 0, iy = 0;
                if (!SourceOf(p, sx, sy, &ix, &iy))
                    continue;
                const bool opaque = p.image->rgba[(static_cast<size_t>(iy) * p.image->width + ix) * 4 + 3] >= 128;
                if (balloon && opaque && p.s->level > balloon->s->level &&
                    (sx < balloon->left || sx >= balloon->right || sy < balloon->top || sy >= balloon->bottom))
                    faults.insert(Short(p.name) + " reaches past the guide's balloon");
                for (const mkgd::LabelBox* b : shown) {
                    if (!Inside(*b, ix, iy))
                        continue;
                    if (sx < 0 || sy < 0 || sx >= kScreenW || sy >= kScreenH)
                        own[b].insert(what(*b) + " runs off the screen");
                    for (size_t j = i + 1; j < screen.size(); ++j)
                        if (Opaque(screen[j], sx, sy)) {
                            const std::string by = screen[j].name.empty() ? "a made image" : Short(screen[j].name);
                            own[b].insert(what(*b) + " is covered by " + by);
                            break;
                        }
                }
            }
        for (const auto& entry : own) {
            if (p.s->level == 1) {
                const std::string key = what(*entry.first);
                if (entry.second.empty())
                    wholeStrips.insert(key);
                strips[key].insert(entry.second.begin(), entry.second.end());
            } else {
                faults.insert(entry.second.begin(), entry.second.end());
            }
        }
    }
    for (const auto& strip : strips)
        if (!wholeStrips.count(strip.first))
            faults.insert(strip.second.begin(), strip.second.end());
    return faults;
}

class SceneWordsTest : public SceneTest {
protected:
    SceneWordsTest() { gameSrand(1); }
    // From the frame on, every `every` frames: the screen's faults are kept.
    void CheckFrom(int32_t from, int32_t every)
    {
        host.SetFrameHook([this, from, every](int32_t frame) {
            if (frame < from || (frame - from) % every != 0)
                return;
            for (const std::string& f : Faults(host, WholeSet()))
                faults.insert(f);
        });
    }
    void CheckAt(const std::set<int32_t>& frames)
    {
        host.SetFrameHook([this, frames](int32_t frame) {
            if (frames.count(frame))
                for (const std::string& f : Faults(host, WholeSet()))
                    faults.insert(f);
        });
    }
    void FrontEvery(int32_t from, int32_t to, int32_t every)
    {
        for (int32_t f = from; f < to; f += every)
            Press(f, kKeyFront);
    }
    std::string Listed() const
    {
        std::string all;
        for (const std::string& f : faults)
            all += "\n  " + f;
        return all;
    }
    std::set<std::string> faults;
};

// Frames of the title's build-up (100) and slide-in (20): the choice starts here.
constexpr int32_t kChoice = 120;

}  // namespace

TEST_F(SceneWordsTest, TheOpeningAndTheTitleAtRestShowEveryWordAndTheLogoReadsTheName)
{
    CheckAt({90});  // the opening's logos at full strength
    menuCredit();
    std::string name;
    host.SetFrameHook([&](int32_t frame) {
        if (frame != 180 + kChoice + 10)
            return;
        for (const std::string& f : Faults(host, WholeSet()))
            faults.insert(f);
        // The three pieces' labels, ordered by where they stand on the screen.
        std::vector<std::pair<int32_t, std::string>> pieces;
        for (const Placed& p : Screen(host, WholeSet())) {
            const std::string s = Short(p.name);
            if (s != "title_red.png" && s != "title_blue.png" && s != "title_yellow.png")
                continue;
            for (const mkgd::LabelBox& b : WholeSet().Labels().at(p.name))
                pieces.push_back({p.x + (b.x - p.s->map.x) * p.s->width / p.s->map.width, b.text});
        }
        std::sort(pieces.begin(), pieces.end());
        for (const auto& piece : pieces)
            name += piece.second;
    });
    Press(180 + kChoice + 20, kKeyFront);
    EXPECT_EQ(menuTitle(), 0);
    EXPECT_EQ(name, "DRAVINE");
    EXPECT_TRUE(faults.empty()) << Listed();
}

TEST_F(SceneWordsTest, EveryScreenOfALocalCourseShowsEveryWordWhole)
{
    host.SetExitFrame(20000);
    CheckFrom(1, 5);
    FrontEvery(10, 8000, 20);
    CourseInfo course;
    ASSERT_TRUE(menuPlayer(course));
    ASSERT_TRUE(menuTeamSize(course));
    // The human picks at a Front; the computer's picks then show every team.
    menuChara(course);
    // The longest program list: five entries.
    course.SetDefaultProgram();
    for (int32_t j = 0; j < 5; ++j)
        course.program[j] = {j % 4 + 1, 9 - j};
    for (int32_t p = 0; p < 4; ++p)
        course.team[p][0].hp = course.team[p][0].hpMax = 100;
    menuProgList(course);
    menuPlayChara(course, 1, 9, 0);
    menuShowStart(course, 1, 0);
    const int32_t places[4] = {1, 0, -1, 2};
    menuRank(course, places);
    menuGuideCourse(course);
    menuElapse(course, 0);
    menuGuideTotal(course);
    menuAward(course);
    menuGuideFinal(course);
    menuElapse(course, 2);
    menuGuideWinner(course);
    EXPECT_LT(host.Frame(), 8000);
    EXPECT_TRUE(faults.empty()) << Listed();
}

TEST_F(SceneWordsTest, TheCharacterSelectOfFourPlayersShowsEveryWord)
{
    // Four humans: the keyboard and three pads; all four cursors start on the
    // first cell, then each picks.
    g_config.padDevice[0] = 0;
    for (int32_t p = 1; p < 4; ++p) {
        host.AddPad("pad " + std::to_string(p));
        g_config.padDevice[p] = p;
    }
    CourseInfo course;
    for (int32_t p = 0; p < 4; ++p)
        course.playerType[p] = 1;
    course.teamSize = 1;
    course.MakeTeams();
    CheckFrom(1, 3);
    Press(30, kKeyFront);
    for (int32_t device = 1; device < 4; ++device) {
        host.ScriptInput(device, 30 + 2 * device, kKeyFront);
        host.ScriptInput(device, 31 + 2 * device, 0);
    }
    menuChara(course);
    for (int32_t p = 0; p < 4; ++p)
        EXPECT_GE(course.team[p][0].charaId, 1);
    EXPECT_TRUE(faults.empty()) << Listed();
}

TEST_F(SceneWordsTest, TheEditorAndTheStageTypeMenuShowEveryWord)
{
    host.SetExitFrame(2000);
    CheckFrom(1, 1);
    CourseInfo course;
    const int32_t types[4] = {1, 3, 3, 3};
    std::copy(types, types + 4, course.playerType);
    course.teamSize = 1;
    course.MakeTeams();
    course.SetDefaultProgram();
    // Front: type 1, the count shown; right twice: count 4; Front: done.
    Press(5, kKeyFront);
    Press(8, kKeyRight);
    Press(11, kKeyRight);
    Press(14, kKeyFront);
    EXPECT_TRUE(menuStageEdit(course));
    int32_t choice = -1;
    Press(host.Frame() + 5, kKeyRight);
    Press(host.Frame() + 8, kKeyFront);
    EXPECT_TRUE(menuStageType(course, &choice));
    EXPECT_LT(host.Frame(), 2000);
    EXPECT_TRUE(faults.empty()) << Listed();
}
