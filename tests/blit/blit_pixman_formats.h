// The pixman format of each pixel format it has (RGB565 for YCbCr24, which it
// has not; only the benchmark asks for that one).
#ifndef KS_TESTS_BLIT_BLIT_PIXMAN_FORMATS_H
#define KS_TESTS_BLIT_BLIT_PIXMAN_FORMATS_H

#include <pixman.h>

#include "image/dimage.h"

inline pixman_format_code_t PixmanFormat(int format) {
    switch (format) {
        case kevra::DPF_RGBA32: return PIXMAN_a8b8g8r8;
        case kevra::DPF_RGB24: return PIXMAN_b8g8r8;
        case kevra::DPF_BGRA32: return PIXMAN_a8r8g8b8;
        case kevra::DPF_BGR24: return PIXMAN_r8g8b8;
        case kevra::DPF_ARGB1555: return PIXMAN_a1r5g5b5;
        case kevra::DPF_ARGB4444: return PIXMAN_a4r4g4b4;
        default: return PIXMAN_r5g6b5;
    }
}

#endif
