// Asset-name resolvers: an asset may be stored under its name as given or
// under the name with one of its kind's extensions appended:
//   images:  as given, then .rnq, .png, .jpg, .bmp
//   sounds:  as given, then .hbv, .wav
//   streams: as given, then .kfw, .wav
// The first that ksIsFileExist accepts is the result (with an extension it
// comes back through ksMargePath, with slashes); when none exists, the name as
// given, so that the caller's load fails under the caller's name. Existence is
// looked up in the mounted data archive while one is mounted, on disk
// otherwise (the engine decides).
#ifndef KS_GAME_FRAME_ASSETNAMES_H
#define KS_GAME_FRAME_ASSETNAMES_H

#include <cstdint>

// The path buffer size used throughout: 260 bytes and the terminator.
constexpr int kSysPathSize = 261;

// Each writes at most size - 1 bytes and a terminator into out (nothing for
// size 0).
void sysFindImageFile(const char* name, char* out, int32_t size);
void sysFindSoundFile(const char* name, char* out, int32_t size);
void sysFindStreamFile(const char* name, char* out, int32_t size);

// Whether the resolved name exists.
bool sysIsImageExist(const char* name);
bool sysIsSoundExist(const char* name);
bool sysIsStreamExist(const char* name);

#endif
