// Ogg Vorbis files made in memory through libvorbisenc and libogg.
#include "tests/audio/wave/ogg_vorbis_writer.h"

#include <cmath>
#include <string>

#include <vorbis/vorbisenc.h>

namespace wavetest {

namespace {

// Copies a page's header and then its body, which is the order a page takes in an Ogg file.
void Append(std::vector<uint8_t>& out, const ogg_page& page) {
    out.insert(out.end(), page.header, page.header + page.header_len);
    out.insert(out.end(), page.body, page.body + page.body_len);
}

}  // namespace

std::vector<uint8_t> OggVorbis(int channels, long rate, int frames, float quality, int serial,
                               int comments) {
    std::vector<uint8_t> out;
    vorbis_info info;
    vorbis_info_init(&info);
    // When the encoder refuses the format, the info is cleared and an empty vector is returned
    // before anything else has been set up.
    if (vorbis_encode_init_vbr(&info, channels, rate, quality) != 0) {
        vorbis_info_clear(&info);
        return out;
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    for (int i = 0; i < comments; ++i)
        vorbis_comment_add_tag(&comment, "TITLE", ("seed " + std::to_string(i)).c_str());
    vorbis_dsp_state dsp;
    vorbis_block block;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, serial);

    ogg_packet header, commentHeader, codeHeader;
    // The three header packets are flushed onto pages of their own before any audio, as a Vorbis
    // stream expects.
    vorbis_analysis_headerout(&dsp, &comment, &header, &commentHeader, &codeHeader);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &commentHeader);
    ogg_stream_packetin(&stream, &codeHeader);
    ogg_page page;
    while (ogg_stream_flush(&stream, &page))
        Append(out, page);

    // Pulls every block the analysis has ready and turns each into packets; pages are appended
    // only when libogg has filled one.
    auto drain = [&] {
        ogg_packet packet;
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page))
                    Append(out, page);
            }
        }
    };
    for (int done = 0; done < frames;) {
        // Input goes in as pieces of at most 1024 frames, so 3000 frames go in as 1024, 1024 and
        // 952.
        const int n = frames - done < 1024 ? frames - done : 1024;
        float** buffer = vorbis_analysis_buffer(&dsp, n);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < n; ++i)
                buffer[c][i] = 0.5f * float(std::sin(0.05 * (c + 1) * (done + i)));
        vorbis_analysis_wrote(&dsp, n);
        done += n;
        drain();
    }
    // Writing zero frames marks the end of the input so the last blocks come out, and the final
    // flush emits the partial last page.
    vorbis_analysis_wrote(&dsp, 0);
    drain();
    while (ogg_stream_flush(&stream, &page))
        Append(out, page);

    // Everything is released in the reverse order of its setup.
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return out;
}

}  // namespace wavetest
