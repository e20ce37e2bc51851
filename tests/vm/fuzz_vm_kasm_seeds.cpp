// Seeds of fuzz_vm_kasm: the sample listings as text (first byte even) and
// their images (first byte odd).
//   fuzz_vm_kasm_seeds CORPUS_FOLDER
#include <fstream>
#include <sstream>

#include "tests/vm/fuzz_vm_common.h"

int main(int argc, char** argv)
{
    return vmfuzz::SeedMain(argc, argv, [](const std::string& base, const kvmtool::Bytes& image) {
        kvmtool::Bytes tagged{1};
        tagged.insert(tagged.end(), image.begin(), image.end());
        kvmtool::WriteFileBytes(base + ".mei", tagged);
        std::string text = kvmtool::Disassemble(image);
        kvmtool::Bytes listing{0};
        listing.insert(listing.end(), text.begin(), text.end());
        kvmtool::WriteFileBytes(base + ".kasm", listing);
        return 2;
    });
}
