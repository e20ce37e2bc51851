// Helpers for the file, archive, log and path tests (and the tests of the
// readers and writers over them): a private temporary folder removed at the
// end of each test, whole-file helpers, and the debug log captured.
#ifndef KS_TESTS_BASE_SVC_SUPPORT_H
#define KS_TESTS_BASE_SVC_SUPPORT_H

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/ddebuglog.h"
#include "base/dfile.h"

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

// The bytes of a disk file (none when it cannot be read).
inline std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>());
}

// Makes or replaces a disk file holding the bytes.
inline void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Sends the debug log into a disk file of its own for the capture's lifetime.
class LogCapture {
public:
    LogCapture() {
        file_.Open((dir_ / "log.txt").c_str(),
                   kevra::DFILE_READ | kevra::DFILE_WRITE | kevra::DFILE_CREATE | kevra::DFILE_NEW);
        kevra::g_debugLog.SetFile(file_);
    }
    ~LogCapture() { kevra::g_debugLog.Close(); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // What was logged so far, as written (lines end in CR LF).
    std::string Text() {
        std::string text(size_t(file_.GetSize()), '\0');
        file_.Seek(kevra::DFILE_SEEK_SET, 0);
        file_.Read(&text[0], int32_t(text.size()));
        return text;
    }

private:
    TempDir dir_;
    kevra::DFile file_;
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
