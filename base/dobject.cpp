#include "base/dobject.h"

#include <cstring>

#include "base/dexcept.h"
#include "base/dstr.h"

namespace kevra {

DObject::~DObject() = default;
DPoint::~DPoint() = default;
DRect::~DRect() = default;

DExcept::DExcept() { std::memset(message, 0, sizeof(message)); }

DExcept::DExcept(const char* text) {
    std::memset(message, 0, sizeof(message));
    DStrCopyN(message, text, sizeof(message));
}

DExcept::DExcept(const DExcept& other) : DObject(other) {
    std::memcpy(message, other.message, sizeof(message));
}

DExcept& DExcept::operator=(const DExcept& other) {
    if (this != &other)
        std::memcpy(message, other.message, sizeof(message));
    return *this;
}

DExcept::~DExcept() = default;

bool DExcept::operator==(const char* text) const {
    // message is always terminated inside its buffer (constructors keep it so),
    // but a caller may have written the field directly: bound the length.
    size_t own = 0;
    while (own < sizeof(message) && message[own] != 0)
        ++own;
    const char* t = text ? text : "";
    if (std::strlen(t) != own)
        return false;
    if (own == sizeof(message))
        return false;  // unterminated buffer: not comparable as a text
    return DStrCompareNoCaseN(t, message, static_cast<uint32_t>(own)) == 0;
}

DExceptFile::DExceptFile() : DExcept("DExceptFile") {}
DExceptFile::~DExceptFile() = default;

}  // namespace kevra
