// What the fuzzers' seed generators share: one seed file written whole.
#ifndef KS_TESTS_FUZZ_SEED_WRITER_H
#define KS_TESTS_FUZZ_SEED_WRITER_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace fuzzseed {

// Makes or replaces the file with the bytes; false when it cannot be made,
// written whole or closed.
inline bool WriteSeed(const std::string& path, const void* data, size_t size) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}
inline bool WriteSeed(const std::string& path, const std::string& bytes) {
    return WriteSeed(path, bytes.data(), bytes.size());
}
inline bool WriteSeed(const std::string& path, const std::vector<uint8_t>& bytes) {
    return WriteSeed(path, bytes.data(), bytes.size());
}

// The same, saying "PROGRAM: cannot write PATH" on stderr when it fails.
inline bool WriteSeedOrSay(const char* program, const std::string& path, const std::vector<uint8_t>& bytes) {
    if (WriteSeed(path, bytes))
        return true;
    std::fprintf(stderr, "%s: cannot write %s\n", program, path.c_str());
    return false;
}

}  // namespace fuzzseed

#endif
