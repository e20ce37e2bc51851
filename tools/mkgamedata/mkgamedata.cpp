// mkgamedata: writes the synthetic game data set into a folder and prints its
// content hash.
//   mkgamedata --out FOLDER [--variant NAME] [--no-pkv]
//   mkgamedata --list-variants
//   mkgamedata --hash [--variant NAME] [--no-pkv]   (prints the hash only)
// The folder must be empty or new. The last line printed is
// "hash <16 hex digits>" (FNV-1a 64 over every file written, in name order).
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/mkgamedata/gamedata.h"

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: mkgamedata --out FOLDER [--variant NAME] [--no-pkv]\n"
                 "       mkgamedata --hash [--variant NAME] [--no-pkv]\n"
                 "       mkgamedata --list-variants\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string out, variant;
    bool archive = true, hashOnly = false;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (!std::strcmp(a, "--out") && i + 1 < argc) {
            out = argv[++i];
        } else if (!std::strcmp(a, "--variant") && i + 1 < argc) {
            variant = argv[++i];
        } else if (!std::strcmp(a, "--no-pkv")) {
            archive = false;
        } else if (!std::strcmp(a, "--hash")) {
            hashOnly = true;
        } else if (!std::strcmp(a, "--list-variants")) {
            for (const mkgd::Variant& v : mkgd::Variants())
                std::printf("%-30s %s\n", v.name, v.breaks);
            return 0;
        } else {
            return Usage();
        }
    }
    if (out.empty() == !hashOnly)
        return Usage();
    mkgd::GameSet set;
    std::string error;
    if (!mkgd::MakeGameSet(variant, archive, set, &error)) {
        std::fprintf(stderr, "mkgamedata: %s\n", error.c_str());
        return 2;
    }
    if (!hashOnly) {
        if (!mkgd::WriteSetToFolder(set, out, &error)) {
            std::fprintf(stderr, "mkgamedata: %s\n", error.c_str());
            return 1;
        }
        size_t bytes = 0;
        for (const auto& f : set.Files())
            bytes += f.second.size();
        std::printf("wrote %zu files, %zu bytes, to %s%s%s\n", set.Files().size(), bytes, out.c_str(),
                    variant.empty() ? "" : " (variant ", variant.empty() ? "" : (variant + ")").c_str());
    }
    std::printf("hash %s\n", mkgd::HashText(mkgd::HashSet(set)).c_str());
    return 0;
}
