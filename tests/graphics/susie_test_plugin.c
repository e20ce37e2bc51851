/* A Susie image plug-in for the tests, built in several variants by
 * compile-time switches. It takes files that start with its four-byte magic
 * and hands back the BITMAPINFO and pixel bytes the file carries:
 *   magic, uint32 info length, uint32 bits length, uint32 size of the pixel
 *   memory block (0: the bits length), the info bytes, the bits bytes.
 * Every call is appended to the file named by the environment variable
 * KS_SUSIE_LOG, one line each, so a test can see what the engine asked. */
#include <stdio.h>
#include <string.h>
#include <windows.h>

#ifndef SUSIE_ID
#define SUSIE_ID "a"
#endif
#ifndef SUSIE_MAGIC
#define SUSIE_MAGIC "KSPI"
#endif
#ifndef SUSIE_VERSION
#define SUSIE_VERSION "00IN"
#endif

#define EXPORT __declspec(dllexport)

static void Log(const char* text) {
    char path[MAX_PATH];
    DWORD n = GetEnvironmentVariableA("KS_SUSIE_LOG", path, sizeof path);
    if (n == 0 || n >= sizeof path)
        return;
    FILE* f = fopen(path, "ab");
    if (!f)
        return;
    fprintf(f, "%s %s\n", SUSIE_ID, text);
    fclose(f);
}

static unsigned U32(const unsigned char* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | (unsigned)p[3] << 24;
}

#ifndef SUSIE_NO_INFO
EXPORT int WINAPI GetPluginInfo(int infono, LPSTR buf, int buflen) {
    if (infono != 0 || buflen < 1)
        return 0;
    strncpy(buf, SUSIE_VERSION, (size_t)buflen);
    buf[buflen - 1] = 0;
    return (int)strlen(buf);
}
#endif

/* Answers whether the 2 KB header starts with the magic; logs the file name,
 * the first four bytes and how many of the 2048 bytes are not zero. */
EXPORT int WINAPI IsSupported(LPCSTR filename, void* dw) {
    const unsigned char* h = (const unsigned char*)dw;
    int nonzero = 0, i;
    char line[512];
    for (i = 0; i < 2048; ++i)
        nonzero += h[i] != 0;
    snprintf(line, sizeof line, "IsSupported %s %02x%02x%02x%02x nz=%d", filename, h[0], h[1], h[2],
             h[3], nonzero);
    Log(line);
    return memcmp(h, SUSIE_MAGIC, 4) == 0;
}

EXPORT int WINAPI GetPictureInfo(LPCSTR buf, LONG_PTR len, unsigned int flag, void* info) {
    (void)buf, (void)len, (void)flag, (void)info;
    Log("GetPictureInfo");
    return 2;
}

#ifndef SUSIE_NO_PICTURE
EXPORT int WINAPI GetPicture(LPCSTR buf, LONG_PTR len, unsigned int flag, HLOCAL* pHBInfo,
                             HLOCAL* pHBm, FARPROC progress, LONG_PTR lData) {
    const unsigned char* p = (const unsigned char*)buf;
    char line[256];
    unsigned infoLen, bitsLen, bitsBlock;
    HLOCAL info, bits;
    (void)progress, (void)lData;
    snprintf(line, sizeof line, "GetPicture len=%lld flag=%u first=%02x%02x%02x%02x", (long long)len,
             flag, len > 0 ? p[0] : 0, len > 1 ? p[1] : 0, len > 2 ? p[2] : 0, len > 3 ? p[3] : 0);
    Log(line);
#ifdef SUSIE_FAIL
    return 1;
#endif
    if (flag != 1 || len < 16 || memcmp(p, SUSIE_MAGIC, 4) != 0)
        return 2;
    infoLen = U32(p + 4), bitsLen = U32(p + 8), bitsBlock = U32(p + 12);
    if (bitsBlock == 0)
        bitsBlock = bitsLen;
    if (infoLen == 0 || bitsBlock == 0 || (unsigned long long)infoLen + bitsLen > (unsigned long long)len - 16)
        return 2;
    info = LocalAlloc(LMEM_MOVEABLE, infoLen);
    bits = LocalAlloc(LMEM_MOVEABLE, bitsBlock);
    if (!info || !bits)
        return 4;
    memcpy(LocalLock(info), p + 16, infoLen);
    memcpy(LocalLock(bits), p + 16 + infoLen, bitsLen < bitsBlock ? bitsLen : bitsBlock);
    LocalUnlock(info);
    LocalUnlock(bits);
    *pHBInfo = info;
    *pHBm = bits;
    return 0;
}
#endif
