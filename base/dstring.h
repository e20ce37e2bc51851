// The library's owned string and its character-range view.
//
// DString holds Shift-JIS bytes in a counted buffer that grows in 32-byte
// steps and never shrinks except by Free. Copies are deep; only GetText hands
// out a counted reference to the buffer. Character positions (Mid, At, ...)
// count a double-byte character once (see dstr.h).
//
// Texts are passed as const char* (null = missing); a counted text is passed
// with .Get(). Sets of characters for the split operations are texts too.
#ifndef KS_BASE_DSTRING_H
#define KS_BASE_DSTRING_H

#include <cstdint>

#include "base/dobject.h"
#include "base/drefptr.h"

namespace kevra {

class DStringRange;

class DString : public DObject {
public:
    DString() = default;
    DString(const DString& other);
    DString(const char* text);
    DString(const DStringRange& range);
    // Moving takes the buffer over; assignment always copies the text (an
    // assigned empty string keeps this string's buffer).
    DString(DString&& other) noexcept;
    ~DString() override;

    DString& operator=(const DString& other);
    DString& operator=(const char* text);
    DString& operator=(const DStringRange& range);

    // Makes room for n bytes including the terminator (capacity rounded up to
    // a multiple of 32); keeps the text. Never shrinks.
    void Reserve(uint32_t n);
    // Replaces the count bytes at start by n bytes of text from byte offset.
    // start and count are cut to the text; text may lie inside this string.
    void Replace(uint32_t start, uint32_t count, const char* text, uint32_t offset, uint32_t n);

    // Appends a text; nothing for a missing one.
    void Append(const char* text);
    DString& operator+=(const char* text);
    DString& operator+=(const DString& other);

    // The characters as a counted reference to the buffer, or an unowned
    // reference to an empty text when there is no buffer.
    DRefPtr<char> GetText() const;
    // The characters ("" without a buffer); valid until the string changes.
    const char* GetChars() const { return buffer_ ? buffer_.Get() : ""; }
    // The buffer for writing after Reserve (null without one); call
    // UpdateLength afterwards.
    char* GetBuffer() const { return buffer_.Get(); }
    uint32_t GetLength() const { return length_; }
    uint32_t GetCapacity() const { return capacity_; }
    bool IsEmpty() const { return length_ == 0; }

    // Sets the length to the position of the first 0 byte in the buffer
    // (the last byte of the buffer becomes one when none is found).
    void UpdateLength();
    uint32_t GetCharCount() const;
    // Releases the buffer.
    void Free();

    // Views of characters [index, index + count).
    DStringRange Mid(uint32_t index, uint32_t count);
    DStringRange At(uint32_t index);
    // The same counted from the end (index 0 is the last character).
    DStringRange MidFromEnd(uint32_t index, uint32_t count);

    // Removes everything up to and including the first character of set.
    void DropThroughFirstOf(const char* set);
    void DropThroughFirstOf(const DString& set) { DropThroughFirstOf(set.GetChars()); }
    // Ends the text before the first character of set.
    void TruncateAtFirstOf(const char* set);
    void TruncateAtFirstOf(const DString& set) { TruncateAtFirstOf(set.GetChars()); }
    // Returns the text before the first character of set and keeps the text
    // after it. Without a match returns the whole text and becomes empty.
    DString SplitHead(const char* set);
    DString SplitHead(const DString& set) { return SplitHead(set.GetChars()); }
    // Returns the text after the first character of set and keeps the text
    // before it. Without a match returns the whole text and becomes empty.
    DString SplitTail(const char* set);
    DString SplitTail(const DString& set) { return SplitTail(set.GetChars()); }

private:
    DRefPtr<char> buffer_;
    uint32_t capacity_ = 0;
    uint32_t length_ = 0;
};

// A view of a byte range of a DString; the string must outlive the view.
class DStringRange : public DObject {
public:
    DStringRange(DString* source, uint32_t offset, uint32_t length)
        : source_(source), offset_(offset), length_(length) {}
    DStringRange(const DStringRange&) = default;
    ~DStringRange() override;

    // Replaces the viewed bytes by n bytes of text from byte offset; the
    // range's length becomes n.
    void Assign(const char* text, uint32_t offset, uint32_t n);
    DStringRange& operator=(const char* text);
    DStringRange& operator=(const DString& text);
    DStringRange& operator=(const DStringRange& other);

    DString* GetSource() const { return source_; }
    uint32_t GetOffset() const { return offset_; }
    uint32_t GetLength() const { return length_; }
    // The viewed bytes (not terminated), cut to the source's current text.
    const char* GetBytes(uint32_t* n) const;

private:
    DString* source_;
    uint32_t offset_;
    uint32_t length_;
};

DString operator+(const DString& a, const char* b);
DString operator+(const char* a, const DString& b);
DString operator+(const DString& a, const DString& b);
DString operator+(const DString& a, const DStringRange& b);
DString operator+(const DStringRange& a, const DString& b);
DString operator+(const DStringRange& a, const DStringRange& b);
DString operator+(const char* a, const DStringRange& b);
DString operator+(const DStringRange& a, const char* b);

// Equal when both texts have the same bytes; a missing text equals "".
bool operator==(const DString& a, const DString& b);
bool operator==(const DString& a, const char* b);
bool operator==(const char* a, const DString& b);
inline bool operator!=(const DString& a, const DString& b) { return !(a == b); }
inline bool operator!=(const DString& a, const char* b) { return !(a == b); }
inline bool operator!=(const char* a, const DString& b) { return !(a == b); }

}  // namespace kevra

#endif
