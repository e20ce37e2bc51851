// Binary property readers: the game's prop.prp files are flat runs of 32-bit
// little-endian values (int32, IEEE single) in an order each reader knows.
// Each function reads at the file's position through the host's number, float
// and data readers and advances it. A short read (end of file or read error) is
// fatal ("ファイルから読み込めません。"), so callers never check; values read
// before the failure may already be stored.
#ifndef KS_GAME_FRAME_PRP_H
#define KS_GAME_FRAME_PRP_H

#include <cstdint>

#include "game/frame/holders.h"

int32_t prpReadInt(const CFileRef& file);
float prpReadFloat(const CFileRef& file);
// Four floats (a colour: red, green, blue, alpha) into out[0..3].
void prpReadFloat4(const CFileRef& file, float* out);
// Four int32 (a rectangle: x, y, w, h) into out[0..3].
void prpReadRect(const CFileRef& file, int32_t* out);
// Two int32 (a point: x, y) into out[0..1].
void prpReadPoint(const CFileRef& file, int32_t* out);

// count int32 in one read of the host's data reader (callers read long runs
// in blocks: one host call a block instead of one a value).
void prpReadInts(const CFileRef& file, int32_t* out, int32_t count);

// A record count: an int32, refused with the short-read message when it is
// negative or when the rest of the file cannot hold that many records of
// recordBytes (the smallest record), so no count sizes anything the file
// could not fill.
uint32_t prpReadCount(const CFileRef& file, int64_t recordBytes);
// The same message for a value the reader finds out of range in its file.
[[noreturn]] void prpFail();

#endif
