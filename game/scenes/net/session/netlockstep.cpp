// The lock-step input exchange: a five-frame cycle in which every client
// sends its input word (phase 0), the host gathers the words and sends the
// block of four (phase 2) and every machine makes the block current (phase
// 4); and the start barrier that seeds every machine's generator alike.
//
// The host masks each client's word to the defined bits, so only the host
// sets "absent" (for a slot nobody holds). Waits pump the engine and sleep on
// the session's signal, and end when the session goes down.
#include "game/scenes/net/session/netsession.h"

#include <cstring>

#include "base/dlittleendian.h"
#include "game/match/inputword.h"

using kevra::DLock;
using kevra::ReadLe32;

namespace {

void PutWords(uint8_t* out, const uint32_t* words, int count)
{
    for (int i = 0; i < count; ++i) {
        for (int b = 0; b < 4; ++b)
            out[i * 4 + b] = static_cast<uint8_t>(words[i] >> (8 * b));
    }
}

}  // namespace

void CNetSession::ResetExchange()
{
    for (int i = 0; i < kNetPlayers; ++i) {
        current_[i] = 0;
        next_[i] = 0;
    }
    local_ = 0;
    phase_ = 0;
    cycleInProgress_ = false;
}

void CNetSession::MakePadIfStarted()
{
    if (gameStarted_ && !localPad_ && !IsSessionDown())
        localPad_ = game_->MakeLocalPad();
}

void CNetSession::BuildInputWord()
{
    if (!localPad_)
        return;
    const CController& pad = *localPad_;
    uint32_t word = 0;
    for (int k = 0; k < 4; ++k) {
        word |= static_cast<uint32_t>(pad.IsDirHeld(k)) << (2 * k);
        word |= static_cast<uint32_t>(pad.IsDirPressed(k)) << (2 * k + 1);
        word |= static_cast<uint32_t>(pad.IsButtonHeld(k)) << (10 + 2 * k);
        word |= static_cast<uint32_t>(pad.IsButtonPressed(k)) << (11 + 2 * k);
    }
    word |= static_cast<uint32_t>(pad.IsDirPressed(4)) << 8;
    word |= static_cast<uint32_t>(pad.IsDirPressed(5)) << 9;
    local_ |= word;
}

// The host's phase 2: the gathered words, as one block to every client.
void CNetSession::SendBlock()
{
    Gather();
    uint8_t block[16];
    PutWords(block, next_, kNetPlayers);
    DLock hold(lock_);
    HostSend(0, block, sizeof block);
}

// A client's phase 0: its own word to the host; a failed send breaks the
// session.
void CNetSession::SendWord()
{
    uint8_t word[4];
    PutWords(word, &local_, 1);
    DLock hold(lock_);
    if (!transport_->Send(word, sizeof word))
        broken_ = true;
}

int32_t CNetSession::UpdateInput()
{
    // Down, or not started (before the start a client's word would read as a
    // session message): every player absent, the phase kept, and no cycle in
    // progress any more, so nothing waits to complete one.
    if (IsSessionDown() || !gameStarted_) {
        for (int i = 0; i < kNetPlayers; ++i) {
            current_[i] = kInputAbsent;
            next_[i] = kInputAbsent;
        }
        local_ = 0;
        cycleInProgress_ = false;
        return 0;
    }
    MakePadIfStarted();
    if (localPad_)
        localPad_->Update();
    // Every machine adds its pad to its input word in every phase; the host
    // sends the block before that in phase 2, the rest comes after it.
    const bool host = role_ == RoleHost;
    if (host && phase_ == 2)
        SendBlock();
    if (phase_ == 0)
        cycleInProgress_ = true;
    BuildInputWord();
    switch (phase_) {
    case 0:
        if (host)
            next_[0] = local_;
        else
            SendWord();
        local_ = 0;
        break;
    case 3:
        if (game_->IsFrameLate())
            game_->ClearLate();
        break;
    case 1:
    case 2:
        break;
    default:  // 4
        if (host)
            std::memcpy(current_, next_, sizeof current_);
        cycleInProgress_ = false;
        if (!host)
            WaitForBlock();
        break;
    }
    phase_ = phase_ == 4 ? 0 : phase_ + 1;
    return phase_;
}

// Host, phase 2: each present client's first word (the rest is dropped), an
// absent word for a slot nobody holds. A player who leaves meanwhile is absent
// in this very block.
void CNetSession::Gather()
{
    bool done[kNetPlayers] = {true, false, false, false};
    for (;;) {
        bool all = true;
        {
            DLock hold(lock_);
            for (int i = 1; i < kNetPlayers; ++i) {
                if (done[i])
                    continue;
                Slot& s = slots_[i];
                if (!s.present || IsSessionDown()) {
                    next_[i] = kInputAbsent;
                    done[i] = true;
                } else if (s.count >= 4) {
                    next_[i] = ReadLe32(s.buffer) & kInputBitsUsed;
                    s.count = 0;
                    done[i] = true;
                } else {
                    all = false;
                }
            }
        }
        if (all)
            return;
        WaitTurn();
    }
}

