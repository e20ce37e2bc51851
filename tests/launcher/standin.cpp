// The programs the launcher tests run, one per role, chosen when compiled:
//   KS_STANDIN_UPDATE=n  an update program: appends "update n" to run.log and
//                        writes n into "ver" (4 bytes, little-endian)
//   KS_STANDIN_ENGINE    the engine "dravine.prs": appends "engine ARGS" to
//                        run.log; copies the files that engine-drop.txt lists
//                        ("SOURCE|NAME" lines) into its folder, as the
//                        updater would have downloaded them; while a file
//                        "engine-hold" exists it waits (at most 30 s) for a
//                        file "engine-release"
//   KS_STANDIN_GAME      the game "dravine.exe": appends "game" to run.log
// Every file is in the program's own folder.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

std::string Folder()
{
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, sizeof path);
    char* slash = std::strrchr(path, '\\');
    if (slash)
        slash[1] = '\0';
    return path;
}

void Log(const std::string& line)
{
    FILE* f = std::fopen((Folder() + "run.log").c_str(), "ab");
    if (f) {
        std::fprintf(f, "%s\n", line.c_str());
        std::fclose(f);
    }
}

bool Exists(const std::string& name)
{
    return GetFileAttributesA((Folder() + name).c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace

int main(int argc, char** argv)
{
#if defined(KS_STANDIN_UPDATE)
    const unsigned version = KS_STANDIN_UPDATE;
    Log("update " + std::to_string(version));
    const unsigned char bytes[4] = {static_cast<unsigned char>(version), static_cast<unsigned char>(version >> 8),
                                    static_cast<unsigned char>(version >> 16), static_cast<unsigned char>(version >> 24)};
    FILE* f = std::fopen((Folder() + "ver").c_str(), "wb");
    if (!f)
        return 1;
    std::fwrite(bytes, 1, sizeof bytes, f);
    std::fclose(f);
#elif defined(KS_STANDIN_ENGINE)
    std::string line = "engine";
    for (int i = 1; i < argc; ++i)
        line += std::string(" ") + argv[i];
    Log(line);
    if (FILE* list = std::fopen((Folder() + "engine-drop.txt").c_str(), "rb")) {
        char text[1024];
        while (std::fgets(text, sizeof text, list)) {
            text[std::strcspn(text, "\r\n")] = '\0';
            char* bar = std::strchr(text, '|');
            if (bar) {
                *bar = '\0';
                CopyFileA(text, (Folder() + (bar + 1)).c_str(), FALSE);
            }
        }
        std::fclose(list);
    }
    for (int i = 0; i < 3000 && Exists("engine-hold") && !Exists("engine-release"); ++i)
        Sleep(10);
#elif defined(KS_STANDIN_GAME)
    Log("game");
#endif
    return 0;
}
