// The HTTP updater over the engine's net functions: the version chain, the
// downloads and their trust check.
#include "game/scenes/update/updater.h"

#include <chrono>
#include <cstdio>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "base/ddebuglog.h"
#include "base/dfile.h"
#include "base/dupdate.h"
#include "game/frame/factories.h"
#include "game/frame/holders.h"
#include "game/frame/hostapi.h"
#include "game/frame/sysfatal.h"

const char kUpdateNewest[] = "ドラヴィーネは最新版です。\n更新の必要はありません。";
const char kUpdateCut[] = "ネット接続が切断されました";
const char kUpdateNoServer[] = "サーバーに接続できませんでした。";
const char kUpdateBusy[] = "ネットが混雑しているため情報を取得できませんでした";
const char kUpdateNoFile[] = "サーバー上にファイルがありません。";
const char kUpdateCannotCreate[] = "ファイルが作成できませんでした";
const char kUpdateCannotWrite[] = "ファイルに書き込めませんでした";
const char kUpdateNotTrusted[] = "更新プログラムの署名が確認できませんでした。";

namespace {

constexpr int32_t kHttpPort = 80;
constexpr size_t kBlockSize = 4096;  // bytes written and shown per step
const char kVersionRequest[] = "GET /~halvren/dravine/ver/%d.txt HTTP/1.0\n\n";

// One pass of the window messages; ends the update when the player or the
// engine asked for it. Waits up to `ms` for a message.
void updateWaitEvent(CUpdateView& view, int32_t ms)
{
    g_host.ksClearEvent();
    g_host.ksWaitEvent(ms);
    if (view.Cancelled() || g_host.ksIsExit())
        sysAbort();
}

// The connection's bytes, taken as they come (the connection is not in wait
// mode) so that a stalled server can be given up.
class CNetSource : public CHttpSource {
public:
    CNetSource(ksHandle net, CUpdateView& view, int32_t timeoutMs) : net_(net), view_(view), timeoutMs_(timeoutMs) {}
    bool Recv(uint8_t* out, size_t n) override
    {
        const auto since = std::chrono::steady_clock::now();
        for (;;) {
            if (g_host.ksRecvNetData(out, static_cast<int32_t>(n), net_))
                return true;
            const auto idle = std::chrono::steady_clock::now() - since;
            if (g_host.ksIsNetError(net_) || idle >= std::chrono::milliseconds(timeoutMs_))
                return false;
            updateWaitEvent(view_, 25);
        }
    }

private:
    ksHandle net_;
    CUpdateView& view_;
    int32_t timeoutMs_;
};

// Connects to the host on port 80 and sends the request. The connect does
// not block: the messages are pumped while it is under way, so the stop
// button and an exit request end it at once.
CNetRef updateConnect(CUpdateView& view, const char* host, const char* request)
{
    char text[kUpdateTextMax + 64];
    std::snprintf(text, sizeof text, "%sに接続中", host);
    view.ShowStatus(text);
    CNetRef net = sysConnectNet(host, kHttpPort, 0);
    while (!g_host.ksIsNetConnect(net->handle)) {
        if (g_host.ksIsNetError(net->handle))
            sysFatal("%s", kUpdateNoServer);
        updateWaitEvent(view, 25);
    }
    g_host.ksSetNetModeWait(net->handle, 0);
    if (!g_host.ksSendNetString(net->handle, request))
        sysFatal("%s", kUpdateCut);
    return net;
}

// The status code of the reply; fatal when the line is cut or has no space.
int32_t updateStatus(CHttpSource& source)
{
    int32_t code = 0;
    if (!httpReadStatus(source, &code))
        sysFatal("%s", kUpdateCut);
    return code;
}

std::string FilePath(const std::string& folder, const char* name)
{
    return folder + name;
}

// Receives the body into the file, block by block.
void updateReceiveBody(CHttpSource& source, CUpdateView& view, kevra::DFile& file, int64_t size)
{
    std::vector<uint8_t> block(kBlockSize);
    int64_t left = size;
    while (left > 0) {
        const size_t n = left < static_cast<int64_t>(kBlockSize) ? static_cast<size_t>(left) : kBlockSize;
        // Byte by byte: the idle time restarts with every byte that comes.
        for (size_t i = 0; i < n; ++i) {
            if (!source.Recv(&block[i], 1))
                sysFatal("%s", kUpdateCut);
        }
        if (file.Write(block.data(), static_cast<int32_t>(n)) != static_cast<int32_t>(n))
            sysFatal("%s", kUpdateCannotWrite);
        left -= static_cast<int64_t>(n);
        view.StepProgress(static_cast<int64_t>(n));
        updateWaitEvent(view, 0);
    }
}

}  // namespace

