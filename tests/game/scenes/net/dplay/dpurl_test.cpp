// Address URLs: the round trip of the session's addresses and a table of
// malformed ones, each refused with its reason.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/scenes/net/dplay/dpurl.h"

using namespace kevra;

namespace {

// The escaped braces %7B and %7D around the GUID, and this exact key order, are what Format must
// reproduce.
const char kHostUrl[] =
    "x-directplay:/provider=%7BEBFE7BA0-628D-11D2-AE0F-006097B01411%7D;hostname=127.0.0.1;port=2302;"
    "traversalmode=2;sessiontoken=0123456789abcdef0123456789abcdef";

TEST(DpUrl, TheHostAddressRoundTrips)
{
    DpUrl url;
    url.SetGuid("provider", kDpProviderTcpIp);
    url.SetText("hostname", "127.0.0.1");
    url.SetDword("port", 2302);
    url.SetDword("traversalmode", 2);
    url.SetText("sessiontoken", "0123456789abcdef0123456789abcdef");
    // Format writes the components in the order they were set here, provider first.
    EXPECT_EQ(url.Format(), kHostUrl);

    DpUrl parsed;
    ASSERT_EQ(parsed.Parse(kHostUrl), DP_URL_OK);
    // A parsed URL formats back to the same string byte for byte.
    EXPECT_EQ(parsed.Format(), kHostUrl);
    ASSERT_NE(parsed.Find("provider"), nullptr);
    EXPECT_EQ(parsed.Find("provider")->guid, kDpProviderTcpIp);
    EXPECT_EQ(parsed.Find("hostname")->text, "127.0.0.1");
    EXPECT_EQ(parsed.Find("port")->dword, 2302u);
    EXPECT_EQ(parsed.Find("traversalmode")->dword, 2u);
    EXPECT_EQ(parsed.Find("sessiontoken")->text, "0123456789abcdef0123456789abcdef");
}

TEST(DpUrl, ProviderComesFirstAndGuidsReadInEitherCase)
{
    DpUrl url;
    url.SetDword("traversalmode", 2);
    url.SetGuid("provider", kDpProviderTcpIp);
    // Provider is written first even though it was set after traversalmode.
    EXPECT_EQ(url.Format(), "x-directplay:/provider=%7BEBFE7BA0-628D-11D2-AE0F-006097B01411%7D;traversalmode=2");

    DpUrl lower;
    // Lowercase escapes and lowercase GUID digits are accepted. 65535 is the highest port, since
    // 65536 is refused elsewhere.
    ASSERT_EQ(lower.Parse("x-directplay:/provider=%7bebfe7ba0-628d-11d2-ae0f-006097b01411%7d;port=65535"), DP_URL_OK);
    EXPECT_EQ(lower.Find("provider")->guid, kDpProviderTcpIp);
    EXPECT_EQ(lower.Find("port")->dword, 65535u);
    // An escaped plain character is the character.
    ASSERT_EQ(lower.Parse("x-directplay:/hostname=host%2Eexample;port=1"), DP_URL_OK);
    EXPECT_EQ(lower.Find("hostname")->text, "host.example");
}

struct Bad {
    std::string url;
    DpUrlResult result;
};

// Port is decimal from 1 to 65535, with no sign, leading zero, hex or escaped space. A value past
// 32 bits is refused rather than wrapped.
TEST(DpUrl, MalformedUrlsAreRefusedWithTheirReason)
{
    // The header is case-sensitive. An empty component, a missing key or value, or a '#' breaks a
    // component. Keys are case-sensitive. An escape needs two hex digits and may not be %00. A
    // decoded space or '/' spoils a hostname, as do 256 characters. A GUID needs its braces, full
    // digits and hyphens. The token must have 32 characters, and the uppercase form is refused.
    // 890 hostname characters exceed the whole-URL cap.
    const std::vector<Bad> table = {
        {"", DP_URL_BAD_HEADER},
        {"http://127.0.0.1/", DP_URL_BAD_HEADER},
        {"X-DIRECTPLAY:/port=1", DP_URL_BAD_HEADER},
        {"x-directplay:", DP_URL_BAD_HEADER},
        {"x-directplay:/", DP_URL_BAD_COMPONENT},
        {"x-directplay:/port=2302;", DP_URL_BAD_COMPONENT},
        {"x-directplay:/;port=2302", DP_URL_BAD_COMPONENT},
        {"x-directplay:/port", DP_URL_BAD_COMPONENT},
        {"x-directplay:/=2302", DP_URL_BAD_COMPONENT},
        {"x-directplay:/port=", DP_URL_BAD_COMPONENT},
        {"x-directplay:/hostname=a#user", DP_URL_BAD_COMPONENT},
        {"x-directplay:/program=c:%5Cx.exe", DP_URL_UNKNOWN_KEY},
        {"x-directplay:/PORT=2302", DP_URL_UNKNOWN_KEY},
        {"x-directplay:/port=1;port=2", DP_URL_DUPLICATE_KEY},
        {"x-directplay:/port=0", DP_URL_BAD_VALUE},
        {"x-directplay:/port=65536", DP_URL_BAD_VALUE},
        {"x-directplay:/port=-1", DP_URL_BAD_VALUE},
        {"x-directplay:/port=+1", DP_URL_BAD_VALUE},
        {"x-directplay:/port=0x10", DP_URL_BAD_VALUE},
        {"x-directplay:/port=02302", DP_URL_BAD_VALUE},
        {"x-directplay:/port=%202302", DP_URL_BAD_VALUE},
        {"x-directplay:/port=99999999999", DP_URL_BAD_VALUE},
        {"x-directplay:/port=4294969598", DP_URL_BAD_VALUE},  // 2302 after a 32-bit wrap
        {"x-directplay:/traversalmode=3", DP_URL_BAD_VALUE},
        {"x-directplay:/hostname=a%2", DP_URL_BAD_ESCAPE},
        {"x-directplay:/hostname=a%zz", DP_URL_BAD_ESCAPE},
        {"x-directplay:/hostname=a%00b", DP_URL_BAD_ESCAPE},
        {"x-directplay:/hostname=a%20b", DP_URL_BAD_VALUE},
        {"x-directplay:/hostname=a/b", DP_URL_BAD_VALUE},
        {"x-directplay:/hostname=" + std::string(256, 'h'), DP_URL_BAD_VALUE},
        {"x-directplay:/provider=%7BEBFE7BA0-628D-11D2-AE0F-006097B0141%7D", DP_URL_BAD_VALUE},
        {"x-directplay:/provider=EBFE7BA0-628D-11D2-AE0F-006097B01411", DP_URL_BAD_VALUE},
        {"x-directplay:/provider=%7BEBFE7BA0+628D-11D2-AE0F-006097B01411%7D", DP_URL_BAD_VALUE},
        {"x-directplay:/sessiontoken=0123", DP_URL_BAD_VALUE},
        {"x-directplay:/sessiontoken=0123456789ABCDEF0123456789ABCDEF", DP_URL_BAD_VALUE},
        {"x-directplay:/hostname=" + std::string(890, 'h'), DP_URL_TOO_LONG},
    };
    for (const Bad& bad : table) {
        DpUrl url;
        // Setting port 7 beforehand lets each case check that a refused parse leaves the existing
        // components untouched.
        url.SetDword("port", 7);
        EXPECT_EQ(url.Parse(bad.url.c_str()), bad.result) << bad.url;
        // A refused URL leaves the address as it was.
        ASSERT_EQ(url.Components().size(), 1u) << bad.url;
        EXPECT_EQ(url.Find("port")->dword, 7u) << bad.url;
    }
}

TEST(DpUrl, TheLengthCapHoldsAtItsEdgeAndNothingPastItIsRead)
{
    // kDpUrlMaxLength characters: read whole (and refused for its content).
    std::string edge = "x-directplay:/hostname=";
    // The result is exactly kDpUrlMaxLength characters. It is refused for its oversized hostname
    // rather than for length, so the cap admits a URL of this size.
    edge += std::string(kDpUrlMaxLength - edge.size(), 'h');
    ASSERT_EQ(edge.size(), kDpUrlMaxLength);
    DpUrl url;
    EXPECT_EQ(url.Parse(edge.c_str()), DP_URL_BAD_VALUE);
    // One more: too long, and a text without any NUL is not read past the cap.
    std::vector<char> unterminated(kDpUrlMaxLength + 1, 'x');
    EXPECT_EQ(url.Parse(unterminated.data()), DP_URL_TOO_LONG);
    EXPECT_EQ(url.Parse(nullptr), DP_URL_BAD_HEADER);
}

TEST(DpUrl, SettersCheckKeyTypeAndRange)
{
    DpUrl url;
    // Ports 0 and 65536 are out of range, and text for the numeric key "port" is a type mismatch.
    // None of these refused calls adds a component.
    EXPECT_EQ(url.SetDword("port", 0), DP_URL_BAD_VALUE);
    EXPECT_EQ(url.SetDword("port", 65536), DP_URL_BAD_VALUE);
    EXPECT_EQ(url.SetText("port", "2302"), DP_URL_BAD_VALUE);
    EXPECT_EQ(url.SetText("program", "x"), DP_URL_UNKNOWN_KEY);
    EXPECT_EQ(url.SetText("hostname", ""), DP_URL_BAD_VALUE);
    EXPECT_TRUE(url.Components().empty());
    EXPECT_EQ(url.SetDword("port", 1), DP_URL_OK);
    EXPECT_EQ(url.SetDword("port", 2), DP_URL_OK);  // replaces
    ASSERT_EQ(url.Components().size(), 1u);
    EXPECT_EQ(url.Find("port")->dword, 2u);
}

TEST(DpUrl, LogsShowEverythingButTheToken)
{
    // Only the token's value is replaced by '*', wherever it stands in the list; every other
    // component is copied as it is.
    EXPECT_EQ(DpUrlForLog(kHostUrl),
              "x-directplay:/provider=%7BEBFE7BA0-628D-11D2-AE0F-006097B01411%7D;hostname=127.0.0.1;port=2302;"
              "traversalmode=2;sessiontoken=*");
    EXPECT_EQ(DpUrlForLog("x-directplay:/sessiontoken=abc;port=1"), "x-directplay:/sessiontoken=*;port=1");
    EXPECT_EQ(DpUrlForLog("x-directplay:/port=1"), "x-directplay:/port=1");
}

}  // namespace
