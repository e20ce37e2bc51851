// The update server's replies: lines, status codes, headers with their
// Content-Length, the version records and the rules of the chain.
#include <gtest/gtest.h>

#include <string>

#include "game/scenes/update/httpreply.h"
#include "game/scenes/update/updatechain.h"

namespace {

// A reply held in memory; Recv fails once it is used up.
class MemorySource : public CHttpSource {
public:
    // Takes the reply by value and hands out bytes from front to back through at_. A read that
    // asks for more than is left fails as a whole and consumes nothing.
    explicit MemorySource(std::string bytes) : bytes_(std::move(bytes)) {}
    bool Recv(uint8_t* out, size_t n) override
    {
        // Compares against what is left rather than against at_ + n, so a huge n cannot wrap
        // around. at_ never passes bytes_.size(), so the subtraction cannot underflow.
        if (bytes_.size() - at_ < n)
            return false;
        for (size_t i = 0; i < n; ++i)
            out[i] = static_cast<uint8_t>(bytes_[at_++]);
        return true;
    }
    // Lets a test see how much a reader consumed before it gave up.
    size_t Left() const { return bytes_.size() - at_; }

private:
    std::string bytes_;
    size_t at_ = 0;
};

TEST(HttpReply, LinesEndAtLineFeedOrNulAndLoseTheirCarriageReturns)
{
    // The explicit length of 11 keeps the NUL inside the string. After these come a line of
    // exactly kHttpLineMax bytes and one a byte longer. Trace: "b\rc\n" reads as "bc", so a
    // carriage return is dropped wherever it stands, not only before the line feed.
    MemorySource source(std::string("a\r\nb\rc\nd\0e\n", 11) + std::string(kHttpLineMax, 'x') + "\n" +
                        std::string(kHttpLineMax + 1, 'y') + "\n");
    std::string line;
    ASSERT_TRUE(httpReadLine(source, &line));
    EXPECT_EQ(line, "a");
    ASSERT_TRUE(httpReadLine(source, &line));
    EXPECT_EQ(line, "bc");
    ASSERT_TRUE(httpReadLine(source, &line));
    EXPECT_EQ(line, "d");
    ASSERT_TRUE(httpReadLine(source, &line));
    EXPECT_EQ(line, "e");
    ASSERT_TRUE(httpReadLine(source, &line));
    EXPECT_EQ(line.size(), kHttpLineMax);
    EXPECT_FALSE(httpReadLine(source, &line));  // one byte too long

    // Bytes that run out before a line feed make the read fail instead of returning a partial
    // line.
    MemorySource unended("no line feed");
    EXPECT_FALSE(httpReadLine(unended, &line));
}

TEST(HttpReply, StatusCodeIsTheNumberAfterTheFirstSpace)
{
    // The code is read after the first space. Extra blanks are skipped ("  200" gives 200) and a
    // sign is kept ("-5" gives -5). A non-digit start gives 0. No space, an empty line or a number
    // beyond int32 gives -1.
    const struct {
        const char* line;
        int32_t code;
    } cases[] = {
        {"HTTP/1.0 200 OK", 200}, {"HTTP/1.1 404 Not Found", 404}, {"HTTP/1.0 302", 302},
        {"HTTP/1.0 500 Oops", 500}, {"HTTP/1.0  200", 200},        {"HTTP/1.0 x200", 0},
        {"HTTP/1.0200", -1},      {"", -1},                        {"HTTP/1.0 99999999999", -1},
        {"HTTP/1.0 -5", -5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(httpStatusCode(c.line), c.code);
    }
    int32_t code = 0;
    // Digits without a space before them still make the whole status read fail.
    MemorySource noSpace("HTTP/1.0-200\r\n");
    EXPECT_FALSE(httpReadStatus(noSpace, &code));
    MemorySource good("HTTP/1.0 404 Not Found\r\n");
    ASSERT_TRUE(httpReadStatus(good, &code));
    EXPECT_EQ(code, 404);
}

TEST(HttpReply, ContentLengthIsRangeCheckedAndTheLastOneCounts)
{
    // The header name matches in any case, a blank must follow the colon, and trailing blanks are
    // ignored. With several headers the last one wins, and no header gives -1. A negative, empty,
    // non-numeric or over-cap value fails the read. 268435457 is one past the cap that the check
    // below shows.
    const struct {
        const char* headers;
        bool ok;
        int64_t length;
    } cases[] = {
        {"Content-Length: 5\r\n\r\n", true, 5},
        {"content-length: 5\r\n\r\n", true, 5},
        {"CONTENT-LENGTH:   7  \r\n\r\n", true, 7},
        {"Content-Length: 0\r\n\r\n", true, 0},
        {"Server: x\r\nContent-Length: 3\r\nContent-Length: 9\r\n\r\n", true, 9},
        {"Server: x\r\n\r\n", true, -1},
        {"\r\n", true, -1},
        {"Content-Length:5\r\n\r\n", false, -1},
        {"Content-Length: -5\r\n\r\n", false, -1},
        {"Content-Length: -1\r\n\r\n", false, -1},
        {"Content-Length: 2147483648\r\n\r\n", false, -1},
        {"Content-Length: 268435457\r\n\r\n", false, -1},
        {"Content-Length: 99999999999999999999999\r\n\r\n", false, -1},
        {"Content-Length: 12abc\r\n\r\n", false, -1},
        {"Content-Length: \r\n\r\n", false, -1},
        {"Content-Length: 5\r\n", false, 5},  // ends before the empty line
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.headers);
        MemorySource source(c.headers);
        int64_t length = 0;
        EXPECT_EQ(httpReadHeaders(source, &length), c.ok);
        // The length is compared only on success; these cases do not fix its value after a failed
        // read.
        if (c.ok) {
            EXPECT_EQ(length, c.length);
        }
    }
    // A value equal to kHttpBodyMax is returned as it is, while one more fails above, so the cap
    // is inclusive.
    EXPECT_EQ(httpContentLength("Content-Length: 268435456"), kHttpBodyMax);
}

TEST(HttpReply, HeaderLinesAreCappedInCountAndLength)
{
    std::string many;
    // Exactly kHttpHeaderLinesMax header lines followed by the blank line pass, and one more line
    // fails. So the closing empty line does not count toward the cap.
    for (int i = 0; i < kHttpHeaderLinesMax; ++i)
        many += "X-Filler: " + std::to_string(i) + "\r\n";
    int64_t length = 0;
    MemorySource atCap(many + "\r\n");
    EXPECT_TRUE(httpReadHeaders(atCap, &length));
    MemorySource overCap(many + "X-One-More: 1\r\n\r\n");
    EXPECT_FALSE(httpReadHeaders(overCap, &length));
    // An endless header line is given up after kHttpLineMax bytes.
    MemorySource endless("X-Endless: " + std::string(4 * kHttpLineMax, 'z'));
    EXPECT_FALSE(httpReadHeaders(endless, &length));
    // The input is 11 plus 4 × kHttpLineMax bytes with no line feed. More than 2 × kHttpLineMax
    // bytes are still unread afterwards, which shows the reader stops after about one line's worth
    // instead of draining the source.
    EXPECT_GT(endless.Left(), 2 * kHttpLineMax);
}

TEST(UpdateChain, RecordsAreReadAsFourLinesWithTextsCutAt260)
{
    // 301 characters long, so the cut at 260 is visible.
    const std::string longPath = "/" + std::string(300, 'p');
    MemorySource source("124\r\nupdate.example\r\n" + longPath + "\r\n124.upd\r\n");
    VersionEntry entry;
    ASSERT_TRUE(updateReadEntry(source, &entry));
    EXPECT_EQ(entry.version, 124);
    EXPECT_STREQ(entry.host, "update.example");
    EXPECT_EQ(std::string(entry.path), longPath.substr(0, 260));
    EXPECT_STREQ(entry.file, "124.upd");

    // A version beyond int32 still reads as a record, with version 0.
    MemorySource huge("99999999999\nh\n/\nf\n");
    ASSERT_TRUE(updateReadEntry(huge, &entry));
    EXPECT_EQ(entry.version, 0);
    // The version is read as atoi reads it: any leading white space, a sign.
    MemorySource spaced(" \t\v\f+124 beta\nh\n/\nf\n");
    ASSERT_TRUE(updateReadEntry(spaced, &entry));
    EXPECT_EQ(entry.version, 124);
    // Only three lines: a record whose file line is missing fails.
    MemorySource cut("124\nhost\n/path/\n");
    EXPECT_FALSE(updateReadEntry(cut, &entry));
}

TEST(UpdateChain, ARecordMustClimbComeFromTheUpdateHostAndNameItsOwnVersion)
{
    // Each case uses current version 120 and update host 127.0.0.4. A record passes only if its
    // version is higher and its host matches (no port). Its path must start with '/' and hold no
    // blanks or control characters. Its file must be exactly the version in decimal followed by a
    // lower-case ".upd".
    const struct {
        const char* why;
        int32_t version;
        const char* host;
        const char* path;
        const char* file;
        bool ok;
    } cases[] = {
        {"good", 121, "127.0.0.4", "/upd/", "121.upd", true},
        {"host in other case", 121, "127.0.0.4", "/", "121.upd", true},
        {"equal version", 120, "127.0.0.4", "/upd/", "120.upd", false},
        {"lower version", 119, "127.0.0.4", "/upd/", "119.upd", false},
        {"negative version", -5, "127.0.0.4", "/upd/", "-5.upd", false},
        {"other host", 121, "evil.example", "/upd/", "121.upd", false},
        {"host with port", 121, "127.0.0.4:8080", "/upd/", "121.upd", false},
        {"relative path", 121, "127.0.0.4", "upd/", "121.upd", false},
        {"path with a blank", 121, "127.0.0.4", "/up d/", "121.upd", false},
        {"path with a control", 121, "127.0.0.4", "/upd/\x01", "121.upd", false},
        {"file of another version", 121, "127.0.0.4", "/upd/", "122.upd", false},
        {"leading zero", 121, "127.0.0.4", "/upd/", "0121.upd", false},
        {"climbing out", 121, "127.0.0.4", "/upd/", "..\\121.upd", false},
        {"absolute", 121, "127.0.0.4", "/upd/", "C:\\121.upd", false},
        {"the version file", 121, "127.0.0.4", "/upd/", "ver", false},
        {"the engine", 121, "127.0.0.4", "/upd/", "dravine.prs", false},
        {"upper-case extension", 121, "127.0.0.4", "/upd/", "121.UPD", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        VersionEntry entry;
        entry.version = c.version;
        snprintf(entry.host, sizeof entry.host, "%s", c.host);
        snprintf(entry.path, sizeof entry.path, "%s", c.path);
        snprintf(entry.file, sizeof entry.file, "%s", c.file);
        EXPECT_EQ(updateCheckEntry(entry, 120, "127.0.0.4"), c.ok);
    }
    // The host comparison ignores case: UPDATE.Example matches update.example. An empty configured
    // host refuses the same record.
    VersionEntry entry;
    entry.version = 121;
    snprintf(entry.host, sizeof entry.host, "UPDATE.Example");
    snprintf(entry.path, sizeof entry.path, "/");
    snprintf(entry.file, sizeof entry.file, "121.upd");
    EXPECT_TRUE(updateCheckEntry(entry, 120, "update.example"));
    EXPECT_FALSE(updateCheckEntry(entry, 120, ""));  // no update host configured
}

TEST(UpdateChain, ProgressReachesTheEndExactlyOnTheLastByte)
{
    // The position scales received/length onto 0..30000; for example, 5 of 10 gives 15000. A zero
    // length gives 0. kHttpBodyMax − 1 of kHttpBodyMax gives 29999, so even the largest body
    // reaches 30000 only on its last byte.
    EXPECT_EQ(updateProgressPosition(0, 0), 0);
    EXPECT_EQ(updateProgressPosition(1, 1), 30000);  // one-byte body: no division by zero
    EXPECT_EQ(updateProgressPosition(0, 10), 0);
    EXPECT_EQ(updateProgressPosition(5, 10), 15000);
    EXPECT_EQ(updateProgressPosition(10, 10), 30000);
    EXPECT_EQ(updateProgressPosition(kHttpBodyMax - 1, kHttpBodyMax), 29999);
    EXPECT_EQ(updateProgressPosition(kHttpBodyMax, kHttpBodyMax), 30000);
}

}  // namespace
