// Script values: copying, conversions, associative arrays, string operations.
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/vm/vm_support.h"

using namespace kevra;
using namespace vmtest;

namespace {

TEST(VmValue, ArraysAreSharedStringsAreCopied)
{
    CValue a, b;
    a.GetArrayItem("k")->SetInt(1);
    b.Assign(a);
    b.GetArrayItem("k")->SetInt(2);
    EXPECT_EQ(a.GetArrayItem("k")->data.i, 2);
    EXPECT_TRUE(a.SameObject(b));

    CValue s, t;
    s.SetString("abc");
    t.Assign(s);
    t.data.s[0] = 'x';
    EXPECT_STREQ(s.data.s, "abc");
    EXPECT_STREQ(t.data.s, "xbc");

    // Assigning a value to itself leaves it unchanged.
    s.Assign(s);
    EXPECT_STREQ(s.data.s, "abc");
}

// An array lives while any value (or kept reference) holds it, and goes with
// the last one, its elements with it; only the values of kinds 4..16 take
// SetObject.
TEST(VmValue, ArrayLivesWhileAnyValueHoldsIt)
{
    int before = TestObject::live;
    {
        CValue a, b, c;
        SetNewObject(*a.GetArrayItem("obj"), VALUE_IMAGE);
        b.Assign(a);
        c.Assign(b);
        EXPECT_EQ(c.GetArray(), a.GetArray());
        EXPECT_EQ(c.Object(), a.GetArray());
        a.Release();
        b.SetInt(1);
        EXPECT_EQ(TestObject::live, before + 1);
        {
            VmArrayRef kept(c.GetArray());
            c.SetString("gone");
            EXPECT_EQ(TestObject::live, before + 1);
            // The element is read before the value's array is dropped.
            c.Assign(*kept.Get()->FindKey("obj", false));
        }
        EXPECT_EQ(c.kind, VALUE_IMAGE);
        EXPECT_EQ(TestObject::live, before + 1);
    }
    EXPECT_EQ(TestObject::live, before);

    CValue v;
    v.SetString("x");
    v.SetObject(NewObject(), VALUE_ARRAY, nullptr);
    EXPECT_EQ(Describe(v), "i:0");
    EXPECT_EQ(TestObject::live, before);
}

TEST(VmValue, Conversions)
{
    CValue v;
    struct Case {
        void (*set)(CValue&);
        int32_t asInt;
        double asFloat;
        const char* text;
    } cases[] = {
        {[](CValue& x) { x.SetFloat(-2.7f); }, -2, -2.7f, "-2.7"},
        {[](CValue& x) { x.SetFloat(3.0e10f); }, INT32_MIN, 3.0e10f, "3.e+010"},
        {[](CValue& x) { x.SetString("12ab"); }, 12, 12.0, "12ab"},
        {[](CValue& x) { x.SetString(" -7"); }, -7, -7.0, " -7"},
        {[](CValue& x) { x.SetString("ab"); }, 0, 0.0, "ab"},
        {[](CValue& x) { x.SetInt(16777217); }, 16777217, 16777217.0, "16777217"},
        {[](CValue& x) { SetNewObject(x, VALUE_IMAGE); }, 0, 0.0, "(error)"},
        {[](CValue& x) { x.GetArrayItem("a"); }, 0, 0.0, "(error)"},
    };
    char buf[VM_NUMBER_TEXT_MAX];
    for (const Case& c : cases) {
        c.set(v);
        EXPECT_EQ(v.ToInt(), c.asInt) << c.text;
        EXPECT_EQ(v.ToFloat(), c.asFloat) << c.text;
        EXPECT_STREQ(v.ToText(buf), c.text);
    }
    // A string parses as a float through its first 32 bytes, rounded to a float.
    v.SetString(("1.5" + std::string(29, '0') + "9").c_str());
    EXPECT_EQ(v.ToFloat(), 1.5);
    v.SetString("0.1");
    EXPECT_EQ(v.ToFloat(), static_cast<double>(0.1f));
}

TEST(VmValue, KeyedAccessConvertsAndAppends)
{
    CValue v;
    v.SetInt(5);
    CValue* x = v.GetArrayItem("x");
    EXPECT_EQ(Describe(v), "arr:[x=i:0]");
    EXPECT_EQ(v.GetArrayItem("x"), x);

    v.SetString("old");
    v.GetArrayItem("x");
    EXPECT_EQ(Describe(v), "arr:[x=i:0]");

    int before = TestObject::live;
    SetNewObject(v, VALUE_SOUND);
    v.GetArrayItem("y");
    EXPECT_EQ(TestObject::live, before);  // the object was released

    // Exact keys: case and trailing blanks matter; insertion order is kept.
    v.GetArrayItem("A")->SetInt(1);
    v.GetArrayItem("a")->SetInt(2);
    v.GetArrayItem("ab")->SetInt(3);
    v.GetArrayItem("ab ")->SetInt(4);
    EXPECT_EQ(Describe(v), "arr:[y=i:0,A=i:1,a=i:2,ab=i:3,ab =i:4]");
}

TEST(VmValue, ManyKeysKeepOrderAndIdentity)
{
    // Beyond a few entries the array uses an index; lookups must still find
    // the same cells and the order must stay the insertion order.
    CValue v;
    std::vector<CValue*> cells;
    for (int i = 0; i < 200; ++i)
        cells.push_back(v.GetArrayItem(std::to_string(i).c_str()));
    for (int i = 199; i >= 0; --i)
        EXPECT_EQ(v.GetArrayItem(std::to_string(i).c_str()), cells[static_cast<size_t>(i)]);
    int k = 0;
    CValueArray* a = v.GetArray();
    EXPECT_EQ(a->GetCount(), 200);
    for (; k < a->GetCount(); ++k)
        EXPECT_EQ(std::string(a->Entry(k).key), std::to_string(k));
}

TEST(VmValue, IntegerKeysInAnyOrder)
{
    // The k-th entry is looked at first for the integer key k; whatever the
    // order of insertion, a lookup finds the cell made for its own key, and
    // a missing key is missing (small arrays and indexed ones alike).
    const std::vector<std::vector<std::string>> orders = {
        {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10"},
        {"3", "2", "1", "0"},
        {"x", "0", "1", "2", "y", "3"},
        {"1", "0", "2", "-1", "4", "3", "z", "5", "6", "7", "8", "9", "11", "10"},
        {"5", "x", "y", "z", "w", "0", "1", "2", "3", "4"},
        {"0", "1", "2", "x", "3", "4", "5", "6", "7", "8", "9"},
        {"0", "1", "3", "2"},
        // The first integer key need not be 0: keys that follow it by
        // position (2, 3, 4..., -5, -4..., across the integer range's end)
        // are found as surely as others mixed in.
        {"2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "0", "1", "13"},
        {"-5", "-4", "-3", "-2", "-1", "0", "1", "2", "3", "4", "5", "6", "x", "8", "7"},
        {"2147483646", "2147483647", "-2147483648", "-2147483647", "0", "1", "2", "3", "4"},
        {"x", "y", "7", "8", "9", "10", "11", "12", "13", "z", "0", "3"},
        {"9", "10", "11", "0", "1", "2", "3", "4", "5", "6", "7", "8", "12", "13"},
    };
    for (const std::vector<std::string>& order : orders) {
        CValue v;
        std::map<int32_t, CValue*> cells;
        for (const std::string& key : order) {
            CValue* cell = v.GetArrayItem(key.c_str());
            if (key[0] == '-' || (key[0] >= '0' && key[0] <= '9'))
                cells[std::stoi(key)] = cell;
        }
        CValueArray* a = v.GetArray();
        ASSERT_EQ(a->GetCount(), static_cast<int32_t>(order.size()));
        for (int32_t n = -8; n < 16; ++n) {
            auto it = cells.find(n);
            EXPECT_EQ(a->FindInt(n, false), it == cells.end() ? nullptr : it->second) << n << " in " << order[0];
        }
        for (const auto& [n, cell] : cells) {
            EXPECT_EQ(a->FindInt(n, false), cell) << n << " in " << order[0];
            EXPECT_EQ(a->FindKey(std::to_string(n).c_str(), false), cell) << n << " in " << order[0];
        }
        for (int32_t n : {INT32_MIN, INT32_MIN + 1, INT32_MAX - 1, INT32_MAX}) {
            if (!cells.count(n)) {
                EXPECT_EQ(a->FindInt(n, false), nullptr) << n << " in " << order[0];
            }
        }
        for (int32_t i = 0; i < a->GetCount(); ++i)
            EXPECT_EQ(a->Entry(i).key, order[static_cast<size_t>(i)]);
    }
}

TEST(VmValue, LongArraysByPositionThenOtherKeys)
{
    // Thousands of entries from a first integer key on, then a key that is
    // not its position and texts: each finds its own cell, the order stays;
    // emptied, the array starts over with a base of its own.
    for (int32_t first : {0, 2, -100}) {
        CValue v;
        std::vector<CValue*> cells;
        for (int32_t k = first; k < first + 5000; ++k)
            cells.push_back(v.GetArrayItem(std::to_string(k).c_str()));
        CValueArray* a = v.GetArray();
        CValue* far = a->FindInt(first - 1, true);
        CValue* text = a->FindKey("name", true);
        CValue* next = a->FindInt(first + 5000, true);  // position 5002: not its own
        ASSERT_EQ(a->GetCount(), 5003);
        for (int32_t i = 0; i < 5000; ++i) {
            ASSERT_EQ(a->FindInt(first + i, false), cells[static_cast<size_t>(i)]) << first << " " << i;
            ASSERT_EQ(std::string(a->Entry(i).key), std::to_string(first + i));
        }
        EXPECT_EQ(a->FindInt(first - 1, false), far);
        EXPECT_EQ(a->FindKey("name", false), text);
        EXPECT_EQ(a->FindInt(first + 5000, false), next);
        EXPECT_EQ(std::string(a->Entry(5002).key), std::to_string(first + 5000));
        EXPECT_EQ(a->FindInt(first + 5001, false), nullptr);
        a->ClearEntries();
        EXPECT_EQ(a->GetCount(), 0);
        EXPECT_EQ(a->FindInt(first, false), nullptr);
        CValue* zero = a->FindInt(0, true);
        CValue* one = a->FindKey("1", true);
        EXPECT_EQ(a->FindInt(0, false), zero);
        EXPECT_EQ(a->FindInt(1, false), one);
        EXPECT_EQ(a->GetCount(), 2);
    }
}

TEST(VmValue, TerminatedKeysFindTheSameCells)
{
    // FindKey (a NUL-terminated key) and Find (a key and its length) name
    // the same elements, before and after the index exists.
    const char* keys[] = {"", "a", "k17", "17", "-5", "007", "+5", "-0", "2147483648", "ab ", "\x82\xA0"};
    for (int fill : {0, 40}) {
        CValue v;
        for (int i = 0; i < fill; ++i)
            v.GetArrayItem(("x" + std::to_string(i)).c_str());
        v.GetArrayItem("y");
        CValueArray* a = v.GetArray();
        for (const char* key : keys) {
            CValue* made = a->FindKey(key, true);
            EXPECT_EQ(a->Find(key, std::strlen(key), false), made) << key << " " << fill;
            EXPECT_EQ(a->FindKey(key, false), made) << key;
            CValue text;
            text.SetString(key);
            EXPECT_EQ(a->FindTextValue(text, false), made) << key;  // the hash made here
            EXPECT_EQ(a->FindTextValue(text, false), made) << key;  // and kept
        }
        EXPECT_EQ(a->FindKey("17", false), a->FindInt(17, false));
        EXPECT_EQ(a->FindKey("missing", false), nullptr);
    }
}

TEST(VmValue, IntegerKeysAreTheirTexts)
{
    // An integer key names the element whose key is the integer's text, with
    // and without the index; texts that only read as a number ("007", "+5",
    // "-0", beyond 32 bits) stay keys of their own.
    for (int fill : {0, 50}) {
        CValue v;
        for (int i = 0; i < fill; ++i)
            v.GetArrayItem(("x" + std::to_string(i)).c_str());
        CValueArray* a = v.GetArray() ? v.GetArray() : (v.GetArrayItem("x"), v.GetArray());
        const int32_t numbers[] = {0, 7, -5, 12345, INT32_MAX, INT32_MIN};
        for (int32_t n : numbers) {
            CValue* byText = a->Find(std::to_string(n).c_str(), std::to_string(n).size(), true);
            EXPECT_EQ(a->FindInt(n, false), byText) << n << " " << fill;
            EXPECT_EQ(a->FindInt(n, true), byText) << n;
        }
        CValue* made = a->FindInt(99, true);
        EXPECT_EQ(a->Find("99", 2, false), made);
        for (const char* text : {"007", "+5", "-0", "2147483648", "-2147483649", "5 ", ""}) {
            CValue* cell = a->Find(text, std::strlen(text), true);
            for (int32_t n : {7, 5, 0, INT32_MIN, INT32_MAX})
                EXPECT_NE(a->FindInt(n, true), cell) << text;
        }
        EXPECT_EQ(a->FindInt(-1, false), nullptr);
    }
}

TEST(VmValue, KeyFromOwnText)
{
    // The key is the value's own text, which the conversion releases.
    CValue v;
    v.SetString("self");
    CValue* e = v.GetArrayItem(v.data.s);
    e->SetInt(1);
    EXPECT_EQ(Describe(v), "arr:[self=i:1]");
}

TEST(VmValue, SetObjectWithTheSameObject)
{
    int before = TestObject::live;
    {
        CValue v;
        SetNewObject(v, VALUE_IMAGE);
        DObject* o = v.Object();
        v.SetObject(v.data.obj->handle, VALUE_IMAGE, VmDestroyImage);
        EXPECT_EQ(v.Object(), o);
        EXPECT_EQ(TestObject::live, before + 1);
        // Assigning a value that holds the same object keeps it too.
        CValue w;
        w.Assign(v);
        v.Assign(w);
        EXPECT_EQ(v.Object(), o);
    }
    EXPECT_EQ(TestObject::live, before);
}

TEST(VmValue, ConcatReadsBeforeRelease)
{
    CValue v;
    v.SetString("ab");
    v.Concat(v, v.data.s);
    EXPECT_STREQ(v.data.s, "abab");
    CValue n;
    n.SetInt(3);
    n.Concat(n, "x");  // a non-string value contributes no text
    EXPECT_STREQ(n.data.s, "x");
}

TEST(VmValue, DeepArrayChainReleasesWithoutRecursion)
{
    // A linked list of 300000 nested arrays is released one link at a time.
    CValue root;
    CValue* cur = &root;
    for (int i = 0; i < 300000; ++i)
        cur = cur->GetArrayItem("next");
    cur->SetString("end");
    root.Release();
    EXPECT_EQ(root.kind, VALUE_INT);
}

// --- string operations --------------------------------------------------------------

struct SplitCase {
    const char* text;
    const char* set;
    const char* first;      // target of the split at the first separator
    const char* firstRest;  // what the source keeps
    const char* last;       // target of the split at the last separator
    const char* lastRest;
};

TEST(VmValue, SplitsAndDropsAreShiftJisAware)
{
    const SplitCase cases[] = {
        {"a,b,c", ",", "a", "b,c", "c", "a,b"},
        {"abc", ",", "abc", "", "abc", ""},
        {"", ",", "", "", "", ""},
        // Full-width space (0x81 0x40) as the separator.
        {"a\x81\x40" "b\x81\x40" "c", "\x81\x40", "a", "b\x81\x40" "c", "c", "a\x81\x40" "b"},
        // '@' (0x40) never matches the trail byte of a double-byte character.
        {"x\x82\x40y@z", "@", "x\x82\x40y", "z", "z", "x\x82\x40y"},
        {"x@y\x82\x40z", "@", "x", "y\x82\x40z", "y\x82\x40z", "x"},
        // Half-width katakana 0xB1 is a single-byte character; as a trail byte it does not match.
        {"a\x83\xB1" "b\xB1" "c", "\xB1", "a\x83\xB1" "b", "c", "c", "a\x83\xB1" "b"},
        // A set of several characters: the earliest (latest) of any of them.
        {"1;2,3;4", ",;", "1", "2,3;4", "4", "1;2,3"},
        // A lead byte right before the terminator counts as one character.
        {"ab\x81", "\x81", "ab", "", "", "ab"},
    };
    for (const SplitCase& c : cases) {
        CValue src, dst;
        src.SetString(c.text);
        dst.SetInt(9);
        VmStrSplitFirst(dst, src, c.set);
        EXPECT_STREQ(dst.data.s, c.first) << c.text;
        EXPECT_STREQ(src.data.s, c.firstRest) << c.text;

        src.SetString(c.text);
        VmStrSplitLast(src, dst, c.set);
        EXPECT_STREQ(dst.data.s, c.last) << c.text;
        EXPECT_STREQ(src.data.s, c.lastRest) << c.text;
    }
}

TEST(VmValue, DropThroughAndCut)
{
    struct Case {
        const char* text;
        const char* set;
        bool found;
        const char* dropped;
        const char* cut;
    } cases[] = {
        {"a,b,c", ",", true, "b,c", "a"},
        {"abc", ",", false, "abc", "abc"},
        {"x\x82\x40y@z", "@", true, "z", "x\x82\x40y"},
        {"\x81\x40" "ab", "\x81\x40", true, "ab", ""},
    };
    for (const Case& c : cases) {
        CValue v;
        v.SetString(c.text);
        EXPECT_EQ(VmStrDropThrough(v, c.set), c.found) << c.text;
        EXPECT_STREQ(v.data.s, c.dropped);
        EXPECT_EQ(v.TextLength(), std::strlen(c.dropped));
        v.SetString(c.text);
        v.TextHash();  // made before the change: the change must drop it
        EXPECT_EQ(VmStrCutAt(v, c.set), c.found);
        EXPECT_STREQ(v.data.s, c.cut);
        EXPECT_EQ(v.TextLength(), std::strlen(c.cut));
        EXPECT_EQ(v.TextHash(), VmHashText(c.cut, std::strlen(c.cut)));
    }
    uint32_t pos = 0;
    EXPECT_FALSE(VmStrFindLastOf(&pos, ",", "abc"));
    EXPECT_EQ(pos, 3u);
    EXPECT_TRUE(VmStrFindLastOf(&pos, "ab", "abcab"));
    EXPECT_EQ(pos, 4u);
}

// A text value keeps its length and hash beside its bytes; whatever makes or
// changes a text keeps them true, and keyed access by a text value finds the
// cells that the same key as a C string finds.
TEST(VmValue, TextHeaderKeepsLengthAndHash)
{
    CValue v;
    v.SetString("ab\0cd", 5);  // a text ends at its first NUL
    EXPECT_STREQ(v.data.s, "ab");
    EXPECT_EQ(v.TextLength(), 2u);
    CValue w;
    w.Assign(v);
    EXPECT_EQ(w.TextLength(), 2u);
    EXPECT_EQ(w.TextHash(), v.TextHash());
    EXPECT_TRUE(CValue::SameText(v, w));
    w.SetString("ac");
    EXPECT_FALSE(CValue::SameText(v, w));
    w.SetString("abc");
    EXPECT_FALSE(CValue::SameText(v, w));
    ASSERT_TRUE(w.Concat(w, "de"));
    EXPECT_STREQ(w.data.s, "abcde");
    EXPECT_EQ(w.TextLength(), 5u);
    EXPECT_EQ(w.TextHash(), VmHashText("abcde", 5));

    // Few keys (walked) and many (indexed); texts of integers and others,
    // short and long; a key whose hash was made before an in-place change.
    for (int count : {3, 40}) {
        CValue array;
        std::vector<std::string> keys;
        for (int i = 0; i < count; ++i)
            keys.push_back(i % 3 == 0 ? std::to_string(i * 7)
                           : i % 3 == 1 ? "key" + std::to_string(i)
                                        : std::string(20 + i, 'x') + std::to_string(i));
        for (const std::string& k : keys)
            array.GetArrayItem(k.c_str())->SetInt(static_cast<int32_t>(k.size()));
        CValueArray* a = array.GetArray();
        ASSERT_NE(a, nullptr);
        for (const std::string& k : keys) {
            CValue key;
            key.SetString(("," + k).c_str());
            key.TextHash();
            ASSERT_TRUE(VmStrDropThrough(key, ","));
            EXPECT_EQ(a->FindTextValue(key, false), a->FindKey(k.c_str(), false)) << k;
            EXPECT_NE(a->FindTextValue(key, false), nullptr) << k;
        }
        CValue missing;
        missing.SetString("key");
        EXPECT_EQ(a->FindTextValue(missing, false), nullptr);
        EXPECT_EQ(a->GetCount(), count);
        EXPECT_EQ(a->FindTextValue(missing, true)->ToInt(), 0);
        EXPECT_EQ(a->GetCount(), count + 1);
        EXPECT_STREQ(a->Entry(count).key, "key");
    }
}

}  // namespace
