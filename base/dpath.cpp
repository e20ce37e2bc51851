#include "base/dpath.h"

#include "base/dstr.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#ifdef _WIN32
#include <direct.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace kevra {

namespace {

// Copies at most DPATH_MAX bytes of text and a terminator; returns the length.
size_t CutCopy(char* out, const char* in) {
    DStrCopyN(out, in, DPATH_BUFFER);
    return std::strlen(out);
}

// Appends text behind buf (which holds at most DPATH_MAX bytes), cutting the whole.
void CutAppend(char* buf, const char* text) {
    size_t n = std::strlen(buf);
    if (text)
        while (n < DPATH_MAX && *text)
            buf[n++] = *text++;
    buf[n] = 0;
}

bool HasDrive(const char* p) { return p[0] != 0 && !DStrIsLeadByte(p[0]) && p[1] == ':'; }

bool IsSep(char c) { return c == '/' || c == '\\'; }

// Offset of the last "/" that is a character, or -1.
long LastSlash(const char* s, size_t limit) {
    long found = -1;
    for (size_t i = 0; i < limit && s[i];) {
        if (s[i] == '/')
            found = static_cast<long>(i);
        i += DStrCharBytes(s + i);
    }
    return found;
}

bool EndsWithSeparatorChar(const char* s) {
    const char* last = nullptr;
    for (const char* p = s; *p; p += DStrCharBytes(p))
        last = p;
    return last && DStrCharBytes(last) == 1 && IsSep(*last);
}

// Text into a DString.
void Assign(DString& out, const char* text) { out = text; }
// The same into an optional part of a split path (null: not wanted).
void AssignPart(DString* out, const char* text) {
    if (out)
        *out = text;
}

// What a path names: 0 nothing, 1 a folder, 2 a regular file.
int PathKind(const char* path) {
#ifdef _WIN32
    // The C library's _stat takes a trail byte 0x5C at the end of a name for a
    // final "\" and fails; the system's own query reads the name correctly.
    DWORD a = GetFileAttributesA(path);
    if (a == INVALID_FILE_ATTRIBUTES)
        return 0;
    if (a & FILE_ATTRIBUTE_DIRECTORY)
        return 1;
    return (a & FILE_ATTRIBUTE_DEVICE) ? 0 : 2;
#else
    struct stat st;
    if (stat(path, &st) != 0)
        return 0;
    return S_ISDIR(st.st_mode) ? 1 : S_ISREG(st.st_mode) ? 2 : 0;
#endif
}

bool MakeDir(const char* path) {
#ifdef _WIN32
    return _mkdir(path) == 0;
#else
    return mkdir(path, 0777) == 0;
#endif
}

// Puts the "\"-free base with a final "/" (while it has room) into buf.
void NormaliseBase(char* buf, const char* base) {
    CutCopy(buf, base);
    DpathConvSlash(buf);
    size_t n = std::strlen(buf);
    if (!EndsWithSeparatorChar(buf) && n <= DPATH_MAX - 1) {
        buf[n] = '/';
        buf[n + 1] = 0;
    }
}

}  // namespace

namespace {

// Replaces every single-byte character `from` by `to`, skipping double-byte
// characters whole.
char* ReplaceSeparator(char* path, char from, char to) {
    if (!path)
        return path;
    for (char* p = path; *p; p += DStrCharBytes(p))
        if (*p == from)
            *p = to;
    return path;
}

}  // namespace

char* DpathConvSlash(char* path) { return ReplaceSeparator(path, '\\', '/'); }

char* DpathConvYen(char* path) { return ReplaceSeparator(path, '/', '\\'); }

void DpathCopyConvSlash(char* out, const char* path) {
    if (!out)
        return;
    CutCopy(out, path);
    DpathConvSlash(out);
}

void DpathCopyConvYen(char* out, const char* path) {
    if (!out)
        return;
    CutCopy(out, path);
    DpathConvYen(out);
}

bool DpathIsDirectory(const char* path) { return path && PathKind(path) == 1; }

bool DpathIsFile(const char* path) { return path && PathKind(path) == 2; }