// Client, phase 4: the host's block becomes current (bytes after its first
// 16 are dropped). When the session goes down the words stay for this frame,
// unless the block came first: a host that sends its last block and leaves
// at once must not leave this machine a step behind the others. The state is
// read before the buffer, and every arrival comes before the departure, so a
// block that arrived is never missed.
void CNetSession::WaitForBlock()
{
    for (;;) {
        const bool down = IsSessionDown();
        {
            DLock hold(lock_);
            if (clientCount_ >= 16) {
                for (int i = 0; i < kNetPlayers; ++i)
                    current_[i] = ReadLe32(clientBuffer_ + 4 * i);
                clientCount_ = 0;
                return;
            }
        }
        if (down)
            return;
        WaitTurn();
    }
}

// Ends at once when the session goes down: a step of a session that is down
// ends the cycle.
void CNetSession::FlushInput()
{
    while (cycleInProgress_)
        UpdateInput();
}

void CNetSession::SyncStart()
{
    if (IsSessionDown() || !IsGameStarted())
        return;
    FlushInput();
    if (role_ == RoleHost) {
        bool done[kNetPlayers] = {true, false, false, false};
        for (;;) {
            bool all = true;
            {
                DLock hold(lock_);
                for (int i = 1; i < kNetPlayers; ++i) {
                    Slot& s = slots_[i];
                    if (done[i] || !s.present) {
                        done[i] = true;
                    } else if (s.count >= 4) {
                        s.count = 0;
                        done[i] = true;
                    } else {
                        all = false;
                    }
                }
            }
            if (all)
                break;
            if (IsSessionDown())
                return;
            WaitTurn();
        }
        seedSent_ = false;
        const uint32_t seed = game_->NewSeed();
        game_->SeedRandom(seed);
        uint8_t message[4];
        PutWords(message, &seed, 1);
        bool sent;
        {
            DLock hold(lock_);
            sent = HostSend(0, message, sizeof message, &seedSent_);
        }
        // A send that failed at once never completes: the session is unusable.
        if (!sent) {
            SetBroken();
            return;
        }
        while (!seedSent_ && !IsSessionDown())
            WaitTurn();
        return;
    }
    uint8_t ready[4];
    const uint32_t readyWord = kNetReady;
    PutWords(ready, &readyWord, 1);
    {
        DLock hold(lock_);
        if (!transport_->Send(ready, sizeof ready)) {
            broken_ = true;
            return;
        }
    }
    // As in WaitForBlock: a seed that came before the host left is taken.
    for (;;) {
        const bool down = IsSessionDown();
        {
            DLock hold(lock_);
            if (clientCount_ >= 4) {
                const uint32_t seed = ReadLe32(clientBuffer_);
                clientCount_ = 0;
                game_->SeedRandom(seed);
                return;
            }
        }
        if (down)
            return;
        WaitTurn();
    }
}

void CNetSession::Resync()
{
    SyncStart();
    UpdateInput();
    SyncStart();
}

// --- The words in force -------------------------------------------------------

uint32_t CNetSession::CurrentWord(int32_t i) const
{
    return i >= 0 && i < kNetPlayers ? current_[i] : kInputAbsent;
}

bool CNetSession::IsDirHeld(int32_t i, int32_t k) const
{
    return k >= 0 && k < 4 && (CurrentWord(i) >> (2 * k) & 1);
}

bool CNetSession::IsDirPressed(int32_t i, int32_t k) const
{
    if (phase_ != 0)
        return false;
    const uint32_t word = CurrentWord(i);
    if (k >= 0 && k < 4)
        return word >> (2 * k + 1) & 1;
    if (k == 4 || k == 5)
        return word >> (4 + k) & 1;
    return false;
}

bool CNetSession::IsButtonHeld(int32_t i, int32_t k) const
{
    return k >= 0 && k < 4 && (CurrentWord(i) >> (10 + 2 * k) & 1);
}

bool CNetSession::IsButtonPressed(int32_t i, int32_t k) const
{
    return phase_ == 0 && k >= 0 && k < 4 && (CurrentWord(i) >> (11 + 2 * k) & 1);
}

bool CNetSession::IsPlayerPresent(int32_t i) const
{
    return !IsSessionDown() && i >= 0 && i < kNetPlayers && !(current_[i] & kInputAbsent);
}
