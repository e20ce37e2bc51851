// A stream player and its thread.
#include "audio/sound/dsndstream.h"

#include <cstring>

#include "audio/sound/dsnd.h"
#include "base/dcomrelease.h"

namespace kevra {

namespace {

void CloseEvent(HANDLE& event)
{
    if (event)
        CloseHandle(event);
    event = nullptr;
}

}  // namespace

DsndStream::~DsndStream() { Close(); }

bool DsndStream::Create(Dsnd* device, const DRefPtr<DsndWaveList>& list)
{
    if (owner_ || !device || !device->GetDevice() || list.IsEmpty() || list->IsEmpty())
        return false;
    owner_ = device;
    list_ = list;
    const WaveFormat wave = list->GetFormat();
    // Formats are checked at open (bytes per second = rate x block align), so
    // two seconds stay within what a PCM wave can claim.
    if (wave.avgBytesPerSec == 0 || wave.avgBytesPerSec > 0x10000000u || wave.blockAlign == 0) {
        Close();
        return false;
    }
    const DsndBufferDesc d(wave, DSBCAPS_CTRLPOSITIONNOTIFY | DSBCAPS_GLOBALFOCUS | DSBCAPS_LOCSOFTWARE,
                           2 * wave.avgBytesPerSec);
    if (FAILED(device->GetDevice()->CreateSoundBuffer(&d.desc, &buffer_, nullptr)) || !buffer_) {
        buffer_ = nullptr;
        Close();
        return false;
    }
    half_ = wave.avgBytesPerSec;
    chunk_.assign(half_, 0);
    notifyEvent_ = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    if (!notifyEvent_ ||
        FAILED(buffer_->QueryInterface(IID_IDirectSoundNotify, reinterpret_cast<void**>(&notify_))) || !notify_) {
        notify_ = nullptr;
        Close();
        return false;
    }
    DSBPOSITIONNOTIFY positions[2] = {{0, notifyEvent_}, {half_, notifyEvent_}};
    if (FAILED(notify_->SetNotificationPositions(2, positions))) {
        Close();
        return false;
    }
    control_ = 0;
    commandEvent_ = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    ackEvent_ = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    if (!commandEvent_ || !ackEvent_) {
        Close();
        return false;
    }
    return true;
}

bool DsndStream::Close()
{
    if (!owner_)
        return false;
    Stop();
    owner_->RemoveStream(this);
    chunk_.clear();
    SafeRelease(notify_);
    SafeRelease(buffer_);
    CloseEvent(notifyEvent_);
    CloseEvent(commandEvent_);
    CloseEvent(ackEvent_);
    thread_.Close();
    owner_ = nullptr;
    list_ = nullptr;
    return true;
}

bool DsndStream::IsRunning()
{
    DLock hold(lock_);
    return control_ != 0;
}

void DsndStream::Start()
{
    if (!owner_)
        return;
    bool started = false;
    {
        DLock hold(lock_);
        if (control_ == 0) {
            list_->Rewind();
            thread_.Close();
            // A signal left by a thread that ended on its own would let this
            // Start return before the new thread runs.
            ResetEvent(ackEvent_);
            // Running from here: a Stop that comes before the thread takes the
            // lock still finds a thread to stop.
            control_ = kRunning;
            started = thread_.Create(&DsndStream::ThreadStart, this);
            if (!started)
                control_ = 0;
        }
    }
    if (started) {
        WaitForSingleObject(ackEvent_, INFINITE);
        // The thread does not start the buffer while the unit is paused by a suspension.
        pausedBySuspend_ = owner_->HoldsPlay();
    }
}

void DsndStream::Stop()
{
    if (!owner_)
        return;
    pausedBySuspend_ = false;
    {
        DLock hold(lock_);
        if (control_ != 0) {
            control_ |= kStopRequested;
            SetEvent(commandEvent_);
        }
    }
    // A thread that ended on its own may still be leaving the lock: it is
    // waited for too, so the lock outlives it.
    if (HANDLE thread = thread_.GetHandle())
        WaitForSingleObject(thread, INFINITE);
}

bool DsndStream::Command(uint32_t bit)
{
    if (!owner_)
        return false;
    {
        DLock hold(lock_);
        if (control_ == 0)
            return false;
        ResetEvent(ackEvent_);
        control_ |= bit;
        SetEvent(commandEvent_);
    }
    // The thread acknowledges every command, also when it ends instead.
    HANDLE waits[2] = {ackEvent_, thread_.GetHandle()};
    WaitForMultipleObjects(waits[1] ? 2 : 1, waits, FALSE, INFINITE);
    return true;
}

void DsndStream::Pause()
{
    if (owner_ && owner_->HoldsPlay() && !pausedBySuspend_)
        pausedBySuspend_ = Command(kPauseRequested);
}

void DsndStream::Resume()
{
    if (!pausedBySuspend_)
        return;
    pausedBySuspend_ = false;
    Command(kResumeRequested);
}

uint32_t DsndStream::ThreadStart(void* stream)
{
    static_cast<DsndStream*>(stream)->ThreadProc();
    return 0;
}

bool DsndStream::DecodeChunk() { return list_->DecodeChunk(chunk_.data(), half_); }

// Copies into the buffer at offset; a lost buffer is restored once.
bool DsndStream::LockAndCopy(uint32_t offset, uint32_t bytes, const uint8_t* from, uint32_t fromBytes)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        void* p1 = nullptr;
        void* p2 = nullptr;
        DWORD n1 = 0, n2 = 0;
        const DWORD flags = bytes == 0 ? DSBLOCK_ENTIREBUFFER : 0;
        if (SUCCEEDED(buffer_->Lock(offset, bytes, &p1, &n1, &p2, &n2, flags))) {
            const uint32_t take = n1 < fromBytes ? n1 : fromBytes;
            if (p1)
                std::memcpy(p1, from, take);
            buffer_->Unlock(p1, n1, p2, n2);
            return true;
        }
        if (attempt == 0)
            buffer_->Restore();
    }
    return false;
}

