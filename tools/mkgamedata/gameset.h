// The generated game data set in memory: file names (relative to the set's
// root, "/" between folders) mapped to their bytes, kept in name order so
// every walk over the set, and so its hash and archive, is deterministic.
#ifndef KS_TOOLS_MKGAMEDATA_GAMESET_H
#define KS_TOOLS_MKGAMEDATA_GAMESET_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace mkgd {

using Bytes = std::vector<uint8_t>;

class GameSet {
public:
    // Adds the file or replaces its bytes.
    void Put(const std::string& name, Bytes data) { files_[name] = std::move(data); }
    void PutText(const std::string& name, const std::string& text) {
        files_[name] = Bytes(text.begin(), text.end());
    }
    bool Remove(const std::string& name) { return files_.erase(name) != 0; }
    // Removes every file whose name starts with the prefix; the count removed.
    size_t RemovePrefix(const std::string& prefix);
    const Bytes* Find(const std::string& name) const;
    Bytes* Find(const std::string& name);
    const std::map<std::string, Bytes>& Files() const { return files_; }

private:
    std::map<std::string, Bytes> files_;
};

}  // namespace mkgd

#endif
