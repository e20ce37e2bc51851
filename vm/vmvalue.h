// Script values.
//
// A CValue is a tagged cell: an integer, a 32-bit float, an owned Shift-JIS
// text, an associative array, or a reference to an engine object (kinds 4 to
// 16). An array value holds a counted reference to the array in the cell
// itself (the array keeps its own count), so that keyed access reaches the
// array with one load and copying the value allocates nothing. Values of kind
// 4 and above own one object header (CValueObject): the kind's destroy
// function and a counted reference to the object. Engine objects are
// DObject-derived and held as DRefPtr<DObject>, so a unit that defines one
// only needs to hand its reference to SetObject.
//
// The member functions stand for the operations of the same names that take
// the value as their first argument: CValue::Assign(source, target) is
// target.Assign(source), CValue::Concat(value, text, target) is
// target.Concat(value, text), and so on.
//
// Cells and headers come from two pools of 2048 blocks sized with sizeof.
#ifndef KS_VM_VMVALUE_H
#define KS_VM_VMVALUE_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/dobject.h"
#include "base/drefptr.h"
#include "vm/vmlimits.h"
#include "vm/vmstrconv.h"

// Forced inlining of the per-instruction helpers whose bodies GCC would
// otherwise leave out of line.
#if defined(__GNUC__)
#define KS_VM_INLINE inline __attribute__((always_inline))
#else
#define KS_VM_INLINE inline
#endif

namespace kevra {

enum ValueKind : int32_t {
    VALUE_INT = 0,
    VALUE_FLOAT = 1,
    VALUE_STRING = 2,
    VALUE_ARRAY = 3,
    VALUE_IMAGE = 4,
    VALUE_INPUT = 5,
    VALUE_TEXT = 6,
    VALUE_SOUND = 7,
    VALUE_MOVIE = 8,
    VALUE_PROFILE = 9,
    VALUE_FILE = 10,
    VALUE_NET = 11,
    VALUE_TASK = 12,
    VALUE_PLUGIN = 13,
    VALUE_STREAM = 14,
    VALUE_WIPE = 15,
    VALUE_CHAR = 16,
    VALUE_KIND_COUNT = 17,
};

// Type-mismatch error code of an engine-object kind (4..16): 500 + (k - 4).
inline int32_t VmTypeMismatchCode(int32_t kind) { return 500 + (kind - VALUE_IMAGE); }

struct CValueObject;
// Releases the header's reference with the release of the object's type.
using VmDestroyFunction = void (*)(CValueObject* header);

// Object header of a value of kind 4 or above.
struct CValueObject {
    VmDestroyFunction destroy;
    DRefPtr<DObject> handle;
};

void VmDestroyImage(CValueObject* header);
void VmDestroyInput(CValueObject* header);
void VmDestroyText(CValueObject* header);
void VmDestroySound(CValueObject* header);
void VmDestroyMovie(CValueObject* header);
void VmDestroyProfile(CValueObject* header);
void VmDestroyFile(CValueObject* header);
void VmDestroyNet(CValueObject* header);
void VmDestroyTask(CValueObject* header);
void VmDestroyPlugin(CValueObject* header);
void VmDestroyStream(CValueObject* header);
void VmDestroyWipe(CValueObject* header);
void VmDestroyChar(CValueObject* header);
// The destroy function of kind 4..16 (null for other kinds).
VmDestroyFunction VmDestroyFunctionOf(int32_t kind);

class CValueArray;

// Counted references to an array (what an array value holds). Values live
// on the main thread only, so the count is a plain integer. The last drop
// destroys the array; one made while another release is under way is queued
// and done by the outermost one, so that a long chain of nested arrays does
// not recurse once per link.
inline void VmHoldArray(CValueArray* array);
void VmDropArray(CValueArray* array);

// The block of a text value: this header, then the bytes and a NUL. The
// value's data word points at the bytes, so a text reads as a C string; the
// header holds the byte length (the text's strlen) and the hash of the bytes
// (VmHashText), made the first time something asks for it (0: not yet).
struct VmTextHeader {
    uint32_t length;
    uint32_t hash;
};

// FNV-1a over bytes; never 0 (a 0 becomes 1), so that 0 can mean "not made".
inline uint32_t VmHashText(const char* text, size_t length)
{
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < length; ++i)
        h = (h ^ static_cast<uint8_t>(text[i])) * 16777619u;
    return h ? h : 1u;
}

// Truncation toward zero to a 32-bit integer; outside the 32-bit range (or
// NaN) the smallest integer.
inline int32_t VmTruncToInt(double x)
{
    if (!(x > -2147483649.0 && x < 2147483648.0))
        return INT32_MIN;
    return static_cast<int32_t>(x);
}

