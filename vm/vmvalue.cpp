#include "vm/vmvalue.h"

#include <cmath>
#include <cstring>
#include <new>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/dpool.h"
#include "base/dstr.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KS_VM_HEAP_CELLS 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define KS_VM_HEAP_CELLS 1
#endif

namespace kevra {

namespace {

// Under AddressSanitizer every cell and header comes from the heap, so that
// a use after release is caught instead of landing in a recycled pool slot.
#ifdef KS_VM_HEAP_CELLS
constexpr bool kUsePools = false;
#else
constexpr bool kUsePools = true;
#endif

DBlockPool& CellPool()
{
    static DBlockPool* pool = DBlockPool::Create(2048, sizeof(CValue));
    return *pool;
}

DBlockPool& HeaderPool()
{
    static DBlockPool* pool = DBlockPool::Create(2048, sizeof(CValueObject));
    return *pool;
}

CValueObject* NewHeader(VmDestroyFunction destroy, DRefPtr<DObject>&& handle)
{
    void* p = kUsePools ? HeaderPool().Alloc(sizeof(CValueObject)) : ::operator new(sizeof(CValueObject));
    return ::new (p) CValueObject{destroy, std::move(handle)};
}

void DeleteHeader(CValueObject* h)
{
    h->~CValueObject();
    if (kUsePools)
        HeaderPool().Free(h);
    else
        ::operator delete(h);
}

// Room for array entries, by block size: blocks of arrays that are gone are
// kept (up to kCachedBlockBytes in all) and handed to the next arrays that
// grow, so that building array after array reuses memory that is already
// mapped instead of returning it to the system and faulting it in again page
// by page. Under AddressSanitizer every block goes back to the heap.
constexpr size_t kCachedBlockBytes = size_t(32) << 20;
constexpr uint32_t kBlockSizes = 32;
constexpr size_t kCachedPerSize = 16;

// What a block holds: cells or key records (blocks of the same number differ
// in size between the two).
enum EntryBlockKind { kCellBlock = 0, kKeyBlock = 1 };

struct CachedBlocks {
    void* blocks[kCachedPerSize];
    size_t count = 0;
};
CachedBlocks g_cachedBlocks[2][kBlockSizes];
size_t g_cachedBlockBytes = 0;

void* NewEntryBlock(EntryBlockKind kind, uint32_t block, size_t bytes)
{
    if (kUsePools && block < kBlockSizes && g_cachedBlocks[kind][block].count > 0) {
        g_cachedBlockBytes -= bytes;
        CachedBlocks& cached = g_cachedBlocks[kind][block];
        return cached.blocks[--cached.count];
    }
    return ::operator new(bytes);
}

void DeleteEntryBlock(EntryBlockKind kind, uint32_t block, size_t bytes, void* p)
{
    if (kUsePools && block < kBlockSizes && g_cachedBlocks[kind][block].count < kCachedPerSize &&
        g_cachedBlockBytes + bytes <= kCachedBlockBytes) {
        CachedBlocks& cached = g_cachedBlocks[kind][block];
        cached.blocks[cached.count++] = p;
        g_cachedBlockBytes += bytes;
        return;
    }
    ::operator delete(p);
}

// Releasing an object reference may destroy an array whose elements hold
// the last references to further arrays, and so on: a long chain of nested
// arrays would recurse once per link. A last reference released while
// another release is under way is queued, and the outermost release drops
// the queued ones one after the other, last queued first. Values live on
// the main thread only.
int g_releaseDepth = 0;

// A queued last reference: an engine object's handle, or an array.
struct PendingRelease {
    DRefPtr<DObject> handle;
    CValueArray* array;
};

std::vector<PendingRelease>& PendingReleases()
{
    static std::vector<PendingRelease>* pending = new std::vector<PendingRelease>();
    return *pending;
}

// Runs one last release (the first under way), then the queued ones.
template <class Release>
void ReleaseOutermost(Release release)
{
    std::vector<PendingRelease>& pending = PendingReleases();
    ++g_releaseDepth;
    release();
    while (!pending.empty()) {
        PendingRelease next = std::move(pending.back());
        pending.pop_back();
        if (next.array)
            delete next.array;
        else
            next.handle.Release();
    }
    --g_releaseDepth;
}

void ReleaseHandle(DRefPtr<DObject>& handle)
{
    bool last = handle.IsOwned() && handle.GetRefCount() == 1;
    if (!last) {
        handle.Release();
        return;
    }
    if (g_releaseDepth > 0) {
        PendingReleases().push_back(PendingRelease{std::move(handle), nullptr});
        return;
    }
    ReleaseOutermost([&handle] { handle.Release(); });
}

void DestroyObject(CValueObject* header) { ReleaseHandle(header->handle); }

}  // namespace

void VmDropArray(CValueArray* array)
{
    if (--array->refs_ > 0)
        return;
    if (g_releaseDepth > 0) {
        PendingReleases().push_back(PendingRelease{DRefPtr<DObject>(), array});
        return;
    }
    ReleaseOutermost([array] { delete array; });
}

void VmDestroyImage(CValueObject* header) { DestroyObject(header); }
void VmDestroyInput(CValueObject* header) { DestroyObject(header); }
void VmDestroyText(CValueObject* header) { DestroyObject(header); }
void VmDestroySound(CValueObject* header) { DestroyObject(header); }
void VmDestroyMovie(CValueObject* header) { DestroyObject(header); }
void VmDestroyProfile(CValueObject* header) { DestroyObject(header); }
void VmDestroyFile(CValueObject* header) { DestroyObject(header); }
void VmDestroyNet(CValueObject* header) { DestroyObject(header); }
void VmDestroyTask(CValueObject* header) { DestroyObject(header); }
void VmDestroyPlugin(CValueObject* header) { DestroyObject(header); }
void VmDestroyStream(CValueObject* header) { DestroyObject(header); }
void VmDestroyWipe(CValueObject* header) { DestroyObject(header); }
void VmDestroyChar(CValueObject* header) { DestroyObject(header); }

VmDestroyFunction VmDestroyFunctionOf(int32_t kind)
{
    static const VmDestroyFunction table[VALUE_KIND_COUNT] = {
        nullptr,         nullptr,         nullptr,           nullptr,
        VmDestroyImage, VmDestroyInput, VmDestroyText,    VmDestroySound,
        VmDestroyMovie, VmDestroyProfile, VmDestroyFile,  VmDestroyNet,
        VmDestroyTask,  VmDestroyPlugin, VmDestroyStream, VmDestroyWipe,
        VmDestroyChar};
    return kind >= 0 && kind < VALUE_KIND_COUNT ? table[kind] : nullptr;
}

// --- cells -----------------------------------------------------------------------

CValue* CValue::NewCell()
{
    void* p = kUsePools ? CellPool().Alloc(sizeof(CValue)) : ::operator new(sizeof(CValue));
    return ::new (p) CValue();
}

void CValue::DeleteCell(CValue* cell)
{
    if (!cell)
        return;
    cell->~CValue();
    if (kUsePools)
        CellPool().Free(cell);
    else
        ::operator delete(cell);
}

char* CValue::NewText(size_t length)
{
    static_assert(sizeof(VmTextHeader) % alignof(VmTextHeader) == 0, "the bytes follow the header");
    char* block = new char[sizeof(VmTextHeader) + length + 1];
    ::new (block) VmTextHeader{static_cast<uint32_t>(length), 0};
    char* t = block + sizeof(VmTextHeader);
    t[length] = 0;
    return t;
}

void CValue::DeleteText(char* text)
{
    if (text)
        delete[] (text - sizeof(VmTextHeader));
}

uint32_t CValue::MakeTextHash() const
{
    VmTextHeader* h = TextHeader(data.s);
    h->hash = VmHashText(data.s, h->length);
    return h->hash;
}

bool CValue::SameText(const CValue& a, const CValue& b)
{
    const VmTextHeader* ha = TextHeader(a.data.s);
    const VmTextHeader* hb = TextHeader(b.data.s);
    if (ha->length != hb->length)
        return false;
    if (ha->hash && hb->hash && ha->hash != hb->hash)
        return false;
    return std::memcmp(a.data.s, b.data.s, ha->length) == 0;
}

void CValue::TextChanged(size_t length)
{
    VmTextHeader* h = TextHeader(data.s);
    h->length = static_cast<uint32_t>(length);
    h->hash = 0;
}

static char* CopyText(const char* text, size_t length)
{
    char* t = CValue::NewText(length);
    if (length)
        std::memcpy(t, text, length);
    return t;
}

void CValue::Release()
{
    // A number (the common case: every slot at a context's end) with one test.
    int32_t k = kind;
    kind = VALUE_INT;
    if (k < VALUE_STRING)
        return;
    Data d = data;
    data.i = 0;
    if (k == VALUE_STRING) {
        DeleteText(d.s);
    } else if (k == VALUE_ARRAY) {
        VmDropArray(d.array);
    } else if (CValueObject* h = d.obj) {
        if (h->destroy)
            h->destroy(h);
        DeleteHeader(h);
    }
}

void CValue::AssignOther(const CValue& source)
{
    if (&source == this)
        return;
    switch (source.kind) {
    case VALUE_INT:
    case VALUE_FLOAT: {
        Data d = source.data;
        int32_t k = source.kind;
        Release();
        kind = k;
        data = d;
        return;
    }
    case VALUE_STRING: {
        char* copy = CopyText(source.data.s, source.TextLength());
        TextHeader(copy)->hash = TextHeader(source.data.s)->hash;
        Release();
        kind = VALUE_STRING;
        data.s = copy;
        return;
    }
    case VALUE_ARRAY: {
        CValueArray* array = source.data.array;
        VmHoldArray(array);
        Release();
        kind = VALUE_ARRAY;
        data.array = array;
        return;
    }
    default: {
        if (source.kind < VALUE_ARRAY || source.kind >= VALUE_KIND_COUNT || !source.data.obj) {
            Release();
            return;
        }
        DRefPtr<DObject> handle = source.data.obj->handle;
        VmDestroyFunction destroy = source.data.obj->destroy;
        int32_t k = source.kind;
        CValueObject* h = NewHeader(destroy, std::move(handle));
        Release();
        kind = k;
        data.obj = h;
        return;
    }
    }
}

void CValue::SetString(const char* text) { SetString(text, text ? std::strlen(text) : 0); }

void CValue::SetString(const char* text, size_t length)
{
    // A text is what comes before its first NUL.
    if (!text)
        length = 0;
    else if (const void* nul = std::memchr(text, 0, length))
        length = static_cast<size_t>(static_cast<const char*>(nul) - text);
    char* copy = CopyText(text ? text : "", length);
    AdoptString(copy);
}

void CValue::AdoptString(char* text)
{
    Release();
    kind = VALUE_STRING;
    data.s = text;
}

void CValue::SetObject(const DRefPtr<DObject>& handle, int32_t k, VmDestroyFunction destroy)
{
    if (k <= VALUE_ARRAY || k >= VALUE_KIND_COUNT) {
        Release();
        return;
    }
    DRefPtr<DObject> copy = handle;
    CValueObject* h = NewHeader(destroy, std::move(copy));
    Release();
    kind = k;
    data.obj = h;
}

bool CValue::Concat(const CValue& value, const char* text)
{
    const char* a = value.kind == VALUE_STRING ? value.data.s : "";
    size_t la = value.kind == VALUE_STRING ? value.TextLength() : 0;
    size_t lb = text ? std::strlen(text) : 0;
    if (la + lb > VM_MAX_TEXT)
        return false;
    char* t = NewText(la + lb);
    std::memcpy(t, a, la);
    if (lb)
        std::memcpy(t + la, text, lb);
    AdoptString(t);
    return true;
}

// --- conversions ---------------------------------------------------------------------

int32_t CValue::ToIntOther() const
{
    switch (kind) {
    case VALUE_INT: return data.i;
    case VALUE_FLOAT: return VmTruncToInt(data.f);
    case VALUE_STRING: return VmStrToInt(data.s);
    default: return 0;
    }
}

double CValue::ToFloatOther() const
{
    switch (kind) {
    case VALUE_INT: return data.i;
    case VALUE_FLOAT: return data.f;
    case VALUE_STRING: return VmStrToFloat(data.s);
    default: return 0.0;
    }
}

const char* CValue::ToText(char* buffer) const
{
    switch (kind) {
    case VALUE_INT: VmFormatInt(data.i, buffer); return buffer;
    case VALUE_FLOAT: VmFormatFloat(data.f, buffer); return buffer;
    case VALUE_STRING: return data.s;
    default: return "(error)";
    }
}

// --- arrays ----------------------------------------------------------------------------

#ifdef KS_VM_TRACK_ARRAYS
static std::unordered_set<CValueArray*>& LiveArrays()
{
    static std::unordered_set<CValueArray*>* live = new std::unordered_set<CValueArray*>();
    return *live;
}

std::vector<CValueArray*> VmLiveArrays()
{
    return std::vector<CValueArray*>(LiveArrays().begin(), LiveArrays().end());
}
#endif

CValueArray::CValueArray()
{
#ifdef KS_VM_TRACK_ARRAYS
    LiveArrays().insert(this);
#endif
}

CValueArray::~CValueArray()
{
#ifdef KS_VM_TRACK_ARRAYS
    LiveArrays().erase(this);
#endif
    ClearEntries();
}

CArrayEntry CValueArray::Entry(int32_t i) const
{
    uint32_t position = static_cast<uint32_t>(i);
    CValue& cell = At(position);
    if (position < dense_)
        return CArrayEntry(static_cast<int32_t>(base_ + position), cell);
    const CArrayKey& record = Record(position - dense_);
    if (record.IsInt())
        return CArrayEntry(record.intKey, cell);
    return CArrayEntry(record.KeyBytes(record.keyLength), record.keyLength, cell);
}

void CValueArray::ClearEntries()
{
    // The array is empty before any value is released, and the values go in
    // insertion order.
    std::vector<CValue*> blocks;
    std::vector<CArrayKey*> keyBlocks;
    blocks.swap(blocks_);
    keyBlocks.swap(keyBlocks_);
    uint32_t count = static_cast<uint32_t>(count_);
    uint32_t records = count - dense_;
    dense_ = 0;
    denseRoom_ = 0;
    base_ = 0;
    hasBase_ = false;
    count_ = 0;
    index_.clear();
    indexShift_ = 32;
    indexed_ = 0;
    for (uint32_t b = 0, i = 0; b < blocks.size(); ++b)
        for (uint32_t k = 0; k < (kFirstBlock << b) && i < count; ++k, ++i)
            if (blocks[b][k].kind >= VALUE_STRING)
                blocks[b][k].Release();
    FreeEntries(blocks, keyBlocks, records);
}

void CValueArray::FreeEntries(std::vector<CValue*>& blocks, std::vector<CArrayKey*>& keyBlocks, uint32_t records)
{
    // A released cell (or a number) owns nothing: its block goes back as it
    // is.
    for (uint32_t b = 0; b < blocks.size(); ++b)
        DeleteEntryBlock(kCellBlock, b, sizeof(CValue) * (kFirstBlock << b), blocks[b]);
    blocks.clear();
    for (uint32_t b = 0, i = 0; b < keyBlocks.size(); ++b) {
        for (uint32_t k = 0; k < (kFirstBlock << b) && i < records; ++k, ++i) {
            CArrayKey& record = keyBlocks[b][k];
            if (!record.IsInt() && record.keyLength > CArrayKey::VM_SHORT_KEY)
                CValue::DeleteText(record.longKey);
        }
        DeleteEntryBlock(kKeyBlock, b, sizeof(CArrayKey) * (kFirstBlock << b), keyBlocks[b]);
    }
    keyBlocks.clear();
}

static constexpr uint32_t kIndexFrom = 8;

// Whether a key is the text VmFormatInt writes for an integer: an optional
// '-', then digits without a leading zero (or the single "0"), inside the
// 32-bit range; the integer in *value.
static bool IntKeyOf(const char* key, size_t length, int32_t* value)
{
    if (length == 0 || length > 11)
        return false;
    size_t i = key[0] == '-' ? 1 : 0;
    if (i == length || key[i] < '0' || key[i] > '9' || (key[i] == '0' && length != 1))
        return false;
    int64_t n = 0;
    for (; i < length; ++i) {
        if (key[i] < '0' || key[i] > '9')
            return false;
        n = n * 10 + (key[i] - '0');
    }
    if (key[0] == '-')
        n = -n;
    if (n < INT32_MIN || n > INT32_MAX)
        return false;
    *value = static_cast<int32_t>(n);
    return true;
}

// The hash of an integer key (so that a lookup by integer needs no text).
static uint32_t IntHash(int32_t n)
{
    uint32_t h = static_cast<uint32_t>(n) * 0x9E3779B1u;
    return h ^ (h >> 15);
}

// Whether a key may be the text of an integer (the test before IntKeyOf).
static bool MayBeIntKey(const char* key) { return key[0] == '-' || (key[0] >= '0' && key[0] <= '9'); }

uint32_t CValueArray::RecordHash(const CArrayKey& record)
{
    return record.IsInt() ? IntHash(record.intKey)
                          : VmHashText(record.KeyBytes(record.keyLength), record.keyLength);
}

void CValueArray::ReserveIndex(size_t count)
{
    if (!index_.empty() && count * 4 <= index_.size())
        return;
    size_t size = index_.empty() ? 16 : index_.size();
    while (count * 4 > size)
        size *= 2;
    std::vector<IndexSlot> old(size, IndexSlot{0, 0, nullptr});
    old.swap(index_);
    indexShift_ = 32;
    for (size_t n = size; n > 1; n >>= 1)
        --indexShift_;
    indexed_ = 0;
    for (const IndexSlot& slot : old)
        if (slot.key)
            IndexInsert(slot.hash, slot.key);
}

void CValueArray::BuildIndex()
{
    for (uint32_t i = 0; i < RecordCount(); ++i) {
        CArrayKey& record = Record(i);
        if (!IsPositional(record, i))
            IndexInsert(RecordHash(record), &record);
    }
}

// The caller has made room with ReserveIndex.
void CValueArray::IndexInsert(uint32_t hash, CArrayKey* record)
{
    size_t mask = index_.size() - 1;
    size_t i = Home(hash);
    while (index_[i].key)
        i = (i + 1) & mask;
    index_[i] = IndexSlot{record->keyLength, hash, record};
    ++indexed_;
}

CValue* CValueArray::Find(const char* key, size_t keyLength, bool create)
{
    int32_t n;
    if (IntKeyOf(key, keyLength, &n))
        return FindInt(n, create);
    return FindHashed(key, keyLength, index_.empty() ? 0 : VmHashText(key, keyLength), create);
}

#if defined(__GNUC__)
__attribute__((always_inline))
#endif
inline CArrayKey* CValueArray::LookupText(const char* key, size_t keyLength, uint32_t hash) const
{
    // An integer key's length (kIntKey) is no text's.
    if (!index_.empty()) {
        const IndexSlot* index = index_.data();
        size_t mask = index_.size() - 1;
        for (size_t i = Home(hash); index[i].key; i = (i + 1) & mask) {
            if (index[i].hash == hash && index[i].length == keyLength &&
                SameKey(index[i].key->KeyBytes(keyLength), key, keyLength))
                return index[i].key;
        }
    } else {
        for (uint32_t i = 0; i < RecordCount(); ++i) {
            CArrayKey& record = Record(i);
            if (record.keyLength == keyLength && SameKey(record.KeyBytes(keyLength), key, keyLength))
                return &record;
        }
    }
    return nullptr;
}

CValue* CValueArray::FindTextValueOther(const CValue& key, bool create)
{
    const char* text = key.data.s;
    uint32_t length = key.TextLength();
    int32_t n;
    if (MayBeIntKey(text) && IntKeyOf(text, length, &n))
        return FindInt(n, create);
    uint32_t hash = key.TextHash();
    if (CArrayKey* record = LookupText(text, length, hash))
        return record->value;
    return create ? Append(text, length, hash, false, 0) : nullptr;
}

CValue* CValueArray::FindKey(const char* key, bool create)
{
    size_t length = std::strlen(key);
    int32_t n;
    if (MayBeIntKey(key) && IntKeyOf(key, length, &n))
        return FindInt(n, create);
    return FindHashed(key, length, index_.empty() ? 0 : VmHashText(key, length), create);
}

// A key that is not the text of an integer, with its VmHashText (used only
// when the index exists).
CValue* CValueArray::FindHashed(const char* key, size_t keyLength, uint32_t hash, bool create)
{
    if (CArrayKey* record = LookupText(key, keyLength, hash))
        return record->value;
    return create ? Append(key, keyLength, hash, false, 0) : nullptr;
}

// FindInt past the dense entries: the next dense entry is appended at once,
// another positional entry is found by position, any other through the
// index (or, before it exists, by walking the records).
CValue* CValueArray::FindIntOther(int32_t key, bool create)
{
    uint32_t position = static_cast<uint32_t>(key) - base_;
    uint32_t count = static_cast<uint32_t>(count_);
    if (dense_ == count) {
        // Every entry is positional (and has the base, if there is one): a
        // key past them is missing, and the next one is appended as the next
        // dense entry.
        if (!create)
            return nullptr;
        if (position == count && hasBase_)
            return AppendDense();
        return Append(nullptr, 0, IntHash(key), true, key);
    }
    if (position < count) {
        const CArrayKey& record = Record(position - dense_);
        if (record.IsInt() && record.intKey == key)
            return record.value;
    }
    uint32_t hash = IntHash(key);
    if (!index_.empty()) {
        if (indexed_ > 0) {
            size_t mask = index_.size() - 1;
            for (size_t i = Home(hash); index_[i].key; i = (i + 1) & mask) {
                CArrayKey* record = index_[i].key;
                if (index_[i].hash == hash && index_[i].length == CArrayKey::kIntKey && record->intKey == key)
                    return record->value;
            }
        }
    } else {
        for (uint32_t i = 0; i < RecordCount(); ++i) {
            CArrayKey& record = Record(i);
            if (record.IsInt() && record.intKey == key)
                return record.value;
        }
    }
    return create ? Append(nullptr, 0, hash, true, key) : nullptr;
}

CValue* CValueArray::AppendDense()
{
    uint32_t position = static_cast<uint32_t>(count_);
    uint32_t block = BlockOf(position);
    if (block == blocks_.size()) {
        blocks_.reserve(block + 1);
        // Raw room: each cell is constructed when it is appended.
        blocks_.push_back(static_cast<CValue*>(NewEntryBlock(kCellBlock, block, sizeof(CValue) * (kFirstBlock << block))));
    }
    CValue* cell = ::new (&blocks_[block][position - BlockStart(block)]) CValue();
    dense_ = position + 1;
    count_ = static_cast<int32_t>(position + 1);
    denseRoom_ = BlockStart(static_cast<uint32_t>(blocks_.size()));
    return cell;
}

// Appends a new entry (the integer 0) for a key known to be missing: the
// text key (isInt false) or the integer intKey; hash is the key's hash when
// the index exists.
CValue* CValueArray::Append(const char* key, size_t keyLength, uint32_t hash, bool isInt, int32_t intKey)
{
    uint32_t position = static_cast<uint32_t>(count_);
    // The first integer key fixes the base.
    uint32_t base = hasBase_ || !isInt ? base_ : static_cast<uint32_t>(intKey) - position;
    bool positional = isInt && static_cast<uint32_t>(intKey) - base == position;
    if (positional && dense_ == position) {
        base_ = base;
        hasBase_ = true;
        return AppendDense();
    }
    // Everything that allocates comes first, so that a failure leaves the
    // array as it was (an entry is never listed but not indexed).
    uint32_t block = BlockOf(position);
    if (block == blocks_.size()) {
        blocks_.reserve(block + 1);
        blocks_.push_back(static_cast<CValue*>(NewEntryBlock(kCellBlock, block, sizeof(CValue) * (kFirstBlock << block))));
    }
    uint32_t recordPosition = RecordCount();
    uint32_t keyBlock = BlockOf(recordPosition);
    if (keyBlock == keyBlocks_.size()) {
        keyBlocks_.reserve(keyBlock + 1);
        keyBlocks_.push_back(
            static_cast<CArrayKey*>(NewEntryBlock(kKeyBlock, keyBlock, sizeof(CArrayKey) * (kFirstBlock << keyBlock))));
    }
    char* longKey = !isInt && keyLength > CArrayKey::VM_SHORT_KEY ? CopyText(key, keyLength) : nullptr;
    bool indexed = !index_.empty();
    bool buildIndex = !indexed && recordPosition + 1 >= kIndexFrom;
    if (buildIndex) {
        size_t others = positional ? 0 : 1;
        for (uint32_t i = 0; i < recordPosition; ++i)
            others += IsPositional(Record(i), i) ? 0 : 1;
        try {
            ReserveIndex(others);
        } catch (...) {
            CValue::DeleteText(longKey);
            throw;
        }
    } else if (indexed && !positional) {
        try {
            ReserveIndex(indexed_ + 1);
        } catch (...) {
            CValue::DeleteText(longKey);
            throw;
        }
    }

    CValue* cell = ::new (&blocks_[block][position - BlockStart(block)]) CValue();
    denseRoom_ = 0;
    CArrayKey& record = keyBlocks_[keyBlock][recordPosition - BlockStart(keyBlock)];
    record.value = cell;
    record.intKey = intKey;
    if (isInt) {
        record.keyLength = CArrayKey::kIntKey;
    } else {
        record.keyLength = static_cast<uint32_t>(keyLength);
        if (longKey) {
            record.longKey = longKey;
        } else {
            std::memcpy(record.shortKey, key, keyLength);
            record.shortKey[keyLength] = '\0';
        }
    }
    if (isInt && !hasBase_) {
        base_ = base;
        hasBase_ = true;
    }
    ++count_;
    if (buildIndex)
        BuildIndex();
    else if (indexed && !positional)
        IndexInsert(hash, &record);
    return cell;
}

CValue* CValue::GetArrayItem(const char* key) { return GetArrayItem(key, key ? std::strlen(key) : 0); }

CValue* CValue::GetArrayItem(const char* key, size_t keyLength)
{
    if (!key)
        key = "";
    if (kind != VALUE_ARRAY) {
        // The key may be this value's own text: keep a copy across the release.
        std::string saved(key, keyLength);
        CValueArray* array = new CValueArray();
        VmHoldArray(array);
        Release();
        kind = VALUE_ARRAY;
        data.array = array;
        return array->Find(saved.data(), saved.size(), true);
    }
    return GetArray()->Find(key, keyLength, true);
}

DObject* CValue::Object() const
{
    if (kind == VALUE_ARRAY)
        return data.array;
    if (kind < VALUE_ARRAY || kind >= VALUE_KIND_COUNT || !data.obj)
        return nullptr;
    return data.obj->handle.Get();
}

bool CValue::SameObject(const CValue& other) const
{
    if (kind < VALUE_ARRAY || other.kind != kind)
        return false;
    return Object() == other.Object();
}

// --- string operations ----------------------------------------------------------------


bool VmStrCharInSet(const char* c, const char* set)
{
    if (!set || !*c)
        return false;
    uint32_t len = DStrCharBytes(c);
    for (const char* s = set; *s; s += DStrCharBytes(s)) {
        if (DStrCharBytes(s) == len && s[0] == c[0] && (len == 1 || s[1] == c[1]))
            return true;
    }
    return false;
}

bool VmStrFindLastOf(uint32_t* position, const char* set, const char* text)
{
    bool found = false;
    uint32_t last = 0;
    uint32_t i = 0;
    for (; text[i]; i += DStrCharBytes(text + i)) {
        if (VmStrCharInSet(text + i, set)) {
            found = true;
            last = i;
        }
    }
    if (position)
        *position = found ? last : i;
    return found;
}

// Cuts the text of source at its first separator, or at its last when last
// is true.
// target takes the side the search starts from (before the first, after the
// last), source keeps the other side; the separator goes to neither. Without
// a separator the target takes the whole text and the source becomes empty.
static void SplitAtSeparator(CValue& source, CValue& target, const char* set, bool last)
{
    const char* text = source.kind == VALUE_STRING ? source.data.s : "";
    std::string s(text);
    std::string sep(set ? set : "");
    uint32_t p = 0;
    bool found = last ? VmStrFindLastOf(&p, sep.c_str(), s.c_str()) : DStrFindFirstOf(&p, sep.c_str(), s.c_str());
    if (!found) {
        source.SetString("");
        target.SetString(s.c_str(), s.size());
        return;
    }
    uint32_t after = p + DStrCharBytes(s.c_str() + p);
    const char* taken = s.c_str();
    size_t takenLength = p;
    const char* kept = s.c_str() + after;
    size_t keptLength = s.size() - after;
    if (last) {
        std::swap(taken, kept);
        std::swap(takenLength, keptLength);
    }
    source.SetString(kept, keptLength);
    target.SetString(taken, takenLength);
}

// The first-of search of the library: single bytes match single bytes,
// double-byte characters both bytes.
void VmStrSplitFirst(CValue& target, CValue& source, const char* set) { SplitAtSeparator(source, target, set, false); }

void VmStrSplitLast(CValue& source, CValue& target, const char* set) { SplitAtSeparator(source, target, set, true); }

bool VmStrDropThrough(CValue& value, const char* set)
{
    if (value.kind != VALUE_STRING || !set)
        return false;
    char* t = value.data.s;
    uint32_t p = 0;
    if (!DStrFindFirstOf(&p, set, t))
        return false;
    uint32_t from = p + DStrCharBytes(t + p);
    size_t rest = value.TextLength() - from;
    std::memmove(t, t + from, rest + 1);
    value.TextChanged(rest);
    return true;
}

bool VmStrCutAt(CValue& value, const char* set)
{
    if (value.kind != VALUE_STRING || !set)
        return false;
    char* t = value.data.s;
    uint32_t p = 0;
    if (!DStrFindFirstOf(&p, set, t))
        return false;
    t[p] = 0;
    value.TextChanged(p);
    return true;
}

}  // namespace kevra
