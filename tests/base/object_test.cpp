// Root class, value classes, exceptions, the new handler and the lock.
#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "base/dexcept.h"
#include "base/dnew.h"
#include "base/dobject.h"
#include "base/dsync.h"

using namespace kevra;

namespace {

TEST(ObjectTest, ValueClassesStartAtZero) {
    DPoint p;
    EXPECT_EQ(p.x, 0);
    EXPECT_EQ(p.y, 0);
    DRect r;
    EXPECT_EQ(r.x | r.y | r.width | r.height, 0);
    DObject* o = new DRect(1, 2, 3, 4);
    delete o;  // through the virtual destructor
}

void ThrowFileError() { throw DExceptFile(); }

TEST(ExceptTest, FileErrorIsCaughtAsEveryBase) {
    EXPECT_THROW(ThrowFileError(), DExceptFile);
    try {
        ThrowFileError();
    } catch (DExcept& e) {
        EXPECT_STREQ(e.message, "DExceptFile");
    }
    bool caught = false;
    try {
        ThrowFileError();
    } catch (DObject&) {
        caught = true;
    }
    EXPECT_TRUE(caught);
}

// Bytes 0 to 3 hold "abc" and its terminator. Every later byte is filled with its own index, so a
// copy that stopped at the terminator would differ from the source, and memcmp over the whole
// array shows that copying takes every byte.
TEST(ExceptTest, CopyTakesAllMessageBytes) {
    DExcept a("abc");
    for (size_t i = 4; i < sizeof(a.message); ++i)
        a.message[i] = static_cast<char>(i);
    DExcept b(a);
    EXPECT_EQ(std::memcmp(a.message, b.message, sizeof(a.message)), 0);
    DExceptFile f;
    DExceptFile g(f);
    EXPECT_EQ(std::memcmp(f.message, g.message, sizeof(f.message)), 0);
}

// The message holds at most 255 characters plus a terminator. A 300-character text keeps its first
// 255, a 255-character text fits exactly, and a null text gives an empty message.
TEST(ExceptTest, LongTextIsCut) {
    const std::string longText(300, 'x');
    DExcept e(longText.c_str());
    EXPECT_EQ(std::strlen(e.message), 255u);
    EXPECT_EQ(e.message[255], 0);
    DExcept fits(std::string(255, 'y').c_str());
    EXPECT_EQ(std::strlen(fits.message), 255u);
    DExcept missing(nullptr);
    EXPECT_STREQ(missing.message, "");
}

// == and != fold only ASCII letters and skip over double-byte characters. In "\x82\xA0a" against
// "\x82\xA0A", the pair 0x82 0xA0 must match exactly and then 'a' folds to 'A'. In "\x82\x61", the
// 0x61 is the trail of 0x82, so it is not treated as 'a'. A null text equals an empty message.
TEST(ExceptTest, ComparesIgnoringAsciiCase) {
    struct Case {
        const char* message;
        const char* text;
        bool equal;
    } cases[] = {
        {"DExceptFile", "DExceptFile", true},
        {"DExceptFile", "dexceptfile", true},
        {"DExceptFile", "DExceptFil", false},
        {"DExceptFile", "DExceptFiles", false},
        {"\x82\xA0" "a", "\x82\xA0" "A", true},   // double-byte kept, letter folded
        {"\x82\x61", "\x82\x41", false},          // a trail byte is never case-folded
        {"", "", true},
        {"", nullptr, true},
    };
    for (const Case& c : cases) {
        DExcept e(c.message);
        EXPECT_EQ(e == c.text, c.equal) << c.message;
        EXPECT_EQ(e != c.text, !c.equal) << c.message;
    }
}

TEST(NewHandlerTest, ThrowsBadAllocWithItsText) {
    try {
        // DNewHandler must throw. FAIL is reached only if it returns normally.
        DNewHandler();
        FAIL();
    } catch (const std::bad_alloc& e) {
        EXPECT_STREQ(e.what(), "bad allocation");
    }
}

TEST(CriticalSectionTest, IsReentrantAndExcludesOtherThreads) {
    DCriticalSection cs;
    cs.Enter();
    // The second Enter on the owning thread must not block, and two Leave calls balance the two
    // Enter calls.
    cs.Enter();  // re-entrant on one thread
    cs.Leave();
    cs.Leave();

    // Four threads each take the lock twice through nested DLock guards around the increment. With
    // 4 × 20000 = 80000 increments, any lost update leaves the counter short.
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i) {
                DLock hold(cs);
                DLock again(cs);
                ++counter;
            }
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(counter, 80000);

    // Delete reports true for an existing section. After that, Leave does nothing and Enter builds
    // a fresh section.
    EXPECT_TRUE(cs.Delete());
    cs.Leave();  // nothing to leave: ignored
    cs.Enter();  // sets up a new section
    cs.Leave();
}

}  // namespace
