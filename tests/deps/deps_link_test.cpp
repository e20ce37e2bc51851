// Links zlib, libpng, libjpeg, libogg, libvorbis and libvorbisfile and checks
// that each works: matching header and library versions, a small round trip,
// and the error paths that return through setjmp/longjmp (libpng, libjpeg),
// which must work in the Windows build too.
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <zlib.h>
#include <png.h>
#include <jpeglib.h>
#include <jerror.h>
#include <ogg/ogg.h>
#include <vorbis/codec.h>
#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

#include <gtest/gtest.h>

namespace {

TEST(DepsZlib, VersionAndRoundTrip) {
    // Only the first character of the runtime and header version strings is compared, so any
    // release with the same major digit passes.
    EXPECT_EQ(zlibVersion()[0], ZLIB_VERSION[0]);
    const std::string text(1000, 'k');
    // compressBound gives the worst-case compressed size for this input length, so compress cannot
    // run out of room; packed_len goes in as the capacity and comes back as the number of bytes
    // written.
    std::vector<Bytef> packed(compressBound(text.size()));
    uLongf packed_len = packed.size();
    ASSERT_EQ(compress(packed.data(), &packed_len, reinterpret_cast<const Bytef*>(text.data()),
                                          text.size()), Z_OK);
    // A run of 1000 identical bytes compresses to a handful of bytes, and 100 is a loose ceiling
    // that still proves real compression happened.
    EXPECT_LT(packed_len, 100u);
    std::string back(text.size(), '\0');
    // back_len works like packed_len: the capacity goes in and the decoded length comes out, which
    // the comparison below checks through the string contents.
    uLongf back_len = back.size();
    ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(&back[0]), &back_len, packed.data(), packed_len),
                        Z_OK);
    EXPECT_EQ(back, text);
}

// --- libpng: memory writer/reader; no C++ object lives in a setjmp frame. ---

struct PngSink {
    // Grows by each chunk that libpng hands to png_write_fn, so after write_png it holds the whole
    // encoded file, signature first.
    std::vector<uint8_t> bytes;
};
// A read cursor over a buffer the caller owns: data and size stay fixed, pos advances as libpng
// pulls bytes, and png_read_fn refuses any read that would move pos past size.
struct PngSource {
    const uint8_t* data;
    size_t size;
    size_t pos;
};

// The error callback for both reading and writing. The error pointer given when the struct is
// created is the caller's message buffer, which must hold 200 chars; longer messages are
// truncated. It then longjmps to the setjmp in write_png or read_png, so it never returns.
void png_error_fn(png_structp png, png_const_charp msg) {
    char* out = static_cast<char*>(png_get_error_ptr(png));
    std::snprintf(out, 200, "%s", msg);
    png_longjmp(png, 1);
}
// Ignoring warnings keeps libpng's default handler from printing.
void png_warning_fn(png_structp, png_const_charp) {}

// libpng may call this many times per row or chunk, and the bytes are appended in call order.
void png_write_fn(png_structp png, png_bytep data, size_t n) {
    auto* sink = static_cast<PngSink*>(png_get_io_ptr(png));
    sink->bytes.insert(sink->bytes.end(), data, data + n);
}
void png_flush_fn(png_structp) {}

void png_read_fn(png_structp png, png_bytep data, size_t n) {
    auto* src = static_cast<PngSource*>(png_get_io_ptr(png));
    // Written as n > size - pos, not pos + n > size, because pos never exceeds size, so the
    // subtraction cannot wrap. png_error leaves through png_error_fn's longjmp, so on a short read
    // the memcpy is never reached; the truncated-file test depends on this.
    if (n > src->size - src->pos) png_error(png, "read past the end");
    std::memcpy(data, src->data + src->pos, n);
    src->pos += n;
}

// Encodes w×h pixels of 8-bit RGBA, four bytes each and rows packed with no padding, into sink. On
// any libpng error it returns false with the message in msg.
bool write_png(const uint8_t* rgba, uint32_t w, uint32_t h, PngSink* sink, char* msg) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, msg, png_error_fn,
                                                                                        png_warning_fn);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    // setjmp returns 0 on the first pass and nonzero when png_error_fn jumps back. The failed-jump
    // case and a missing info struct both release what was created here.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    // This must come before png_write_info, the first call that emits bytes.
    png_set_write_fn(png, sink, png_write_fn, png_flush_fn);
    png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                              PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Row y starts at byte y*w*4, and the size_t cast keeps the product out of 32-bit arithmetic.
    // For the test's 3×2 image the rows start at offsets 0 and 12.
    for (uint32_t y = 0; y < h; ++y) png_write_row(png, rgba + size_t(y) * w * 4);
    // Writes the trailing chunks, ending with IEND, which png_read_end in read_png later consumes.
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

