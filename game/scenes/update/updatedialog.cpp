// The update dialog and its Run.
#include "game/scenes/update/updatedialog.h"

#include <commctrl.h>

#include "base/dupdtrust.h"
#include "game/scenes/update/updatedialog_res.h"

// A null folder is kept as an empty string, so downloads and deletions use bare file names.
CUpdateDialog::CUpdateDialog(int32_t installedVersion, const char* programFolder)
    : installedVersion_(installedVersion), folder_(programFolder ? programFolder : "")
{
}

bool CUpdateDialog::Run()
{
    // Update programs of an earlier run go first, whatever follows: the run
    // deletes them itself, and a dialog that cannot be made deletes them here.
    if (GetHandle() || !CreateById(IDD_UPDATE, nullptr, false)) {
        updateDeleteFiles(folder_);
        return false;
    }
    ShowWindow(GetHandle(), SW_SHOW);

    const kevra::DupdSettings settings = kevra::DupdReadSettings(folder_.c_str());
    UpdateSetup setup;
    setup.installedVersion = installedVersion_;
    setup.folder = folder_;
    setup.host = settings.host.GetChars();
    setup.signerConfigured = settings.pinned;
    // The setting is in seconds; 30 becomes 30000 ms.
    setup.timeoutMs = settings.timeoutSeconds * 1000;
    // The settings are captured by value, so the trust check uses the same settings whose pinned
    // flag became signerConfigured.
    setup.verify = [settings](const std::string& path, std::string* why) {
        // The file handle is held open while it is checked and closed whatever the result; why
        // always receives the trust text.
        HANDLE file = kevra::DupdOpenHeld(path.c_str());
        const kevra::DupdTrust trust = kevra::DupdVerify(file, path.c_str(), settings);
        if (file != INVALID_HANDLE_VALUE)
            CloseHandle(file);
        *why = kevra::DupdTrustText(trust);
        return trust == kevra::DUPD_TRUSTED;
    };
    return updateRun(setup, *this);
}

void CUpdateDialog::ShowStatus(const char* text)
{
    ::SetDlgItemTextA(GetHandle(), IDC_UPDATE_TEXT, text);
}

void CUpdateDialog::BeginProgress(int64_t total)
{
    // Each download calls this, so the count starts again from zero for every file.
    total_ = total;
    received_ = 0;
    ::SendDlgItemMessageA(GetHandle(), IDC_UPDATE_PROGRESS, PBM_SETRANGE, 0, MAKELPARAM(0, 30000));
    ::SendDlgItemMessageA(GetHandle(), IDC_UPDATE_PROGRESS, PBM_SETPOS, 0, 0);
}

void CUpdateDialog::StepProgress(int64_t count)
{
    received_ += count;
    ::SendDlgItemMessageA(GetHandle(), IDC_UPDATE_PROGRESS, PBM_SETPOS, static_cast<WPARAM>(Position()), 0);
}

int32_t CUpdateDialog::Position() const
{
    return updateProgressPosition(received_, total_);
}

LRESULT CUpdateDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // The stop button only sets the flag, and the message is not passed on to DDialog;
    // updateWaitEvent sees Cancelled() at its next pass and aborts.
    if (message == WM_COMMAND && LOWORD(wParam) == IDCANCEL) {
        cancelled_ = true;
        return TRUE;
    }
    return DDialog::WindowProc(message, wParam, lParam);
}