class CValue {
public:
    int32_t kind = VALUE_INT;
    union Data {
        int32_t i;
        float f;
        char* s;             // kind 2: owned, NUL-terminated, behind a VmTextHeader
        CValueArray* array;  // kind 3: a counted reference, never null
        CValueObject* obj;   // kinds 4..16
    } data;

    CValue() { data.obj = nullptr; data.i = 0; }
    ~CValue() { Release(); }
    CValue(const CValue&) = delete;
    CValue& operator=(const CValue&) = delete;

    // Cells of the value-cell pool.
    static CValue* NewCell();
    static void DeleteCell(CValue* cell);

    // Deletes a text, drops the array of kind 3, or destroys the header for
    // kinds 4 and above; the value becomes the integer 0.
    void Release();

    // Copies source into this value, releasing the old content. Kinds 0 and
    // 1 copy the number, kind 2 a new copy of the text, kind 3 adds a count to
    // the same array, kinds 4 and above add a reference to the same object in
    // a new header. The source is read (and
    // its text copied or its object referenced) before the old content is
    // released, so the source may live inside this value (an element of the
    // array that this value holds).
    void Assign(const CValue& source)
    {
        // Number to number in place; everything else out of line.
        constexpr uint32_t kNumber = VALUE_FLOAT;  // kinds 0 and 1
        if (static_cast<uint32_t>(source.kind) <= kNumber && static_cast<uint32_t>(kind) <= kNumber) {
            CopyNumber(source);
            return;
        }
        AssignOther(source);
    }
    // Copies a number (kind 0 or 1) into this value, which holds a number:
    // only the 32 bits of i or f are read, so that a copy right after a
    // 32-bit write of the source is served from that write (a wider read
    // would wait until the write reached memory).
    void CopyNumber(const CValue& source)
    {
        kind = source.kind;
        data.i = source.data.i;
    }

    void SetInt(int32_t n)
    {
        if (kind >= VALUE_STRING)
            Release();
        kind = VALUE_INT;
        data.i = n;
    }
    void SetBool(bool flag) { SetInt(flag ? 1 : 0); }
    void SetFloat(float x)
    {
        if (kind >= VALUE_STRING)
            Release();
        kind = VALUE_FLOAT;
        data.f = x;
    }
    // Stores a copy of the text (made before the old content is released, so
    // the text may belong to this value).
    void SetString(const char* text);
    void SetString(const char* text, size_t length);
    // Takes over a text made with NewText.
    void AdoptString(char* text);
    // Adds a reference to the object first, then releases the old content,
    // then stores the reference in a new header. For kinds 4..16 (arrays are
    // made by GetArrayItem); any other kind leaves the integer 0.
    void SetObject(const DRefPtr<DObject>& handle, int32_t kind, VmDestroyFunction destroy);

    // This value becomes a new string: the text of `value` (a kind-2 value)
    // followed by `text`. Both are read before the old content is released.
    // False (nothing changed) when the result would be longer than VM_MAX_TEXT.
    bool Concat(const CValue& value, const char* text);

    // Conversions (never fail).
    int32_t ToInt() const { return kind == VALUE_INT ? data.i : ToIntOther(); }
    // The exact value for an integer (not rounded to a float).
    double ToFloat() const
    {
        return kind == VALUE_INT ? data.i : kind == VALUE_FLOAT ? data.f : ToFloatOther();
    }
    // The text: a string's own text, or a number written into buffer (at
    // least VM_NUMBER_TEXT_MAX bytes), or "(error)".
    const char* ToText(char* buffer) const;

    // The element named by key; a value of another kind first becomes an
    // empty array. A missing element is appended as the integer 0.
    CValue* GetArrayItem(const char* key);
    CValue* GetArrayItem(const char* key, size_t keyLength);

    // The array of a kind-3 value (null for other kinds).
    CValueArray* GetArray() const { return kind == VALUE_ARRAY ? data.array : nullptr; }
    // The object of a kind 3..16 value (null for other kinds or no object).
    DObject* Object() const;
    // True when both values have the same kind (3 or above) and refer to the
    // same object.
    bool SameObject(const CValue& other) const;

