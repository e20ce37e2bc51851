// The in-memory game data set.
#include "tools/mkgamedata/gameset.h"

namespace mkgd {

// Keeps the set's name-ordered file and label maps in step: PutLabels replaces a picture's labels
// or drops them when given none, and RemovePrefix and the finders work on the sorted names.
void GameSet::PutLabels(const std::string& name, std::vector<LabelBox> labels) {
    if (labels.empty())
        labels_.erase(name);
    else
        labels_[name] = std::move(labels);
}

// Names sharing a prefix sit together in sorted order, so each walk starts at lower_bound and
// stops at the first name without it; labels are removed too, but only files are counted, and an
// empty prefix clears both maps.
size_t GameSet::RemovePrefix(const std::string& prefix) {
    for (auto it = labels_.lower_bound(prefix); it != labels_.end() && it->first.compare(0, prefix.size(), prefix) == 0;)
        it = labels_.erase(it);
    size_t n = 0;
    for (auto it = files_.lower_bound(prefix); it != files_.end() && it->first.compare(0, prefix.size(), prefix) == 0;) {
        it = files_.erase(it);
        ++n;
    }
    return n;
}

// Returns null for a name the set lacks; otherwise points at the stored bytes.
const Bytes* GameSet::Find(const std::string& name) const {
    auto it = files_.find(name);
    return it == files_.end() ? nullptr : &it->second;
}

Bytes* GameSet::Find(const std::string& name) {
    auto it = files_.find(name);
    return it == files_.end() ? nullptr : &it->second;
}

}  // namespace mkgd
