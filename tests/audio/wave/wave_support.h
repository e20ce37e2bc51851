// What the wave and sound tests share besides the file fixtures: a wave
// input that owns its bytes, waves whose every sample says where it came
// from, fixture files on disk, and the debug log captured in memory.
#ifndef KS_TESTS_AUDIO_WAVE_WAVE_SUPPORT_H
#define KS_TESTS_AUDIO_WAVE_WAVE_SUPPORT_H

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "audio/wave/waveinput.h"
#include "base/ddebuglog.h"
#include "base/dfile.h"
#include "tests/audio/wave/wave_fixtures.h"

namespace wavetest {

// A WaveInput that owns its bytes.
class OwnedInput final : public kevra::WaveInput {
public:
    explicit OwnedInput(Bytes bytes) : bytes_(std::move(bytes)) {}
    uint64_t Size() const override { return bytes_.size(); }
    bool ReadAt(uint64_t offset, void* out, uint32_t count) override
    {
        return kevra::WaveMemoryInput(bytes_.data(), bytes_.size()).ReadAt(offset, out, count);
    }

private:
    Bytes bytes_;
};

// 16-bit mono at 1000 Hz (one second is 2000 bytes): sample i of entry id is
// id * 4096 + i, so every sample says where it came from.
inline Bytes Tagged(int id, int samples)
{
    Bytes data;
    for (int i = 0; i < samples; ++i)
        PutLe16(data, uint32_t(id * 4096 + i));
    Bytes c;
    PutChunk(c, "fmt ", PcmFormat(1, 1000, 16));
    PutChunk(c, "data", data);
    return Riff(c);
}

// The samples from..to-1 of a Tagged entry.
inline std::vector<int> Samples(int id, int from, int to)
{
    std::vector<int> out;
    for (int i = from; i < to; ++i)
        out.push_back(id * 4096 + i);
    return out;
}

inline void Append(std::vector<int>& out, const std::vector<int>& more)
{
    out.insert(out.end(), more.begin(), more.end());
}

// Writes bytes to a file of that name in the temporary folder; its path. The
// Windows build's test programs share that folder and may run at the same
// time: each names its files apart from the others'.
inline std::string WriteTempFile(const std::string& name, const Bytes& bytes)
{
    const std::string path = testing::TempDir() + name;
    WriteFile(path, bytes);
    return path;
}

// The same, opened for reading.
inline kevra::DFile OpenTempFile(const std::string& name, const Bytes& bytes)
{
    const std::string path = WriteTempFile(name, bytes);
    kevra::DFile file;
    EXPECT_TRUE(file.Open(path.c_str(), kevra::DFILE_READ));
    return file;
}

// Captures g_debugLog's file output in a memory file.
class LogCapture {
public:
    LogCapture()
    {
        file_.OpenMemory(1 << 16, kevra::DFILE_READ | kevra::DFILE_WRITE);
        const std::string zeros(1 << 16, '\0');
        file_.Write(zeros.data(), int32_t(zeros.size()));
        kevra::g_debugLog.SetFile(file_);
    }
    ~LogCapture() { kevra::g_debugLog.Close(); }
    std::string Text()
    {
        std::string text(1 << 16, '\0');
        kevra::DFile view;
        view.OpenView(file_, 0, -1);
        view.Read(&text[0], int32_t(text.size()));
        return text.substr(0, text.find('\0'));
    }

private:
    kevra::DFile file_;
};

}  // namespace wavetest

#endif
