// Host resource holders: every engine object the game keeps (image, sprite,
// character set, file, stream, sound, wipe, net connection) sits in a holder,
// a one-word owner of its host handle whose destructor gives the handle back
// with the matching host destroy function. Holders are shared through the
// base library's counted references (DRefPtr), so a handle is destroyed
// exactly once, by the last reference to its holder, in whatever order game
// objects go away, also while CExceptGame unwinds.
//
//     CImageRef image = sysCreateImage(64, 64);   // factories.h
//     CImageRef other = image;                    // count 2
//     g_host.kstsFillImage(hostHandle(image), 1, 1, 1, 1);
//
// Holders are never copied; references are. Create(n) on a reference makes a
// fresh array of n empty holders (n = 0 leaves it empty).
#ifndef KS_GAME_FRAME_HOLDERS_H
#define KS_GAME_FRAME_HOLDERS_H

#include "base/drefptr.h"
#include "game/frame/hostapi.h"

// One host handle and the host table slot that destroys it.
template <auto DestroySlot>
class CHostHolder {
public:
    CHostHolder() = default;
    CHostHolder(const CHostHolder&) = delete;
    CHostHolder& operator=(const CHostHolder&) = delete;
    ~CHostHolder()
    {
        if (handle) {
            (g_host.*DestroySlot)(handle);
            handle = nullptr;
        }
    }

    ksHandle handle = nullptr;  // null when empty
};

using CImageHolder = CHostHolder<&CHostApi::kstsDestroyImage>;
using CSpriteHolder = CHostHolder<&CHostApi::kstsDestroySprite>;
using CCharHolder = CHostHolder<&CHostApi::ksDestroyChar>;
using CFileHolder = CHostHolder<&CHostApi::ksDestroyFile>;
using CStreamHolder = CHostHolder<&CHostApi::ksDestroyStream>;
using CSoundHolder = CHostHolder<&CHostApi::ksDestroySound>;
using CWipeHolder = CHostHolder<&CHostApi::kstsDestroyWipe>;
using CNetHolder = CHostHolder<&CHostApi::ksDestroyNet>;

using CImageRef = kevra::DRefPtr<CImageHolder>;
using CSpriteRef = kevra::DRefPtr<CSpriteHolder>;
using CCharRef = kevra::DRefPtr<CCharHolder>;
using CFileRef = kevra::DRefPtr<CFileHolder>;
using CStreamRef = kevra::DRefPtr<CStreamHolder>;
using CSoundRef = kevra::DRefPtr<CSoundHolder>;
using CWipeRef = kevra::DRefPtr<CWipeHolder>;
using CNetRef = kevra::DRefPtr<CNetHolder>;

// The handle held by the reference's (first) holder; null for an empty one.
template <auto DestroySlot>
ksHandle hostHandle(const kevra::DRefPtr<CHostHolder<DestroySlot>>& ref)
{
    return ref ? ref->handle : nullptr;
}

#endif