    // A new text buffer for AdoptString: length + 1 bytes, terminated; the
    // caller fills all length bytes with no NUL among them.
    static char* NewText(size_t length);
    static void DeleteText(char* text);
    // The header of a text made with NewText.
    static VmTextHeader* TextHeader(char* text) { return reinterpret_cast<VmTextHeader*>(text) - 1; }
    static const VmTextHeader* TextHeader(const char* text)
    {
        return reinterpret_cast<const VmTextHeader*>(text) - 1;
    }
    // Byte length and hash of a kind-2 value's text (the hash made once).
    uint32_t TextLength() const { return TextHeader(data.s)->length; }
    uint32_t TextHash() const
    {
        VmTextHeader* h = TextHeader(data.s);
        return h->hash ? h->hash : MakeTextHash();
    }
    // Whether two kind-2 values hold the same bytes: lengths first, then
    // hashes where both are made, then the bytes.
    static bool SameText(const CValue& a, const CValue& b);
    // Tells the header of a kind-2 value that its bytes were changed in place
    // and now end at length.
    void TextChanged(size_t length);

private:
    uint32_t MakeTextHash() const;
    void AssignOther(const CValue& source);
    // ToInt and ToFloat of the kinds other than the plain numbers.
    int32_t ToIntOther() const;
    double ToFloatOther() const;
};

// One element of an associative array as Entry shows it: its key's text and
// its cell. Made on demand (an entry found by position keeps no text: the
// text of its integer key is written into the view), so it lives as long as
// the expression that asks for it, or a const reference bound to it.
class CArrayEntry {
public:
    const char* key;
    uint32_t keyLength;
    CValue& value;

    CArrayEntry(const char* text, uint32_t length, CValue& cell) : key(text), keyLength(length), value(cell) {}
    CArrayEntry(int32_t intKey, CValue& cell)
        : key(text_), keyLength(static_cast<uint32_t>(VmFormatInt(intKey, text_))), value(cell)
    {
    }
    CArrayEntry(const CArrayEntry&) = delete;
    CArrayEntry& operator=(const CArrayEntry&) = delete;

private:
    char text_[VM_NUMBER_TEXT_MAX];
};

// The key of an entry that is not found by position, beside a pointer to its
// cell: the integer, or the text (up to VM_SHORT_KEY bytes inside the record,
// so that a lookup compares them without visiting another block).
struct CArrayKey {
    static constexpr size_t VM_SHORT_KEY = 15;
    // keyLength of an integer key (no text's length: texts are far shorter).
    static constexpr uint32_t kIntKey = UINT32_MAX;

    CValue* value;
    uint32_t keyLength;  // kIntKey for an integer key
    int32_t intKey;
    union {
        char shortKey[VM_SHORT_KEY + 1];
        char* longKey;  // owned, made with CValue::NewText
    };

    bool IsInt() const { return keyLength == kIntKey; }
    // The key's bytes, for a caller that knows the key's length.
    const char* KeyBytes(size_t length) const { return length <= VM_SHORT_KEY ? shortKey : longKey; }
};
static_assert(sizeof(CArrayKey) == 32 || sizeof(void*) != 8, "CArrayKey grew");

// An associative array: the entries in insertion order. Keys are unique and
// compared byte by byte (an integer key as the text VmFormatInt writes for
// it); nothing removes an entry. The cells lie in blocks that never move
// (each twice the size of the one before, constructed one cell at a time as
// the array grows), so an element's cell stays put while the array grows and
// entry i is found by position.
//
// The array's first integer key fixes a base: the key minus its position.
// An entry whose integer key is the base plus its position (the keys 0, 1,
// 2... or 2, 3, 4... appended in that order) is positional: it is found by
// position, without hashing, and never enters the index. The first entries,
// as long as each is positional (the dense ones), are only their cells, 16
// bytes each: appending one writes no text. From the first entry that is not
// positional on, each entry also has a key record (CArrayKey, in blocks of
// their own that never move either); beyond a few records an index finds
// the keys that are not positional without walking the records.
class CValueArray : public DObject {
public:
    CValueArray();
    ~CValueArray() override;
    CValueArray(const CValueArray&) = delete;
    CValueArray& operator=(const CValueArray&) = delete;

    int32_t GetCount() const { return count_; }
    // Entry i, 0 <= i < GetCount(), in insertion order.
    CArrayEntry Entry(int32_t i) const;

