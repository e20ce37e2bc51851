// The open and save file dialogs over one OPENFILENAMEA record.
#ifndef KS_FRAMEWORK_DFILEDIALOG_H
#define KS_FRAMEWORK_DFILEDIALOG_H

#include <windows.h>
#include <commdlg.h>

#include "base/dobject.h"
#include "base/dstring.h"

namespace kevra {

class DWindow;

class DFileDialog : public DObject {
public:
    static constexpr int kFileNameSize = 261;

    DFileDialog();
    DFileDialog(DWindow* owner, const char* filter, DWORD filterIndex, const char* fileName,
                const char* initialDir, const char* defExt, DWORD flags);
    DFileDialog(const DFileDialog& other);
    ~DFileDialog() override;

    virtual OPENFILENAMEA* GetRecord();
    virtual const OPENFILENAMEA* GetRecord() const;
    // Copies the record and the file name; the copy's record names its own
    // file name buffer.
    virtual DFileDialog& operator=(const DFileDialog& other);
    // Fills the record. filter is in the Windows form (description and pattern
    // pairs, each ended by a NUL, the whole ended by a second NUL); the texts
    // other than the file name are referenced, not copied, and must outlive
    // the dialog call. An initial file name is cut to 260 bytes.
    virtual void Init(DWindow* owner, const char* filter, DWORD filterIndex, const char* fileName,
                      const char* initialDir, const char* defExt, DWORD flags);
    // False when the user cancelled or the call failed.
    virtual bool ChooseOpenFile();
    virtual bool ChooseSaveFile();
    virtual DString GetFileName() const;

private:
    OPENFILENAMEA record_;
    char fileName_[kFileNameSize];
};

}  // namespace kevra

#endif