bool DpathCreateDir(const char* path) {
    // A longer name is refused: cutting it could name another folder.
    if (!path || DStrLength(path) > static_cast<uint32_t>(DPATH_MAX))
        return false;
    char full[DPATH_BUFFER];
    size_t n = CutCopy(full, path);
    DpathConvSlash(full);
    if (EndsWithSeparatorChar(full))
        full[--n] = 0;
    if (DpathIsDirectory(full))
        return true;
    while (!MakeDir(full)) {
        // Create the nearest missing parent that can be made, then retry the full
        // path; every round creates one more folder, so this ends.
        char part[DPATH_BUFFER];
        std::memcpy(part, full, n + 1);
        for (;;) {
            long cut = LastSlash(part, DPATH_MAX);
            if (cut < 0)
                return false;
            part[cut] = 0;
            if (MakeDir(part))
                break;
        }
    }
    return true;
}

bool DpathCopyFile(const char* target, const char* source) {
    if (!target || !source || DStrLength(target) > static_cast<uint32_t>(DPATH_MAX) ||
        DStrLength(source) > static_cast<uint32_t>(DPATH_MAX))
        return false;
    char folder[DPATH_BUFFER];
    DpathSplit(target, folder, nullptr, nullptr);
    if (!DpathCreateDir(folder))
        return false;
#ifdef _WIN32
    return CopyFileA(source, target, FALSE) != 0;
#else
    FILE* in = std::fopen(source, "rb");
    if (!in)
        return false;
    FILE* out = std::fopen(target, "wb");
    if (!out) {
        std::fclose(in);
        return false;
    }
    char chunk[4096];
    size_t got;
    bool ok = true;
    while (ok && (got = std::fread(chunk, 1, sizeof chunk, in)) > 0)
        ok = std::fwrite(chunk, 1, got, out) == got;
    ok = ok && !std::ferror(in);
    std::fclose(in);
    ok = (std::fclose(out) == 0) && ok;
    return ok;
#endif
}

bool DpathWildCompare(const char* pattern, const char* name) {
    // Units: one per character, sized to the input.
    auto units = [](const char* s) {
        std::vector<uint16_t> u;
        if (s)
            for (const char* p = s; *p;) {
                if (DStrCharBytes(p) == 2) {
                    u.push_back(static_cast<uint16_t>((static_cast<unsigned char>(p[0]) << 8) |
                                                      static_cast<unsigned char>(p[1])));
                    p += 2;
                } else {
                    u.push_back(static_cast<unsigned char>(*p++));
                }
            }
        return u;
    };
    std::vector<uint16_t> pat = units(pattern), txt = units(name);
    // Iterative matcher: on a mismatch, the last "*" takes one more character.
    // Linear in the pattern per name position, so no input makes it slow.
    size_t i = 0, j = 0;
    size_t starI = SIZE_MAX, starJ = 0;
    while (j < txt.size()) {
        if (i < pat.size() && pat[i] == '*') {
            starI = i++;
            starJ = j;
        } else if (i < pat.size() && (pat[i] == '?' || pat[i] == txt[j])) {
            ++i;
            ++j;
        } else if (starI != SIZE_MAX) {
            i = starI + 1;
            j = ++starJ;
        } else {
            return false;
        }
    }
    while (i < pat.size() && pat[i] == '*')
        ++i;
    return i == pat.size();
}

void DpathMarge(char* out, const char* folder, const char* name, const char* extension) {
    char text[DPATH_BUFFER];
    size_t n = CutCopy(text, folder);
    if (n > 0 && !EndsWithSeparatorChar(text) && n <= DPATH_MAX - 1) {
        text[n++] = '/';
        text[n] = 0;
    }
    if (name && *name)
        CutAppend(text, name);
    if (extension && *extension) {
        n = std::strlen(text);
        if (n <= DPATH_MAX - 1) {
            text[n++] = '.';
            text[n] = 0;
        }
        CutAppend(text, extension);
    }
    if (out) {
        CutCopy(out, text);
        DpathConvSlash(out);
    }
}

void DpathMargeDrive(char* out, const char* drive, const char* folder, const char* name,
                     const char* extension) {
    char path[DPATH_BUFFER];
    DpathMarge(path, folder, name, extension);
    if (!out)
        return;
    if (drive) {
        char text[DPATH_BUFFER];
        CutCopy(text, drive);
        CutAppend(text, path);
        CutCopy(out, text);
    } else {
        CutCopy(out, path);
    }
}