void DsndStream::ThreadProc()
{
    lock_.Enter();
    control_ |= kRunning;
    ResetEvent(commandEvent_);
    ResetEvent(notifyEvent_);
    bool ok = true;
    buffer_->SetCurrentPosition(0);
    // The whole buffer: the first second now, and the next waits in chunk.
    std::vector<uint8_t> first(size_t(half_) * 2, list_->GetSilence());
    list_->BeginPlaying();
    ends_ = 0;
    if (DecodeChunk())
        ends_ = 1;
    std::memcpy(first.data(), chunk_.data(), half_);
    if (DecodeChunk())
        ++ends_;
    ok = LockAndCopy(0, 0, first.data(), uint32_t(first.size()));
    if (ok) {
        if (!owner_->HoldsPlay() && FAILED(buffer_->Play(0, 0, DSBPLAY_LOOPING)))
            ok = false;
    }
    SetEvent(ackEvent_);
    uint32_t writeOffset = half_;
    while (ok) {
        lock_.Leave();
        HANDLE waits[2] = {notifyEvent_, commandEvent_};
        const DWORD woke = WaitForMultipleObjects(2, waits, FALSE, INFINITE);
        lock_.Enter();
        if (woke != WAIT_OBJECT_0) {
            if (control_ & kPauseRequested) {
                buffer_->Stop();
                list_->EndCurrent();
                control_ &= ~uint32_t(kPauseRequested);
                SetEvent(ackEvent_);
            }
            if (control_ & kResumeRequested) {
                list_->BeginCurrent();
                buffer_->Play(0, 0, DSBPLAY_LOOPING);
                control_ &= ~uint32_t(kResumeRequested);
                SetEvent(ackEvent_);
            }
            if (control_ & kStopRequested) {
                control_ &= ~uint32_t(kStopRequested);
                break;
            }
            continue;
        }
        if (ends_ >= 3)
            break;
        if (!LockAndCopy(writeOffset, half_, chunk_.data(), half_))
            break;
        writeOffset = writeOffset == half_ ? 0 : half_;
        // Decoding can take long (a seek to a loop start): Stop, Pause and
        // IsRunning are not held up meanwhile. Only this thread touches the
        // list and the chunk while it runs.
        lock_.Leave();
        const bool ended = DecodeChunk();
        lock_.Enter();
        if (ended)
            ++ends_;
    }
    list_->EndCurrent();
    buffer_->Stop();
    control_ = 0;
    SetEvent(ackEvent_);
    lock_.Leave();
}

}  // namespace kevra
