// Path toolkit. Inside the system a path uses "/" between folders; "\" only
// where a path goes to an operating-system call that needs it. Paths are
// Shift-JIS: every function walks them character by character, so a trail
// byte of 0x5C is never taken for a separator.
//
// Output buffers are char[DPATH_BUFFER] (261 bytes): every output is cut to
// 260 bytes, whatever the length of the input. The functions that act on the
// disk (CreateDir, CopyFile) refuse a longer path instead: a cut path could
// name another folder or file.
#ifndef KS_BASE_DPATH_H
#define KS_BASE_DPATH_H

#include "base/dstring.h"

namespace kevra {

constexpr int DPATH_MAX = 260;              // bytes of text in a path buffer
constexpr int DPATH_BUFFER = DPATH_MAX + 1;  // with the terminator

// In place: every "\" becomes "/" (ConvSlash) or every "/" becomes "\" (ConvYen).
char* DpathConvSlash(char* path);
char* DpathConvYen(char* path);
// Copy into a DPATH_BUFFER buffer (cut to 260 bytes), then convert the copy.
void DpathCopyConvSlash(char* out, const char* path);
void DpathCopyConvYen(char* out, const char* path);

bool DpathIsDirectory(const char* path);
bool DpathIsFile(const char* path);
// Creates the folder and every missing parent; false for a path longer than
// 260 bytes.
bool DpathCreateDir(const char* path);
// Creates the target's folder, then copies the file over any existing target;
// false when either path is longer than 260 bytes.
bool DpathCopyFile(const char* target, const char* source);

// "*" any run of characters, "?" exactly one, anything else itself (no case
// folding). Characters are Shift-JIS characters, not bytes.
bool DpathWildCompare(const char* pattern, const char* name);

// Joins folder, name and extension (given without its dot). Any argument but
// the folder may be null; out may be null (then nothing is written).
void DpathMarge(char* out, const char* folder, const char* name, const char* extension);
void DpathMargeDrive(char* out, const char* drive, const char* folder, const char* name,
                     const char* extension);
void DpathMarge(DString& out, const char* folder, const char* name, const char* extension);
void DpathMargeDrive(DString& out, const char* drive, const char* folder, const char* name,
                     const char* extension);

// Splits a path into folder (ends in "/" when not empty, "/" only), name and
// extension (without the dot). Every output may be null.
void DpathSplit(const char* path, char* folder, char* name, char* extension);
void DpathSplitDrive(const char* path, char* drive, char* folder, char* name, char* extension);
void DpathSplit(const char* path, DString* folder, DString* name, DString* extension);
void DpathSplitDrive(const char* path, DString* drive, DString* folder, DString* name,
                     DString* extension);

// The path resolved against the base folder; a leading component of k dots
// climbs k - 1 folders.
DString DpathGetAbsolute(const char* path, const char* base);
// The path relative to the base folder, in the form DpathGetAbsolute reads back.
DString DpathGetRelative(const char* path, const char* base);

// The path resolved against the base folder for a call that opens, makes or
// runs what it names: false (out emptied) for a missing or empty path, a path
// longer than 260 bytes or a resolved path of 260 bytes or more. Either may
// have been cut by the functions above, and a cut path can name another file
// (a cut climb of "./" or "../" steps even a short one).
bool DpathResolve(const char* path, const char* base, DString* out);

}  // namespace kevra

#endif
