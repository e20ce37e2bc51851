// Seeds of fuzz_vm_image: the sample listings as images, each also appended
// to a minimal PE file, and cut in half.
//   fuzz_vm_image_seeds CORPUS_FOLDER
#include "tests/vm/fuzz_vm_common.h"

int main(int argc, char** argv)
{
    return vmfuzz::SeedMain(argc, argv, [](const std::string& base, const kvmtool::Bytes& image) {
        kvmtool::WriteFileBytes(base + ".mei", image);
        kvmtool::WriteFileBytes(base + ".exe", kvmtool::MakePe({{0x400, 0x200}}, kvmtool::OverlayTrailer(image)));
        kvmtool::WriteFileBytes(base + "_cut.mei",
                                kvmtool::Bytes(image.begin(), image.begin() + static_cast<ptrdiff_t>(image.size() / 2)));
        return 3;
    });
}
