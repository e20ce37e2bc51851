// The application object: what the framework and the engine ask the process
// for (module instance, show command, arguments, program name and folder,
// settings store), and the registration of the framework's window classes.
#ifndef KS_FRAMEWORK_DAPPLICATION_H
#define KS_FRAMEWORK_DAPPLICATION_H

#include <windows.h>

#include <cstdint>

#include "base/dlist.h"
#include "base/dobject.h"
#include "base/dsettings.h"
#include "base/dstring.h"
#include "framework/dappcmdline.h"

namespace kevra {

// The framework's window classes and the mouse-wheel message.
extern const char* const kDBasicWindowClass;     // "VWK Basic Window Class"
extern const char* const kDSplitterWindowClass;  // "VWK Splitter Window Class"
extern const char* const kDWheelMessageName;     // "MSWHEEL_ROLLMSG"

class DApplication : public DObject {
public:
    DApplication() = default;
    // CoUninitialize (when Init initialised COM), then the fields.
    ~DApplication() override;
    DApplication(const DApplication&) = delete;
    DApplication& operator=(const DApplication&) = delete;

    // Stores the instance and show command, splits the command line into the
    // arguments, takes the program's name and folder, sets the company name
    // "Pellucor" and settings mode 2 (ini file beside the program), registers
    // the two window classes (already registered is accepted), the wheel
    // message, the common controls and COM. False only when a class cannot be
    // registered.
    bool Init(HINSTANCE instance, int32_t cmdShow, const char* commandLine);

    // One value of the settings store the mode selects, opened afresh for the
    // section. Reads give the default on every failure; writes give false.
    int32_t ReadInt(const char* section, const char* key, int32_t defaultValue) const;
    bool WriteInt(const char* section, const char* key, int32_t value) const;
    DString ReadString(const char* section, const char* key, const char* defaultValue) const;
    bool WriteString(const char* section, const char* key, const char* value) const;

    HINSTANCE GetInstance() const { return instance_; }
    int32_t GetShowCommand() const { return cmdShow_; }
    const DString& GetProgramName() const { return programName_; }
    // Drive and folder of the program file, "/" form, ending in "/".
    const DString& GetModuleFolder() const { return moduleFolder_; }
    const DString& GetCompanyName() const { return companyName_; }
    int32_t GetSettingsMode() const { return settingsMode_; }
    UINT GetWheelMessage() const { return wheelMessage_; }
    // The command-line arguments in order, without the program name.
    DList<char>& GetArguments() { return arguments_; }

    void SetProgramName(const char* name) { programName_ = name; }
    void SetModuleFolder(const char* folder) { moduleFolder_ = folder; }
    void SetCompanyName(const char* name) { companyName_ = name; }
    void SetSettingsMode(int32_t mode) { settingsMode_ = mode; }

private:
    DSettingsLocation Location() const;

    HINSTANCE instance_ = nullptr;
    int32_t cmdShow_ = 0;
    DString programName_;
    DString moduleFolder_;
    DString companyName_;
    int32_t settingsMode_ = 0;
    UINT wheelMessage_ = 0;
    DList<char> arguments_;
    bool comInitialised_ = false;
};

// The one application object, set by the program entry after a successful
// Init; null before.
extern DApplication* g_application;

// The module windows, dialogs and menus are made from: the application's
// instance, or before the application exists the resource instance (the
// program file's module).
HINSTANCE ApplicationInstance();

}  // namespace kevra

#endif
