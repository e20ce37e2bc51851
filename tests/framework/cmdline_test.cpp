// Splitting command lines into arguments.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/dappcmdline.h"

using namespace kevra;

namespace {

std::vector<std::string> Split(const char* text, int32_t* count = nullptr) {
    DList<char> list;
    int32_t n = DappSplitCommandLine(text, list);
    if (count)
        *count = n;
    std::vector<std::string> out;
    for (auto it = list.Begin(); it != list.End(); it = it.Next())
        out.push_back(it.Get().Get());
    return out;
}

using Args = std::vector<std::string>;

TEST(FrameworkCmdline, SplitsByTheQuoteRules) {
    struct Case {
        const char* text;
        Args expected;
    } cases[] = {
        {"", {}},
        {"   \t  ", {}},
        {"a  \t \tb", {"a", "b"}},
        {"  a b  ", {"a", "b"}},
        {"\"a b\"c", {"a bc"}},
        {"x\"\"y", {"x\"y"}},
        {"\"\"", {"\""}},
        {"\"a\"\"b\"", {"a\"b"}},
        {"\"abc", {"abc"}},
        {"a \"", {"a", ""}},
        {"\"", {""}},
        {"one \"two three\" four", {"one", "two three", "four"}},
        {"\"a\tb\" c", {"a\tb", "c"}},
    };
    for (const Case& c : cases) {
        int32_t count = -1;
        Args got = Split(c.text, &count);
        EXPECT_EQ(got, c.expected) << "text: [" << c.text << "]";
        EXPECT_EQ(count, static_cast<int32_t>(c.expected.size())) << "text: [" << c.text << "]";
    }
}

TEST(FrameworkCmdline, DoubleByteCharactersStayWhole) {
    // 0x95 0x5C ("表") has a trail byte that is a backslash; 0x83 0x22 is a
    // made-up pair whose trail byte is a quote and 0x83 0x20 one whose trail
    // byte is a blank: none of them may split or quote.
    EXPECT_EQ(Split("\x95\x5C a"), (Args{"\x95\x5C", "a"}));
    EXPECT_EQ(Split("x\x83\x22y z"), (Args{"x\x83\x22y", "z"}));
    EXPECT_EQ(Split("\"p\x83\"q\" r"), (Args{"p\x83\"q", "r"}));
    EXPECT_EQ(Split("a\x83 b"), (Args{"a\x83 b"}));
    // A lead byte just before the end is copied alone.
    EXPECT_EQ(Split("ab\x83"), (Args{"ab\x83"}));
}

TEST(FrameworkCmdline, AppendsToWhatTheListHolds) {
    DList<char> list;
    EXPECT_EQ(DappSplitCommandLine("a b", list), 2);
    EXPECT_EQ(DappSplitCommandLine("c", list), 1);
    EXPECT_EQ(list.GetCount(), 3);
    EXPECT_EQ(DappSplitCommandLine(nullptr, list), 0);
}

}  // namespace
