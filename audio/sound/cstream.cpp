// The engine's stream object.
#include "audio/sound/cstream.h"

#include "audio/sound/dsnd.h"

namespace kevra {

CStream::CStream() : device_(DsndGet()) {}

CStream::CStream(Dsnd& device) : device_(device) {}

CStream::~CStream() { Release(); }

bool CStream::AddList(const DFile& file, int32_t repeat, float loopStart, int32_t flag)
{
    // Once Play has started a player the list is frozen and additions are refused.
    if (started_)
        return false;
    // The list is made on the first addition; only bit 0 of flag reaches it.
    if (list_.IsEmpty())
        list_.Create(1);
    return list_->Add(file, repeat, loopStart, flag & 1);
}

void CStream::ClearList()
{
    if (!started_)
        list_ = nullptr;
}

void CStream::Play()
{
    if (!player_.IsEmpty()) {
        player_->Start();
        return;
    }
    if (!device_.IsCreated() || list_.IsEmpty())
        return;
    // started_ is set before NewStream, so the list stays frozen even when no player could be
    // made.
    started_ = true;
    player_ = device_.NewStream(list_);
    if (!player_.IsEmpty())
        player_->Start();
}

void CStream::Stop()
{
    if (!player_.IsEmpty())
        player_->Stop();
}

void CStream::Release()
{
    if (!player_.IsEmpty())
        player_->Close();
    // started_ is not reset, so after Release the list cannot be rebuilt.
    player_ = nullptr;
    list_ = nullptr;
}

}  // namespace kevra
