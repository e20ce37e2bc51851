// Pictures of the opening, the title and the menu scenes ("data/menu/"), and
// the background of the net screens ("data/net/").
//
// Every picture is a table row: name, size, background, and the parts the
// scenes cut out of it (source rectangles given by the scenes) or, when it
// names none, one part covering the whole picture. Parts are coloured
// PartColour(row number * 3 + part number) with their 1-pixel borders, so
// each part of each picture has its own colour. Backgrounds (credit_bg*,
// title_bg*) are opaque vertical gradients with a 1-pixel black border.
//
// The net screens' background strip: "data/net/back0" 512 x 480 and "back1"
// 128 x 480, gradients like the other backgrounds, together the whole
// screen; back0 carries the label NET GAME at its top.
//
// Sizes (width x height) and parts:
//   credit_bg0 512 x 480, credit_bg1 128 x 480, title_bg0 512 x 480,
//   title_bg1 128 x 480 (gradients); credit_brimvale, credit_ferrowin
//   160 x 80; title_red, title_blue, title_yellow 256 x 64, title_plenar
//   192 x 64, title_sub 256 x 32, title_white 128 x 128;
//   title_char 320 x 224: the entries (0, 0, 296, 53), (12, 56, 272, 52),
//     (71, 117, 155, 52), (97, 173, 103, 47);
//   menu_back 128 x 128 (the background tile); menu_frame 37 x 42: the four
//     corner blocks (0, 0, 17, 19), (17, 0, 20, 19), (0, 19, 17, 23),
//     (17, 19, 20, 23) (the edges stretch column 17 and row 19);
//   menu_tassoc 160 x 200, menu_balloon 320 x 200;
//   bar strips (the *_bar pictures) 64 x 20;
//   proglist_mes, showstart_mes, guideplaychara_mes, guidecourse_mes,
//   guidetotal_mes, guidefinal_mes, guidewinner_mes0-3, elapse_mes0-2,
//   rank_mes, rank_guide 240 x 32; proglist_<type>_<count> for stage types
//   1-4 and counts 1-9, 200 x 24;
//   award_mes 320 x 114: lines (0, 0, 280, 24), (0, 30, 317, 24),
//     (0, 60, 317, 24), (0, 90, 317, 24);
//   award_name 368 x 83: the cells of character ids 0-8 (238, 62, 41, 21),
//     (0, 0, 96, 25), (128, 0, 92, 25), (252, 0, 116, 25), (0, 31, 72, 24),
//     (98, 31, 73, 24), (203, 31, 91, 24), (0, 62, 122, 21), (149, 62, 71, 21);
//   award_player 198 x 52: (0, 0, 85, 22), (113, 0, 85, 22), (0, 30, 85, 22),
//     (113, 30, 85, 22);
//   staff0, staff1 320 x 240;
//   chara_list1-8 96 x 48; chara_tachi1-8 200 x 320;
//   player_char 282 x 62: heading (0, 0, 282, 28), choices (2, 39, 54, 23),
//     (66, 39, 51, 23), (128, 39, 51, 23), (188, 39, 52, 23);
//   chara_vert 64 x 64, chara_hori 64 x 64, chara_base 256 x 256;
//   chara_player 270 x 164: (x, 41 p, 135, 41) for x 0 (active) and 135
//     (inactive), players p 0-3; chara_cursor 320 x 320: the cursor of
//     player p in column n at (80 n, 80 p, 80, 80), n 0-3;
//   playchara_title 200 x 24; playchara_stage 90 x 85: the rows
//     (0, 17 t, 90, 17) of stage types 0-4; playchara_count 114 x 90: the
//     cells ((n / 5) 65, (n mod 5) 18, 49, 18) for n 0-8; menu_player
//     135 x 164: (0, 41 p, 135, 41); playerchara_ok 40 x 24;
//     playchara_stat1-8 64 x 64;
//   stageedit_mes 313 x 216: strips (0, 36 n, 313, 36) for n 0-5;
//   stageedit_list0-4 200 x 100; stageedit_count 308 x 99: the label
//     (0, 0, 308, 27) and the digits of counts 1-9 (0, 38, 45, 25),
//     (65, 38, 45, 25), (131, 38, 44, 25), (196, 38, 46, 25),
//     (264, 38, 44, 25), (0, 73, 47, 26), (69, 73, 44, 26), (133, 73, 45, 26),
//     (198, 73, 45, 26); stagetype_char 321 x 65: heading (0, 0, 321, 29),
//     options (0, 37, 73, 28), (106, 37, 40, 28).
//
// Labels: the pictures a person must tell apart carry a short ASCII label in
// the generator's font (labelfont.h), centred on their part: the logos, the
// title entries (LOCAL GAME, NET GAME, OPTIONS, EXIT), the headings and bars
// of the menu screens, the character names, the players, the stage types and
// the counts (MenuLabels below lists them).
#include "tools/mkgamedata/gamedata.h"

#include <map>
#include <string>
#include <vector>

#include "tools/mkgamedata/labelfont.h"
#include "tools/mkgamedata/pictures.h"

