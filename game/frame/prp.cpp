// The binary property readers over the host's number and float readers.
#include "game/frame/prp.h"

#include "game/frame/sysfatal.h"

namespace {

[[noreturn]] void ShortRead() { sysFatal("ファイルから読み込めません。"); }

void ReadInts(const CFileRef& file, int32_t* out, int count)
{
    for (int i = 0; i < count; ++i)
        if (!g_host.ksReadFileNumber(&out[i], hostHandle(file)))
            ShortRead();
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
        ShortRead();
    return value;
}

void prpReadFloat4(const CFileRef& file, float* out)
{
    for (int i = 0; i < 4; ++i)
        out[i] = prpReadFloat(file);
}

void prpReadRect(const CFileRef& file, int32_t* out) { ReadInts(file, out, 4); }

void prpReadPoint(const CFileRef& file, int32_t* out) { ReadInts(file, out, 2); }
