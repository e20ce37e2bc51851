// One machine's net-play session: the player slots, the session messages and
// the handlers of the host and the client (what DirectPlay delivers on its
// worker threads), and the lock-step input exchange with its start barrier
// (netlockstep.cpp).
//
// The session does not know DirectPlay: it sends through a CNetTransport and
// is told what arrived through the On* handlers, and it reaches the game
// (the local pad, the random generator, the engine's event pump) through a
// CNetGame. The plug-in runs one session (net.h); tests run several in one
// process over a fake transport.
//
// Session messages (little-endian int32 code first):
//   code 0  client -> host  24 bytes: 0, char name[17], 3 zero bytes
//   code 0  host -> all     72 bytes: 0, char names[4][17] in slot order
//   code 1  host -> clients start requested / client -> host accepted
//   code 2  client -> host  declined    / host -> all   game started
//   code 3  host -> all     start request withdrawn
// After the start every byte a player sends belongs to the exchange (4-byte
// words and ready messages to the host, 16-byte blocks and the 4-byte seed
// to the clients) and goes into that player's 128-byte receive buffer.
//
// Threads: the game thread calls everything but the On* handlers; the
// transport's worker threads call those. One lock guards the slots, names,
// buffers and start flags; the handlers hold it for their whole work, sends
// included, so a transport must never block in a send.
#ifndef KS_GAME_SCENES_NET_SESSION_NETSESSION_H
#define KS_GAME_SCENES_NET_SESSION_NETSESSION_H

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "base/dsync.h"
#include "game/match/controller.h"

constexpr int kNetPlayers = 4;
constexpr int kNetNameSize = 17;   // 16 bytes and a NUL
constexpr int kNetBufferSize = 128;
constexpr int32_t kNetNoSlot = 4;  // the context of a player without a slot
constexpr int32_t kNetReady = 12345;

// What the session sends through (DirectPlay's server or client, or a test's
// fake). Every send is guaranteed and in order, copies the bytes before it
// returns and never waits for the receiver.
class CNetTransport {
public:
    virtual ~CNetTransport() = default;
    // Host: to one player id, or 0 for every player but the host. With a
    // completion context the transport reports OnSendComplete(completion)
    // once every receiver's handler has processed the message. False when
    // the send failed at once.
    virtual bool SendTo(uint32_t player, const void* data, uint32_t size, void* completion) = 0;
    // Client: to the host. False when the send failed at once.
    virtual bool Send(const void* data, uint32_t size) = 0;
    // Client: aborts a connect that has not completed.
    virtual void CancelConnect() = 0;
    // Ends the session. Handlers may run while it works, none after it.
    virtual void Close() = 0;
};

// What the session asks of the game around it (netgame.h: the real one).
class CNetGame {
public:
    virtual ~CNetGame() = default;
    // The local player's pad controller (player 0, no match); called on the
    // game thread only.
    virtual CControllerRef MakeLocalPad() = 0;
    // Seeds the generator every machine draws from after the barrier.
    virtual void SeedRandom(uint32_t seed) = 0;
    // The host's seed (the time in seconds).
    virtual uint32_t NewSeed() = 0;
    // One turn of a wait: pumps window messages; an exit request of the
    // engine aborts the game (throws).
    virtual void PumpEvents() = 0;
    // Whether the frame runs late, and forgetting it (ksIsDelayTime,
    // ksClearTime).
    virtual bool IsFrameLate() = 0;
    virtual void ClearLate() = 0;
};

class CNetSession {
public:
    enum Role { RoleNone, RoleHost, RoleClient };

    explicit CNetSession(CNetGame& game) : game_(&game) {}
    ~CNetSession() { Close(); }
    CNetSession(const CNetSession&) = delete;
    CNetSession& operator=(const CNetSession&) = delete;

    // --- Set-up (game thread) ---
    // The game side from now on (between sessions).
    void SetGame(CNetGame& game) { game_ = &game; }
    // Ends any session, then readies the host's state: accepting, no start,
    // no players, slot 0 named "server".
    void BeginHost();
    // Ends any session, then readies a client's state under the player name
    // (cut to 16 bytes).
    void BeginClient(const char* name);
    // Hands over the transport before it hosts or connects (its handlers may
    // run from then on); Close ends and deletes it.
    void Attach(std::unique_ptr<CNetTransport> transport);
    void SetOwnAddress(const std::string& url) { ownAddress_ = url; }
    // Ends the session: closes the transport (no handler runs after),
    // resets the exchange, releases the local pad. Never under the lock.
    void Close();
    // Client: aborts the connect, then Close.
    void CancelConnect();

