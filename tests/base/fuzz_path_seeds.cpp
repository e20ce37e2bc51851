// Writes the seed corpus of fuzz_path into the folder given as the argument:
// texts separated by NUL bytes (pattern or path, name or base, extension).
#include <cstdio>
#include <string>
#include <vector>

#include "base/darchivewriter.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s CORPUS_FOLDER\n", argv[0]);
        return 2;
    }
    const std::string z(1, '\0');
    const std::string hyo = "\x95\x5C";
    std::vector<std::string> seeds = {
        "../x.png" + z + "/game/data/" + z + "png",
        ".../x.png" + z + "/game/data/",
        "C:\\game\\bg.title.png" + z + "C:/game/" + z + "png",
        "/game/dat2/x.png" + z + "/game/data/",
        "*aab" + z + "aaab",
        "a*?" + z + "ab",
        hyo + "\\x.png" + z + hyo + "/" + z + "t",
        "D:x.png" + z + "C:/game/",
        std::string(300, 'p') + z + std::string(300, '/'),
        std::string(40, '.') + "/x" + z + "/a/b/c/",
    };
    int failed = 0;
    for (size_t i = 0; i < seeds.size(); ++i) {
        std::vector<uint8_t> b(seeds[i].begin(), seeds[i].end());
        if (!kspkv::WriteWholeFile(std::string(argv[1]) + "/seed_" + std::to_string(i), b)) ++failed;
    }
    return failed == 0 ? 0 : 1;
}
