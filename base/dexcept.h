// The library's exception types.
#ifndef KS_BASE_DEXCEPT_H
#define KS_BASE_DEXCEPT_H

#include "base/dobject.h"

namespace kevra {

// An error with a fixed-size text. Thrown by value; can be caught as DExcept
// or as DObject.
class DExcept : public DObject {
public:
    char message[256];

    DExcept();
    // Copies the text with its terminator; a longer text is cut to 255 bytes.
    explicit DExcept(const char* text);
    // Copies the whole 256-byte buffer, not only up to the terminator.
    DExcept(const DExcept& other);
    DExcept& operator=(const DExcept& other);
    ~DExcept() override;

    // Equal when the text has the length of the message and matches it with
    // ASCII letter case ignored (double-byte characters byte for byte).
    bool operator==(const char* text) const;
    bool operator!=(const char* text) const { return !(*this == text); }
};

// File and format errors of the file layer, the archive and the readers.
// Always carries the text "DExceptFile".
class DExceptFile : public DExcept {
public:
    DExceptFile();
    DExceptFile(const DExceptFile& other) = default;
    DExceptFile& operator=(const DExceptFile& other) = default;
    ~DExceptFile() override;
};

}  // namespace kevra

#endif
