// The game configuration: screen mode and each player's input device and
// buttons, kept in "config.ini" beside the game library:
//
//     [Video]
//     Flags=1            bit 0: start in full screen
//     [Joypad0]          players 0 to 3
//     Device=1           the host's input device n (1 = the first pad), 0 = none
//     Front=4            logical button codes: 0-3 directions, 4 = button 1
//     Back=5
//     Jump=6
//     Special=7
//
// configRead fills g_config (defaults for what is missing: Flags 1, Device
// player + 1, buttons 4 to 7); each setter changes one value and writes it at
// once. A device outside 1 .. (input device count - 1) counts as none where
// it is used.
//
// The file is reached through CConfigProfile, one small interface chosen in
// one place (configMakeProfile): on Windows the ini profile of the base
// library (DProfile); tests and the native build install their own.
#ifndef KS_GAME_FRAME_CONFIG_H
#define KS_GAME_FRAME_CONFIG_H

#include <cstdint>
#include <memory>
#include <string>

struct CGameConfig {
    int32_t videoFlags = 1;
    int32_t padDevice[4] = {1, 2, 3, 4};
    int32_t padButton[4][4] = {{4, 5, 6, 7}, {4, 5, 6, 7}, {4, 5, 6, 7}, {4, 5, 6, 7}};
};

extern CGameConfig g_config;

// The key names of the buttons 0 to 3.
extern const char* const kConfigButtonKeys[4];

// An ini file section: integers by key.
class CConfigProfile {
public:
    virtual ~CConfigProfile() = default;
    // Names the file and the section; false while one is open.
    virtual bool Open(const char* file, const char* section) = 0;
    virtual void Close() = 0;
    virtual int32_t ReadInt(const char* key, int32_t defaultValue) = 0;
    virtual bool WriteInt(const char* key, int32_t value) = 0;
    // A text value; the default where the key is missing or the profile keeps no texts.
    virtual std::string ReadText(const char* key, const char* defaultValue) { return defaultValue; }
};

// Makes the profile every read and write uses (Windows: DProfile; the native
// build has none until a test installs one).
extern std::unique_ptr<CConfigProfile> (*configMakeProfile)();

// The folder of config.ini ("/" at its end). Until start-up sets it, the
// folder of the game library (Windows).
void configSetFolder(const char* folder);
// The path of config.ini.
const char* configPath();
// The library's folder, where start-up set none (config_win.cpp; "" natively).
const char* configDefaultFolder();

// Closes what the profile had open and opens config.ini on the section;
// fatal ("設定ファイルが開けません") when the profile refuses.
void configOpen(CConfigProfile& profile, const char* section);

void configRead();
void configSetPadButton(int32_t button, int32_t value, int32_t player);
void configSetPadDevice(int32_t device, int32_t player);
void configSetFullscreen(bool on);

#endif
