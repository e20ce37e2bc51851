// The session: set-up and close, the player slots, the session messages and
// the host's and the client's handlers. Every received message is checked
// against its size before it is read.
#include "game/scenes/net/session/netsession.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "base/dlittleendian.h"
#include "base/dstr.h"

using kevra::DLock;
using kevra::ReadLeI32;

namespace {

// One byte of each name field is kept for the terminator.
constexpr int kNameLength = kNetNameSize - 1;
// The hello is code 0 followed by the player's whole name field, zero-padded to this size.
constexpr uint32_t kHelloSize = 24;
// A client ignores a table shorter than this.
constexpr uint32_t kTableSize = 4 + kNetPlayers * kNetNameSize;  // 72

void PutLe32(uint8_t* p, int32_t value)
{
    const uint32_t v = static_cast<uint32_t>(value);
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

// Appends received bytes to a 128-byte buffer; what does not fit is dropped.
void Append(uint8_t* buffer, int32_t* count, const uint8_t* data, uint32_t size)
{
    // With count 126 and size 4 the room is 2, so 2 bytes are kept and 2 dropped; a full buffer
    // keeps none.
    const uint32_t room = static_cast<uint32_t>(kNetBufferSize - *count);
    const uint32_t n = size < room ? size : room;
    if (n == 0)
        return;
    std::memcpy(buffer + *count, data, n);
    *count += static_cast<int32_t>(n);
}

}  // namespace

void netCopyName(char* out, const char* text, size_t size)
{
    size_t n = 0;
    // Stops at the terminator, at size bytes or at kNameLength, whichever comes first.
    while (n < size && n < static_cast<size_t>(kNameLength) && text[n] != 0) {
        if (kevra::DStrIsLeadByte(text[n])) {
            // A double-byte character that would end past either limit, or whose second byte is
            // missing, is left out whole: with kNameLength 16 a lead byte at 15 keeps 15 bytes.
            if (n + 1 >= size || n + 1 >= static_cast<size_t>(kNameLength) || text[n + 1] == 0)
                break;
            n += 2;
        } else {
            ++n;
        }
    }
    std::memcpy(out, text, n);
    // Fills the rest of a kNetNameSize-byte field, so out must hold that much; the name is always
    // terminated.
    std::memset(out + n, 0, kNetNameSize - n);
}

// --- Set-up and close -------------------------------------------------------

void CNetSession::BeginHost()
{
    // Closes first so no transport of an earlier session remains.
    Close();
    DLock hold(lock_);
    role_ = RoleHost;
    state_ = 0;
    // Open to new players until the start; OnIndicateConnect refuses connects once this is false.
    accepting_ = true;
    startPending_ = false;
    for (int i = 0; i < kNetPlayers; ++i) {
        accepted_[i] = false;
        slots_[i] = Slot();
    }
    // Slot 0 is the host's own player; this default stays until SetPlayerName.
    netCopyName(slots_[0].name, "server", 6);
}

void CNetSession::BeginClient(const char* name)
{
    Close();
    DLock hold(lock_);
    role_ = RoleClient;
    connected_ = false;
    state_ = 0;
    std::memset(names_, 0, sizeof names_);
    // The client's own name sits in names_[0] until the host's first table replaces the whole
    // table.
    netCopyName(names_[0], name ? name : "", kNameLength);
    startRequested_ = false;
    answered_ = false;
    clientCount_ = 0;
}

void CNetSession::Attach(std::unique_ptr<CNetTransport> transport)
{
    DLock hold(lock_);
    transport_ = std::move(transport);
}

void CNetSession::Close()
{
    // Without the lock: the transport's handlers take it while Close works.
    if (transport_)
        transport_->Close();
    {
        DLock hold(lock_);
        // Reset under the lock, since handler-side sends reach transport_ while holding it.
        transport_.reset();
        role_ = RoleNone;
    }
    ownAddress_.clear();
    gameStarted_ = false;
    broken_ = false;
    {
        DLock hold(lock_);
        // Set so the screens re-read the names, which now read empty.
        namesChanged_ = true;
    }
    ResetExchange();
    // A new pad is made when a later game starts.
    localPad_ = nullptr;
}

void CNetSession::CancelConnect()
{
    // Only a client has a connect to cancel; Close follows either way.
    if (transport_ && role_ == RoleClient)
        transport_->CancelConnect();
    Close();
}

// --- Game thread --------------------------------------------------------------

bool CNetSession::IsGameStarted()
{
    // A client learns of the start in a handler, so its pad is made here, on the game thread, at
    // the first query after it.
    MakePadIfStarted();
    return gameStarted_;
}

bool CNetSession::IsConnected()
{
    DLock hold(lock_);
    return connected_;
}

bool CNetSession::IsStartRequested()
{
    DLock hold(lock_);
    return startRequested_;
}

bool CNetSession::IsStartPending()
{
    DLock hold(lock_);
    return startPending_;
}

bool CNetSession::TakeNamesChanged()
{
    DLock hold(lock_);
    // Read and cleared together under the lock, so each change a handler reports is taken once.
    const bool changed = namesChanged_;
    namesChanged_ = false;
    return changed;
}

void CNetSession::SetPlayerName(const char* name)
{
    DLock hold(lock_);
    netCopyName(slots_[0].name, name ? name : "", kNameLength);
}

void CNetSession::GetPlayerName(int32_t i, int32_t size, char* out)
{
    if (size <= 0 || !out)
        return;
    out[0] = 0;
    if (i < 0 || i >= kNetPlayers)
        return;
    DLock hold(lock_);
    const char* name = "";
    // A client shows the host's table, a host only present slots, and no role gives an empty name.
    if (role_ == RoleClient)
        name = names_[i];
    else if (role_ == RoleHost && slots_[i].present)
        name = slots_[i].name;
    // Cut to size-1 bytes so out is always terminated: size 4 keeps three bytes.
    const size_t n = std::min(std::strlen(name), static_cast<size_t>(size - 1));
    std::memcpy(out, name, n);
    out[n] = 0;
}

void CNetSession::SendHello()
{
    if (role_ != RoleClient || IsSessionDown())
        return;
    DLock hold(lock_);
    // Sent once per connection: state_ moves from 0 to 1 here, and later frames return early.
    if (!connected_ || state_ != 0)
        return;
    uint8_t message[kHelloSize] = {};
    PutLe32(message, 0);
    std::memcpy(message + 4, names_[0], kNetNameSize);
    // From here the client parses the host's lobby messages; in state 0 it drops them.
    state_ = 1;
    if (!transport_->Send(message, sizeof message))
        broken_ = true;
}

void CNetSession::RequestStart()
{
    if (role_ != RoleHost || IsSessionDown())
        return;
    DLock hold(lock_);
    // A second request while one stands changes nothing.
    if (startPending_)
        return;
    for (bool& a : accepted_)
        a = false;
    // The host accepts its own request; every other present slot must accept too.
    accepted_[0] = true;
    startPending_ = true;
    // Player id 0 addresses every player; code 1 asks each to accept the start.
    HostSendCode(0, 1);
}

void CNetSession::AnswerStart(bool accept)
{
    if (role_ != RoleClient || IsSessionDown())
        return;
    DLock hold(lock_);
    // Only while the request stands and the match has not begun: once it
    // has, the host reads everything a client sends as lock-step input. The
    // host may have begun on this client's first answer before the start
    // reaches it, so a request is answered once.
    if (startRequested_ && state_ == 1 && !answered_) {
        answered_ = true;
        // Code 1 accepts, 2 declines.
        ClientSendCode(accept ? 1 : 2);
    }
}

// --- Sends (under the lock) ---------------------------------------------------

bool CNetSession::HostSend(uint32_t player, const void* data, uint32_t size, void* completion)
{
    // No transport counts as a failed send.
    return transport_ && transport_->SendTo(player, data, size, completion);
}

void CNetSession::HostSendCode(uint32_t player, int32_t code)
{
    uint8_t message[4];
    PutLe32(message, code);
    HostSend(player, message, sizeof message);
}

void CNetSession::SendNameTable()
{
    uint8_t message[kTableSize] = {};
    for (int i = 0; i < kNetPlayers; ++i) {
        if (slots_[i].present)
            std::memcpy(message + 4 + i * kNetNameSize, slots_[i].name, kNetNameSize);
    }
    HostSend(0, message, sizeof message);
}

void CNetSession::ClientSendCode(int32_t code)
{
    uint8_t message[4];
    PutLe32(message, code);
    // A client with no transport, or whose send fails, is broken.
    if (!transport_ || !transport_->Send(message, sizeof message))
        broken_ = true;
}

// --- Host handlers ------------------------------------------------------------

int32_t CNetSession::OnCreatePlayer(uint32_t player)
{
    DLock hold(lock_);
    int32_t slot = kNetNoSlot;
    // A player refused here, after the start or with every slot taken, gets kNetNoSlot and never
    // counts as present.
    if (accepting_) {
        for (int i = 0; i < kNetPlayers; ++i) {
            if (!slots_[i].present) {
                slot = i;
                break;
            }
        }
    }
    if (slot == kNetNoSlot)
        return slot;
    Slot& s = slots_[slot];
    s.present = true;
    s.playerId = player;
    // Slot 0 is the host's own player, whose name was set before it joined.
    if (slot != 0)
        std::memset(s.name, 0, sizeof s.name);
    s.count = 0;
    // A player joining during a pending start must accept too; the request is repeated once its
    // name arrives.
    if (startPending_) {
        accepted_[slot] = false;
        HostSendCode(player, 1);
    }
    return slot;
}

void CNetSession::OnDestroyPlayer(uint32_t player)
{
    {
        DLock hold(lock_);
        int present = 0;
        for (Slot& s : slots_) {
            if (s.present && s.playerId == player)
                s.present = false;
            // Counts the players left after the removal, the host included.
            present += s.present;
        }
        // After the start, a host left alone breaks the session; in the lobby it keeps waiting.
        if (!accepting_ && present <= 1)
            broken_ = true;
        // Any departure withdraws a pending start with code 3.
        if (startPending_) {
            startPending_ = false;
            HostSendCode(0, 3);
        }
        if (accepting_) {
            SendNameTable();
            namesChanged_ = true;
        }
    }
    // Wakes Gather and the other waits so they see the freed slot.
    Notify();
}

bool CNetSession::EveryoneAccepted() const
{
    // Empty slots need no answer; the host's own accepted_[0] is set by RequestStart.
    for (int i = 0; i < kNetPlayers; ++i) {
        if (slots_[i].present && !accepted_[i])
            return false;
    }
    return true;
}

bool CNetSession::OnIndicateConnect()
{
    DLock hold(lock_);
    return accepting_;
}

void CNetSession::OnHostReceive(int32_t context, const uint8_t* data, uint32_t size)
{
    // A context outside the slots belongs to a refused player and is ignored.
    if (IsSessionDown() || context < 0 || context >= kNetPlayers)
        return;
    {
        DLock hold(lock_);
        Slot& s = slots_[context];
        // After the start every byte a client sends is raw lock-step input, which Gather reads
        // from the slot buffer.
        if (state_ == 1) {
            Append(s.buffer, &s.count, data, size);
        } else if (size >= 4) {
            switch (ReadLeI32(data)) {
            case 0:  // the player's name
                // A name needs at least one byte after the code, and at most size-4 bytes are
                // read, so the copy stays inside the message.
                if (size < 5)
                    break;
                netCopyName(s.name, reinterpret_cast<const char*>(data + 4), size - 4);
                SendNameTable();
                namesChanged_ = true;
                // A player who joined during a pending start ignored the
                // request until it had sent its name: ask again.
                if (startPending_ && !accepted_[context])
                    HostSendCode(s.playerId, 1);
                break;
            case 1:  // accepts the start
                if (!startPending_)
                    break;
                accepted_[context] = true;
                if (!EveryoneAccepted())
                    break;
                // Code 2 starts every client's game; the flags change in the same locked step, so
                // no receive sees a half-started state.
                HostSendCode(0, 2);
                startPending_ = false;
                gameStarted_ = true;
                accepting_ = false;
                state_ = 1;
                break;
            case 2:  // declines it
                // One decline withdraws the request for everyone with code 3.
                if (startPending_) {
                    startPending_ = false;
                    HostSendCode(0, 3);
                }
                break;
            default:
                break;
            }
        }
    }
    Notify();
}

void CNetSession::OnSendComplete(void* completion)
{
    // Only the seed send's completion counts; other sends complete with other contexts.
    if (completion == &seedSent_)
        seedSent_ = true;
    Notify();
}

// --- Client handlers ----------------------------------------------------------

void CNetSession::OnConnectComplete(bool ok)
{
    {
        DLock hold(lock_);
        if (ok)
            connected_ = true;
        else
            broken_ = true;
    }
    Notify();
}

void CNetSession::OnClientReceive(const uint8_t* data, uint32_t size)
{
    if (IsSessionDown())
        return;
    {
        DLock hold(lock_);
        // After the start the host's blocks and seed go raw into clientBuffer_ for WaitForBlock
        // and SyncStart.
        if (state_ == 2) {
            Append(clientBuffer_, &clientCount_, data, size);
        } else if (state_ == 1 && size >= 4) {
            switch (ReadLeI32(data)) {
            case 0:  // the name table
                // A short table is ignored whole.
                if (size < kTableSize)
                    break;
                namesChanged_ = true;
                for (int i = 0; i < kNetPlayers; ++i)
                    netCopyName(names_[i], reinterpret_cast<const char*>(data + 4 + i * kNetNameSize), kNetNameSize);
                break;
            case 1:
                // A request that already stands (asked again of a client
                // that joined during it) keeps its answer.
                if (!startRequested_)
                    answered_ = false;
                startRequested_ = true;
                break;
            case 2:
                // From here the client buffers bytes instead of parsing them.
                gameStarted_ = true;
                state_ = 2;
                break;
            case 3:
                // The request is withdrawn; answered_ is reset when the next one arrives.
                startRequested_ = false;
                break;
            default:
                break;
            }
        }
    }
    Notify();
}

void CNetSession::OnTerminate()
{
    broken_ = true;
    Notify();
}

// --- Waiting ------------------------------------------------------------------

void CNetSession::Notify()
{
    {
        // The flag keeps a notify that comes before the wait from being lost.
        std::lock_guard<std::mutex> hold(signalLock_);
        signalled_ = true;
    }
    signal_.notify_all();
}

void CNetSession::WaitTurn()
{
    // Pumps the engine first, so an exit request aborts even during a wait.
    game_->PumpEvents();
    std::unique_lock<std::mutex> hold(signalLock_);
    // Waits at most 1 ms; every caller rechecks its condition in a loop.
    signal_.wait_for(hold, std::chrono::milliseconds(1), [this] { return signalled_; });
    // Cleared so the next wait needs a new notify or the timeout.
    signalled_ = false;
}
