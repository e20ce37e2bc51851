// The header check before a movie is opened: whole files pass, files cut
// short anywhere are refused, files that are no RIFF file are left to the
// decoders, and sizes near the 32-bit limits do not wrap.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "avi_writer.h"
#include "graphics/aviheaders.h"

using namespace kevra;

namespace {

// The check over the first bytes of `file`, as the caller reads them.
AviHeaders Check(const std::vector<uint8_t>& file) {
    size_t n = file.size() < kAviHeadBytes ? file.size() : kAviHeadBytes;
    return CheckAviHeaders(file.data(), n, file.size());
}

void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

std::vector<uint8_t> Bytes(const char* text, size_t size) {
    return std::vector<uint8_t>(text, text + size);
}

}  // namespace

TEST(AviHeaders, AWholeMovieAndOneWithBytesAfterItPass) {
    std::vector<uint8_t> avi = testavi::MakeAvi(4, 2, 2, 30);
    EXPECT_EQ(Check(avi), AviHeaders::kWhole);
    // Bytes after the RIFF chunk (a further RIFF 'AVIX' chunk, say).
    avi.resize(avi.size() + 64, 0);
    EXPECT_EQ(Check(avi), AviHeaders::kWhole);
}

TEST(AviHeaders, AMovieCutAtAnyLengthIsRefused) {
    const std::vector<uint8_t> avi = testavi::MakeAvi(4, 2, 2, 30);
    for (size_t n = 0; n < avi.size(); ++n) {
        std::vector<uint8_t> cut(avi.begin(), avi.begin() + static_cast<long>(n));
        // Fewer than four bytes do not say "RIFF": those are left to the decoders.
        EXPECT_EQ(Check(cut), n < 4 ? AviHeaders::kNotRiff : AviHeaders::kBroken) << n;
    }
}

TEST(AviHeaders, OtherFilesAreLeftToTheDecoders) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"empty", {}},
        {"MPEG pack header", Bytes("\x00\x00\x01\xBA\x44\x00\x04\x00\x04\x01\x01\x89\xC3\xF8", 14)},
        {"text", Bytes("not a movie at all, just some words in a file", 45)},
        {"lower-case riff", Bytes("riff\x04\x00\x00\x00" "AVI ", 12)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Check(c.bytes), AviHeaders::kNotRiff) << c.name;
}

TEST(AviHeaders, RiffFilesOfOtherFormsNeedOnlyTheirWholeChunk) {
    std::vector<uint8_t> wave = Bytes("RIFF\x0C\x00\x00\x00WAVEdata\x00\x00\x00\x00", 20);
    EXPECT_EQ(Check(wave), AviHeaders::kWhole);
    Put32(wave, 4, 13);  // one byte past the end
    EXPECT_EQ(Check(wave), AviHeaders::kBroken);
    Put32(wave, 4, 3);  // too small to hold its own form
    EXPECT_EQ(Check(wave), AviHeaders::kBroken);
}

TEST(AviHeaders, AnAviWithoutAWholeHeaderListFirstIsRefused) {
    const std::vector<uint8_t> good = testavi::MakeAvi(4, 2, 2, 30);
    const uint32_t riffSize = static_cast<uint32_t>(good.size() - 8);
    struct Case {
        const char* name;
        size_t at;
        const char* fourcc;  // written at `at` when set
        uint32_t value;      // otherwise this 32-bit value
    } cases[] = {
        {"first chunk is no list", 12, "JUNK", 0},
        {"first list is not hdrl", 20, "movi", 0},
        {"header list past the RIFF chunk", 16, nullptr, riffSize - 4 + 1},
        {"header list of 2^32 - 1 bytes", 16, nullptr, 0xFFFFFFFFu},
        {"header list too small for its type", 16, nullptr, 3},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> avi = good;
        if (c.fourcc)
            std::memcpy(&avi[c.at], c.fourcc, 4);
        else
            Put32(avi, c.at, c.value);
        EXPECT_EQ(Check(avi), AviHeaders::kBroken) << c.name;
    }
    // The largest header list that fits still passes.
    std::vector<uint8_t> avi = good;
    Put32(avi, 16, riffSize - 4 - 8);
    EXPECT_EQ(Check(avi), AviHeaders::kWhole);
}

TEST(AviHeaders, SizesNearTheLimitsDoNotWrap) {
    std::vector<uint8_t> head = testavi::MakeAvi(4, 2, 2, 30);
    head.resize(kAviHeadBytes);
    // A RIFF chunk of 2^32 - 1 bytes in a file that holds it, and in one that
    // is a byte short.
    Put32(head, 4, 0xFFFFFFFFu);
    EXPECT_EQ(CheckAviHeaders(head.data(), head.size(), 0x100000007ull), AviHeaders::kWhole);
    EXPECT_EQ(CheckAviHeaders(head.data(), head.size(), 0x100000006ull), AviHeaders::kBroken);
    // A header list up to the end of such a chunk.
    Put32(head, 16, 0xFFFFFFFFu - 12);
    EXPECT_EQ(CheckAviHeaders(head.data(), head.size(), 0x100000007ull), AviHeaders::kWhole);
}

TEST(AviHeaders, AStartNotReadWholeIsRefused) {
    const std::vector<uint8_t> avi = testavi::MakeAvi(4, 2, 2, 30);
    EXPECT_EQ(CheckAviHeaders(avi.data(), kAviHeadBytes - 1, avi.size()), AviHeaders::kBroken);
    EXPECT_EQ(CheckAviHeaders(avi.data(), kAviHeadBytes + 1, avi.size()), AviHeaders::kBroken);
    EXPECT_EQ(CheckAviHeaders(nullptr, kAviHeadBytes, avi.size()), AviHeaders::kBroken);
    EXPECT_EQ(CheckAviHeaders(nullptr, 0, 0), AviHeaders::kNotRiff);
}
