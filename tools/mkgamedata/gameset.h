// The generated game data set in memory: file names (relative to the set's
// root, "/" between folders) mapped to their bytes, kept in name order so
// every walk over the set, and so its hash and archive, is deterministic.
// Beside the files the set keeps, for the pictures that carry labels, where
// each label's glyphs are (tests check that the screens show them whole);
// the labels are no file and take no part in the hash or the archive.
#ifndef KS_TOOLS_MKGAMEDATA_GAMESET_H
#define KS_TOOLS_MKGAMEDATA_GAMESET_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace mkgd {

using Bytes = std::vector<uint8_t>;

// A label drawn on a picture: the box its glyphs cover (picture pixels) and
// its text.
struct LabelBox {
    int32_t x, y, w, h;
    std::string text;
};

class GameSet {
public:
    // Adds the file or replaces its bytes.
    void Put(const std::string& name, Bytes data) { files_[name] = std::move(data); }
    void PutText(const std::string& name, const std::string& text) {
        files_[name] = Bytes(text.begin(), text.end());
    }
    // The labels of the picture file of that name (replaced; none removes them).
    void PutLabels(const std::string& name, std::vector<LabelBox> labels);
    bool Remove(const std::string& name) {
        labels_.erase(name);
        return files_.erase(name) != 0;
    }
    // Removes every file whose name starts with the prefix; the count removed.
    size_t RemovePrefix(const std::string& prefix);
    const Bytes* Find(const std::string& name) const;
    Bytes* Find(const std::string& name);
    const std::map<std::string, Bytes>& Files() const { return files_; }
    // Picture file name -> its labels, for the pictures that carry any.
    const std::map<std::string, std::vector<LabelBox>>& Labels() const { return labels_; }

private:
    std::map<std::string, Bytes> files_;
    std::map<std::string, std::vector<LabelBox>> labels_;
};

}  // namespace mkgd

#endif
