// scenenode: one machine of a net course's screens in a process of its own,
// over the real net module (DirectPlay through the built-in layer on
// loopback), the fake host with the generated data set, and the keyboard
// scripted to press Front on given frames of the node's own count.
//
//   scenenode host DIR [--front=F,...]
//   scenenode client DIR NAME [--front=F,...]
//
// The host writes its URL to DIR/url.txt and asks for the start once one
// client is named; the client accepts. Then, as a net course (players 2 and 3
// absent): the character select, then the event start guide. DIR/NAME.result
// gets one line per screen: "chara <frames> <id0> <id1> <id2> <id3>",
// "guide <frames>", then "draw <the generator's next number>"; events go to
// DIR/NAME.log. Exit codes: 0 done, 3 hosting or joining failed, 4 no start,
// 5 refused or broken before the start.
#include <winsock2.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "game/frame/config.h"
#include "game/frame/gamerand.h"
#include "game/match/bgm.h"
#include "game/match/courseinfo.h"
#include "game/scenes/chara/charaselect.h"
#include "game/scenes/guide/guides.h"
#include "game/scenes/menu/menuresources.h"
#include "game/scenes/net/dplay/dplayer.h"
#include "game/scenes/net/session/net.h"
#include "game/testhost/fakehost.h"
#include "tools/mkgamedata/gamedata.h"

namespace {

struct Options {
    bool host = false;
    std::string dir;
    std::string name = "host";
    std::vector<int32_t> front;
};

bool Parse(int argc, char** argv, Options* o)
{
    if (argc < 3)
        return false;
    o->host = std::string(argv[1]) == "host";
    o->dir = argv[2];
    int next = 3;
    if (!o->host) {
        if (argc < 4 || std::string(argv[1]) != "client")
            return false;
        o->name = argv[3];
        next = 4;
    }
    for (int i = next; i < argc; ++i) {
        const std::string a = argv[i];
        if (a.compare(0, 8, "--front=") != 0)
            return false;
        std::stringstream in(a.substr(8));
        for (std::string item; std::getline(in, item, ',');)
            o->front.push_back(std::atoi(item.c_str()));
    }
    return true;
}

class Node {
public:
    explicit Node(const Options& o) : o_(o), log_(o.dir + "/" + o.name + ".log"), result_(o.dir + "/" + o.name + ".result")
    {
        mkgd::GameSet set;
        std::string error;
        if (!mkgd::MakeGameSet("", false, set, &error))
            Log("no data: " + error);
        for (const auto& f : set.Files())
            if (f.first != "data.pkv")
                host_.AddFile(f.first, f.second);
        for (int32_t f : o.front) {
            host_.ScriptInput(0, f, 1u << 4);
            host_.ScriptInput(0, f + 1, 0);
        }
        kevra::DpLayerOptions options;
        options.transport = kevra::DP_TRANSPORT_BUILTIN;
        options.listenHost = "127.0.0.1";
        options.advertiseHost = "127.0.0.1";
        options.firstPort = 24600;
        options.lastPort = 24800;
        options.silenceTimeoutMs = 10000;
        kevra::DpSetLayerOptions(options);
    }

    void Log(const std::string& line) { log_ << line << std::endl; }

    int Run()
    {
        const int code = o_.host ? Host() : Join();
        return code ? code : Play();
    }

private:
    int Host()
    {
        if (!netCreateServer()) {
            Log("host failed");
            return 3;
        }
        {
            std::ofstream out(o_.dir + "/url.tmp");
            out << netGetServerAddress();
        }
        MoveFileA((o_.dir + "/url.tmp").c_str(), (o_.dir + "/url.txt").c_str());
        for (;;) {
            char name[17];
            netGetPlayerName(1, sizeof name, name);
            if (name[0])
                break;
            Sleep(2);
        }
        netRequestStart();
        while (netIsStartPending())
            Sleep(1);
        return netIsGameStarted() ? 0 : 4;
    }

    int Join()
    {
        std::string url;
        for (int waited = 0; url.empty() && waited < 20000; waited += 10) {
            std::ifstream in(o_.dir + "/url.txt");
            std::getline(in, url);
            if (url.empty())
                Sleep(10);
        }
        if (!netConnectServer(o_.name.c_str(), url.c_str())) {
            Log("join failed");
            return 3;
        }
        for (;;) {
            netSendHello();
            if (netIsSessionDown()) {
                Log("broken");
                return 5;
            }
            if (netIsGameStarted())
                return 0;
            if (netIsStartRequested())
                netAnswerStart(true);
            Sleep(2);
        }
    }

    int Play()
    {
        Log("started");
        courseNetMode = true;
        bgmInit();
        CourseInfo course;
        for (int32_t& type : course.playerType)
            type = 2;
        menuTeamSize(course);
        int32_t start = host_.Frame();
        menuChara(course);
        result_ << "chara " << host_.Frame() - start;
        for (int32_t p = 0; p < 4; ++p)
            result_ << " " << course.team[p][0].charaId;
        result_ << "\n";
        start = host_.Frame();
        menuShowStart(course, 1, 0);
        result_ << "guide " << host_.Frame() - start << "\n";
        result_ << "draw " << gameRand() << "\n";
        result_.flush();
        menuReleaseAll();
        bgmExit();
        netClose();
        Log("closed");
        return 0;
    }

    Options o_;
    FakeHost host_;
    std::ofstream log_;
    std::ofstream result_;
};

}  // namespace

int main(int argc, char** argv)
{
    Options o;
    if (!Parse(argc, argv, &o)) {
        std::fprintf(stderr, "usage: scenenode host DIR [--front=F,...] | scenenode client DIR NAME [--front=F,...]\n");
        return 2;
    }
    Node node(o);
    return node.Run();
}
