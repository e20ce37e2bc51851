// Fuzzer of the Standard MIDI File loader and of the sequencer's event parser:
// each input is loaded as a song and, when it loads, played on the recording
// output for a bounded number of ticks with a loop start, a fade and a skip.
#include <cstddef>
#include <cstdint>

#include "audio/midi/dmidiout.h"
#include "audio/midi/dmidirecorder.h"
#include "audio/midi/dmidiseq.h"
#include "base/dfile.h"

using namespace kevra;

namespace {

class FuzzSequencer : public DMidiSequencer {
public:
    void OnFadeOutEnd(uint32_t) override {}
    void OnFadeInEnd(uint32_t) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > (1u << 20))
        return 0;
    static bool installed = false;
    if (!installed) {
        DMidiRecorder::Get().Install();
        installed = true;
    }
    DMidiRecorder::Get().ClearRecords();

    DFile file;
    if (!file.OpenMemory(int32_t(size), DFILE_READ | DFILE_WRITE) ||
        file.Write(data, int32_t(size)) != int32_t(size) || !file.Seek(DFILE_SEEK_SET, 0))
        return 0;
    DRefPtr<DMidiSong> song;
    song.Create(1);
    const int32_t repeat = int32_t(data[0] % 3) - 1;
    if (!song->Load(file, repeat, 1000 * (data[size - 1] % 4), data[0] & 1))
        return 0;

    DMidiHandle handle = nullptr;
    DMidiGetOutApi().open(&handle, 0);
    DMidiOut out;
    out.Attach(handle);
    FuzzSequencer seq;
    seq.Attach(&out);
    if (!seq.PlaySong(song))
        return 0;
    seq.Skip(data[size / 2]);
    seq.BeginFadeOut(500);
    for (int tick = 0; tick < 400; ++tick) {
        if (!seq.Tick(tick < 200 ? 10 : 997))
            break;
        if (tick % 64 == 0)
            DMidiRecorder::Get().ClearRecords();
    }
    seq.Detach();
    return 0;
}