void DpathMarge(DString& out, const char* folder, const char* name, const char* extension) {
    char buf[DPATH_BUFFER];
    DpathMarge(buf, folder, name, extension);
    Assign(out, buf);
}

void DpathMargeDrive(DString& out, const char* drive, const char* folder, const char* name,
                     const char* extension) {
    char buf[DPATH_BUFFER];
    DpathMargeDrive(buf, drive, folder, name, extension);
    Assign(out, buf);
}

void DpathSplit(const char* path, char* folder, char* name, char* extension) {
    char copy[DPATH_BUFFER];
    CutCopy(copy, path);
    char dir[DPATH_BUFFER];
    dir[0] = 0;
    char part[DPATH_BUFFER];
    size_t partLen = 0;
    for (const char* p = copy; *p;) {
        uint32_t len = DStrCharBytes(p);
        if (len == 1 && IsSep(*p)) {
            part[partLen] = 0;
            CutAppend(dir, part);
            CutAppend(dir, "/");
            partLen = 0;
            ++p;
            continue;
        }
        for (uint32_t k = 0; k < len; ++k)
            part[partLen++] = *p++;  // the copy holds at most 260
    }
    part[partLen] = 0;
    size_t dn = std::strlen(dir);
    if (dn > 0 && dir[dn - 1] != '/' && dn <= DPATH_MAX - 1) {
        dir[dn] = '/';
        dir[dn + 1] = 0;
    }
    // The last "." that is a character splits the file part.
    long dot = -1;
    for (size_t i = 0; i < partLen;) {
        if (part[i] == '.')
            dot = static_cast<long>(i);
        i += DStrCharBytes(part + i);
    }
    if (folder)
        CutCopy(folder, dir);
    if (dot < 0) {
        if (name)
            CutCopy(name, part);
        if (extension)
            extension[0] = 0;
    } else {
        if (extension)
            CutCopy(extension, part + dot + 1);
        part[dot] = 0;
        if (name)
            CutCopy(name, part);
    }
}

void DpathSplitDrive(const char* path, char* drive, char* folder, char* name, char* extension) {
    char dir[DPATH_BUFFER];
    DpathSplit(path, dir, name, extension);
    if (HasDrive(dir)) {
        if (drive) {
            drive[0] = dir[0];
            drive[1] = dir[1];
            drive[2] = 0;
        }
        if (folder)
            CutCopy(folder, dir + 2);
    } else {
        if (drive)
            drive[0] = 0;
        if (folder)
            CutCopy(folder, dir);
    }
}

void DpathSplit(const char* path, DString* folder, DString* name, DString* extension) {
    char f[DPATH_BUFFER], n[DPATH_BUFFER], e[DPATH_BUFFER];
    DpathSplit(path, f, n, e);
    AssignPart(folder, f);
    AssignPart(name, n);
    AssignPart(extension, e);
}

void DpathSplitDrive(const char* path, DString* drive, DString* folder, DString* name,
                     DString* extension) {
    char d[DPATH_BUFFER], f[DPATH_BUFFER], n[DPATH_BUFFER], e[DPATH_BUFFER];
    DpathSplitDrive(path, d, f, n, e);
    AssignPart(drive, d);
    AssignPart(folder, f);
    AssignPart(name, n);
    AssignPart(extension, e);
}

namespace {

// Common start of DpathGetAbsolute and DpathGetRelative: cuts both texts to
// path buffers and takes their drives off. False when the drives differ (the
// path is then the answer unchanged).
bool SplitDrives(const char* path, const char* base, char* drive, char* p, char* b) {
    char pc[DPATH_BUFFER], bc[DPATH_BUFFER];
    CutCopy(pc, path);
    CutCopy(bc, base);
    drive[0] = 0;
    bool pd = HasDrive(pc), bd = HasDrive(bc);
    if (pd && bd && pc[0] != bc[0])
        return false;
    if (pd) {
        drive[0] = pc[0];
        drive[1] = pc[1];
        drive[2] = 0;
    }
    if (bd) {
        drive[0] = bc[0];
        drive[1] = bc[1];
        drive[2] = 0;
    }
    CutCopy(p, pc + (pd ? 2 : 0));
    CutCopy(b, bc + (bd ? 2 : 0));
    return true;
}

DString Text(const char* a, const char* b = nullptr) {
    char buf[DPATH_BUFFER];
    CutCopy(buf, a);
    if (b)
        CutAppend(buf, b);
    DString s;
    Assign(s, buf);
    return s;
}

}  // namespace

