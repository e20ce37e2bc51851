// The HTTP updater: asks the update server for the chain of versions that
// follow the installed one, downloads each version's update program into the
// program folder and checks its signature, through the engine's net functions
// (g_host). The update dialog (updatedialog.h) shows it; this part has no
// window of its own, so it also runs against the fake host.
//
// Every failure is a fatal report (sysFatal) that ends the update; whatever
// was downloaded is then deleted. On top of the plain protocol:
//  - the chain is followed in a loop, each record must pass updateCheckEntry
//    (climbing versions, the configured host, a canonical file name) and one
//    run follows at most DUPD_CHAIN_MAX records;
//  - lines, header counts and Content-Length are capped (httpreply.h);
//  - a server that sends nothing for `timeoutMs` counts as a cut connection;
//  - every download must pass the trust check before the next one starts;
//  - nothing is asked of the server while no signer is configured.
#ifndef KS_GAME_SCENES_UPDATE_UPDATER_H
#define KS_GAME_SCENES_UPDATE_UPDATER_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "game/scenes/update/updatechain.h"

// What the update dialog shows.
class CUpdateView {
public:
    virtual ~CUpdateView() = default;
    // Sets the status text (the static text above the progress bar).
    virtual void ShowStatus(const char* text) = 0;
    // A download of `total` bytes starts.
    virtual void BeginProgress(int64_t total) = 0;
    // `count` more bytes of it have arrived.
    virtual void StepProgress(int64_t count) = 0;
    // True once the player asked to stop (the "終了" button).
    virtual bool Cancelled() = 0;
};

// Everything one update run needs to know.
struct UpdateSetup {
    int32_t installedVersion = 0;
    std::string folder;           // the program folder, "/"-form, ending in "/"
    std::string host;             // the update server
    bool signerConfigured = false;
    int32_t timeoutMs = 30000;    // the longest a reply may stall
    // The trust check of a downloaded file (by path); false refuses it, with
    // a reason for the debug log.
    std::function<bool(const std::string& path, std::string* why)> verify;
};

// The messages of the updater.
extern const char kUpdateNewest[];
extern const char kUpdateCut[];
extern const char kUpdateNoServer[];
extern const char kUpdateBusy[];
extern const char kUpdateNoFile[];
extern const char kUpdateCannotCreate[];
extern const char kUpdateCannotWrite[];
extern const char kUpdateNotTrusted[];

// The whole update (the dialog's Run without its window): true when every
// version of the chain was downloaded and trusted; false when there was
// nothing to update, after a failure (reported) or a cancel or exit request
// (not reported). Every false result leaves no update program behind.
bool updateRun(const UpdateSetup& setup, CUpdateView& view);

// Deletes every "*.upd" file (folders skipped) of the folder.
void updateDeleteFiles(const std::string& folder);

// The chain after `version`, appended to `list` (fatal on any fault).
void updateGetVersionList(const UpdateSetup& setup, CUpdateView& view, std::vector<VersionEntry>* list,
                          int32_t version);

// Downloads and checks one entry's file (fatal on any fault).
void updateDownload(const UpdateSetup& setup, CUpdateView& view, const VersionEntry& entry);

#endif
