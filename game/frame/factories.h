// Resource factories: the game never checks a resource at the call site. A
// factory resolves the asset's name (assetnames.h), calls the host, and hands
// back a counted reference to one holder of the handle (holders.h); when the
// host gives nothing it reports a fatal error and aborts (sysfatal.h), naming
// the asset as the caller named it.
#ifndef KS_GAME_FRAME_FACTORIES_H
#define KS_GAME_FRAME_FACTORIES_H

#include <cstdint>

#include "game/frame/holders.h"

// A sound effect with one voice, or a 3D sound; the name is resolved as a sound.
CSoundRef sysLoadSound(const char* name);
CSoundRef sysLoadSound3D(const char* name);

// An empty stream, and a file added to its play list (the name is resolved as
// a stream; repeat, loop start in seconds and flags pass to ksAddStreamList).
CStreamRef sysCreateStream();
void sysAddStreamList(const CStreamRef& stream, const char* name, int32_t repeat, float loopStart,
                      int32_t flags);

// A file opened with ksCreateFile's mode (bit 0 read, bit 1 write); the name
// is not resolved.
CFileRef sysCreateFile(const char* name, int32_t mode);

// A character set, with the six values of ksCreateChar.
CCharRef sysCreateChar(const char* face, int32_t size, int32_t weight, int32_t italic, int32_t fixedPitch,
                       int32_t glyphFlags);

// A TSS sprite showing the image, at the level; flags as kstsCreateSprite.
CSpriteRef sysCreateSprite(const CImageRef& image, int32_t level, int32_t flags);

// TSS images: loaded (the name resolved as an image; the two format values
// pass to kstsLoadImage, almost always 0 and 0), or made empty.
CImageRef sysLoadImage(const char* name, int32_t format1 = 0, int32_t format2 = 0);
CImageRef sysCreateImage(int32_t width, int32_t height);
CImageRef sysCreateDynamicImage(int32_t width, int32_t height);

// A transition mask (the name resolved as an image).
CWipeRef sysLoadWipe(const char* name);

// A TCP connection. The engine hands back a connection that failed to start
// already closed (ksIsNetError shows it), so this reports nothing for it; a
// null handle, which an engine may give, is fatal like a failed load.
CNetRef sysConnectNet(const char* host, int32_t port, int32_t wait);

#endif
