// The update dialog: the modeless window (resource 104) that shows the
// updater's progress and whose "終了" button stops it, and Run, the whole
// update as the launch dialog starts it.
#ifndef KS_GAME_SCENES_UPDATE_UPDATEDIALOG_H
#define KS_GAME_SCENES_UPDATE_UPDATEDIALOG_H

#include <cstdint>
#include <string>

#include "framework/ddialog.h"
#include "game/scenes/update/updater.h"

class CUpdateDialog : public kevra::DDialog, public CUpdateView {
public:
    // installedVersion: the game's version; programFolder: the folder of the
    // game library ("/"-form, ending in "/"), where the downloads go and
    // where update.ini is read.
    CUpdateDialog(int32_t installedVersion, const char* programFolder);

    // The whole update: true when every version of the chain was downloaded
    // and trusted; false when the dialog cannot be made (or was made before),
    // when there is nothing to update, and after any failure or stop.
    bool Run();

    void ShowStatus(const char* text) override;
    void BeginProgress(int64_t total) override;
    void StepProgress(int64_t count) override;
    bool Cancelled() override { return cancelled_; }

    // The stop button only sets a flag: the update ends at its next event
    // pass, on the game's side of the message pump (no exception may cross a
    // window procedure).
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    int64_t Total() const { return total_; }
    int64_t Received() const { return received_; }
    int32_t Position() const;  // the progress bar's position

private:
    int32_t installedVersion_;
    std::string folder_;
    int64_t total_ = 0;
    int64_t received_ = 0;
    bool cancelled_ = false;
};

#endif
