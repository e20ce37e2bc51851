// kvm-asm: assembles a .kasm listing into a script image.
//   kvm-asm input.kasm -o output.mei
//   kvm-asm input.kasm -o output.exe --append-to engine.exe   (image behind the last section)
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/vm/kasm.h"

int main(int argc, char** argv)
{
    std::string input, output, exe;
    // -o and --append-to take the next argument; an option without a value, a second input name or
    // any other dash argument prints the usage and exits with status 2.
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "-o") && i + 1 < argc)
            output = argv[++i];
        else if (!std::strcmp(argv[i], "--append-to") && i + 1 < argc)
            exe = argv[++i];
        else if (input.empty() && argv[i][0] != '-')
            input = argv[i];
        else {
            std::fprintf(stderr, "usage: kvm-asm input.kasm -o output.mei [--append-to program.exe]\n");
            return 2;
        }
    }
    if (input.empty() || output.empty()) {
        std::fprintf(stderr, "usage: kvm-asm input.kasm -o output.mei [--append-to program.exe]\n");
        return 2;
    }
    // A BuildError from reading, assembling, appending or writing prints with the tool's prefix
    // and exits with status 1; the output is written only after every earlier step succeeds.
    try {
        kvmtool::Bytes src = kvmtool::ReadFileBytes(input);
        kvmtool::Bytes image = kvmtool::Assemble(std::string(src.begin(), src.end()), input);
        // With --append-to, the output is AppendToPe's result from the executable's bytes and the
        // image instead of the image alone.
        if (!exe.empty())
            image = kvmtool::AppendToPe(kvmtool::ReadFileBytes(exe), image);
        kvmtool::WriteFileBytes(output, image);
    } catch (const kvmtool::BuildError& e) {
        std::fprintf(stderr, "kvm-asm: %s\n", e.what());
        return 1;
    }
    return 0;
}
