// The version chain the update server gives: its records (VersionEntry), how
// they are read from a reply, and the rules each must pass before anything is
// downloaded:
//  - its version is greater than the one asked for (so the chain always
//    climbs), and one run follows at most DUPD_CHAIN_MAX records;
//  - its host is the configured update server (letter case ignored);
//  - its path starts with "/" and holds no blank or control character;
//  - its file is the canonical name of its version ("124.upd"), so the server
//    never chooses where or under which name a file is written.
// A record that breaks a rule ends the update as a cut connection.
#ifndef KS_GAME_SCENES_UPDATE_UPDATECHAIN_H
#define KS_GAME_SCENES_UPDATE_UPDATECHAIN_H

#include <cstdint>

#include "game/scenes/update/httpreply.h"

constexpr int kUpdateTextMax = 260;  // characters kept of host, path and file

struct VersionEntry {
    int32_t version = 0;
    char host[kUpdateTextMax + 1] = {};
    char path[kUpdateTextMax + 1] = {};
    char file[kUpdateTextMax + 1] = {};
};

// Reads the four record lines (version, host, path, file); texts are cut at
// 260 characters, a version that is not a number that fits 32 bits reads as
// 0. False when a line cannot be read.
bool updateReadEntry(CHttpSource& source, VersionEntry* entry);

// Whether the record may follow the version `requested` (rules above).
bool updateCheckEntry(const VersionEntry& entry, int32_t requested, const char* updateHost);

// The progress bar position (0 to 30000) after `received` of `total` bytes.
int32_t updateProgressPosition(int64_t received, int64_t total);

#endif
