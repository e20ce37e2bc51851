// libmpg123 as the reference decoder (see mpa_reference.h).
#include "tests/audio/mpeg/mpa_reference.h"

#include <mpg123.h>

#include <cstring>

namespace mpatest {

namespace {

// Constructing this object calls mpg123_init. Each entry point holds a function-local static of
// it, so initialisation runs before that function first uses the library.
struct Library {
    Library() { mpg123_init(); }
};

}  // namespace

std::vector<std::string> Mpg123Decoders()
{
    static Library library;
    std::vector<std::string> names;
    // The list ends at a null entry. The loop also stops at once if the list pointer itself is
    // null.
    for (const char** d = mpg123_supported_decoders(); d && *d; ++d)
        names.push_back(*d);
    return names;
}

bool DecodeWithMpg123(const Bytes& stream, Pcm* pcm, const char* decoder)
{
    static Library library;
    int error = 0;
    mpg123_handle* handle = mpg123_new(decoder, &error);
    if (!handle)
        return false;
    // Gapless trimming is turned off, so encoder delay and padding stay in the output. The decode
    // then starts at the first frame, as DecodeStream's does.
    mpg123_param(handle, MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0.0);
    mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
    // Every output format is cleared first, then only signed 16-bit mono or stereo is allowed at
    // the nine rates. The bytes read back can therefore be copied straight into int16_t samples.
    mpg123_format_none(handle);
    static const long kRates[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};
    for (long rate : kRates)
        mpg123_format(handle, rate, MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    // The whole stream is fed at once. The read loop below then runs until the library reports
    // that it needs more input.
    bool ok = mpg123_open_feed(handle) == MPG123_OK &&
              mpg123_feed(handle, stream.data(), stream.size()) == MPG123_OK;
    pcm->samples.clear();
    std::vector<unsigned char> buffer(1 << 16);
    while (ok) {
        size_t done = 0;
        const int result = mpg123_read(handle, buffer.data(), buffer.size(), &done);
        if (done) {
            const size_t base = pcm->samples.size();
            pcm->samples.resize(base + done / 2);
            std::memcpy(pcm->samples.data() + base, buffer.data(), done / 2 * 2);
        }
        // The first frame reports NEW_FORMAT, and its rate and channels go into pcm. Continuing
        // keeps reading, and any samples already returned were copied above.
        if (result == MPG123_NEW_FORMAT) {
            long rate = 0;
            int channels = 0, encoding = 0;
            mpg123_getformat(handle, &rate, &channels, &encoding);
            pcm->rate = int(rate);
            pcm->channels = channels;
            continue;
        }
        // Running out of input ends the loop with ok still true. Any other non-OK result makes the
        // call return false.
        if (result == MPG123_NEED_MORE || result == MPG123_DONE)
            break;
        if (result != MPG123_OK)
            ok = false;
    }
    mpg123_delete(handle);
    return ok;
}

}  // namespace mpatest
