// The binary property readers over the host's number, float and data readers.
#include "game/frame/prp.h"

#include <cstring>

#include "base/dlittleendian.h"
#include "game/frame/sysfatal.h"

void prpFail() { sysFatal("ファイルから読み込めません。"); }

namespace {

// One number a host call, so a short read keeps the values before it.
void ReadInts(const CFileRef& file, int32_t* out, int count)
{
    for (int i = 0; i < count; ++i)
        if (!g_host.ksReadFileNumber(&out[i], hostHandle(file)))
            prpFail();
}

}  // namespace

int32_t prpReadInt(const CFileRef& file)
{
    int32_t value = 0;
    ReadInts(file, &value, 1);
    return value;
}

float prpReadFloat(const CFileRef& file)
{
    float value = 0;
    if (!g_host.ksReadFileFloat(&value, hostHandle(file)))
        prpFail();
    return value;
}

void prpReadFloat4(const CFileRef& file, float* out)
{
    for (int i = 0; i < 4; ++i)
        out[i] = prpReadFloat(file);
}

void prpReadRect(const CFileRef& file, int32_t* out) { ReadInts(file, out, 4); }

void prpReadPoint(const CFileRef& file, int32_t* out) { ReadInts(file, out, 2); }

void prpReadInts(const CFileRef& file, int32_t* out, int32_t count)
{
    if (count <= 0)
        return;
    if (!g_host.ksReadFileData(out, count * 4, hostHandle(file)))
        prpFail();
    // The bytes are little-endian whatever the machine; on a little-endian
    // machine they already are the numbers (stage maps pass hundreds of
    // thousands through here).
#if __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
    for (int32_t i = 0; i < count; ++i) {
        uint8_t bytes[4];
        std::memcpy(bytes, &out[i], 4);
        out[i] = kevra::ReadLeI32(bytes);
    }
#endif
}

uint32_t prpReadCount(const CFileRef& file, int64_t recordBytes)
{
    const int32_t count = prpReadInt(file);
    const int64_t left = int64_t(g_host.ksGetFileSize(hostHandle(file))) - g_host.ksTellFile(hostHandle(file));
    if (count < 0 || int64_t(count) * recordBytes > left)
        prpFail();
    return static_cast<uint32_t>(count);
}