DString DpathGetAbsolute(const char* path, const char* base) {
    if (!path || !*path)
        return Text(base);
    if (!base || !*base)
        return Text(path);
    char drive[4], p[DPATH_BUFFER], b[DPATH_BUFFER];
    if (!SplitDrives(path, base, drive, p, b))
        return Text(path);
    if (IsSep(p[0]) || !IsSep(b[0]))
        return Text(drive, p);

    char folder[DPATH_BUFFER], name[DPATH_BUFFER], ext[DPATH_BUFFER];
    DpathSplit(p, folder, name, ext);
    char nb[DPATH_BUFFER];
    NormaliseBase(nb, b);

    // Leading steps: a component made only of k dots climbs k - 1 folders.
    size_t at = 0;
    long levels = 0;
    while (folder[at] == '.') {
        size_t k = 0;
        while (folder[at + k] == '.')
            ++k;
        if (folder[at + k] != '/')
            break;  // a name that starts with dots is no step
        levels += static_cast<long>(k) - 1;
        at += k + 1;
    }

    // Climb from the base's last "/" to the one `levels` folders up.
    std::vector<long> slashes;
    for (size_t i = 0; nb[i];) {
        if (nb[i] == '/')
            slashes.push_back(static_cast<long>(i));
        i += DStrCharBytes(nb + i);
    }
    long index = static_cast<long>(slashes.size()) - 1 - levels;
    if (index < 0)
        return Text(drive, (std::string("/") + p).c_str());
    nb[slashes[index] + 1] = 0;
    CutAppend(nb, folder + at);
    char out[DPATH_BUFFER];
    DpathMargeDrive(out, drive[0] ? drive : nullptr, nb, name, ext);
    return Text(out);
}

bool DpathResolve(const char* path, const char* base, DString* out) {
    if (out)
        *out = DString();
    if (!path || !*path || std::strlen(path) > static_cast<size_t>(DPATH_MAX))
        return false;
    DString resolved = DpathGetAbsolute(path, base);
    if (resolved.GetLength() >= static_cast<uint32_t>(DPATH_MAX))
        return false;
    if (out)
        *out = resolved;
    return true;
}

DString DpathGetRelative(const char* path, const char* base) {
    if (!path || !*path || !base || !*base)
        return Text(path);
    char drive[4], p[DPATH_BUFFER], b[DPATH_BUFFER];
    if (!SplitDrives(path, base, drive, p, b))
        return Text(path);
    if (!IsSep(p[0]) || !IsSep(b[0]))
        return Text(path);

    char folder[DPATH_BUFFER], name[DPATH_BUFFER], ext[DPATH_BUFFER];
    DpathSplit(p, folder, name, ext);
    char nb[DPATH_BUFFER];
    NormaliseBase(nb, b);

    // Common start, character by character; ASCII letters ignore case.
    size_t i = 0;
    while (folder[i] && nb[i]) {
        const uint32_t lf = DStrCharBytes(folder + i);
        if (lf != DStrCharBytes(nb + i) || DStrCompareNoCaseN(folder + i, nb + i, lf) != 0)
            break;
        i += lf;
    }

    char rel[DPATH_BUFFER];
    rel[0] = 0;
    if (nb[i]) {
        size_t n = 0;
        for (size_t k = i; nb[k];) {
            if (nb[k] == '/')
                ++n;
            k += DStrCharBytes(nb + k);
        }
        if (n > 0) {
            std::string up(n + 1, '.');
            up += '/';
            CutCopy(rel, up.c_str());
        }
    }
    if (folder[i]) {
        // The path's folder from the start of the component that differs: the
        // last "/" before the first differing character.
        long slash = -1;
        for (size_t k = 0; k < i;) {
            if (folder[k] == '/')
                slash = static_cast<long>(k);
            k += DStrCharBytes(folder + k);
        }
        CutAppend(rel, folder + slash + 1);
    }
    char out[DPATH_BUFFER];
    DpathMarge(out, rel, name, ext);
    return Text(out);
}

}  // namespace kevra
