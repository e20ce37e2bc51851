// Pictures of the opening, the title and the menu scenes ("data/menu/"), and
// the background of the net screens ("data/net/").
//
// Every picture is a table row: name, size, and its parts: the parts the
// scenes cut out of it (source rectangles given by the scenes), or, where a
// screen shows the picture whole beside others, the part of it that screen
// leaves in view; a picture that names none is one part covering it all. The
// rest of a picture is clear. Parts are coloured PartColour(row number * 3 +
// part number) with their 1-pixel borders, so each part of each picture has
// its own colour; the character pictures take the character's colour
// (PartColour(3 id), as in characters.cpp). Backgrounds (credit_bg*,
// title_bg*) are opaque vertical gradients with a 1-pixel black border.
//
// Each picture fits the place and size its screen gives it, so that every
// label a screen shows is whole at rest (tests/game/scenes/menus/
// scene_words_test.cpp reads them off the screens):
//   - the title's logo pieces are blocks placed in their clear pictures where
//     the pieces' resting centres put them side by side: DRA, VI, NE read the
//     name from left to right, PLENAR and RACE AND BATTLE beside them;
//   - the guide balloon holds what every guide screen puts on it (their
//     pictures reach from x 260 to 597 and y 124 to 349 of the screen);
//   - the event guides' messages stand below the event's program picture,
//     which the guides lay over the message's top left;
//   - the award lines keep to the balloon although the ceremony cuts them
//     317 wide;
//   - the character select's cross bars are 12 pixels thick and leave the
//     player panels free; the list cells are 76 wide on the select's 80-pixel
//     grid; the cursors are corner brackets, clear inside, with the player on
//     a tab in the corner of their column; the standing figures are
//     symmetric and carry no text (the select mirrors the right-hand
//     players' figures) and stand below the player panels;
//   - the pre-event screen's player tabs carry their label right of the
//     member's status picture, which it lays over the tab, and the status
//     picture stops above the member's HP written over it;
//   - the editor's count label leaves clear the place of the digit it shows
//     after the label.
//
// The net screens' background strip: "data/net/back0" 512 x 480 and "back1"
// 128 x 480, gradients like the other backgrounds, together the whole
// screen; back0 carries the label NET GAME at its top.
//
// Sizes (width x height) and parts:
//   credit_bg0 512 x 480, credit_bg1 128 x 480, title_bg0 512 x 480,
//   title_bg1 128 x 480 (gradients); credit_brimvale, credit_ferrowin
//   160 x 80; title_red, title_blue, title_yellow 256 x 64: the blocks
//     (135, 12, 80, 40), (143, 12, 56, 40), (2, 12, 56, 40); title_plenar
//     192 x 64: (30, 8, 132, 36); title_sub 256 x 32: (20, 4, 216, 24);
//     title_white 128 x 128;
//   title_char 320 x 224: the entries (0, 0, 296, 53), (12, 56, 272, 52),
//     (71, 117, 155, 52), (97, 173, 103, 47);
//   menu_back 128 x 128 (the background tile); menu_frame 37 x 42: the four
//     corner blocks (0, 0, 17, 19), (17, 0, 20, 19), (0, 19, 17, 23),
//     (17, 19, 20, 23) (the edges stretch column 17 and row 19);
//   menu_tassoc 160 x 200, menu_balloon 400 x 256;
//   bar strips (the *_bar pictures) 64 x 20;
//   proglist_mes, guidecourse_mes, guidetotal_mes, guidefinal_mes,
//   guidewinner_mes0-3, elapse_mes0-2, rank_mes, rank_guide 240 x 32;
//   showstart_mes, guideplaychara_mes 240 x 64: (0, 28, 240, 36);
//   proglist_<type>_<count> for stage types 1-4 and counts 1-9, 200 x 24;
//   award_mes 320 x 114: lines (0, 0, 280, 24), (0, 30, 300, 24),
//     (0, 60, 300, 24), (0, 90, 300, 24);
//   award_name 368 x 83: the cells of character ids 0-8 (238, 62, 41, 21),
//     (0, 0, 96, 25), (128, 0, 92, 25), (252, 0, 116, 25), (0, 31, 72, 24),
//     (98, 31, 73, 24), (203, 31, 91, 24), (0, 62, 122, 21), (149, 62, 71, 21);
//   award_player 198 x 52: (0, 0, 85, 22), (113, 0, 85, 22), (0, 30, 85, 22),
//     (113, 30, 85, 22);
//   staff0, staff1 320 x 240;
//   chara_list1-8 76 x 48; chara_tachi1-8 200 x 320 (the figure in the lower
//     184 rows);
//   player_char 282 x 62: heading (0, 0, 282, 28), choices (2, 39, 54, 23),
//     (66, 39, 51, 23), (128, 39, 51, 23), (188, 39, 52, 23);
//   chara_vert 12 x 64, chara_hori 64 x 12, chara_base 256 x 256;
//   chara_player 270 x 164: (x, 41 p, 135, 41) for x 0 (active) and 135
//     (inactive), players p 0-3; chara_cursor 320 x 320: the cursor of
//     player p in column n at (80 n, 80 p, 80, 80), n 0-3, its tab 26 x 18;
//   playchara_title 200 x 24; playchara_stage 90 x 85: the rows
//     (0, 17 t, 90, 17) of stage types 0-4; playchara_count 114 x 90: the
//     cells ((n / 5) 65, (n mod 5) 18, 49, 18) for n 0-8; menu_player
//     135 x 164: (0, 41 p, 135, 41), the label in its last 41 columns;
//     playerchara_ok 40 x 24; playchara_stat1-8 64 x 64: (0, 0, 64, 44);
//   stageedit_mes 313 x 216: strips (0, 36 n, 313, 36) for n 0-5;
//   stageedit_list0-4 200 x 100; stageedit_count 308 x 99: the label
//     (0, 0, 224, 27) (cut 308 wide) and the digits of counts 1-9
//     (0, 38, 45, 25), (65, 38, 45, 25), (131, 38, 44, 25), (196, 38, 46, 25),
//     (264, 38, 44, 25), (0, 73, 47, 26), (69, 73, 44, 26), (133, 73, 45, 26),
//     (198, 73, 45, 26); stagetype_char 321 x 65: heading (0, 0, 321, 29),
//     options (0, 37, 73, 28), (106, 37, 40, 28).
//
// Labels: the pictures a person must tell apart carry a short ASCII label in
// the generator's font (labelfont.h), centred on their part: the logos (the
// name's pieces at scale 4), the title entries (LOCAL GAME, NET GAME,
// OPTIONS, EXIT), the headings and bars of the menu screens, the character
// names, the players, the stage types and the counts (MenuLabels below lists
// them).
#include "tools/mkgamedata/gamedata.h"

