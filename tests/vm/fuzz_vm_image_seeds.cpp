// Seeds of fuzz_vm_image: the sample listings as images, each also appended
// to a minimal PE file, and a few malformed variants.
//   fuzz_vm_image_seeds CORPUS_FOLDER
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "tools/vm/kasm.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s CORPUS_FOLDER\n", argv[0]);
        return 2;
    }
    const std::string out = argv[1];
    int n = 0;
    try {
        for (const char* name : {"fib", "calls", "strings", "all"}) {
            std::ifstream in(std::string(KS_VM_TEST_DATA "/") + name + ".kasm", std::ios::binary);
            std::stringstream ss;
            ss << in.rdbuf();
            kvmtool::Bytes image = kvmtool::Assemble(ss.str(), name);
            kvmtool::WriteFileBytes(out + "/seed_" + name + ".mei", image);
            kvmtool::Bytes exe = kvmtool::MakePe({{0x400, 0x200}}, kvmtool::OverlayTrailer(image));
            kvmtool::WriteFileBytes(out + "/seed_" + name + ".exe", exe);
            kvmtool::Bytes cut(image.begin(), image.begin() + static_cast<ptrdiff_t>(image.size() / 2));
            kvmtool::WriteFileBytes(out + "/seed_" + name + "_cut.mei", cut);
            n += 3;
        }
    } catch (const kvmtool::BuildError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    std::printf("%d seeds\n", n);
    return 0;
}