// Reads an RGBA image of at most cap bytes into out.
bool read_png(PngSource* src, uint8_t* out, size_t cap, uint32_t* w, uint32_t* h, char* msg) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, msg, png_error_fn,
                                                                                      png_warning_fn);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, src, png_read_fn);
    // Reads the signature and the header chunks. A short buffer or a header chunk whose CRC fails
    // is reported here and takes the longjmp back to the setjmp above.
    png_read_info(png, info);
    *w = png_get_image_width(png, info);
    *h = png_get_image_height(png, info);
    // No transforms are requested, so rows arrive in the file's own layout. Any other colour type
    // or depth, or an image needing more than cap bytes, is turned into an error that takes the
    // same longjmp path. For example, the test's 3×2 image needs 24 bytes, and cap is 24.
    if (png_get_color_type(png, info) != PNG_COLOR_TYPE_RGB_ALPHA ||
            png_get_bit_depth(png, info) != 8 || size_t(*w) * *h * 4 > cap)
        png_error(png, "unexpected image format");
    for (uint32_t y = 0; y < *h; ++y) png_read_row(png, out + size_t(y) * *w * 4, nullptr);
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

TEST(DepsPng, VersionRoundTripAndCorruptInput) {
    EXPECT_EQ(png_access_version_number(), png_uint_32(PNG_LIBPNG_VER));
    // Together with the next check, this accepts only the 1.6 series: 10600 <= version < 10700.
    EXPECT_GE(png_access_version_number(), 10600u);
    EXPECT_LT(png_access_version_number(), 10700u);

    const uint32_t w = 3, h = 2;
    uint8_t pixels[w * h * 4];
    // Truncating i*37+5 to a byte gives distinct values in all four channels, alpha included, so a
    // swapped or dropped channel would show up in the memcmp.
    for (size_t i = 0; i < sizeof pixels; ++i) pixels[i] = uint8_t(i * 37 + 5);
    PngSink sink;
    // Must be 200 bytes, because png_error_fn writes up to that many.
    char msg[200] = "";
    ASSERT_TRUE(write_png(pixels, w, h, &sink, msg)) << msg;
    ASSERT_GT(sink.bytes.size(), 8u);
    EXPECT_EQ(png_sig_cmp(sink.bytes.data(), 0, 8), 0);

    uint8_t back[sizeof pixels] = {};
    uint32_t rw = 0, rh = 0;
    PngSource src{sink.bytes.data(), sink.bytes.size(), 0};
    ASSERT_TRUE(read_png(&src, back, sizeof back, &rw, &rh, msg)) << msg;
    EXPECT_EQ(rw, w);
    EXPECT_EQ(rh, h);
    EXPECT_EQ(std::memcmp(back, pixels, sizeof pixels), 0);

    // A truncated file and a damaged IHDR both come back as errors (longjmp).
    PngSource cut{sink.bytes.data(), sink.bytes.size() / 2, 0};
    // Clearing msg first means the STRNE check proves the error callback ran for this read, not an
    // earlier one.
    msg[0] = 0;
    EXPECT_FALSE(read_png(&cut, back, sizeof back, &rw, &rh, msg));
    EXPECT_STRNE(msg, "");
    std::vector<uint8_t> bad = sink.bytes;
    bad[20] ^= 0xFF;  // inside IHDR's width: CRC no longer matches
    PngSource damaged{bad.data(), bad.size(), 0};
    msg[0] = 0;
    EXPECT_FALSE(read_png(&damaged, back, sizeof back, &rw, &rh, msg));
    EXPECT_STRNE(msg, "");
}

// --- libjpeg (IJG 6b API) ---

struct JpegErr {
    // pub must stay the first member so that cinfo->err, which points at pub, can be cast back to
    // the whole JpegErr.
    jpeg_error_mgr pub;
    jmp_buf jump;
};
// Takes the place of libjpeg's default exit handler: control jumps to the setjmp in compress_gray
// or decompress_gray, and the error struct keeps msg_code for the caller to read.
void jpeg_error_exit_fn(j_common_ptr cinfo) {
    longjmp(reinterpret_cast<JpegErr*>(cinfo->err)->jump, 1);
}
void jpeg_quiet_fn(j_common_ptr) {}
// Errors jump back to the caller's setjmp and print nothing.
jpeg_error_mgr* jpeg_jumping_errors(JpegErr* err) {
    // jpeg_std_error installs a default for every handler first; only the two that would exit or
    // print are then replaced.
    jpeg_std_error(&err->pub);
    err->pub.error_exit = jpeg_error_exit_fn;
    err->pub.output_message = jpeg_quiet_fn;
    return &err->pub;
}

