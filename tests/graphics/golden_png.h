// Golden images for screen and text tests: 8-bit grey or 24-bit RGB PNG files
// kept beside the tests. The first run writes a missing golden (and says so);
// later runs compare with it. A mismatch writes the actual picture next to
// the test program as NAME.actual.png.
#ifndef KS_TESTS_GRAPHICS_GOLDEN_PNG_H
#define KS_TESTS_GRAPHICS_GOLDEN_PNG_H

#include <cstdint>
#include <string>
#include <vector>

namespace golden {

struct Picture {
    int width = 0, height = 0;
    int channels = 1;           // 1 grey, 3 RGB
    std::vector<uint8_t> bytes; // rows top-down, width × channels bytes each
};

bool WritePng(const std::string& path, const Picture& picture);
bool ReadPng(const std::string& path, int channels, Picture& picture);

// Empty when the picture equals the golden NAME.png in the golden folder (or
// the golden was just made); otherwise what differs.
std::string Check(const std::string& name, const Picture& picture);

}  // namespace golden

#endif