    // The element for the key, appended as the integer 0 when missing.
    CValue* Find(const char* key, size_t keyLength, bool create);
    // The same for the key that is the text of an integer (found without
    // writing the text, which is never made). Positional keys are found by
    // position.
    KS_VM_INLINE CValue* FindInt(int32_t key, bool create)
    {
        uint32_t position = static_cast<uint32_t>(key) - base_;
        if (position < dense_)
            return &At(position);
        if (create && position == dense_ && position < denseRoom_) {
            // The next dense entry, into a block that has room for it.
            CValue* cell = ::new (&At(position)) CValue();
            dense_ = position + 1;
            count_ = static_cast<int32_t>(position + 1);
            return cell;
        }
        return FindIntOther(key, create);
    }
    // Find for a NUL-terminated key.
    CValue* FindKey(const char* key, bool create);
    // Find for the text of a kind-2 value (its length and hash taken from
    // its header). In place: a key whose hash is made, found in its home
    // slot of the index (a key with the same bytes is the one wanted, under
    // whichever hash its entry was indexed; an empty slot never has the hash
    // of a text, an integer key's slot never a text's length).
    KS_VM_INLINE CValue* FindTextValue(const CValue& key, bool create)
    {
        const VmTextHeader* h = CValue::TextHeader(key.data.s);
        if (h->hash && !index_.empty()) {
            // The slot's length and hash against the header's in one compare.
            const IndexSlot& slot = index_[Home(h->hash)];
            uint64_t want, have;
            std::memcpy(&want, h, sizeof want);
            std::memcpy(&have, &slot, sizeof have);
            if (want == have && SameKey(slot.key->KeyBytes(h->length), key.data.s, h->length))
                return slot.key->value;
        }
        return FindTextValueOther(key, create);
    }

    // Whether two keys of the same length have the same bytes.
    static KS_VM_INLINE bool SameKey(const char* a, const char* b, size_t length)
    {
        if (length >= 8)
            return length <= 16 ? SameWords<uint64_t>(a, b, length) : std::memcmp(a, b, length) == 0;
        if (length >= 4)
            return SameWords<uint32_t>(a, b, length);
        if (length >= 2)
            return SameWords<uint16_t>(a, b, length);
        return length == 0 || a[0] == b[0];
    }

    // Drops every entry (used by tests to break reference cycles).
    void ClearEntries();

private:
    friend void VmHoldArray(CValueArray* array);
    friend void VmDropArray(CValueArray* array);

    // Block b holds kFirstBlock << b cells (or records), from cell
    // BlockStart(b) on.
    static constexpr uint32_t kFirstBlock = 4;
    static uint32_t BlockStart(uint32_t block) { return kFirstBlock * ((1u << block) - 1); }
    static KS_VM_INLINE uint32_t BlockOf(uint32_t i)
    {
        uint32_t q = i / kFirstBlock + 1;  // the block is the highest bit of q
#if defined(__GNUC__)
        return 31u - static_cast<uint32_t>(__builtin_clz(q));
#else
        uint32_t b = 0;
        while (q >>= 1)
            ++b;
        return b;
#endif
    }
    // The cell at a position below the count.
    KS_VM_INLINE CValue& At(uint32_t i) const
    {
        uint32_t block = BlockOf(i);
        return blocks_[block][i - BlockStart(block)];
    }
    // The key record of the entry at position dense_ + i, below the count.
    CArrayKey& Record(uint32_t i) const
    {
        uint32_t block = BlockOf(i);
        return keyBlocks_[block][i - BlockStart(block)];
    }
    uint32_t RecordCount() const { return static_cast<uint32_t>(count_) - dense_; }

    // The index: an open-addressed table (a power of two in size, at most a
    // quarter full, so that most keys lie in their home slot) of the key
    // records with the lengths and hashes of their keys (in the order of a
    // text header's two words; an integer key's length is kIntKey). Empty
    // while the array has only a few records.
    struct IndexSlot {
        uint32_t length;
        uint32_t hash;
        CArrayKey* key;
    };
    static_assert(offsetof(IndexSlot, length) == offsetof(VmTextHeader, length) &&
                      offsetof(IndexSlot, hash) == offsetof(VmTextHeader, hash),
                  "a slot's first two words compare with a text header's");
    // Makes room in the index for `count` records.
    void ReserveIndex(size_t count);
    // The index slot where the probe for a hash starts (a multiplicative mix
    // of the hash: the keys' own hashes spread poorly over the low bits).
    size_t Home(uint32_t hash) const { return (hash * 0x9E3779B1u) >> indexShift_; }
    // The record of a key that is not the text of an integer; null if none.
    CArrayKey* LookupText(const char* key, size_t keyLength, uint32_t hash) const;
    void IndexInsert(uint32_t hash, CArrayKey* record);
    CValue* FindHashed(const char* key, size_t keyLength, uint32_t hash, bool create);
    CValue* FindIntOther(int32_t key, bool create);
    CValue* FindTextValueOther(const CValue& key, bool create);
    // Bytes compared as two (overlapping) words of the size that fits.
    template <class Word>
    static bool SameWords(const char* a, const char* b, size_t length)
    {
        Word a0, b0, a1, b1;
        std::memcpy(&a0, a, sizeof(Word));
        std::memcpy(&b0, b, sizeof(Word));
        std::memcpy(&a1, a + length - sizeof(Word), sizeof(Word));
        std::memcpy(&b1, b + length - sizeof(Word), sizeof(Word));
        return ((a0 ^ b0) | (a1 ^ b1)) == 0;
    }
    // Appends a missing key: a text (isInt false) or an integer.
    CValue* Append(const char* key, size_t keyLength, uint32_t hash, bool isInt, int32_t intKey);
    // Appends the positional entry at position count_ == dense_.
    CValue* AppendDense();
    // Whether a record (at position dense_ + i) is of a positional entry.
    bool IsPositional(const CArrayKey& record, uint32_t i) const
    {
        return record.IsInt() && hasBase_ && static_cast<uint32_t>(record.intKey) - base_ == dense_ + i;
    }
    // The hash an index slot has for a record.
    static uint32_t RecordHash(const CArrayKey& record);
    // Builds the index over the records that are not positional.
    void BuildIndex();
    // Destroys the cells and records and frees their blocks (the cells'
    // values are released already).
    static void FreeEntries(std::vector<CValue*>& blocks, std::vector<CArrayKey*>& keyBlocks, uint32_t records);

