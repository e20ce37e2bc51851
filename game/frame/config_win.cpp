// The configuration file on Windows: the base library's ini profile, and the
// game library's own folder as the default place of config.ini.
#include "game/frame/config.h"

#include "base/dpath.h"
#include "base/dregkey.h"
#include "game/frame/plugin.h"

namespace {

class CIniProfile : public CConfigProfile {
public:
    // Each override forwards unchanged to the base library's DProfile.
    bool Open(const char* file, const char* section) override { return profile_.Open(file, section); }
    void Close() override { profile_.Close(); }
    int32_t ReadInt(const char* key, int32_t defaultValue) override { return profile_.ReadInt(key, defaultValue); }
    bool WriteInt(const char* key, int32_t value) override { return profile_.WriteInt(key, value); }
    std::string ReadText(const char* key, const char* defaultValue) override
    {
        // The profile's string is turned into a std::string through GetChars.
        return profile_.ReadString(key, defaultValue).GetChars();
    }

private:
    kevra::DProfile profile_;
};

std::unique_ptr<CConfigProfile> MakeIniProfile() { return std::make_unique<CIniProfile>(); }

}  // namespace

std::unique_ptr<CConfigProfile> (*configMakeProfile)() = MakeIniProfile;

const char* configDefaultFolder()
{
    // The folder is kept in a static buffer, so every call rewrites and returns the same storage.
    static char folder[kevra::DPATH_BUFFER];
    char path[kevra::DPATH_BUFFER] = {};
    GetModuleFileNameA(g_pluginModule, path, sizeof path);
    // Windows may leave a truncated module path without a terminator, so the last byte is zeroed.
    path[sizeof path - 1] = 0;
    // Only the folder part of the module path is kept.
    kevra::DpathSplit(path, folder, nullptr, nullptr);
    return folder;
}
