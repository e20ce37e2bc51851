// Builds PKV data archives: the header "PKV " and an entry count, one directory
// record per entry (name length, name, data offset, data length, all numbers
// 32-bit little-endian), then the entries' bytes in directory order.
//
// This writer is independent of the engine's DArchive, so tests can check the
// reader against archives it did not make itself, and it can also lay out
// deliberately inconsistent directories (wrong counts, lengths, offsets).
#ifndef KS_BASE_DARCHIVEWRITER_H
#define KS_BASE_DARCHIVEWRITER_H

#include <cstdint>
#include <string>
#include <vector>

namespace kspkv {

struct Entry {
    std::string name;  // Shift-JIS bytes, "/" between folders
    std::vector<uint8_t> data;
};

// One directory record exactly as stored; nothing is checked.
struct RawRecord {
    uint32_t nameLength;  // the stored length field
    std::string name;     // the stored name bytes (may differ from nameLength)
    uint32_t offset;
    uint32_t size;
};

constexpr uint32_t kMagic = 0x20564B50u;  // "PKV " read as a little-endian number

void AppendU32(std::vector<uint8_t>& out, uint32_t value);

// A well-formed archive of the entries, in the given order.
std::vector<uint8_t> Build(const std::vector<Entry>& entries);

// Header with the given magic and count, then the records as given, then the
// payload bytes. Used for malformed fixtures and fuzz seeds.
std::vector<uint8_t> BuildRaw(uint32_t magic, uint32_t count, const std::vector<RawRecord>& records,
                              const std::vector<uint8_t>& payload);

// Whole-file helpers over the C library (narrow, Shift-JIS names on Windows).
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& out);
bool WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes);

// Every regular file below root, named relative to root with "/" between
// folders, sorted by their bytes. False (with a message) when root cannot be
// read or a file cannot be read.
bool CollectFolder(const std::string& root, std::vector<Entry>& out, std::string* error);

}  // namespace kspkv

#endif