    // Block b: room for kFirstBlock << b cells, of which those below count_
    // are constructed.
    std::vector<CValue*> blocks_;
    // The same for the records of the entries from dense_ on.
    std::vector<CArrayKey*> keyBlocks_;
    int32_t count_ = 0;
    // The base (the first integer key minus its position), once an integer
    // key has been appended; integer keys count modulo 2^32 against it.
    uint32_t base_ = 0;
    bool hasBase_ = false;
    // The first dense_ entries are positional and have no record; once an
    // entry is not, dense_ stays where it is.
    uint32_t dense_ = 0;
    // While every entry is dense (and the base is fixed): the cells the
    // blocks have room for; else 0.
    uint32_t denseRoom_ = 0;
    // The index of the records that are not positional; made when the array
    // reaches kIndexFrom records.
    std::vector<IndexSlot> index_;
    uint32_t indexShift_ = 32;  // 32 - log2 of the index size
    size_t indexed_ = 0;
    // Counted references (VmHoldArray): the values and VmArrayRefs that hold
    // the array.
    int32_t refs_ = 0;
};

inline void VmHoldArray(CValueArray* array) { ++array->refs_; }

// A counted reference to an array outside a value (the arrays a context
// keeps alive for element references on its stack, a test's list).
class VmArrayRef {
public:
    VmArrayRef() = default;
    explicit VmArrayRef(CValueArray* array) : array_(array)
    {
        if (array_)
            VmHoldArray(array_);
    }
    VmArrayRef(const VmArrayRef& other) : VmArrayRef(other.array_) {}
    VmArrayRef(VmArrayRef&& other) noexcept : array_(other.array_) { other.array_ = nullptr; }
    VmArrayRef& operator=(VmArrayRef other) noexcept
    {
        std::swap(array_, other.array_);
        return *this;
    }
    ~VmArrayRef()
    {
        if (array_)
            VmDropArray(array_);
    }
    CValueArray* Get() const { return array_; }
    explicit operator bool() const { return array_ != nullptr; }

private:
    CValueArray* array_ = nullptr;
};

#ifdef KS_VM_TRACK_ARRAYS
// Every live array (fuzz builds: lets a harness break reference cycles that
// no variable reaches any more).
std::vector<CValueArray*> VmLiveArrays();
#endif

// --- string operations (Shift-JIS aware) ------------------------------------------

// Whether the character at text (1 or 2 bytes) belongs to the set.
bool VmStrCharInSet(const char* text, const char* set);
// Byte position of the last character of text that belongs to set; false
// (with position = text length) when none does.
bool VmStrFindLastOf(uint32_t* position, const char* set, const char* text);
// target = the text of source before its first separator, source keeps the
// text after it; without a separator the target takes the whole text and
// the source becomes empty. Both texts are read before anything changes.
void VmStrSplitFirst(CValue& target, CValue& source, const char* set);
// source keeps the text before its last separator, target receives the text
// after it; without a separator the target takes the whole text and the
// source becomes empty.
void VmStrSplitLast(CValue& source, CValue& target, const char* set);
// Removes everything up to and including the first separator of a kind-2
// value, in place; false when none occurs.
bool VmStrDropThrough(CValue& value, const char* set);
// Ends the text of a kind-2 value before its first separator, in place.
bool VmStrCutAt(CValue& value, const char* set);

}  // namespace kevra

#endif