// Encodes w×h gray pixels, one byte each, into a buffer that jpeg_mem_dest allocates. The caller
// frees *out with free, as the test does.
bool compress_gray(const uint8_t* gray, unsigned w, unsigned h, unsigned char** out,
                                      unsigned long* out_size) {
    jpeg_compress_struct cinfo;
    JpegErr err;
    // err must be in place before jpeg_create_compress, because creation itself can report errors
    // through it.
    cinfo.err = jpeg_jumping_errors(&err);
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, out, out_size);
    cinfo.image_width = w;
    cinfo.image_height = h;
    cinfo.input_components = 1;
    cinfo.in_color_space = JCS_GRAYSCALE;
    jpeg_set_defaults(&cinfo);
    // Quality 100 keeps decoding error within the test's tolerance of 2 per pixel.
    jpeg_set_quality(&cinfo, 100, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    // jpeg_write_scanlines advances next_scanline, so each row is written once, starting at byte
    // next_scanline*w.
    while (cinfo.next_scanline < h) {
        // The 6b API takes non-const rows; when compressing, libjpeg only reads them.
        JSAMPROW row = const_cast<JSAMPROW>(gray + size_t(cinfo.next_scanline) * w);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    // The buffer is complete, with its end marker written and *out_size set, only after this call.
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

// Decodes a grayscale image of at most cap bytes; on failure *code is the
// library's message code.
bool decompress_gray(const unsigned char* data, unsigned long size, uint8_t* out, size_t cap,
                                          unsigned* w, unsigned* h, int* code) {
    jpeg_decompress_struct cinfo;
    JpegErr err;
    cinfo.err = jpeg_jumping_errors(&err);
    if (setjmp(err.jump)) {
        *code = err.pub.msg_code;
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, const_cast<unsigned char*>(data), size);
    // Reads up to the start of the image data. Input that does not begin with the FF D8 marker
    // fails here with JERR_NO_SOI.
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = JCS_GRAYSCALE;
    jpeg_start_decompress(&cinfo);
    *w = cinfo.output_width;
    *h = cinfo.output_height;
    // -1 is not one of libjpeg's message codes, which start at 0, so it tells the caller that this
    // size-or-component check rejected the image.
    if (cinfo.output_components != 1 || size_t(*w) * *h > cap) {
        *code = -1;
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    // output_scanline advances once per row read, and each row lands at byte output_scanline*w of
    // out.
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = out + size_t(cinfo.output_scanline) * *w;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

TEST(DepsJpeg, Api6bRoundTripAndGarbage) {
    // 62 is the value the headers define for the 6b API this file is written against.
    EXPECT_EQ(JPEG_LIB_VERSION, 62);
    {
        // A plain standard error manager: checks that the default exit handler is installed and
        // that creating a decompressor sets up its memory manager.
        jpeg_decompress_struct cinfo;
        jpeg_error_mgr err;
        cinfo.err = jpeg_std_error(&err);
        EXPECT_NE(err.error_exit, nullptr);
        jpeg_create_decompress(&cinfo);
        EXPECT_NE(cinfo.mem, nullptr);
        jpeg_destroy_decompress(&cinfo);
    }

    const unsigned w = 16, h = 16;
    uint8_t gray[w * h];
    for (unsigned y = 0; y < h; ++y)
        for (unsigned x = 0; x < w; ++x) gray[y * w + x] = uint8_t(x * 12 + y * 3);
    unsigned char* jpg = nullptr;
    unsigned long jpg_size = 0;
    ASSERT_TRUE(compress_gray(gray, w, h, &jpg, &jpg_size));
    ASSERT_GT(jpg_size, 2u);
    // FF D8 is the JPEG start-of-image marker.
    EXPECT_EQ(jpg[0], 0xFF);
    EXPECT_EQ(jpg[1], 0xD8);

    uint8_t back[w * h] = {};
    unsigned rw = 0, rh = 0;
    int code = 0;
    ASSERT_TRUE(decompress_gray(jpg, jpg_size, back, sizeof back, &rw, &rh, &code)) << code;
    // jpeg_mem_dest allocated this buffer, so it is released with free once decoding is done.
    std::free(jpg);
    EXPECT_EQ(rw, w);
    EXPECT_EQ(rh, h);
    int worst = 0;
    // The byte difference is promoted to int, so abs sees negative differences as well.
    for (size_t i = 0; i < sizeof gray; ++i) worst = std::max(worst, std::abs(back[i] - gray[i]));
    EXPECT_LE(worst, 2);

    // The unlisted six bytes are zero, and the data does not start with FF D8.
    const unsigned char garbage[16] = {'n', 'o', 't', ' ', 'a', ' ', 'j', 'p', 'e', 'g'};
    EXPECT_FALSE(decompress_gray(garbage, sizeof garbage, back, sizeof back, &rw, &rh, &code));
    EXPECT_EQ(code, JERR_NO_SOI);
}

// --- libogg ---

TEST(DepsOgg, PacketThroughPageAndSync) {
    const unsigned char payload[] = "kestrune packet";
    ogg_stream_state out;
    ASSERT_EQ(ogg_stream_init(&out, 1234), 0);
    ogg_packet pk{};
    pk.packet = const_cast<unsigned char*>(payload);
    // sizeof counts the terminating NUL, so the NUL travels in the packet and the memcmp below
    // checks it too.
    pk.bytes = sizeof payload;
    // One packet both begins and ends the stream, so a single page carries everything.
    pk.b_o_s = 1;
    pk.e_o_s = 1;
    pk.granulepos = 0;
    ASSERT_EQ(ogg_stream_packetin(&out, &pk), 0);
    ogg_page page;
    // flush forces a page out even though one small packet would not fill one; a nonzero return
    // means a page was produced.
    ASSERT_NE(ogg_stream_flush(&out, &page), 0);

    ogg_sync_state sync;
    ASSERT_EQ(ogg_sync_init(&sync), 0);
    // The sync layer hands out space for at least this many bytes, and ogg_sync_wrote then records
    // how many of them are valid.
    char* buf = ogg_sync_buffer(&sync, page.header_len + page.body_len);
    ASSERT_NE(buf, nullptr);
    std::memcpy(buf, page.header, page.header_len);
    std::memcpy(buf + page.header_len, page.body, page.body_len);
    ASSERT_EQ(ogg_sync_wrote(&sync, page.header_len + page.body_len), 0);
    ogg_page got;
    // 1 means a complete page was found and its checksum matched.
    ASSERT_EQ(ogg_sync_pageout(&sync, &got), 1);
    EXPECT_EQ(ogg_page_serialno(&got), 1234);
    EXPECT_NE(ogg_page_bos(&got), 0);

    ogg_stream_state in;
    ASSERT_EQ(ogg_stream_init(&in, 1234), 0);
    // The receiving stream is given the same serial number as the page; pagein returns nonzero for
    // a page from another stream.
    ASSERT_EQ(ogg_stream_pagein(&in, &got), 0);
    ogg_packet back;
    ASSERT_EQ(ogg_stream_packetout(&in, &back), 1);
    ASSERT_EQ(back.bytes, long(sizeof payload));
    EXPECT_EQ(std::memcmp(back.packet, payload, sizeof payload), 0);

    // These calls free the states' internal buffers, which the packet and page pointers above
    // point into.
    ogg_stream_clear(&in);
    ogg_stream_clear(&out);
    EXPECT_EQ(ogg_sync_clear(&sync), 0);
}

// --- libvorbis and libvorbisfile ---

struct MemFile {
    const unsigned char* data;
    size_t size;
    size_t pos;
};
// A fread-style reader: it copies at most size*n bytes, fewer at the end of the data, and returns
// whole items. A size of 0 returns 0 instead of dividing by zero.
size_t mem_read(void* ptr, size_t size, size_t n, void* src) {
    auto* f = static_cast<MemFile*>(src);
    size_t want = size * n, left = f->size - f->pos;
    if (want > left) want = left;
    std::memcpy(ptr, f->data + f->pos, want);
    f->pos += want;
    return size ? want / size : 0;
}

TEST(DepsVorbis, VersionInfoAndRejectsNonVorbis) {
    EXPECT_NE(std::strstr(vorbis_version_string(), "libVorbis"), nullptr)
            << vorbis_version_string();
    vorbis_info vi;
    vorbis_info_init(&vi);
    // vorbis_info_init zeroes the struct, so channels stays 0 until a header is read.
    EXPECT_EQ(vi.channels, 0);
    vorbis_info_clear(&vi);

    // The identification header starts with type 1 and "vorbis".
    unsigned char id[] = {1, 'v', 'o', 'r', 'b', 'i', 's', 0};
    ogg_packet op{};
    op.packet = id;
    op.bytes = sizeof id;
    op.b_o_s = 1;
    // Returns 1 for this 8-byte packet, which starts with type 1 followed by the six letters, and
    // 0 once one letter is changed.
    EXPECT_EQ(vorbis_synthesis_idheader(&op), 1);
    id[1] = 'x';
    EXPECT_EQ(vorbis_synthesis_idheader(&op), 0);

    unsigned char garbage[256];
    for (size_t i = 0; i < sizeof garbage; ++i) garbage[i] = uint8_t(i * 7);
    MemFile mf{garbage, sizeof garbage, 0};
    // Only read is supplied; with null seek, close and tell, vorbisfile treats the source as
    // unseekable.
    ov_callbacks cb{mem_read, nullptr, nullptr, nullptr};
    OggVorbis_File vf;
    // The 256 patterned bytes hold no Ogg page that starts a Vorbis stream.
    EXPECT_EQ(ov_open_callbacks(&mf, &vf, nullptr, 0, cb), OV_ENOTVORBIS);
    ov_clear(&vf);  // safe after a failed open
}

}  // namespace