#include <map>
#include <string>
#include <vector>

#include "tools/mkgamedata/labelfont.h"
#include "tools/mkgamedata/pictures.h"

namespace mkgd {
namespace {

// How a picture is drawn: its parts, each labelled (the default); the
// character select's cursor frames; a standing figure; the pre-event
// screen's player tabs.
enum class Style { kParts, kCursor, kStanding, kPlayerTabs };

struct MenuPicture {
    std::string name;
    int32_t w, h;
    std::vector<Rect> parts;  // empty: one part over the whole picture
    int32_t maxScale = 3;     // the labels' largest scale
    int32_t colour = -1;      // colour number of every part; -1: row * 3 + part number
    Style style = Style::kParts;
};

std::vector<MenuPicture> MenuPictures() {
    std::vector<MenuPicture> t = {
        {"credit_brimvale", 160, 80, {}},
        {"credit_ferrowin", 160, 80, {}},
        // The logo's pieces: a labelled block each, placed in its clear
        // picture where the title's resting centres put it beside the others
        // (title.cpp: red 113,138; blue 209,104; yellow 430,156; plenar
        // 446,107; sub 498,180), so that DRA VI NE read the name from left to
        // right and no piece covers another.
        {"title_red", 256, 64, {{135, 12, 80, 40}}, 4},
        {"title_blue", 256, 64, {{143, 12, 56, 40}}, 4},
        {"title_yellow", 256, 64, {{2, 12, 56, 40}}, 4},
        {"title_plenar", 192, 64, {{30, 8, 132, 36}}},
        {"title_sub", 256, 32, {{20, 4, 216, 24}}},
        {"title_white", 128, 128, {}},
        {"title_char", 320, 224, {{0, 0, 296, 53}, {12, 56, 272, 52}, {71, 117, 155, 52}, {97, 173, 103, 47}}},
        {"menu_back", 128, 128, {}},
        {"menu_frame", 37, 42, {{0, 0, 17, 19}, {17, 0, 20, 19}, {0, 19, 17, 23}, {17, 19, 20, 23}}},
        {"menu_tassoc", 160, 200, {}},
        {"menu_balloon", 400, 256, {}},
        {"award_mes", 320, 114, {{0, 0, 280, 24}, {0, 30, 300, 24}, {0, 60, 300, 24}, {0, 90, 300, 24}}},
        {"award_name", 368, 83, {{238, 62, 41, 21}, {0, 0, 96, 25}, {128, 0, 92, 25}, {252, 0, 116, 25},
                                 {0, 31, 72, 24}, {98, 31, 73, 24}, {203, 31, 91, 24}, {0, 62, 122, 21},
                                 {149, 62, 71, 21}}},
        {"award_player", 198, 52, {{0, 0, 85, 22}, {113, 0, 85, 22}, {0, 30, 85, 22}, {113, 30, 85, 22}}},
        {"player_char", 282, 62, {{0, 0, 282, 28}, {2, 39, 54, 23}, {66, 39, 51, 23}, {128, 39, 51, 23},
                                  {188, 39, 52, 23}}},
        {"chara_vert", 12, 64, {}},
        {"chara_hori", 64, 12, {}},
        {"chara_base", 256, 256, {}},
        {"playchara_title", 200, 24, {}},
        {"playerchara_ok", 40, 24, {}},
        // The editor shows the label 308 wide (x 276 to 584 of the screen)
        // and the count's digit over its right part (right edge at x 560):
        // the label's block stops short of the digit.
        {"stageedit_count", 308, 99, {{0, 0, 224, 27}, {0, 38, 45, 25}, {65, 38, 45, 25}, {131, 38, 44, 25},
                                      {196, 38, 46, 25}, {264, 38, 44, 25}, {0, 73, 47, 26}, {69, 73, 44, 26},
                                      {133, 73, 45, 26}, {198, 73, 45, 26}}},
        {"stagetype_char", 321, 65, {{0, 0, 321, 29}, {0, 37, 73, 28}, {106, 37, 40, 28}}},
    };
    for (const char* bar : {"proglist_bar", "showstart_bar", "playchara_bar", "elapse_bar", "player_bar",
                            "chara_bar", "rank_bar", "stageedit_bar", "stagetype_bar"})
        t.push_back({bar, 64, 20, {}});
    for (const char* mes : {"proglist_mes", "guidecourse_mes", "guidetotal_mes", "guidefinal_mes", "rank_mes",
                            "rank_guide"})
        t.push_back({mes, 240, 32, {}});
    // The event guides put the event's program picture (200 x 24) over the
    // message's top left (2, -2): the message stands below it.
    for (const char* mes : {"showstart_mes", "guideplaychara_mes"})
        t.push_back({mes, 240, 64, {{0, 28, 240, 36}}});
    for (int n = 0; n < 4; ++n)
        t.push_back({"guidewinner_mes" + std::to_string(n), 240, 32, {}});
    for (int n = 0; n < 3; ++n)
        t.push_back({"elapse_mes" + std::to_string(n), 240, 32, {}});
    for (int type = 1; type <= 4; ++type)
        for (int count = 1; count <= 9; ++count)
            t.push_back({"proglist_" + std::to_string(type) + "_" + std::to_string(count), 200, 24, {}});
    for (int n = 0; n < 2; ++n)
        t.push_back({"staff" + std::to_string(n), 320, 240, {}});
    // The character pictures in the character's colour (characters.cpp): the
    // list cells 76 wide on the select's 80-pixel grid, the standing figures.
    for (int id = 1; id <= 8; ++id) {
        t.push_back({"chara_list" + std::to_string(id), 76, 48, {}, 3, id * 3});
        t.push_back({"chara_tachi" + std::to_string(id), 200, 320, {}, 3, id * 3, Style::kStanding});
        // The member choice writes the member's HP over the status picture's
        // lower rows (47 rows down): its block stops above them.
        t.push_back({"playchara_stat" + std::to_string(id), 64, 64, {{0, 0, 64, 44}}, 3, id * 3});
    }
    MenuPicture charaPlayer{"chara_player", 270, 164, {}};
    MenuPicture menuPlayer{"menu_player", 135, 164, {}, 3, -1, Style::kPlayerTabs};
    for (int p = 0; p < 4; ++p) {
        charaPlayer.parts.push_back({0, 41 * p, 135, 41});
        charaPlayer.parts.push_back({135, 41 * p, 135, 41});
        menuPlayer.parts.push_back({0, 41 * p, 135, 41});
    }
    t.push_back(charaPlayer);
    t.push_back(menuPlayer);
    MenuPicture cursor{"chara_cursor", 320, 320, {}, 3, -1, Style::kCursor};
    for (int p = 0; p < 4; ++p)
        for (int n = 0; n < 4; ++n)
            cursor.parts.push_back({80 * n, 80 * p, 80, 80});
    t.push_back(cursor);
    MenuPicture stage{"playchara_stage", 90, 85, {}}, count{"playchara_count", 114, 90, {}};
    for (int type = 0; type < 5; ++type)
        stage.parts.push_back({0, 17 * type, 90, 17});
    for (int n = 0; n < 9; ++n)
        count.parts.push_back({n / 5 * 65, n % 5 * 18, 49, 18});
    t.push_back(stage);
    t.push_back(count);
    MenuPicture edit{"stageedit_mes", 313, 216, {}};
    for (int n = 0; n < 6; ++n)
        edit.parts.push_back({0, 36 * n, 313, 36});
    t.push_back(edit);
    for (int n = 0; n < 5; ++n)
        t.push_back({"stageedit_list" + std::to_string(n), 200, 100, {}});
    return t;
}

const char* const kStageTypeNames[5] = {"NONE", "RACE", "SANDBOX", "HILLS", "BATTLE"};

// The labels of the pictures, one per part in the order of their parts (one
// for a picture without parts); an empty label leaves its part plain.
std::map<std::string, std::vector<std::string>> MenuLabels() {
    std::map<std::string, std::vector<std::string>> t = {
        {"credit_brimvale", {"BRIMVALE"}},
        {"credit_ferrowin", {"FERROWIN"}},
        {"title_red", {"DRA"}},
        {"title_blue", {"VI"}},
        {"title_yellow", {"NE"}},
        {"title_plenar", {"PLENAR"}},
        {"title_sub", {"RACE AND BATTLE"}},
        {"title_char", {"LOCAL GAME", "NET GAME", "OPTIONS", "EXIT"}},
        {"award_mes", {"AWARDS", "AWARD A", "AWARD B", "AWARD C"}},
        {"award_player", {"1P", "2P", "3P", "4P"}},
        {"player_char", {"HOW MANY PLAYERS?", "1", "2", "3", "4"}},
        {"playchara_title", {"NEXT EVENT"}},
        {"playerchara_ok", {"OK"}},
        {"stageedit_count", {"EVENTS", "1", "2", "3", "4", "5", "6", "7", "8", "9"}},
        {"stagetype_char", {"STAGE TYPE", "YES", "NO"}},
        {"proglist_bar", {"PROGRAM"}},
        {"showstart_bar", {"START"}},
        {"playchara_bar", {"PLAYERS"}},
        {"elapse_bar", {"SCORES"}},
        {"player_bar", {"PLAYERS"}},
        {"chara_bar", {"CHARA"}},
        {"rank_bar", {"RANKING"}},
        {"stageedit_bar", {"EDIT"}},
        {"stagetype_bar", {"STAGE"}},
        {"proglist_mes", {"COURSE PROGRAM"}},
        {"showstart_mes", {"THE EVENT STARTS"}},
        {"guideplaychara_mes", {"WHO PLAYS NEXT"}},
        {"guidecourse_mes", {"THE COURSE"}},
        {"guidetotal_mes", {"TOTAL SCORES"}},
        {"guidefinal_mes", {"FINAL EVENT"}},
        {"rank_mes", {"RANKING"}},
        {"rank_guide", {"PRESS A BUTTON"}},
        {"staff0", {"STAFF 1"}},
        {"staff1", {"STAFF 2"}},
    };
    for (int n = 0; n < 4; ++n)
        t["guidewinner_mes" + std::to_string(n)] = {"WINNER " + std::to_string(n + 1) + "P"};
    for (int n = 0; n < 3; ++n)
        t["elapse_mes" + std::to_string(n)] = {"STANDING " + std::to_string(n + 1)};
    for (int type = 1; type <= 4; ++type)
        for (int count = 1; count <= 9; ++count)
            t["proglist_" + std::to_string(type) + "_" + std::to_string(count)] = {
                std::string(kStageTypeNames[type]) + " X" + std::to_string(count)};
    std::vector<std::string> names = {"?"}, chara, menuPlayer, cursor, stages, counts, edit;
    for (int id = 1; id <= 8; ++id) {
        const std::string name = kCharaNames[id - 1];
        names.push_back(name);
        t["chara_list" + std::to_string(id)] = {name};
        t["playchara_stat" + std::to_string(id)] = {name};
    }
    t["award_name"] = names;
    for (int p = 1; p <= 4; ++p) {
        chara.push_back(std::to_string(p) + "P");
        chara.push_back(std::to_string(p) + "P");
        menuPlayer.push_back(std::to_string(p) + "P");
    }
    t["chara_player"] = chara;
    t["menu_player"] = menuPlayer;
    for (const std::string& player : menuPlayer)
        for (int n = 0; n < 4; ++n)
            cursor.push_back(player);
    t["chara_cursor"] = cursor;
    for (const char* type : kStageTypeNames)
        stages.push_back(type);
    t["playchara_stage"] = stages;
    for (int n = 1; n <= 9; ++n)
        counts.push_back(std::to_string(n));
    t["playchara_count"] = counts;
    for (int n = 1; n <= 6; ++n)
        edit.push_back("EVENT " + std::to_string(n));
    t["stageedit_mes"] = edit;
    for (int type = 0; type < 5; ++type)
        t["stageedit_list" + std::to_string(type)] = {kStageTypeNames[type]};
    return t;
}

// A standing figure, symmetric about the picture's middle column so that the
// select's right-hand players (drawn mirrored) show it the same: head, body,
// arms and legs, no text (the name is on the list cell the cursor is on). It
// stands in the lower 184 rows: above them the select's player panels show
// (1P to 4P, 41 rows high, their bottoms 189 rows above a figure's feet at
// every member's scale).
void StandingFigure(Picture& p, Rgba c) {
    const int32_t m = p.Width() / 2, h = p.Height();
    const Rgba face = {static_cast<uint8_t>((c.r + 255) / 2), static_cast<uint8_t>((c.g + 255) / 2),
                       static_cast<uint8_t>((c.b + 255) / 2), 255};
    p.Part({m - 24, h - 184, 48, 44}, face);
    p.Part({m - 44, h - 136, 88, 80}, c);
    p.Part({m - 64, h - 132, 18, 64}, c);
    p.Part({m + 46, h - 132, 18, 64}, c);
    p.Part({m - 36, h - 56, 28, 56}, c);
    p.Part({m + 8, h - 56, 28, 56}, c);
}

// The character select's cursor of player p in column n (n players before it
// on the same cell): four corner brackets round the 80 x 80 cell, 3 pixels
// thick with arms 22 long, clear inside so the cell's name shows, and a tab
// in corner n (top left, top right, bottom left, bottom right) that carries
// the player, so up to four cursors on one cell each show. The arms stop
// short of the name's rows also at the cursor's largest pulse (1.2 times),
// where the brackets reach into the neighbouring cells.
void CursorFrame(Picture& p, const Rect& cell, Rgba c, int32_t n, const std::string& player) {
    const int32_t arm = 22, t = 3;
    for (int corner = 0; corner < 4; ++corner) {
        const int32_t x = corner % 2 ? cell.x + cell.w - arm : cell.x;
        const int32_t y = corner / 2 ? cell.y + cell.h - arm : cell.y;
        const int32_t vx = corner % 2 ? cell.x + cell.w - t : cell.x;
        const int32_t hy = corner / 2 ? cell.y + cell.h - t : cell.y;
        p.Part({x, hy, arm, t}, c);
        p.Part({vx, y, t, arm}, c);
    }
    const int32_t tw = 26, th = 18;
    const Rect tab = {n % 2 ? cell.x + cell.w - tw : cell.x, n / 2 ? cell.y + cell.h - th : cell.y, tw, th};
    LabelledPart(p, tab, c, player);
}

Picture Backdrop(int32_t w, int32_t h, int k) {
    Picture p(w, h, kBlack);
    Rgba top = PartColour(k), bottom = BorderOf(BorderOf(PartColour(k + 5)));
    p.Gradient(top, bottom);
    for (const Rect& edge : {Rect{0, 0, w, 1}, Rect{0, h - 1, w, 1}, Rect{0, 0, 1, h}, Rect{w - 1, 0, 1, h}})
        p.Fill(edge, kBlack);
    return p;
}

}  // namespace

void WriteMenus(GameSet& set) {
    PutPicture(set, "data/menu/credit_bg0.png", Backdrop(512, 480, 0));
    PutPicture(set, "data/menu/credit_bg1.png", Backdrop(128, 480, 1));
    PutPicture(set, "data/menu/title_bg0.png", Backdrop(512, 480, 2));
    PutPicture(set, "data/menu/title_bg1.png", Backdrop(128, 480, 3));
    Picture net = Backdrop(512, 480, 6);
    DrawLabel(net, {0, 4, 512, 30}, "NET GAME", InkOn(net.At(256, 4)));
    PutPicture(set, "data/net/back0.png", net);
    PutPicture(set, "data/net/back1.png", Backdrop(128, 480, 7));
    const std::map<std::string, std::vector<std::string>> labels = MenuLabels();
    int row = 0;
    for (const MenuPicture& m : MenuPictures()) {
        Picture p(m.w, m.h, kClear);
        auto found = labels.find(m.name);
        auto label = [&](size_t i) {
            return found != labels.end() && i < found->second.size() ? found->second[i] : std::string();
        };
        auto colour = [&](size_t i) { return PartColour(m.colour >= 0 ? m.colour : row * 3 + static_cast<int>(i)); };
        switch (m.style) {
        case Style::kStanding:
            StandingFigure(p, colour(0));
            break;
        case Style::kCursor:
            for (size_t i = 0; i < m.parts.size(); ++i)
                CursorFrame(p, m.parts[i], colour(i / 4), static_cast<int32_t>(i % 4), label(i));
            break;
        case Style::kPlayerTabs:
            // The pre-event screen lays the member's status picture (64 x 64
            // at 28, 8 of the tab) over the tab: the label stands right of it.
            for (size_t i = 0; i < m.parts.size(); ++i) {
                const Rect& r = m.parts[i];
                p.Part(r, colour(i));
                DrawLabel(p, {r.x + 94, r.y, r.w - 94, r.h}, label(i), InkOn(colour(i)));
            }
            break;
        case Style::kParts:
            if (m.parts.empty())
                LabelledPart(p, {0, 0, m.w, m.h}, colour(0), label(0), m.maxScale);
            for (size_t i = 0; i < m.parts.size(); ++i)
                LabelledPart(p, m.parts[i], colour(i), label(i), m.maxScale);
            break;
        }
        PutPicture(set, "data/menu/" + m.name + ".png", p);
        ++row;
    }
}

}  // namespace mkgd
