// Engine speed under Wine (or Windows): start-up to the first instruction of
// "main", frame pacing error over 600 frames at 60 frames per second, and the
// cost of one host-function call through the export table. Prints a table;
// asserts nothing.
//   engine_bench [runs]
#include <windows.h>
#include <mmsystem.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/dclock.h"
#include "engine/timemanager.h"

using namespace kevra;

namespace {

// Turns the forward slashes of the build-time paths into backslashes before they reach CopyFileA.
std::string Native(std::string path)
{
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

// The folder has a fixed name below the temporary folder, so every call and every run share it;
// CreateDirectoryA simply fails when it already exists.
std::string Folder()
{
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    std::string folder = std::string(temp) + "ks_engine_bench\\";
    CreateDirectoryA(folder.c_str(), nullptr);
    return folder;
}

// A field left at -1 was not measured, and -1 then takes part in the median and worst like any
// other value.
struct Started {
    double toMain;   // CreateProcess to the title set by main's first instruction
    double inEngine;  // engine main's entry to main, from the debug log
    double total;    // CreateProcess to the process's end
};

// One run of quit.mei: the window title becomes "main" at main's first
// instruction.
Started StartOnce(const std::string& folder)
{
    // A field stays -1 when the process cannot start, the "main" window is never seen before exit,
    // or the log has no matching line.
    Started s = {-1, -1, -1};
    // The command line is copied into a writable, zero-terminated buffer because CreateProcessA
    // takes a non-const command line.
    std::string command = "\"" + folder + "kestrune.exe\" quit.mei";
    std::vector<char> line(command.begin(), command.end());
    line.push_back(0);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    // t0 is read before CreateProcessA, so toMain and total both include process creation.
    double t0 = DClockMilliseconds();
    // The working directory is the folder, so quit.mei and kestrune.log are found there.
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &startup,
                        &process))
        return s;
    // Polls until the window titled "main" appears or the process ends; Sleep(0) only yields, so
    // the title is seen with little delay at the cost of a busy loop.
    while (WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT) {
        HWND w = FindWindowA("BRIMVALE_Kestrune", "main");
        if (w) {
            DWORD pid = 0;
            GetWindowThreadProcessId(w, &pid);
            // The process id check skips a window of the same class and title that belongs to
            // another process.
            if (pid == process.dwProcessId) {
                s.toMain = DClockMilliseconds() - t0;
                break;
            }
        }
        Sleep(0);
    }
    // total runs to the exit, or to about 30 s when the process has not ended by then.
    WaitForSingleObject(process.hProcess, 30000);
    s.total = DClockMilliseconds() - t0;
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    std::ifstream log(folder + "kestrune.log");
    std::string text;
    while (std::getline(log, text)) {
        size_t at = text.find("[Kestrune] running main (");
        // The last matching line wins; 25 is the length of the searched prefix, so atof reads the
        // number just after "(".
        if (at != std::string::npos)
            s.inEngine = std::atof(text.c_str() + at + 25);
    }
    return s;
}

void Startup(int runs)
{
    std::string folder = Folder();
    // Both copies overwrite older files, and HostCalls later relies on this kestrune.exe already
    // being in the shared folder.
    CopyFileA(Native(KS_ENGINE_EXE).c_str(), (folder + "kestrune.exe").c_str(), FALSE);
    CopyFileA(Native(std::string(KS_TEST_IMAGES) + "/quit.mei").c_str(), (folder + "quit.mei").c_str(), FALSE);
    // The variable is inherited by each child process started by StartOnce.
    _putenv_s("KESTRUNE_TEST_UI", (folder + "boxes.txt").c_str());
    std::vector<double> toMain, inEngine, total;
    for (int i = 0; i < runs; ++i) {
        Started s = StartOnce(folder);
        toMain.push_back(s.toMain);
        inEngine.push_back(s.inEngine);
        total.push_back(s.total);
    }
    // Takes a copy to sort and picks the upper middle: with 4 runs it returns the third smallest;
    // runs is at least 1, so v is never empty.
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    auto worst = [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); };
    std::printf("start-up, %d runs of kestrune.exe quit.mei (warm wineserver)   median      worst\n", runs);
    std::printf("  process creation to main's first instruction      %9.1f ms %9.1f ms\n", median(toMain),
                worst(toMain));
    std::printf("  engine main's entry to main (debug log)           %9.1f ms %9.1f ms\n", median(inEngine),
                worst(inEngine));
    std::printf("  whole run, process creation to exit               %9.1f ms %9.1f ms\n", median(total),
                worst(total));
}

void Pacing()
{
    if (!TimeUnitStart()) {
        std::printf("frame pacing: the multimedia timer gives no period\n");
        return;
    }
    CTimeManager& time = TheTimeManager();
    time.SetFPS(60);
    const int frames = 600;
    // Frame k ends on the grid at k x interval after the restart.
    time.WaitFrame();
    double start = DClockMilliseconds();
    // GetInterval has 16 fraction bits: at 60 frames per second this is about 16.67 ms, and 600
    // frames make a grid of about 10000 ms.
    double interval = static_cast<double>(time.GetInterval()) / 65536.0;
    double sum = 0, worst = 0;
    int late = 0;
    double boundary = start;
    for (int k = 1; k <= frames; ++k) {
        // WaitFrame's result is summed as the count of frames it reports late.
        late += time.WaitFrame();
        boundary += interval;
        double lateness = DClockMilliseconds() - boundary;
        if (lateness < 0)
            lateness = 0;  // the grid rounds each frame to whole milliseconds
        sum += lateness;
        worst = std::max(worst, lateness);
    }
    double elapsed = DClockMilliseconds() - start;
    TimeUnitStop();
    std::printf("frame pacing, %d frames at 60 frames per second\n", frames);
    std::printf("  elapsed %.1f ms (grid %.1f ms), frames reported late %d\n", elapsed, frames * interval, late);
    std::printf("  lateness after the frame boundary: mean %.3f ms, worst %.3f ms\n", sum / frames, worst);
}

// Must run after Startup, which put kestrune.exe in the same folder.
void HostCalls()
{
    std::string folder = Folder();
    CopyFileA(Native(std::string(KS_TEST_IMAGES) + "/plugin_tp_bench.mei").c_str(),
              (folder + "plugin_tp_bench.mei").c_str(), FALSE);
    CopyFileA(Native(std::string(KS_TEST_PLUGINS) + "/tp_bench.vrx").c_str(), (folder + "tp_bench.vrx").c_str(),
              FALSE);
    std::string journal = folder + "journal.txt";
    // The old journal is deleted first so that only this run's lines are printed.
    DeleteFileA(journal.c_str());
    _putenv_s("KS_TEST_PLUGIN_LOG", journal.c_str());
    std::string command = "\"" + folder + "kestrune.exe\" plugin_tp_bench.mei";
    std::vector<char> line(command.begin(), command.end());
    line.push_back(0);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &startup,
                        &process))
        return;
    WaitForSingleObject(process.hProcess, 60000);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    std::printf("host-function calls from a plug-in in the running engine (2,000,000 calls each)\n");
    std::ifstream in(journal);
    std::string text;
    while (std::getline(in, text))
        if (text.find("bench: bench ") == 0)
            std::printf("  %s\n", text.c_str() + 13);
}

}  // namespace

int main(int argc, char** argv)
{
    // Nine runs by default; a non-numeric argument gives atoi 0, which is raised to 1.
    int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    Startup(runs);
    Pacing();
    HostCalls();
    return 0;
}
