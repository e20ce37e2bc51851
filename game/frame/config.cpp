// The game configuration: the record, its reader and its three setters.
#include "game/frame/config.h"

#include <cstdio>

#include "base/dpath.h"
#include "base/dstr.h"
#include "game/frame/sysfatal.h"

// The single shared record; configRead fills it and each setter changes it before writing to the
// file.
CGameConfig g_config;

const char* const kConfigButtonKeys[4] = {"Front", "Back", "Jump", "Special"};

namespace {

// configSetFolder fills g_folder; configPath rebuilds g_path on each call and returns it, so the
// returned pointer is overwritten by the next call.
char g_folder[kevra::DPATH_BUFFER] = {};
char g_path[kevra::DPATH_BUFFER] = {};

std::unique_ptr<CConfigProfile> MakeProfile()
{
    // Without an installed factory (the native build before a test sets one), or when the factory
    // returns null, the error is fatal and not returned.
    std::unique_ptr<CConfigProfile> profile = configMakeProfile ? configMakeProfile() : nullptr;
    if (!profile)
        sysFatal("設定ファイルが開けません");
    return profile;
}

void OpenPlayer(CConfigProfile& profile, int32_t player)
{
    char section[32];
    // Players 0 to 3 give the sections "Joypad0" to "Joypad3".
    std::snprintf(section, sizeof section, "Joypad%d", static_cast<int>(player));
    configOpen(profile, section);
}

bool ValidPlayer(int32_t player) { return player >= 0 && player < 4; }

}  // namespace

// A null folder is stored as "", so configPath falls back to configDefaultFolder.
void configSetFolder(const char* folder) { kevra::DStrCopyN(g_folder, folder ? folder : "", sizeof g_folder); }

const char* configPath()
{
    const char* folder = g_folder[0] ? g_folder : configDefaultFolder();
    kevra::DpathMarge(g_path, folder, "config", "ini");
    return g_path;
}

void configOpen(CConfigProfile& profile, const char* section)
{
    profile.Close();
    if (!profile.Open(configPath(), section))
        sysFatal("設定ファイルが開けません");
}

void configRead()
{
    std::unique_ptr<CConfigProfile> profile = MakeProfile();
    // One profile serves every section, because configOpen closes the previous section before it
    // opens the next.
    configOpen(*profile, "Video");
    g_config.videoFlags = profile->ReadInt("Flags", 1);
    for (int32_t p = 0; p < 4; ++p) {
        OpenPlayer(*profile, p);
        g_config.padDevice[p] = profile->ReadInt("Device", p + 1);
        for (int32_t b = 0; b < 4; ++b)
            g_config.padButton[p][b] = profile->ReadInt(kConfigButtonKeys[b], b + 4);
    }
    profile->Close();
}

void configSetPadButton(int32_t button, int32_t value, int32_t player)
{
    // An out-of-range player or button is ignored: neither g_config nor the file changes.
    if (!ValidPlayer(player) || button < 0 || button > 3)
        return;
    g_config.padButton[player][button] = value;
    std::unique_ptr<CConfigProfile> profile = MakeProfile();
    OpenPlayer(*profile, player);
    profile->WriteInt(kConfigButtonKeys[button], value);
    profile->Close();
}

void configSetPadDevice(int32_t device, int32_t player)
{
    if (!ValidPlayer(player))
        return;
    g_config.padDevice[player] = device;
    std::unique_ptr<CConfigProfile> profile = MakeProfile();
    OpenPlayer(*profile, player);
    profile->WriteInt("Device", device);
    profile->Close();
}

void configSetFullscreen(bool on)
{
    // Only bit 0 changes and the other bits are kept, e.g. flags 3 switched off becomes 2.
    g_config.videoFlags = on ? (g_config.videoFlags | 1) : (g_config.videoFlags & ~1);
    std::unique_ptr<CConfigProfile> profile = MakeProfile();
    configOpen(*profile, "Video");
    profile->WriteInt("Flags", g_config.videoFlags);
    profile->Close();
}
