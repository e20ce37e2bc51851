// A stand-in engine "dravine.prs" for the whole update pipeline: it runs the
// real update dialog over the engine's own net functions (the rest of the
// host is the fake host), from the version in "ver" beside it, and appends
// "engine updated" or "engine not updated" to run.log there.
#include "tests/game/scenes/update/update_support.h"

#include <cstdio>
#include <string>

#include "game/scenes/update/updatedialog.h"
#include "game/testhost/fakehost.h"

int main()
{
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, sizeof path);
    std::string folder = path;
    folder.resize(folder.find_last_of('\\') + 1);
    for (char& c : folder)
        if (c == '\\')
            c = '/';

    uint32_t version = 0;
    if (FILE* ver = std::fopen((folder + "ver").c_str(), "rb")) {
        unsigned char bytes[4] = {};
        if (std::fread(bytes, 1, 4, ver) == 4)
            version = bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24;
        std::fclose(ver);
    }

    bool updated = false;
    {
        FakeHost host;
        if (updatetest::StartEngineNet()) {
            updatetest::UseEngineNet();
            CUpdateDialog dialog(static_cast<int32_t>(version), folder.c_str());
            updated = dialog.Run();
            DestroyWindow(dialog.GetHandle());
        }
        updatetest::StopEngineNet();
    }
    if (FILE* log = std::fopen((folder + "run.log").c_str(), "ab")) {
        std::fprintf(log, "%s\n", updated ? "engine updated" : "engine not updated");
        std::fclose(log);
    }
    return 0;
}
