// The fuzz input of the stage loader: one byte of options, then two 32-bit
// little-endian lengths, then the three files of a stage area:
//   options bits 0-1  the number of layer images (0-3; each 128 x 64)
//   options bit 2     the stage has a second area with the same files
//   map.dat (first length), map.hgt (second length), prop.dat (the rest).
#ifndef KS_TESTS_GAME_MATCH_FUZZ_STAGE_INPUT_H
#define KS_TESTS_GAME_MATCH_FUZZ_STAGE_INPUT_H

#include <cstdint>
#include <vector>

struct FuzzStageFiles {
    int layers = 0;
    bool twoAreas = false;
    std::vector<uint8_t> map, heights, props;
};

inline void AppendLength(std::vector<uint8_t>& out, uint32_t n)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(n >> (8 * i)));
}

inline std::vector<uint8_t> EncodeFuzzStage(const FuzzStageFiles& f)
{
    std::vector<uint8_t> out;
    out.push_back(static_cast<uint8_t>((f.layers & 3) | (f.twoAreas ? 4 : 0)));
    AppendLength(out, static_cast<uint32_t>(f.map.size()));
    AppendLength(out, static_cast<uint32_t>(f.heights.size()));
    out.insert(out.end(), f.map.begin(), f.map.end());
    out.insert(out.end(), f.heights.begin(), f.heights.end());
    out.insert(out.end(), f.props.begin(), f.props.end());
    return out;
}

// False when the input is too short for its header; lengths past the end are cut.
inline bool DecodeFuzzStage(const uint8_t* data, size_t size, FuzzStageFiles& f)
{
    if (size < 9)
        return false;
    f.layers = data[0] & 3;
    f.twoAreas = (data[0] & 4) != 0;
    auto length = [data](size_t at) {
        return uint32_t(data[at]) | uint32_t(data[at + 1]) << 8 | uint32_t(data[at + 2]) << 16 |
               uint32_t(data[at + 3]) << 24;
    };
    size_t at = 9, left = size - 9;
    size_t mapBytes = length(1) < left ? length(1) : left;
    f.map.assign(data + at, data + at + mapBytes);
    at += mapBytes, left -= mapBytes;
    size_t hgtBytes = length(5) < left ? length(5) : left;
    f.heights.assign(data + at, data + at + hgtBytes);
    at += hgtBytes;
    f.props.assign(data + at, data + size);
    return true;
}

#endif
