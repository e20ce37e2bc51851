// The wave reader: picks the container's decoder and checks the order of calls.
#include "audio/wave/dwave.h"

#include <cmath>
#include <cstring>

#include "audio/wave/wavefileinput.h"
#include "base/ddebuglog.h"
#include "base/dpath.h"
#include "base/dstring.h"

namespace kevra {

namespace {

// Tried in this order on anything but a RIFF WAVE.
constexpr WaveOpener kOpeners[] = {WaveOpenAvi, WaveOpenMp3, WaveOpenOgg};

}  // namespace

DWave::DWave() = default;

DWave::~DWave() { Close(); }

// Open on a wave that is already open fails and leaves the wave as it was.
bool DWave::Open(const DFile& file)
{
    if (opened_)
        return false;
    return OpenInput(std::make_unique<WaveFileInput>(file), file.GetName());
}

bool DWave::OpenFile(const char* name, const char* base)
{
    if (opened_ || !name)
        return false;
    DString path;
    // name resolves against base, or against an empty base when none is given.
    if (!DpathResolve(name, base ? base : "", &path))
        return false;
    DFile file;
    if (!file.Open(path.GetChars(), DFILE_READ))
        return false;
    return Open(file);
}

bool DWave::OpenInput(std::unique_ptr<WaveInput> input, const char* name)
{
    if (opened_ || !input)
        return false;
    input_ = std::move(input);
    name_ = name ? name : "";
    begun_ = false;
    uint8_t head[12];
    // Only the first 12 bytes choose the decoder: "RIFF" at 0 and "WAVE" at 8. A short read leaves
    // decoder_ empty, and the open fails.
    if (input_->ReadAt(0, head, 12)) {
        if (std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WAVE", 4) == 0) {
            // A damaged RIFF WAVE is not tried as anything else.
            decoder_ = WaveOpenRiffWave(*input_, name_.c_str());
        } else {
            // The first opener that returns a decoder wins.
            for (WaveOpener open : kOpeners)
                if ((decoder_ = open(*input_, name_.c_str())))
                    break;
        }
    }
    if (!decoder_) {
        // Close drops the input taken above, and opened_ stays false.
        Close();
        return false;
    }
    opened_ = true;
    return true;
}

void DWave::LogNotBegun() { g_debugLog << "[DWave] Run BeginDecode before Read '" << name_.c_str() << "'\r\n"; }

bool DWave::Close()
{
    const bool wasOpen = opened_;
    // A running decode is ended first, so the decoder gets EndDecode before it is destroyed.
    if (begun_)
        EndDecode();
    decoder_.reset();
    input_.reset();
    opened_ = false;
    begun_ = false;
    return wasOpen;
}

const WaveFormat& DWave::GetFormat() const
{
    // Without a decoder, a shared zero format is returned, and all its rates are zero.
    static const WaveFormat kNone{};
    return decoder_ ? decoder_->GetFormat() : kNone;
}

void DWave::Rewind()
{
    if (decoder_)
        decoder_->Rewind();
}

bool DWave::BeginDecode()
{
    // decoder_ exists whenever opened_ is true, so the short-circuit never dereferences a null
    // decoder.
    if (!opened_ || begun_ || !decoder_->BeginDecode())
        return false;
    begun_ = true;
    return true;
}

bool DWave::EndDecode()
{
    if (!begun_)
        return false;
    begun_ = false;
    decoder_->EndDecode();
    return true;
}

int32_t DWave::Read(void* buffer, int32_t count)
{
    if (!opened_)
        return -1;
    // A Read before BeginDecode logs and returns -1, as on a closed wave. DsndWaveList counts
    // either result as a miss.
    if (!begun_) {
        LogNotBegun();
        return -1;
    }
    // A zero or negative count returns 0 without reaching the decoder.
    if (count <= 0)
        return 0;
    return decoder_->Read(static_cast<uint8_t*>(buffer), uint32_t(count));
}

void DWave::Seek(float seconds)
{
    if (!opened_)
        return;
    if (!begun_) {
        LogNotBegun();
        return;
    }
    // Only positive, finite times seek; 0, negative and NaN values are ignored, so a loop start of
    // 0 never moves the decoder.
    if (seconds > 0.0f && std::isfinite(seconds))
        decoder_->Seek(seconds);
}

}  // namespace kevra
