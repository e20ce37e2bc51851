// The recording DirectSound.
#include "tests/audio/sound/fake_dsound.h"

#include <cstdio>
#include <cstring>

#include "audio/sound/dsndapi.h"

namespace fakedsound {

namespace {

// The world that FakeCreate hands its device from; Install sets it, and while it is null
// FakeCreate fails with DSERR_NODRIVER.
FakeDirectSound* g_world = nullptr;

// Formats printf-style into a 256-byte line, so vsnprintf cuts any longer result to 255
// characters.
std::string Text(const char* format, ...)
{
    char line[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    return line;
}

// %g keeps journal lines short and stable, e.g. 1.5f becomes "1.5" and 0.00001f becomes "1e-05".
std::string Float(float v) { return Text("%g", double(v)); }

// A small COM object that keeps its parent buffer alive.
template <typename I>
class Child : public I {
public:
    // Each child holds a reference on its buffer so the buffer outlives it; refs_ starts at 1
    // because FakeBuffer::QueryInterface hands out the new child without an AddRef.
    explicit Child(FakeBuffer* parent) : parent_(parent) { parent_->AddRef(); }
    virtual ~Child() { parent_->Release(); }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        // Forwarding means asking a child for IDirectSoundBuffer yields the buffer itself, and
        // asking for a child interface again creates another child.
        return parent_->QueryInterface(iid, out);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ULONG(InterlockedIncrement(&refs_)); }
    // Deleting at zero runs ~Child, which drops the reference on the parent buffer.
    ULONG STDMETHODCALLTYPE Release() override
    {
        const LONG left = InterlockedDecrement(&refs_);
        if (left == 0)
            delete this;
        return ULONG(left);
    }

protected:
    // Goes through FakeDirectSound::Log, which takes the world mutex, so children must not call it
    // while already holding that mutex.
    void Log(const std::string& line) { parent_->world_->Log(line); }
    FakeBuffer* parent_;
    LONG refs_ = 1;
};

class Fake3DBuffer final : public Child<IDirectSound3DBuffer> {
public:
    using Child::Child;
    // Journal prefix from the parent's number, e.g. buffer 2 gives "3d2.".
    std::string N() { return Text("3d%d.", parent_->GetNumber()); }
    // Getters are refused with E_NOTIMPL; only the setters below are recorded.
    HRESULT STDMETHODCALLTYPE GetAllParameters(LPDS3DBUFFER) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetConeAngles(LPDWORD, LPDWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetConeOrientation(D3DVECTOR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetConeOutsideVolume(LPLONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetMaxDistance(D3DVALUE*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetMinDistance(D3DVALUE*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetMode(LPDWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetPosition(D3DVECTOR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetVelocity(D3DVECTOR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetAllParameters(LPCDS3DBUFFER, DWORD) override { return E_NOTIMPL; }
    // Each setter logs its arguments and apply flag and returns DS_OK without storing anything, so
    // tests check calls only through the journal.
    HRESULT STDMETHODCALLTYPE SetConeAngles(DWORD in, DWORD out, DWORD apply) override
    {
        Log(N() + Text("SetConeAngles %lu %lu %lu", in, out, apply));
        return DS_OK;
    }
    HRESULT STDMETHODCALLTYPE SetConeOrientation(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD apply) override
    {
        Log(N() + "SetConeOrientation " + Float(x) + " " + Float(y) + " " + Float(z) + Text(" %lu", apply));
        return DS_OK;
    }
    HRESULT STDMETHODCALLTYPE SetConeOutsideVolume(LONG v, DWORD apply) override
    {
        Log(N() + Text("SetConeOutsideVolume %ld %lu", v, apply));
        return DS_OK;
    }
    HRESULT STDMETHODCALLTYPE SetMaxDistance(D3DVALUE v, DWORD apply) override
    {
        Log(N() + "SetMaxDistance " + Float(v) + Text(" %lu", apply));
        return DS_OK;
    }
    HRESULT STDMETHODCALLTYPE SetMinDistance(D3DVALUE v, DWORD apply) override
    {
        Log(N() + "SetMinDistance " + Float(v) + Text(" %lu", apply));
        return DS_OK;
    }
    HRESULT STDMETHODCALLTYPE SetMode(DWORD mode, DWORD apply) override
    {
        Log(N() + Text("SetMode %lu %lu", mode, apply));
        return DS_OK;
    }
    HRESULT STDMETHODCALLTYPE SetPosition(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD apply) override
    {
        Log(N() + "SetPosition " + Float(x) + " " + Float(y) + " " + Float(z) + Text(" %lu", apply));
        return DS_OK;
    }
    HRESULT STDMETHODCALLTYPE SetVelocity(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD apply) override
    {
        Log(N() + "SetVelocity " + Float(x) + " " + Float(y) + " " + Float(z) + Text(" %lu", apply));
        return DS_OK;
    }
};

// The listener's lines carry a fixed "listener." prefix, whichever primary buffer it was obtained
// from.
class FakeListener final : public Child<IDirectSound3DListener> {
public:
    using Child::Child;
    HRESULT STDMETHODCALLTYPE GetAllParameters(LPDS3DLISTENER) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetDistanceFactor(D3DVALUE*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetDopplerFactor(D3DVALUE*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetOrientation(D3DVECTOR*, D3DVECTOR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetPosition(D3DVECTOR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetRolloffFactor(D3DVALUE*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetVelocity(D3DVECTOR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetAllParameters(LPCDS3DLISTENER, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetDistanceFactor(D3DVALUE v, DWORD apply) override
    {
        Log("listener.SetDistanceFactor " + Float(v) + Text(" %lu", apply));
        return DS_OK;
    }
    HRESULT STDMETHODCALLTYPE SetDopplerFactor(D3DVALUE v, DWORD apply) override
    {
        Log("listener.SetDopplerFactor " + Float(v) + Text(" %lu", apply));
        return DS_OK;
    }
    HRESULT STDMETHODCALLTYPE SetOrientation(D3DVALUE a, D3DVALUE b, D3DVALUE c, D3DVALUE d, D3DVALUE e, D3DVALUE f,
                                             DWORD apply) override
    {
        Log("listener.SetOrientation " + Float(a) + " " + Float(b) + " " + Float(c) + " " + Float(d) + " " +
            Float(e) + " " + Float(f) + Text(" %lu", apply));
        return DS_OK;
    }
    HRESULT STDMETHODCALLTYPE SetPosition(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD apply) override
    {
        Log("listener.SetPosition " + Float(x) + " " + Float(y) + " " + Float(z) + Text(" %lu", apply));
        return DS_OK;
    }
    HRESULT STDMETHODCALLTYPE SetRolloffFactor(D3DVALUE v, DWORD apply) override
    {
        Log("listener.SetRolloffFactor " + Float(v) + Text(" %lu", apply));
        return DS_OK;
    }
    HRESULT STDMETHODCALLTYPE SetVelocity(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD apply) override
    {
        Log("listener.SetVelocity " + Float(x) + " " + Float(y) + " " + Float(z) + Text(" %lu", apply));
        return DS_OK;
    }
    // Logged so tests can see when deferred 3D settings are committed.
    HRESULT STDMETHODCALLTYPE CommitDeferredSettings() override
    {
        Log("listener.CommitDeferredSettings");
        return DS_OK;
    }
};

}  // namespace

// Reaches into the parent's notifications_ directly rather than through a FakeBuffer method.
class FakeNotify final : public Child<IDirectSoundNotify> {
public:
    using Child::Child;
    // Replaces the whole list instead of appending; the journal line lists the offsets, e.g.
    // "notify1.SetNotificationPositions 0 4096" for two positions.
    HRESULT STDMETHODCALLTYPE SetNotificationPositions(DWORD count, LPCDSBPOSITIONNOTIFY positions) override
    {
        // The mutex covers both the list and the journal, and the line is pushed straight onto
        // journal because Log would lock the same non-recursive std::mutex again.
        std::lock_guard<std::mutex> hold(parent_->world_->mutex);
        parent_->notifications_.clear();
        std::string line = Text("notify%d.SetNotificationPositions", parent_->GetNumber());
        for (DWORD i = 0; i < count; ++i) {
            parent_->notifications_.push_back({positions[i].dwOffset, positions[i].hEventNotify});
            line += Text(" %lu", positions[i].dwOffset);
        }
        parent_->world_->journal.push_back(line);
        return DS_OK;
    }
};

namespace {

// One device per world; every successful DirectSoundCreate returns this same object.
class FakeDevice final : public IDirectSound {
public:
    explicit FakeDevice(FakeDirectSound* world) : world_(world) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        // Only IUnknown and IDirectSound are answered; any other interface fails with *out
        // cleared.
        if (iid == IID_IUnknown || iid == IID_IDirectSound) {
            AddRef();
            *out = this;
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // refs_ starts at 0 and FakeCreate adds the first reference; at zero Release logs
    // "device.Release" but does not delete, because the world destructor owns the device.
    ULONG STDMETHODCALLTYPE AddRef() override { return ULONG(InterlockedIncrement(&refs_)); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const LONG left = InterlockedDecrement(&refs_);
        if (left == 0)
            world_->Log("device.Release");
        return ULONG(left);
    }
    // The request is journaled before any check, so refused creations still appear; the checks run
    // in order: struct size, refused location, then primary 3D.
    HRESULT STDMETHODCALLTYPE CreateSoundBuffer(LPCDSBUFFERDESC desc, LPDIRECTSOUNDBUFFER* out, LPUNKNOWN) override
    {
        *out = nullptr;
        // Only the location bits are kept, and refusedLocations matches the exact combination: an
        // entry for DSBCAPS_LOCHARDWARE does not refuse LOCHARDWARE|LOCDEFER, and a request with
        // no location bit is never refused.
        const DWORD location = desc->dwFlags & (DSBCAPS_LOCHARDWARE | DSBCAPS_LOCSOFTWARE | DSBCAPS_LOCDEFER);
        world_->Log(Text("device.CreateSoundBuffer size %lu flags 0x%lx bytes %lu", desc->dwSize, desc->dwFlags,
                         desc->dwBufferBytes));
        if (desc->dwSize != sizeof(DSBUFFERDESC))
            return DSERR_INVALIDPARAM;
        if (location && world_->refusedLocations.count(location))
            return E_NOTIMPL;
        if ((desc->dwFlags & DSBCAPS_PRIMARYBUFFER) && (desc->dwFlags & DSBCAPS_CTRL3D) && world_->primary3DFails)
            return DSERR_CONTROLUNAVAIL;
        // Zero-filled and shared, so a duplicate made later sees and writes the same bytes.
        auto memory = std::make_shared<std::vector<uint8_t>>(desc->dwBufferBytes, uint8_t(0));
        std::lock_guard<std::mutex> hold(world_->mutex);
        // The number is the index in buffers, so the first buffer is 0; the world keeps the
        // pointer until its destructor.
        auto* buffer = new FakeBuffer(world_, int(world_->buffers.size()), *desc, memory);
        world_->buffers.push_back(buffer);
        // live counts buffers whose references have not yet reached zero; Release lowers it.
        ++world_->live;
        *out = buffer;
        return DS_OK;
    }
    // The caller's dwSize is logged; on a configured failure the caps are left untouched,
    // otherwise only dwFlags is filled.
    HRESULT STDMETHODCALLTYPE GetCaps(LPDSCAPS caps) override
    {
        world_->Log(Text("device.GetCaps size %lu", caps->dwSize));
        if (FAILED(world_->capsResult))
            return world_->capsResult;
        caps->dwFlags = world_->capsFlags;
        return DS_OK;
    }
    // original must be a FakeBuffer; duplicatesLeft is a budget, e.g. with 1 the first call
    // succeeds and the second returns DSERR_OUTOFMEMORY.
    HRESULT STDMETHODCALLTYPE DuplicateSoundBuffer(LPDIRECTSOUNDBUFFER original, LPDIRECTSOUNDBUFFER* out) override
    {
        *out = nullptr;
        auto* from = static_cast<FakeBuffer*>(original);
        // Logged before taking the mutex because Log locks it itself.
        world_->Log(Text("device.DuplicateSoundBuffer %d", from->GetNumber()));
        std::lock_guard<std::mutex> hold(world_->mutex);
        if (world_->duplicatesLeft <= 0)
            return DSERR_OUTOFMEMORY;
        --world_->duplicatesLeft;
        DSBUFFERDESC desc;
        ZeroMemory(&desc, sizeof(desc));
        desc.dwSize = sizeof(desc);
        desc.dwFlags = from->GetFlags();
        desc.dwBufferBytes = DWORD(from->memory_->size());
        // A local is safe to point at, because the FakeBuffer constructor copies *lpwfxFormat
        // before this call returns.
        WAVEFORMATEX format = from->GetFormatCopy();
        desc.lpwfxFormat = &format;
        // Passing from->memory_ shares the bytes rather than copying them.
        auto* buffer = new FakeBuffer(world_, int(world_->buffers.size()), desc, from->memory_);
        world_->buffers.push_back(buffer);
        ++world_->live;
        *out = buffer;
        return DS_OK;
    }
    // Returns the configured cooperativeResult so tests can make this step fail.
    HRESULT STDMETHODCALLTYPE SetCooperativeLevel(HWND, DWORD level) override
    {
        world_->Log(Text("device.SetCooperativeLevel %lu", level));
        return world_->cooperativeResult;
    }
    HRESULT STDMETHODCALLTYPE Compact() override { return DS_OK; }
    HRESULT STDMETHODCALLTYPE GetSpeakerConfig(LPDWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetSpeakerConfig(DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Initialize(LPCGUID) override { return DS_OK; }

private:
    FakeDirectSound* world_;
    LONG refs_ = 0;
};

// Stands in for DirectSoundCreate: logs, then returns createResult on failure or the world's
// device with one more reference.
HRESULT WINAPI FakeCreate(LPCGUID, LPDIRECTSOUND* out, LPUNKNOWN)
{
    *out = nullptr;
    if (!g_world)
        return DSERR_NODRIVER;
    g_world->Log("DirectSoundCreate");
    if (FAILED(g_world->createResult))
        return g_world->createResult;
    g_world->device->AddRef();
    *out = g_world->device;
    return DS_OK;
}

// Reports a non-default device first, then the primary driver with a null GUID, but only if the
// callback returned nonzero to go on.
HRESULT WINAPI FakeEnumerate(LPDSENUMCALLBACKA callback, LPVOID context)
{
    static GUID other = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    if (callback(&other, "Other device", "other.drv", context))
        callback(nullptr, "Primary Sound Driver", "fake.drv", context);
    return DS_OK;
}

// The API table Install hands to kevra::DsndSetApi.
const kevra::DsndApi kFakeApi = {FakeCreate, FakeEnumerate};

}  // namespace

FakeDirectSound::FakeDirectSound() { device = new FakeDevice(this); }

// Uninstalls only when this world is the installed one, then deletes every buffer ever created,
// released or not, since Release never deletes them.
FakeDirectSound::~FakeDirectSound()
{
    if (g_world == this)
        Install(nullptr);
    for (FakeBuffer* buffer : buffers)
        delete buffer;
    delete static_cast<FakeDevice*>(device);
}

// Passing nullptr clears both g_world and the library's API table.
void Install(FakeDirectSound* world)
{
    g_world = world;
    kevra::DsndSetApi(world ? &kFakeApi : nullptr);
}

void FakeDirectSound::Log(const std::string& line)
{
    std::lock_guard<std::mutex> hold(mutex);
    journal.push_back(line);
}

// Returns a copy so tests can inspect it while other threads keep logging.
std::vector<std::string> FakeDirectSound::Journal()
{
    std::lock_guard<std::mutex> hold(mutex);
    return journal;
}

void FakeDirectSound::ClearJournal()
{
    std::lock_guard<std::mutex> hold(mutex);
    journal.clear();
}

std::vector<Write> FakeDirectSound::Writes()
{
    std::lock_guard<std::mutex> hold(mutex);
    return writes;
}

void FakeDirectSound::ClearWrites()
{
    std::lock_guard<std::mutex> hold(mutex);
    writes.clear();
}

// Looks up by creation number; an out-of-range number yields nullptr.
FakeBuffer* FakeDirectSound::GetBuffer(int number)
{
    std::lock_guard<std::mutex> hold(mutex);
    return number >= 0 && number < int(buffers.size()) ? buffers[size_t(number)] : nullptr;
}

int FakeDirectSound::GetBufferCount()
{
    std::lock_guard<std::mutex> hold(mutex);
    return int(buffers.size());
}

int FakeDirectSound::GetLiveBufferCount()
{
    std::lock_guard<std::mutex> hold(mutex);
    return live;
}

// Scans from the newest buffer, so the most recently created buffer with position notifications
// wins.
FakeBuffer* FakeDirectSound::GetStreamBuffer()
{
    std::lock_guard<std::mutex> hold(mutex);
    for (auto it = buffers.rbegin(); it != buffers.rend(); ++it)
        if ((*it)->GetFlags() & DSBCAPS_CTRLPOSITIONNOTIFY)
            return *it;
    return nullptr;
}

// Joins the 16-bit little-endian samples of each write to this buffer in order; the first write
// gives only half its bytes, e.g. 8192 bytes yield 2048 samples. Values are unsigned, so bytes FF
// FF become 65535, not -1.
std::vector<int> FakeDirectSound::StreamedSamples(FakeBuffer* buffer)
{
    std::vector<int> out;
    bool first = true;
    for (const Write& w : Writes()) {
        if (w.buffer != buffer->GetNumber())
            continue;
        const size_t bytes = first ? w.bytes.size() / 2 : w.bytes.size();
        first = false;
        // i + 1 < bytes drops a trailing odd byte.
        for (size_t i = 0; i + 1 < bytes; i += 2)
            out.push_back(w.bytes[i] | w.bytes[i + 1] << 8);
    }
    return out;
}

// Fires notifications 0, 1, 0, 1, ... up to limit times, stopping once the buffer stops playing.
std::vector<int> FakeDirectSound::PlayStreamToItsEnd(FakeBuffer* buffer, int limit)
{
    for (int i = 0; i < limit && buffer->IsPlaying(); ++i) {
        const size_t before = Writes().size();
        // Firing an index with no registered event does nothing, so the wait below then runs to
        // its limit.
        buffer->Fire(i & 1);
        // Either a write or the end follows each notification.
        for (int k = 0; k < 2500 && Writes().size() == before && buffer->IsPlaying(); ++k)
            Sleep(2);
    }
    return StreamedSamples(buffer);
}

// The format is copied only when the description carries one.
FakeBuffer::FakeBuffer(FakeDirectSound* world, int number, const DSBUFFERDESC& desc,
                       std::shared_ptr<std::vector<uint8_t>> memory)
    : world_(world), memory_(std::move(memory)), number_(number), flags_(desc.dwFlags)
{
    if (desc.lpwfxFormat)
        format_ = *desc.lpwfxFormat;
}

FakeBuffer::~FakeBuffer() = default;

// Journal prefix, e.g. "buffer3.".
std::string FakeBuffer::Name() const { return Text("buffer%d.", number_); }

// GetCurrentPosition reports this value as both the play and the write cursor.
void FakeBuffer::SetPlayCursor(DWORD cursor)
{
    std::lock_guard<std::mutex> hold(world_->mutex);
    cursor_ = cursor;
}

void FakeBuffer::SetStatusFails(bool fails)
{
    std::lock_guard<std::mutex> hold(world_->mutex);
    statusFails_ = fails;
}

void FakeBuffer::SetLost(bool lost)
{
    std::lock_guard<std::mutex> hold(world_->mutex);
    lost_ = lost;
}

// The next count Lock calls fail with DSERR_BUFFERLOST; they are still journaled.
void FakeBuffer::SetLockFails(int count)
{
    std::lock_guard<std::mutex> hold(world_->mutex);
    lockFails_ = count;
}

bool FakeBuffer::IsPlaying()
{
    std::lock_guard<std::mutex> hold(world_->mutex);
    return playing_;
}

// Reports true only while the buffer is also playing, matching GetStatus.
bool FakeBuffer::IsLooping()
{
    std::lock_guard<std::mutex> hold(world_->mutex);
    return playing_ && looping_;
}

// Returns a copy of the bytes, shared with any duplicates.
std::vector<uint8_t> FakeBuffer::Memory()
{
    std::lock_guard<std::mutex> hold(world_->mutex);
    return *memory_;
}

std::vector<Notification> FakeBuffer::Notifications()
{
    std::lock_guard<std::mutex> hold(world_->mutex);
    return notifications_;
}

// The event is read under the mutex and signalled after releasing it; an out-of-range index or a
// null event does nothing.
void FakeBuffer::Fire(int index)
{
    HANDLE event = nullptr;
    {
        std::lock_guard<std::mutex> hold(world_->mutex);
        if (index >= 0 && index < int(notifications_.size()))
            event = notifications_[size_t(index)].event;
    }
    if (event)
        SetEvent(event);
}

// Each 3D, listener or notify request creates a new child: 3D needs CTRL3D on a non-primary
// buffer, the listener needs CTRL3D on the primary buffer, notify needs CTRLPOSITIONNOTIFY; the
// world's fail switches return E_NOINTERFACE.
HRESULT FakeBuffer::QueryInterface(REFIID iid, void** out)
{
    *out = nullptr;
    if (iid == IID_IUnknown || iid == IID_IDirectSoundBuffer) {
        AddRef();
        *out = static_cast<IDirectSoundBuffer*>(this);
        return S_OK;
    }
    if (iid == IID_IDirectSound3DBuffer && (flags_ & DSBCAPS_CTRL3D) && !(flags_ & DSBCAPS_PRIMARYBUFFER)) {
        if (world_->buffer3DFails)
            return E_NOINTERFACE;
        *out = static_cast<IDirectSound3DBuffer*>(new Fake3DBuffer(this));
        return S_OK;
    }
    if (iid == IID_IDirectSound3DListener && (flags_ & DSBCAPS_PRIMARYBUFFER) && (flags_ & DSBCAPS_CTRL3D)) {
        if (world_->listenerFails)
            return E_NOINTERFACE;
        *out = static_cast<IDirectSound3DListener*>(new FakeListener(this));
        return S_OK;
    }
    if (iid == IID_IDirectSoundNotify && (flags_ & DSBCAPS_CTRLPOSITIONNOTIFY)) {
        if (world_->notifyFails)
            return E_NOINTERFACE;
        *out = static_cast<IDirectSoundNotify*>(new FakeNotify(this));
        return S_OK;
    }
    return E_NOINTERFACE;
}

ULONG FakeBuffer::AddRef() { return ULONG(InterlockedIncrement(&refs_)); }

// At zero the release is journaled, released_ is set and live drops, but the object stays for
// later inspection; calls past zero report 0 and do not lower live again.
ULONG FakeBuffer::Release()
{
    const LONG left = InterlockedDecrement(&refs_);
    if (left == 0) {
        std::lock_guard<std::mutex> hold(world_->mutex);
        world_->journal.push_back(Name() + "Release");
        released_ = true;
        --world_->live;
    }
    return ULONG(left < 0 ? 0 : left);
}

HRESULT FakeBuffer::GetCaps(LPDSBCAPS) { return E_NOTIMPL; }

// Either pointer may be null; both cursors get the same value.
HRESULT FakeBuffer::GetCurrentPosition(LPDWORD play, LPDWORD write)
{
    std::lock_guard<std::mutex> hold(world_->mutex);
    if (play)
        *play = cursor_;
    if (write)
        *write = cursor_;
    return DS_OK;
}

HRESULT FakeBuffer::GetFormat(LPWAVEFORMATEX, DWORD, LPDWORD) { return E_NOTIMPL; }
HRESULT FakeBuffer::GetVolume(LPLONG) { return E_NOTIMPL; }
HRESULT FakeBuffer::GetPan(LPLONG) { return E_NOTIMPL; }
HRESULT FakeBuffer::GetFrequency(LPDWORD) { return E_NOTIMPL; }

// A configured failure returns DSERR_GENERIC with *status unset; LOOPING is only reported together
// with PLAYING, and BUFFERLOST is independent of both.
HRESULT FakeBuffer::GetStatus(LPDWORD status)
{
    std::lock_guard<std::mutex> hold(world_->mutex);
    if (statusFails_)
        return DSERR_GENERIC;
    *status = (playing_ ? DSBSTATUS_PLAYING : 0) | (playing_ && looping_ ? DSBSTATUS_LOOPING : 0) |
              (lost_ ? DSBSTATUS_BUFFERLOST : 0);
    return DS_OK;
}

// Buffers come already set up from CreateSoundBuffer, so a second initialization is refused.
HRESULT FakeBuffer::Initialize(LPDIRECTSOUND, LPCDSBUFFERDESC) { return DSERR_ALREADYINITIALIZED; }

// Journaled before the failure countdown, so failed locks appear too; a lock past the end wraps,
// e.g. size 8192, offset 6144, bytes 4096 give 2048 bytes at 6144 and 2048 at the start.
HRESULT FakeBuffer::Lock(DWORD offset, DWORD bytes, LPVOID* p1, LPDWORD n1, LPVOID* p2, LPDWORD n2, DWORD flags)
{
    std::lock_guard<std::mutex> hold(world_->mutex);
    world_->journal.push_back(Name() + Text("Lock %lu %lu 0x%lx", offset, bytes, flags));
    if (lockFails_ > 0) {
        --lockFails_;
        return DSERR_BUFFERLOST;
    }
    const DWORD size = DWORD(memory_->size());
    if (flags & DSBLOCK_ENTIREBUFFER) {
        offset = 0;
        bytes = size;
    }
    // offset equal to size passes and leaves an empty first part.
    if (offset > size || bytes > size)
        return DSERR_INVALIDPARAM;
    // Unlock stamps its Write with this offset.
    lockOffset_ = offset;
    const DWORD first = bytes < size - offset ? bytes : size - offset;
    *p1 = memory_->data() + offset;
    *n1 = first;
    if (p2)
        *p2 = bytes > first ? memory_->data() : nullptr;
    if (n2)
        *n2 = bytes - first;
    return DS_OK;
}

// The play cursor is left as it was; looping follows only this call's flags.
HRESULT FakeBuffer::Play(DWORD, DWORD priority, DWORD flags)
{
    std::lock_guard<std::mutex> hold(world_->mutex);
    world_->journal.push_back(Name() + Text("Play %lu 0x%lx", priority, flags));
    playing_ = true;
    looping_ = flags & DSBPLAY_LOOPING;
    return DS_OK;
}

HRESULT FakeBuffer::SetCurrentPosition(DWORD position)
{
    std::lock_guard<std::mutex> hold(world_->mutex);
    world_->journal.push_back(Name() + Text("SetCurrentPosition %lu", position));
    cursor_ = position;
    return DS_OK;
}

// The format is logged but not stored; the result is the world's setFormatResult, and Log is used
// because no mutex is held here.
HRESULT FakeBuffer::SetFormat(LPCWAVEFORMATEX format)
{
    world_->Log(Name() + Text("SetFormat %u %u %lu %lu %u %u %u", format->wFormatTag, format->nChannels,
                              format->nSamplesPerSec, format->nAvgBytesPerSec, format->nBlockAlign,
                              format->wBitsPerSample, format->cbSize));
    return world_->setFormatResult;
}

HRESULT FakeBuffer::SetVolume(LONG) { return E_NOTIMPL; }
HRESULT FakeBuffer::SetPan(LONG) { return E_NOTIMPL; }
HRESULT FakeBuffer::SetFrequency(DWORD) { return E_NOTIMPL; }

// Stopping leaves the cursor where it was.
HRESULT FakeBuffer::Stop()
{
    std::lock_guard<std::mutex> hold(world_->mutex);
    world_->journal.push_back(Name() + "Stop");
    playing_ = false;
    return DS_OK;
}

// One Write is recorded per Unlock, holding both parts joined in order and copied from the
// buffer's memory at this moment; a null first pointer gives an empty first part.
HRESULT FakeBuffer::Unlock(LPVOID p1, DWORD n1, LPVOID p2, DWORD n2)
{
    std::lock_guard<std::mutex> hold(world_->mutex);
    world_->journal.push_back(Name() + Text("Unlock %lu %lu", n1, n2));
    Write write{number_, lockOffset_, {}};
    if (p1)
        write.bytes.assign(static_cast<uint8_t*>(p1), static_cast<uint8_t*>(p1) + n1);
    if (p2)
        write.bytes.insert(write.bytes.end(), static_cast<uint8_t*>(p2), static_cast<uint8_t*>(p2) + n2);
    world_->writes.push_back(std::move(write));
    return DS_OK;
}

// Clears only the lost flag; the contents and the playing state are untouched.
HRESULT FakeBuffer::Restore()
{
    std::lock_guard<std::mutex> hold(world_->mutex);
    world_->journal.push_back(Name() + "Restore");
    lost_ = false;
    return DS_OK;
}

}  // namespace fakedsound
