// kvm-dis: prints a script image as a .kasm listing.
//   kvm-dis image.mei
#include <cstdio>
#include <string>

#include "tools/vm/kasm.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: kvm-dis image.mei\n");
        return 2;
    }
    try {
        std::string text = kvmtool::Disassemble(kvmtool::ReadFileBytes(argv[1]));
        std::fwrite(text.data(), 1, text.size(), stdout);
    } catch (const kvmtool::BuildError& e) {
        std::fprintf(stderr, "kvm-dis: %s\n", e.what());
        return 1;
    }
    return 0;
}