namespace mkgd {
namespace {

struct MenuPicture {
    std::string name;
    int32_t w, h;
    std::vector<Rect> parts;  // empty: one part over the whole picture
};

std::vector<MenuPicture> MenuPictures() {
    std::vector<MenuPicture> t = {
        {"credit_brimvale", 160, 80, {}},
        {"credit_ferrowin", 160, 80, {}},
        {"title_red", 256, 64, {}},
        {"title_blue", 256, 64, {}},
        {"title_yellow", 256, 64, {}},
        {"title_plenar", 192, 64, {}},
        {"title_sub", 256, 32, {}},
        {"title_white", 128, 128, {}},
        {"title_char", 320, 224, {{0, 0, 296, 53}, {12, 56, 272, 52}, {71, 117, 155, 52}, {97, 173, 103, 47}}},
        {"menu_back", 128, 128, {}},
        {"menu_frame", 37, 42, {{0, 0, 17, 19}, {17, 0, 20, 19}, {0, 19, 17, 23}, {17, 19, 20, 23}}},
        {"menu_tassoc", 160, 200, {}},
        {"menu_balloon", 320, 200, {}},
        {"award_mes", 320, 114, {{0, 0, 280, 24}, {0, 30, 317, 24}, {0, 60, 317, 24}, {0, 90, 317, 24}}},
        {"award_name", 368, 83, {{238, 62, 41, 21}, {0, 0, 96, 25}, {128, 0, 92, 25}, {252, 0, 116, 25},
                                 {0, 31, 72, 24}, {98, 31, 73, 24}, {203, 31, 91, 24}, {0, 62, 122, 21},
                                 {149, 62, 71, 21}}},
        {"award_player", 198, 52, {{0, 0, 85, 22}, {113, 0, 85, 22}, {0, 30, 85, 22}, {113, 30, 85, 22}}},
        {"player_char", 282, 62, {{0, 0, 282, 28}, {2, 39, 54, 23}, {66, 39, 51, 23}, {128, 39, 51, 23},
                                  {188, 39, 52, 23}}},
        {"chara_vert", 64, 64, {}},
        {"chara_hori", 64, 64, {}},
        {"chara_base", 256, 256, {}},
        {"playchara_title", 200, 24, {}},
        {"playerchara_ok", 40, 24, {}},
        {"stageedit_count", 308, 99, {{0, 0, 308, 27}, {0, 38, 45, 25}, {65, 38, 45, 25}, {131, 38, 44, 25},
                                      {196, 38, 46, 25}, {264, 38, 44, 25}, {0, 73, 47, 26}, {69, 73, 44, 26},
                                      {133, 73, 45, 26}, {198, 73, 45, 26}}},
        {"stagetype_char", 321, 65, {{0, 0, 321, 29}, {0, 37, 73, 28}, {106, 37, 40, 28}}},
    };
    for (const char* bar : {"proglist_bar", "showstart_bar", "playchara_bar", "elapse_bar", "player_bar",
                            "chara_bar", "rank_bar", "stageedit_bar", "stagetype_bar"})
        t.push_back({bar, 64, 20, {}});
    for (const char* mes : {"proglist_mes", "showstart_mes", "guideplaychara_mes", "guidecourse_mes",
                            "guidetotal_mes", "guidefinal_mes", "rank_mes", "rank_guide"})
        t.push_back({mes, 240, 32, {}});
    for (int n = 0; n < 4; ++n)
        t.push_back({"guidewinner_mes" + std::to_string(n), 240, 32, {}});
    for (int n = 0; n < 3; ++n)
        t.push_back({"elapse_mes" + std::to_string(n), 240, 32, {}});
    for (int type = 1; type <= 4; ++type)
        for (int count = 1; count <= 9; ++count)
            t.push_back({"proglist_" + std::to_string(type) + "_" + std::to_string(count), 200, 24, {}});
    for (int n = 0; n < 2; ++n)
        t.push_back({"staff" + std::to_string(n), 320, 240, {}});
    for (int id = 1; id <= 8; ++id) {
        t.push_back({"chara_list" + std::to_string(id), 96, 48, {}});
        t.push_back({"chara_tachi" + std::to_string(id), 200, 320, {}});
        t.push_back({"playchara_stat" + std::to_string(id), 64, 64, {}});
    }
    MenuPicture charaPlayer{"chara_player", 270, 164, {}}, menuPlayer{"menu_player", 135, 164, {}};
    for (int p = 0; p < 4; ++p) {
        charaPlayer.parts.push_back({0, 41 * p, 135, 41});
        charaPlayer.parts.push_back({135, 41 * p, 135, 41});
        menuPlayer.parts.push_back({0, 41 * p, 135, 41});
    }
    t.push_back(charaPlayer);
    t.push_back(menuPlayer);
    MenuPicture cursor{"chara_cursor", 320, 320, {}};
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
        t["chara_tachi" + std::to_string(id)] = {name};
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
    set.Put("data/menu/credit_bg0.png", Backdrop(512, 480, 0).Png());
    set.Put("data/menu/credit_bg1.png", Backdrop(128, 480, 1).Png());
    set.Put("data/menu/title_bg0.png", Backdrop(512, 480, 2).Png());
    set.Put("data/menu/title_bg1.png", Backdrop(128, 480, 3).Png());
    Picture net = Backdrop(512, 480, 6);
    DrawLabel(net, {0, 4, 512, 30}, "NET GAME", InkOn(net.At(256, 4)));
    set.Put("data/net/back0.png", net.Png());
    set.Put("data/net/back1.png", Backdrop(128, 480, 7).Png());
    const std::map<std::string, std::vector<std::string>> labels = MenuLabels();
    int row = 0;
    for (const MenuPicture& m : MenuPictures()) {
        Picture p(m.w, m.h, kClear);
        auto found = labels.find(m.name);
        auto label = [&](size_t i) {
            return found != labels.end() && i < found->second.size() ? found->second[i] : std::string();
        };
        if (m.parts.empty())
            LabelledPart(p, {0, 0, m.w, m.h}, PartColour(row * 3), label(0));
        for (size_t i = 0; i < m.parts.size(); ++i)
            LabelledPart(p, m.parts[i], PartColour(row * 3 + static_cast<int>(i)), label(i));
        set.Put("data/menu/" + m.name + ".png", p.Png());
        ++row;
    }
}

}  // namespace mkgd
