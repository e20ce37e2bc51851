// Helpers for the file, archive, log and path tests: a private temporary
// folder removed at the end of each test, and whole-file helpers.
#ifndef KS_TESTS_BASE_SVC_SUPPORT_H
#define KS_TESTS_BASE_SVC_SUPPORT_H

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

namespace svc {

// A fresh folder below the system's temporary folder, "/" form, no final "/".
class TempDir {
public:
    TempDir() {
        static std::atomic<int> counter{0};
#ifdef _WIN32
        int pid = _getpid();
#else
        int pid = getpid();
#endif
        root_ = std::filesystem::temp_directory_path() /
                ("ks_svc_" + std::to_string(pid) + "_" + std::to_string(counter++));
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_);
        path_ = root_.generic_string();
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::filesystem::path root_;
    std::string path_;
};

// Bytes 0, 1, ... with a twist so that shifted ranges differ.
inline std::vector<uint8_t> Pattern(size_t n, uint32_t seed = 1) {
    std::vector<uint8_t> v(n);
    uint32_t x = seed * 2654435761u + 12345u;
    for (size_t i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        v[i] = static_cast<uint8_t>((x >> 16) ^ i);
    }
    return v;
}

}  // namespace svc

#endif