void updateDeleteFiles(const std::string& folder)
{
#ifdef _WIN32
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "*.upd").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            DeleteFileA((folder + found.cFileName).c_str());
    } while (FindNextFileA(search, &found));
    FindClose(search);
#else
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (!dir)
        return;
    while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        struct stat info;
        const std::string path = folder + name;
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".upd") == 0 && stat(path.c_str(), &info) == 0 &&
            !S_ISDIR(info.st_mode))
            unlink(path.c_str());
    }
    closedir(dir);
#endif
}

void updateGetVersionList(const UpdateSetup& setup, CUpdateView& view, std::vector<VersionEntry>* list,
                          int32_t version)
{
    for (;;) {
        char request[sizeof kVersionRequest + 16];
        std::snprintf(request, sizeof request, kVersionRequest, version);
        CNetRef net = updateConnect(view, setup.host.c_str(), request);
        view.ShowStatus("更新情報を取得中");
        CNetSource source(net->handle, view, setup.timeoutMs);
        const int32_t code = updateStatus(source);
        if (code == 404)
            return;
        if (code != 200)
            sysFatal("%s", kUpdateBusy);
        int64_t ignored = 0;
        VersionEntry entry;
        if (!httpReadHeaders(source, &ignored) || !updateReadEntry(source, &entry))
            sysFatal("%s", kUpdateCut);
        // The chain climbs, stays on the update server, names its own files
        // and ends.
        if (!updateCheckEntry(entry, version, setup.host.c_str()) || list->size() >= kevra::DUPD_CHAIN_MAX)
            sysFatal("%s", kUpdateCut);
        list->push_back(entry);
        version = entry.version;
    }
}

void updateDownload(const UpdateSetup& setup, CUpdateView& view, const VersionEntry& entry)
{
    char request[2 * kUpdateTextMax + 32];
    std::snprintf(request, sizeof request, "GET %s%s HTTP/1.0\n\n", entry.path, entry.file);
    CNetRef net = updateConnect(view, entry.host, request);
    char text[kUpdateTextMax + 32];
    std::snprintf(text, sizeof text, "%sを取得中", entry.file);
    view.ShowStatus(text);
    CNetSource source(net->handle, view, setup.timeoutMs);
    const int32_t code = updateStatus(source);
    if (code == 404)
        sysFatal("%s", kUpdateNoFile);
    if (code != 200)
        sysFatal("%s", kUpdateBusy);
    int64_t size = -1;
    if (!httpReadHeaders(source, &size) || size < 0)
        sysFatal("%s", kUpdateCut);
    view.BeginProgress(size);

    const std::string path = FilePath(setup.folder, entry.file);
    {
        kevra::DFile file;
        if (!file.Open(path.c_str(), kevra::DFILE_READ | kevra::DFILE_WRITE | kevra::DFILE_CREATE | kevra::DFILE_NEW))
            sysFatal("%s", kUpdateCannotCreate);
        updateReceiveBody(source, view, file, size);
        file.Close();
    }
    net = CNetRef();  // anything after the announced size is not read

    std::string why = "no trust check";
    if (!setup.verify || !setup.verify(path, &why)) {
        kevra::g_debugLog << "[updateDownload] refused " << entry.file << ": " << why.c_str() << "\n";
        sysFatal("%s", kUpdateNotTrusted);
    }
}

bool updateRun(const UpdateSetup& setup, CUpdateView& view)
{
    updateDeleteFiles(setup.folder);
    bool result = false;
    try {
        if (!setup.signerConfigured)
            sysFatal("%s", kevra::DUPD_NO_SIGNER_TEXT);
        std::vector<VersionEntry> list;
        updateGetVersionList(setup, view, &list, setup.installedVersion);
        if (list.empty())
            sysFatal("%s", kUpdateNewest);
        for (const VersionEntry& entry : list)
            updateDownload(setup, view, entry);
        result = true;
    } catch (...) {
        result = false;
    }
    if (!result)
        updateDeleteFiles(setup.folder);
    return result;
}
