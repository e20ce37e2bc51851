// Fuzzes the update server's reply reader: a status line, headers and then,
// chosen by the first byte, a version record or a body of the announced size.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "game/scenes/update/httpreply.h"
#include "game/scenes/update/updatechain.h"

namespace {

class FuzzSource : public CHttpSource {
public:
    FuzzSource(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool Recv(uint8_t* out, size_t n) override
    {
        if (size_ - at_ < n)
            return false;
        for (size_t i = 0; i < n; ++i)
            out[i] = data_[at_++];
        return true;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const bool record = data[0] & 1;
    FuzzSource source(data + 1, size - 1);
    int32_t code = 0;
    if (!httpReadStatus(source, &code))
        return 0;
    int64_t length = -1;
    if (!httpReadHeaders(source, &length))
        return 0;
    if (record) {
        VersionEntry entry;
        if (updateReadEntry(source, &entry))
            updateCheckEntry(entry, code, "127.0.0.4");
    } else if (length >= 0) {
        // The body in the blocks the updater reads, never more than announced.
        std::vector<uint8_t> block(4096);
        int64_t received = 0;
        while (received < length) {
            const size_t n = static_cast<size_t>(length - received < 4096 ? length - received : 4096);
            if (!source.Recv(block.data(), n))
                break;
            received += static_cast<int64_t>(n);
            updateProgressPosition(received, length);
        }
    }
    return 0;
}
