// Fuzzer of the wave reader over files: the input is written to a disk file
// and opened by name (DWave::OpenFile), and again as an entry of a data
// archive on disk, between two other entries whose bytes differ from any
// wave. Both must give exactly what the same bytes give from memory: the
// same format, kind and length, the same read counts and PCM bytes. A read
// that strayed outside the file's or the entry's bounds shows as a difference.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "base/darchive.h"
#include "tests/audio/wave/fuzz_wave_support.h"

using namespace wavefuzz;

namespace {

// Reads of 8 KB per walk: three walks an input.
constexpr int kReads = 64;

// The files of this process in its working folder, removed when it exits.
// Never destroyed: the exit handler that removes them runs after the
// destructors of statics made later.
struct Files {
    std::string folder, wave, archive;
};
const Files& Names() {
    static const Files* files = [] {
        char cwd[4096];
        const std::string pid = std::to_string(getpid());
        const Files* made =
            new Files{std::string(getcwd(cwd, sizeof cwd) ? cwd : ".") + "/",
                      "fuzz_wave_file." + pid + ".wav", "fuzz_wave_file." + pid + ".pkv"};
        std::atexit([] {
            std::remove((Names().folder + Names().wave).c_str());
            std::remove((Names().folder + Names().archive).c_str());
        });
        return made;
    }();
    return *files;
}

bool Write(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

void PutLe32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

// A data archive of three entries: "lead" (16 bytes of 0x5A), "sound.wav"
// (the input) and "tail" (4 KB of 0xA5), stored in that order.
std::vector<uint8_t> Archive(const uint8_t* data, size_t size) {
    const std::vector<std::pair<std::string, std::vector<uint8_t>>> entries = {
        {"lead", std::vector<uint8_t>(16, 0x5A)},
        {"sound.wav", std::vector<uint8_t>(data, data + size)},
        {"tail", std::vector<uint8_t>(4096, 0xA5)}};
    uint32_t offset = 8;
    for (const auto& e : entries)
        offset += 12 + uint32_t(e.first.size());
    std::vector<uint8_t> out;
    PutLe32(out, kevra::DARCHIVE_MAGIC);
    PutLe32(out, uint32_t(entries.size()));
    for (const auto& e : entries) {
        PutLe32(out, uint32_t(e.first.size()));
        out.insert(out.end(), e.first.begin(), e.first.end());
        PutLe32(out, offset);
        PutLe32(out, uint32_t(e.second.size()));
        offset += uint32_t(e.second.size());
    }
    for (const auto& e : entries)
        out.insert(out.end(), e.second.begin(), e.second.end());
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20))
        return 0;
    WaveSetConverterFactory(MakeWidener);
    const Files& files = Names();
    if (!Write(files.folder + files.wave, std::vector<uint8_t>(data, data + size)) ||
        !Write(files.folder + files.archive, Archive(data, size)))
        std::abort();

    DWave memory;
    const bool opened = memory.OpenInput(std::make_unique<CopyInput>(data, size), "fuzz");
    const Walk expected = opened ? WalkWave(memory, kReads) : Walk();

    DWave byName;
    if (byName.OpenFile(files.wave.c_str(), files.folder.c_str()) != opened)
        __builtin_trap();
    if (opened && !(WalkWave(byName, kReads) == expected))
        __builtin_trap();

    kevra::DArchive archive;
    kevra::DFile entry;
    if (!archive.OpenPath((files.folder + files.archive).c_str()) ||
        !archive.OpenFile("sound.wav", entry))
        std::abort();
    DWave inArchive;
    if (inArchive.Open(entry) != opened)
        __builtin_trap();
    if (opened && !(WalkWave(inArchive, kReads) == expected))
        __builtin_trap();
    return 0;
}
