// Layer III Huffman lookup trees (mpahuff.cpp) and the count-1 table A.
#ifndef KS_AUDIO_MPEG_MPAHUFF_H
#define KS_AUDIO_MPEG_MPAHUFF_H

#include <cstdint>

namespace kevra {

struct MpaHuffInfo {
    uint16_t start;  // in kMpaHuffTree
    uint8_t bits;    // width of the first level; 0 for the empty tables 0, 4 and 14
};

extern const uint16_t kMpaHuffTree[];
// Tables 0 to 15 by table select.
extern const MpaHuffInfo kMpaHuffInfo[16];
// The code tables of selects 16-23 (table 16) and 24-31 (table 24).
extern const MpaHuffInfo kMpaHuffEscape[2];
// Count-1 table A on 6 bits: (code length << 4) | vwxy.
extern const uint8_t kMpaCount1A[64];

}  // namespace kevra

#endif