    // --- Game thread ---
    Role GetRole() const { return transport_ ? role_ : RoleNone; }
    bool IsServer() const { return GetRole() == RoleHost; }
    bool IsClient() const { return GetRole() == RoleClient; }
    // Broken, or no transport.
    bool IsSessionDown() const { return broken_ || !transport_; }
    // Whether the start went through; the first true answer makes the local
    // pad (on the game thread).
    bool IsGameStarted();
    bool IsConnected();
    bool IsStartRequested();
    bool IsStartPending();
    bool TakeNamesChanged();
    void SetBroken() { broken_ = true; Notify(); }
    const std::string& OwnAddress() const { return ownAddress_; }

    void SetPlayerName(const char* name);
    // Player i's name into out (size bytes, always terminated; nothing when
    // size is 0; empty for i outside 0-3 or a slot nobody holds).
    void GetPlayerName(int32_t i, int32_t size, char* out);
    void SendHello();
    void RequestStart();
    // Client: answers the standing start request, once. The first answer
    // holds until the host withdraws the request: the host may begin the
    // match on it, and would read a second answer as a frame of input.
    void AnswerStart(bool accept);

    // --- Lock-step exchange (netlockstep.cpp; game thread) ---
    int32_t UpdateInput();
    void FlushInput();
    void SyncStart();
    void Resync();
    uint32_t CurrentWord(int32_t i) const;
    int32_t Phase() const { return phase_; }
    bool IsDirHeld(int32_t i, int32_t k) const;
    bool IsDirPressed(int32_t i, int32_t k) const;
    bool IsButtonHeld(int32_t i, int32_t k) const;
    bool IsButtonPressed(int32_t i, int32_t k) const;
    bool IsPlayerPresent(int32_t i) const;

    // --- Handlers (the transport's worker threads) ---
    // A player of the host's session came (the host's own first): its
    // context, the slot number, or kNetNoSlot when it gets none.
    int32_t OnCreatePlayer(uint32_t player);
    void OnDestroyPlayer(uint32_t player);
    // Whether a connecting player is let in.
    bool OnIndicateConnect();
    // Bytes from the player whose context is given.
    void OnHostReceive(int32_t context, const uint8_t* data, uint32_t size);
    void OnSendComplete(void* completion);
    void OnConnectComplete(bool ok);
    void OnClientReceive(const uint8_t* data, uint32_t size);
    void OnTerminate();

private:
    struct Slot {
        bool present = false;
        uint32_t playerId = 0;
        char name[kNetNameSize] = {};
        uint8_t buffer[kNetBufferSize] = {};
        int32_t count = 0;
    };

    // Under the lock.
    bool HostSend(uint32_t player, const void* data, uint32_t size, void* completion = nullptr);
    void HostSendCode(uint32_t player, int32_t code);
    void SendNameTable();
    bool EveryoneAccepted() const;
    void ClientSendCode(int32_t code);
    // Wakes a waiting game thread; a wait turn: the game's pump, then up to
    // a millisecond's sleep unless something arrived meanwhile.
    void Notify();
    void WaitTurn();
    // The exchange's pieces (netlockstep.cpp).
    void MakePadIfStarted();
    void BuildInputWord();
    void Gather();
    void SendBlock();
    void SendWord();
    void WaitForBlock();
    void ResetExchange();

    CNetGame* game_;
    std::unique_ptr<CNetTransport> transport_;
    Role role_ = RoleNone;
    mutable kevra::DCriticalSection lock_;

    // The session: guarded by the lock unless atomic.
    Slot slots_[kNetPlayers];
    char names_[kNetPlayers][kNetNameSize] = {};
    uint8_t clientBuffer_[kNetBufferSize] = {};
    int32_t clientCount_ = 0;
    int32_t state_ = 0;
    bool accepting_ = false;
    bool startPending_ = false;
    bool accepted_[kNetPlayers] = {};
    bool startRequested_ = false;
    bool answered_ = false;  // the standing request has had its answer
    bool connected_ = false;
    bool namesChanged_ = false;
    std::atomic<bool> gameStarted_{false};
    std::atomic<bool> broken_{false};
    std::atomic<bool> seedSent_{false};
    std::string ownAddress_;

    // The exchange (game thread only).
    uint32_t current_[kNetPlayers] = {};
    uint32_t next_[kNetPlayers] = {};
    uint32_t local_ = 0;
    int32_t phase_ = 0;
    bool cycleInProgress_ = false;
    CControllerRef localPad_;

    std::mutex signalLock_;
    std::condition_variable signal_;
    bool signalled_ = false;
};

// Copies a player name: at most 16 bytes of text (a double-byte character
// cut in half is dropped) and a NUL; reads at most size bytes of text.
void netCopyName(char* out, const char* text, size_t size);

#endif
