// The in-memory game data set.
#include "tools/mkgamedata/gameset.h"

namespace mkgd {

size_t GameSet::RemovePrefix(const std::string& prefix) {
    size_t n = 0;
    for (auto it = files_.lower_bound(prefix); it != files_.end() && it->first.compare(0, prefix.size(), prefix) == 0;) {
        it = files_.erase(it);
        ++n;
    }
    return n;
}

const Bytes* GameSet::Find(const std::string& name) const {
    auto it = files_.find(name);
    return it == files_.end() ? nullptr : &it->second;
}

Bytes* GameSet::Find(const std::string& name) {
    auto it = files_.find(name);
    return it == files_.end() ? nullptr : &it->second;
}

}  // namespace mkgd
