// Test-side writer of uncompressed 24-bit AVI files: RIFF 'AVI ' with one
// video stream header, a 'movi' list of '00db' chunks and an 'idx1' index.
#include "avi_writer.h"

#include <cstdio>

namespace kevra {
namespace testavi {

namespace {

// Writes the value little-endian, low byte first: 0x12345678 becomes the bytes 78 56 34 12, the
// order every RIFF field here uses.
void Put32(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void Put16(std::vector<uint8_t>& b, uint16_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
// Copies exactly four characters and no terminator, so every code passed must be four characters
// long, padded with spaces as in "AVI " and "DIB ".
void PutFcc(std::vector<uint8_t>& b, const char* f) { b.insert(b.end(), f, f + 4); }
// Overwrites four bytes already in the buffer, in Put32's byte order; at + 3 must lie inside it.
void Patch32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
// Opens a chunk or list; returns where its size goes.
size_t Open(std::vector<uint8_t>& b, const char* fcc, const char* listType = nullptr) {
    // The size is a zero placeholder that Close patches later. A list type goes after the size
    // field, so it is counted in the list's size.
    PutFcc(b, fcc);
    size_t at = b.size();
    Put32(b, 0);
    if (listType) PutFcc(b, listType);
    return at;
}
void Close(std::vector<uint8_t>& b, size_t at) {
    // The size counts everything after the size field up to the current end: the list type and any
    // nested chunks. A bare avih with its 14 dwords gets 56.
    Patch32(b, at, static_cast<uint32_t>(b.size() - at - 4));
    // Chunks end on an even offset. The pad byte goes after the size is patched, so this chunk's
    // size leaves it out and any enclosing chunk closed later counts it.
    if (b.size() & 1) b.push_back(0);
}

}  // namespace

uint32_t PatternColor(int f, int x, int y) {
    // 5-bit-exact channels (low three bits zero) so that a 565 or 555 frame
    // read back compares exactly after widening.
    uint32_t r = static_cast<uint32_t>((x * 8 + f * 40) & 0xF8);
    // Each channel moves by its own step per frame (40, 24 and 88) so that frames differ. For f =
    // 1 at (0, 0) this gives r = 40, g = 24, b = 88, that is 0x281858.
    uint32_t g = static_cast<uint32_t>((y * 8 + f * 24) & 0xF8);
    uint32_t b = static_cast<uint32_t>(((x + y) * 8 + f * 88) & 0xF8);
    return (r << 16) | (g << 8) | b;
}

std::vector<uint8_t> MakeAvi(int width, int height, int frames, int fps) {
    // Each row's 3 × width bytes are rounded up to a multiple of four, as DIB rows are. Width 5
    // needs 15 bytes, so the stride is 16.
    const uint32_t stride = (static_cast<uint32_t>(width) * 3 + 3) & ~3u;
    const uint32_t frameBytes = stride * static_cast<uint32_t>(height);
    std::vector<uint8_t> b;
    size_t riff = Open(b, "RIFF", "AVI ");
    size_t hdrl = Open(b, "LIST", "hdrl");
    size_t avih = Open(b, "avih");
    // Microseconds per frame, by integer division: 30 fps gives 33333.
    Put32(b, 1000000u / static_cast<uint32_t>(fps));
    Put32(b, frameBytes * static_cast<uint32_t>(fps));
    Put32(b, 0);
    Put32(b, 0x10);  // has an index
    Put32(b, static_cast<uint32_t>(frames));
    Put32(b, 0);
    Put32(b, 1);
    Put32(b, frameBytes);
    Put32(b, static_cast<uint32_t>(width));
    Put32(b, static_cast<uint32_t>(height));
    for (int i = 0; i < 4; ++i) Put32(b, 0);
    Close(b, avih);
    size_t strl = Open(b, "LIST", "strl");
    size_t strh = Open(b, "strh");
    PutFcc(b, "vids");
    PutFcc(b, "DIB ");
    Put32(b, 0);
    Put16(b, 0);
    Put16(b, 0);
    Put32(b, 0);
    Put32(b, 1);                              // scale
    Put32(b, static_cast<uint32_t>(fps));     // rate
    Put32(b, 0);
    Put32(b, static_cast<uint32_t>(frames));  // length
    Put32(b, frameBytes);
    // A quality of all ones asks for the default quality.
    Put32(b, 0xFFFFFFFFu);
    Put32(b, 0);
    Put16(b, 0);
    Put16(b, 0);
    // The frame rectangle is 0, 0, width, height as 16-bit values.
    Put16(b, static_cast<uint16_t>(width));
    Put16(b, static_cast<uint16_t>(height));
    Close(b, strh);
    size_t strf = Open(b, "strf");
    Put32(b, 40);
    Put32(b, static_cast<uint32_t>(width));
    Put32(b, static_cast<uint32_t>(height));  // positive: bottom-up rows
    Put16(b, 1);
    Put16(b, 24);
    Put32(b, 0);  // BI_RGB
    Put32(b, frameBytes);
    for (int i = 0; i < 4; ++i) Put32(b, 0);
    Close(b, strf);
    Close(b, strl);
    Close(b, hdrl);
    size_t movi = Open(b, "LIST", "movi");
    // idx1 offsets count from the 'movi' list-type word at movi + 4, so the first frame's chunk is
    // at offset 4.
    const size_t moviFcc = movi + 4;
    std::vector<uint32_t> offsets;
    for (int f = 0; f < frames; ++f) {
        offsets.push_back(static_cast<uint32_t>(b.size() - moviFcc));
        size_t ck = Open(b, "00db");
        for (int row = 0; row < height; ++row) {
            // Rows are stored bottom-up because strf gives a positive height: the first stored row
            // is y = height - 1.
            int y = height - 1 - row;
            for (int x = 0; x < width; ++x) {
                uint32_t c = PatternColor(f, x, y);
                // DIB pixels are stored blue, green, red: the low byte of 0xRRGGBB first.
                b.push_back(static_cast<uint8_t>(c));
                b.push_back(static_cast<uint8_t>(c >> 8));
                b.push_back(static_cast<uint8_t>(c >> 16));
            }
            for (uint32_t p = static_cast<uint32_t>(width) * 3; p < stride; ++p) b.push_back(0);
        }
        // frameBytes is a multiple of four, so a frame chunk never gets a pad byte.
        Close(b, ck);
    }
    Close(b, movi);
    // Each index entry is 16 bytes: chunk id, flags, offset and size.
    size_t idx = Open(b, "idx1");
    for (int f = 0; f < frames; ++f) {
        PutFcc(b, "00db");
        Put32(b, 0x10);  // key frame
        Put32(b, offsets[static_cast<size_t>(f)]);
        Put32(b, frameBytes);
    }
    Close(b, idx);
    Close(b, riff);
    return b;
}

bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose can fail while flushing buffered data, so its result counts too. The file is closed
    // even after a short write.
    ok = (std::fclose(f) == 0) && ok;
    return ok;
}

}  // namespace testavi
}  // namespace kevra
