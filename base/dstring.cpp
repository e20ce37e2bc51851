/*
 * Implements a counted, growable byte string and a view onto a byte span of one such string.
 * Replace is the one editing step. Constructors, assignments, Append, the split operations and
 * DStringRange::Assign all go through it. Reserve is the only place the buffer is reallocated. A
 * DStringRange keeps a pointer plus a byte offset and length, and reads its source's current text
 * on each call. The concatenation operators build each result through Concat, which reserves the
 * whole size once.
 */
#include "base/dstring.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "base/dstr.h"

namespace kevra {

namespace {

// GetText returns this unowned, so a string without a buffer still yields a terminated empty text.
char g_emptyText[1] = {0};

// True when [p, p + n) starts inside the buffer [buffer, buffer + size).
bool Overlaps(const char* p, const char* buffer, uint32_t size) {
    const uintptr_t a = reinterpret_cast<uintptr_t>(p);
    const uintptr_t b = reinterpret_cast<uintptr_t>(buffer);
    // A null buffer gives false, so a string with no buffer never counts as overlapping.
    return buffer && a >= b && a < b + size;
}

}  // namespace

DString::DString(const DString& other) : DObject(other) {
    // Copies the bytes into a new buffer rather than sharing the reference. Copying an empty
    // string leaves this one with no buffer, because Replace with n of 0 never reserves.
    Replace(0, 0, other.GetChars(), 0, other.length_);
}

// Replace turns a null text into an empty one.
DString::DString(const char* text) { Replace(0, 0, text, 0, DStrLength(text)); }

DString::DString(const DStringRange& range) {
    uint32_t n = 0;
    const char* bytes = range.GetBytes(&n);
    Replace(0, 0, bytes, 0, n);
}

DString::DString(DString&& other) noexcept
    : DObject(other), buffer_(std::move(other.buffer_)), capacity_(other.capacity_), length_(other.length_) {
    // The moved-from string reports length and capacity 0, so it reads as empty.
    other.capacity_ = 0;
    other.length_ = 0;
}

DString::~DString() = default;

DString& DString::operator=(const DString& other) {
    // Replaces the whole text and keeps this string's buffer. Self-assignment works because
    // Replace copies a source lying inside its own buffer first.
    Replace(0, length_, other.GetChars(), 0, other.length_);
    return *this;
}

DString& DString::operator=(const char* text) {
    Replace(0, length_, text, 0, DStrLength(text));
    return *this;
}

DString& DString::operator=(const DStringRange& range) {
    uint32_t n = 0;
    const char* bytes = range.GetBytes(&n);
    Replace(0, length_, bytes, 0, n);
    return *this;
}

void DString::Reserve(uint32_t n) {
    if (n > UINT32_MAX - 31)
        throw std::bad_alloc();
    // Rounds up to a multiple of 32: n 33 gives k 64, n 32 gives 32, and n 0 gives 0, which
    // returns at once. The check above keeps n + 31 from wrapping.
    const uint32_t k = (n + 31) & ~uint32_t(31);
    if (k <= capacity_)
        return;
    DRefPtr<char> fresh;
    fresh.Create(k);
    if (length_)
        std::memcpy(fresh.Get(), buffer_.Get(), length_);
    // Terminates even an empty text, so a reserved string always reads as a C string.
    fresh[length_] = 0;
    buffer_ = std::move(fresh);
    capacity_ = k;
}

// Clamps start to the end and count to what remains. Example: on a length-10 string, Replace(3, 2,
// "abcd", 0, 4) needs 10 - 2 + 4 + 1 = 13 bytes, so Reserve gives 32. The 5-byte tail moves from 5
// to 7, the 4 bytes land at 3, and the length becomes 12.
void DString::Replace(uint32_t start, uint32_t count, const char* text, uint32_t offset, uint32_t n) {
    if (!text)
        n = 0;
    if (start > length_)
        start = length_;
    if (count > length_ - start)
        count = length_ - start;
    const char* src = n ? text + offset : nullptr;

    // A source inside this string's own buffer is copied first: the buffer
    // may be replaced or its bytes moved below.
    std::unique_ptr<char[]> copy;
    if (n && Overlaps(src, buffer_.Get(), capacity_)) {
        copy.reset(new char[n]);
        std::memcpy(copy.get(), src, n);
        src = copy.get();
    }

    // The buffer grows only when the text gets longer. Shrinking or same-size edits reuse it, so
    // buf can still be null below when there is no buffer and nothing is inserted.
    if (count < n) {
        const uint64_t need = uint64_t(length_) - count + n + 1;
        if (need > UINT32_MAX)
            throw std::bad_alloc();
        Reserve(static_cast<uint32_t>(need));
    }
    char* buf = buffer_.Get();
    // Moves the tail before copying the new bytes in, so the insert cannot overwrite bytes that
    // still have to move.
    if (count != n && length_ > start + count)
        DStrMoveBytes(length_ - start - count, start + count, start + n, buf);
    if (n)
        std::memcpy(buf + start, src, n);
    length_ = length_ + n - count;
    // buf is null only for a string with no buffer that received nothing; it stays bufferless.
    if (buf)
        buf[length_] = 0;
}

void DString::Append(const char* text) {
    if (!text)
        return;
    const uint32_t k = DStrLength(text);
    Replace(length_, 0, text, 0, k);
    Reserve(length_ + 1);  // an empty append still gives the string a buffer
}

DString& DString::operator+=(const char* text) {
    Append(text);
    return *this;
}

DString& DString::operator+=(const DString& other) {
    Append(other.GetChars());
    return *this;
}

DRefPtr<char> DString::GetText() const {
    // Hands out the buffer itself as a counted reference, not a copy.
    if (buffer_)
        return buffer_;
    return DRefPtr<char>::Unowned(g_emptyText);
}

void DString::UpdateLength() {
    if (!buffer_)
        return;
    char* buf = buffer_.Get();
    uint32_t n = 0;
    // The scan is bounded by capacity, so a buffer filled without a terminator is not read past
    // its end.
    while (n < capacity_ && buf[n] != 0)
        ++n;
    // If no 0 byte is found, the last byte is forced to 0: a 32-byte buffer then gives length 31.
    if (n == capacity_) {
        n = capacity_ - 1;
        buf[n] = 0;
    }
    length_ = n;
}

uint32_t DString::GetCharCount() const { return buffer_ ? DStrCharCount(buffer_.Get()) : 0; }

// After this GetChars returns "" and the next edit allocates afresh.
void DString::Free() {
    buffer_.Release();
    capacity_ = 0;
    length_ = 0;
}

namespace {

using CharRangeRule = void (*)(const char* text, uint32_t* offset, uint32_t* length, uint32_t index,
                               uint32_t count);

// The view of the characters a rule finds; empty at 0 for no text or no count.
DStringRange CharRangeOf(DString* s, const char* text, CharRangeRule rule, uint32_t index,
                         uint32_t count) {
    uint32_t offset = 0;
    uint32_t length = 0;
    if (text && count)
        rule(text, &offset, &length, index, count);
    return DStringRange(s, offset, length);
}

}  // namespace

DStringRange DString::Mid(uint32_t index, uint32_t count) {
    // Without a buffer the null text makes an empty view at 0. The rule converts character
    // positions into a byte offset and length.
    return CharRangeOf(this, buffer_.Get(), DStrCharRange, index, count);
}

// One character, which may span two bytes.
DStringRange DString::At(uint32_t index) { return Mid(index, 1); }

DStringRange DString::MidFromEnd(uint32_t index, uint32_t count) {
    return CharRangeOf(this, buffer_.Get(), DStrCharRangeFromEnd, index, count);
}

void DString::DropThroughFirstOf(const char* set) {
    uint32_t p = 0;
    if (!buffer_ || !DStrFindFirstOf(&p, set, buffer_.Get()))
        return;
    // p is a byte offset. The removal also covers every byte of the matched character, e.g. both
    // bytes of a double-byte one.
    Replace(0, p + DStrCharBytes(buffer_.Get() + p), nullptr, 0, 0);
}

void DString::TruncateAtFirstOf(const char* set) {
    uint32_t p = 0;
    if (!buffer_ || !DStrFindFirstOf(&p, set, buffer_.Get()))
        return;
    // Cuts in place without Replace; the capacity is kept.
    buffer_[p] = 0;
    length_ = p;
}

DString DString::SplitHead(const char* set) {
    DString result;
    // A null set returns empty and leaves this string unchanged, unlike the no-match case, which
    // empties it.
    if (!buffer_ || !set)
        return result;
    uint32_t p = 0;
    if (DStrFindFirstOf(&p, set, buffer_.Get())) {
        // The head is copied out before it is removed; Replace copies from its own buffer safely.
        result.Replace(0, 0, buffer_.Get(), 0, p);
        Replace(0, p + DStrCharBytes(buffer_.Get() + p), nullptr, 0, 0);
    } else {
        // Copies the whole text, then clears it while keeping the buffer.
        result = *this;
        Replace(0, length_, nullptr, 0, 0);
    }
    return result;
}

DString DString::SplitTail(const char* set) {
    DString result;
    if (!buffer_ || !set)
        return result;
    uint32_t p = 0;
    if (DStrFindFirstOf(&p, set, buffer_.Get())) {
        // Byte just past the matched character. For "ab,cd" and set ",", p is 2 and after is 3, so
        // the result is "cd" and this string keeps "ab".
        const uint32_t after = p + DStrCharBytes(buffer_.Get() + p);
        result.Replace(0, 0, buffer_.Get(), after, length_ - after);
        buffer_[p] = 0;
        length_ = p;
    } else {
        result = *this;
        Replace(0, length_, nullptr, 0, 0);
    }
    return result;
}

DStringRange::~DStringRange() = default;

const char* DStringRange::GetBytes(uint32_t* n) const {
    if (!source_) {
        *n = 0;
        return "";
    }
    const uint32_t total = source_->GetLength();
    // Clamps to the source's current length, since it may have shrunk. Offset 8 and length 5 on a
    // 10-byte text give offset 8 and 2 bytes.
    const uint32_t off = offset_ < total ? offset_ : total;
    const uint32_t len = length_ < total - off ? length_ : total - off;
    *n = len;
    return source_->GetChars() + off;
}

void DStringRange::Assign(const char* text, uint32_t offset, uint32_t n) {
    if (!text)
        n = 0;
    // Writes through to the source. The view's offset is kept and its length becomes n so it
    // covers the new bytes; without a source only the length changes.
    if (source_)
        source_->Replace(offset_, length_, text, offset, n);
    length_ = n;
}

DStringRange& DStringRange::operator=(const char* text) {
    Assign(text, 0, DStrLength(text));
    return *this;
}

DStringRange& DStringRange::operator=(const DString& text) {
    // The length is measured up to the first 0 byte of the text.
    Assign(text.GetChars(), 0, DStrLength(text.GetChars()));
    return *this;
}

DStringRange& DStringRange::operator=(const DStringRange& other) {
    uint32_t n = 0;
    const char* bytes = other.GetBytes(&n);
    // When other views the same source, bytes points into its buffer, which Replace copies before
    // editing.
    Assign(bytes, 0, n);
    return *this;
}

namespace {

DString Concat(const char* a, uint32_t la, const char* b, uint32_t lb) {
    DString result;
    // Adds 1 for the terminator and sums in 64 bits so an oversized total throws rather than
    // wraps. The single Reserve keeps both Replace calls from reallocating.
    const uint64_t need = uint64_t(la) + lb + 1;
    if (need > UINT32_MAX)
        throw std::bad_alloc();
    result.Reserve(static_cast<uint32_t>(need));
    result.Replace(0, 0, a, 0, la);
    result.Replace(la, 0, b, 0, lb);
    return result;
}

}  // namespace

DString operator+(const DString& a, const char* b) {
    return Concat(a.GetChars(), a.GetLength(), b, DStrLength(b));
}
DString operator+(const char* a, const DString& b) {
    return Concat(a, DStrLength(a), b.GetChars(), b.GetLength());
}
DString operator+(const DString& a, const DString& b) {
    return Concat(a.GetChars(), a.GetLength(), b.GetChars(), b.GetLength());
}
DString operator+(const DString& a, const DStringRange& b) {
    uint32_t lb = 0;
    const char* pb = b.GetBytes(&lb);
    return Concat(a.GetChars(), a.GetLength(), pb, lb);
}
DString operator+(const DStringRange& a, const DString& b) {
    uint32_t la = 0;
    const char* pa = a.GetBytes(&la);
    return Concat(pa, la, b.GetChars(), b.GetLength());
}
DString operator+(const DStringRange& a, const DStringRange& b) {
    uint32_t la = 0;
    uint32_t lb = 0;
    const char* pa = a.GetBytes(&la);
    const char* pb = b.GetBytes(&lb);
    return Concat(pa, la, pb, lb);
}
DString operator+(const char* a, const DStringRange& b) {
    uint32_t lb = 0;
    const char* pb = b.GetBytes(&lb);
    return Concat(a, DStrLength(a), pb, lb);
}
DString operator+(const DStringRange& a, const char* b) {
    uint32_t la = 0;
    const char* pa = a.GetBytes(&la);
    return Concat(pa, la, b, DStrLength(b));
}

// GetChars yields "" for a string without a buffer, so such a string equals an empty text.
bool operator==(const DString& a, const DString& b) { return DStrCompare(a.GetChars(), b.GetChars()) == 0; }
bool operator==(const DString& a, const char* b) { return DStrCompare(a.GetChars(), b) == 0; }
bool operator==(const char* a, const DString& b) { return DStrCompare(a, b.GetChars()) == 0; }

}  // namespace kevra
