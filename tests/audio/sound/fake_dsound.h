// A recording DirectSound for the sound unit's tests: a device, buffers
// (with duplicates sharing their memory), 3D buffers, a listener and position
// notifications behind the real interfaces. Every call goes to a journal;
// statuses, cursors, refusals and lost buffers are scripted by the test, and
// the test fires the notifications, so stream runs are deterministic.
#ifndef KS_TESTS_AUDIO_SOUND_FAKE_DSOUND_H
#define KS_TESTS_AUDIO_SOUND_FAKE_DSOUND_H

#include <windows.h>
#include <mmreg.h>
#include <dsound.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace fakedsound {

class FakeBuffer;

// One copy into a buffer: where, and the bytes as they were at Unlock.
struct Write {
    int buffer;  // the buffer's number (in order of creation, duplicates included)
    uint32_t offset;
    std::vector<uint8_t> bytes;
};

struct Notification {
    DWORD offset;
    HANDLE event;
};

// The scripted world and its journal. One at a time: Install makes it the
// one DirectSoundCreate reaches.
class FakeDirectSound {
public:
    FakeDirectSound();
    ~FakeDirectSound();

    // The device's answers.
    HRESULT createResult = DS_OK;
    DWORD capsFlags = 0xF5F;  // what Wine reports here: 16-bit primary and secondary, no emulation
    HRESULT capsResult = DS_OK;
    HRESULT cooperativeResult = DS_OK;
    HRESULT setFormatResult = DS_OK;
    bool listenerFails = false;
    bool primary3DFails = false;
    bool notifyFails = false;
    std::set<DWORD> refusedLocations;  // DSBCAPS_LOC* flags CreateSoundBuffer refuses
    int duplicatesLeft = 1 << 30;      // DuplicateSoundBuffer fails once this reaches 0
    bool buffer3DFails = false;

    std::vector<std::string> Journal();
    void ClearJournal();
    std::vector<Write> Writes();
    void ClearWrites();
    void Log(const std::string& line);

    // Buffers made so far (0 is the primary when one was made first).
    FakeBuffer* GetBuffer(int number);
    int GetBufferCount();
    int GetLiveBufferCount();
    // The last secondary buffer made with CTRLPOSITIONNOTIFY (a stream's).
    FakeBuffer* GetStreamBuffer();
    // The 16-bit samples copied into a stream's buffer, in order. The first
    // write locks the whole buffer but fills only its first half; the second
    // half gets the next second at the notification for offset 0, which
    // comes as soon as the buffer plays.
    std::vector<int> StreamedSamples(FakeBuffer* buffer);
    // Fires a stream buffer's notifications in turn, each once the write the
    // last one caused is done, until the stream stops its buffer at its end
    // (at most limit); then its StreamedSamples.
    std::vector<int> PlayStreamToItsEnd(FakeBuffer* buffer, int limit = 50);

    // Internal, for the fake's objects.
    std::mutex mutex;
    std::vector<FakeBuffer*> buffers;  // every buffer ever made (kept until the world goes)
    std::vector<std::string> journal;
    std::vector<Write> writes;
    int live = 0;
    IDirectSound* device = nullptr;
};

// Makes world the one DirectSoundCreate gives (null: the system's again).
void Install(FakeDirectSound* world);

// Whether the journal holds the line.
inline bool Has(const std::vector<std::string>& journal, const std::string& line)
{
    return std::find(journal.begin(), journal.end(), line) != journal.end();
}

// The journal's lines that begin with prefix.
inline int Count(const std::vector<std::string>& journal, const std::string& prefix)
{
    return int(std::count_if(journal.begin(), journal.end(),
                             [&](const std::string& l) { return l.compare(0, prefix.size(), prefix) == 0; }));
}

class FakeBuffer final : public IDirectSoundBuffer {
public:
    FakeBuffer(FakeDirectSound* world, int number, const DSBUFFERDESC& desc, std::shared_ptr<std::vector<uint8_t>> memory);
    ~FakeBuffer();

    // The test's side.
    void SetPlayCursor(DWORD cursor);
    void SetStatusFails(bool fails);
    void SetLost(bool lost);
    void SetLockFails(int count);
    bool IsPlaying();
    bool IsLooping();
    std::vector<uint8_t> Memory();
    std::vector<Notification> Notifications();
    // Signals the notification at index (0: offset 0, 1: the half).
    void Fire(int index);
    DWORD GetFlags() const { return flags_; }
    int GetNumber() const { return number_; }
    WAVEFORMATEX GetFormatCopy() const { return format_; }

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    // IDirectSoundBuffer
    HRESULT STDMETHODCALLTYPE GetCaps(LPDSBCAPS caps) override;
    HRESULT STDMETHODCALLTYPE GetCurrentPosition(LPDWORD play, LPDWORD write) override;
    HRESULT STDMETHODCALLTYPE GetFormat(LPWAVEFORMATEX format, DWORD size, LPDWORD written) override;
    HRESULT STDMETHODCALLTYPE GetVolume(LPLONG volume) override;
    HRESULT STDMETHODCALLTYPE GetPan(LPLONG pan) override;
    HRESULT STDMETHODCALLTYPE GetFrequency(LPDWORD frequency) override;
    HRESULT STDMETHODCALLTYPE GetStatus(LPDWORD status) override;
    HRESULT STDMETHODCALLTYPE Initialize(LPDIRECTSOUND device, LPCDSBUFFERDESC desc) override;
    HRESULT STDMETHODCALLTYPE Lock(DWORD offset, DWORD bytes, LPVOID* p1, LPDWORD n1, LPVOID* p2, LPDWORD n2,
                                   DWORD flags) override;
    HRESULT STDMETHODCALLTYPE Play(DWORD reserved, DWORD priority, DWORD flags) override;
    HRESULT STDMETHODCALLTYPE SetCurrentPosition(DWORD position) override;
    HRESULT STDMETHODCALLTYPE SetFormat(LPCWAVEFORMATEX format) override;
    HRESULT STDMETHODCALLTYPE SetVolume(LONG volume) override;
    HRESULT STDMETHODCALLTYPE SetPan(LONG pan) override;
    HRESULT STDMETHODCALLTYPE SetFrequency(DWORD frequency) override;
    HRESULT STDMETHODCALLTYPE Stop() override;
    HRESULT STDMETHODCALLTYPE Unlock(LPVOID p1, DWORD n1, LPVOID p2, DWORD n2) override;
    HRESULT STDMETHODCALLTYPE Restore() override;

    FakeDirectSound* world_;
    std::shared_ptr<std::vector<uint8_t>> memory_;

private:
    std::string Name() const;

    int number_;
    LONG refs_ = 1;
    DWORD flags_;
    WAVEFORMATEX format_{};
    bool playing_ = false;
    bool looping_ = false;
    bool statusFails_ = false;
    bool lost_ = false;
    int lockFails_ = 0;
    DWORD cursor_ = 0;
    DWORD lockOffset_ = 0;
    std::vector<Notification> notifications_;
    bool released_ = false;
    friend class FakeNotify;
};

}  // namespace fakedsound

#endif
