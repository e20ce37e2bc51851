// The application's program folder for tests of loads by name: while a
// ProgramFolderScope lives, the application object says its program is in
// the tests' temporary folder (Windows build).
#ifndef KS_TESTS_AUDIO_SOUND_PROGRAM_FOLDER_H
#define KS_TESTS_AUDIO_SOUND_PROGRAM_FOLDER_H

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "framework/dapplication.h"

namespace soundtest {

class ProgramFolderScope {
public:
    ProgramFolderScope()
    {
        std::string folder = testing::TempDir();
        std::replace(folder.begin(), folder.end(), '\\', '/');
        if (folder.empty() || folder.back() != '/')
            folder += '/';
        application_.SetModuleFolder(folder.c_str());
        previous_ = kevra::g_application;
        kevra::g_application = &application_;
    }
    ~ProgramFolderScope() { kevra::g_application = previous_; }
    ProgramFolderScope(const ProgramFolderScope&) = delete;
    ProgramFolderScope& operator=(const ProgramFolderScope&) = delete;

private:
    kevra::DApplication application_;
    kevra::DApplication* previous_ = nullptr;
};

}  // namespace soundtest

#endif
