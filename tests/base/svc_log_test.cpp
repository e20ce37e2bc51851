// Debug log: line ends, double-byte characters, number formats, the log file
// beside the program and its header line.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "base/ddebuglog.h"
#include "svc_support.h"
#include "base/darchivewriter.h"

using namespace kevra;

namespace {

// Reads the file back from disk by its path while the log still holds it open. The checks
// therefore show what has reached the file after each Write.
std::string FileText(const std::string& path) {
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(kspkv::ReadWholeFile(path, bytes));
    return std::string(bytes.begin(), bytes.end());
}

class SvcLogTest : public ::testing::Test {
protected:
    // Each test starts with a new, empty t.log in its own temporary folder.
    void SetUp() override {
        path_ = dir_ / "t.log";
        ASSERT_TRUE(file_.Open(path_.c_str(), DFILE_READ | DFILE_WRITE | DFILE_CREATE | DFILE_NEW));
    }
    svc::TempDir dir_;
    std::string path_;
    DFile file_;
};

TEST_F(SvcLogTest, LineEndsAndDoubleByteCharacters) {
    DDebugLog log;
    // Before SetFile, Write and << are accepted, and nothing reaches t.log.
    log.Write("before a file is attached\n");
    log << "nothing fails" << 1 << '\n';
    ASSERT_TRUE(log.SetFile(file_));
    EXPECT_TRUE(log.IsFileEnabled());
    // Every CR is dropped, and an LF becomes CRLF unless it follows a lead byte; for example
    // "a\r\nb" loses its CR and its LF expands again. The 253-byte cases put a line-end pair or
    // two double-byte pairs just past 255 bytes.
    struct Case {
        std::string in, out;
    } cases[] = {
        {"a\nb", "a\r\nb"},
        {"a\r\nb", "a\r\nb"},
        {"a\rb\r", "ab"},
        {"\x81\n", "\x81\n"},          // the LF is a trail byte here: copied as it is
        {"\x95\x5C\n", "\x95\x5C\r\n"},
        {"x\x81", "x\x81"},            // a lead byte at the very end
        {"", ""},
        {std::string(600, 'z'), std::string(600, 'z')},
        {std::string(253, 'y') + "\n\n", std::string(253, 'y') + "\r\n\r\n"},
        {std::string(253, 'w') + "\x82\xA0\x82\xA0", std::string(253, 'w') + "\x82\xA0\x82\xA0"},
    };
    std::string want;
    for (const Case& c : cases) {
        log.Write(c.in.c_str());
        want += c.out;
        // The file is compared after every Write, so each case's output must be in the file before
        // the next Write.
        EXPECT_EQ(FileText(path_), want) << c.in.substr(0, 20);
    }
    EXPECT_TRUE(log.Close());
    EXPECT_FALSE(log.IsFileEnabled());
    // After Close, writes no longer reach the file.
    log.Write("after close\n");
    EXPECT_EQ(FileText(path_), want);
}

TEST_F(SvcLogTest, NumberFormats) {
    DDebugLog log;
    ASSERT_TRUE(log.SetFile(file_));
    log << static_cast<unsigned char>(65) << "|" << static_cast<char>(65) << "|" << 1.5 << "|"
        << 2.25f << "|" << -5 << "|" << 4000000000u << "|" << static_cast<short>(-3) << "|"
        << static_cast<unsigned short>(65535) << "|" << -7L << "|" << 9UL << "|" << DString("ds")
        << DString() << "|" << static_cast<const char*>(nullptr) << "\n";
    // An unsigned char prints as a number and a char as a character. Both float types print with
    // six decimals, while an empty DString and a null const char* print nothing.
    EXPECT_EQ(FileText(path_), "65|A|1.500000|2.250000|-5|4000000000|-3|65535|-7|9|ds|\r\n");

    // A "%f" text longer than the number buffer is cut, never written past it.
    log.Close();
    file_.Seek(DFILE_SEEK_SET, 0);
    file_.Chop();
    log.SetFile(file_);
    // 1e300 in "%f" form has 301 digits before its ".000000", so the output is cut to 255 bytes.
    log << 1e300;
    std::string text = FileText(path_);
    EXPECT_EQ(text.size(), 255u);
    EXPECT_EQ(text.substr(0, 4), "1000");
}

TEST_F(SvcLogTest, WritesFromSeveralThreads) {
    DDebugLog log;
    ASSERT_TRUE(log.SetFile(file_));
    // Each line is 45 bytes going in and 46 in the file once its LF becomes CRLF, so two threads
    // writing 100 lines each give 2 × 100 × 46 bytes.
    auto writer = [&log](char c) {
        std::string line = "[T] " + std::string(40, c) + "\n";
        for (int i = 0; i < 100; ++i) log.Write(line.c_str());
    };
    std::thread a(writer, 'a'), b(writer, 'b');
    a.join();
    b.join();
    std::string text = FileText(path_);
    EXPECT_EQ(text.size(), 2u * 100 * 46);
    // Pieces of one Write never mix at this size: each line arrives whole.
    const std::string la = "[T] " + std::string(40, 'a') + "\r\n";
    const std::string lb = "[T] " + std::string(40, 'b') + "\r\n";
    // Stepping in 46-byte pieces checks that every line arrived whole and in place.
    for (size_t at = 0; at + 46 <= text.size(); at += 46) {
        std::string piece = text.substr(at, 46);
        EXPECT_TRUE(piece == la || piece == lb) << at;
    }
}

TEST(SvcLogOpenTest, FileBesideTheProgramWithHeader) {
    svc::TempDir dir;
    std::string folder = dir.path() + "/";
    // DDebugLogOpen makes the log file "kestrune.log" in the given folder, and g_debugLog writes
    // to it.
    ASSERT_TRUE(DDebugLogOpen(folder.c_str(), "kestrune"));
    g_debugLog << "[Kestrune] initialized VM unit.\r\n";
    g_debugLog << "[DThread::operator=] Can't duplicate from an only Thread ID\r\n";
    std::string text = FileText(dir / "kestrune.log");
    // "Kestrune Debug Log(year/month/day hour:minute:second)", plain numbers.
    unsigned y = 0, mo = 0, d = 0, h = 99, mi = 99, s = 99;
    char close = 0;
    int used = 0;
    // sscanf counts seven conversions; %n is not counted, and it stores the header's length in
    // used.
    ASSERT_EQ(std::sscanf(text.c_str(), "Kestrune Debug Log(%u/%u/%u %u:%u:%u%c%n", &y, &mo, &d, &h, &mi,
                          &s, &close, &used),
              7)
        << text;
    EXPECT_EQ(close, ')');
    EXPECT_TRUE(y >= 2000 && mo >= 1 && mo <= 12 && d >= 1 && d <= 31 && h < 24 && mi < 60 && s < 61);
    std::string header = text.substr(0, static_cast<size_t>(used));
    // A '0' that follows a non-digit and comes before a digit would be a padded number.
    for (size_t i = 1; i + 1 < header.size(); ++i)  // no number starts with a 0 and goes on
        EXPECT_FALSE(header[i] == '0' && !isdigit(static_cast<unsigned char>(header[i - 1])) &&
                     isdigit(static_cast<unsigned char>(header[i + 1])))
            << "leading zero: " << header;
    // The header is followed by CRLF. Lines that already end in CRLF stay unchanged, since each CR
    // is dropped and each LF is expanded again.
    EXPECT_EQ(text.substr(static_cast<size_t>(used)),
              "\r\n[Kestrune] initialized VM unit.\r\n"
              "[DThread::operator=] Can't duplicate from an only Thread ID\r\n");

    // Opened anew: the old text is gone.
    ASSERT_TRUE(DDebugLogOpen(folder.c_str(), "kestrune"));
    EXPECT_EQ(FileText(dir / "kestrune.log").find("initialized"), std::string::npos);
    g_debugLog.Close();
    // A folder that does not exist makes the open fail, and g_debugLog is left with no file.
    EXPECT_FALSE(DDebugLogOpen((dir / "no/such/folder/").c_str(), "kestrune"));
    EXPECT_FALSE(g_debugLog.IsFileEnabled());
}

}  // namespace
