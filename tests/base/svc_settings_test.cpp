// Settings stores (Windows only): registry keys, ini sections, and the
// application's store in its three modes.
#include <windows.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/dregkey.h"
#include "base/dsettings.h"
#include "svc_support.h"
#include "base/darchivewriter.h"

using namespace kevra;

namespace {

// A registry subtree of its own below HKEY_CURRENT_USER, removed afterwards.
class SvcRegTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps concurrent runs in separate keys. TearDown removes the shared
        // parent, which also covers the profile key used further down.
        path_ = "Software\\KsSvcTest\\" + std::to_string(GetCurrentProcessId());
    }
    void TearDown() override { RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\KsSvcTest"); }
    std::string path_;
};

TEST_F(SvcRegTest, KeyValuesAndTypes) {
    // Before Open, writes fail and reads give the default.
    DRegKey key;
    EXPECT_FALSE(key.WriteInt("n", 1)) << "no key held";
    EXPECT_EQ(key.ReadInt("n", 3), 3);
    // Open creates a missing key and makes the wrapper its owner. A second Open while a key is
    // held fails.
    ASSERT_TRUE(key.Open(HKEY_CURRENT_USER, (path_ + "\\sub").c_str())) << "a missing key is created";
    EXPECT_TRUE(key.IsOwner());
    EXPECT_FALSE(key.Open(HKEY_CURRENT_USER, path_.c_str()));

    EXPECT_TRUE(key.WriteInt("n", -5));
    EXPECT_TRUE(key.WriteString("s", "\x95\x5C text"));
    EXPECT_EQ(key.ReadInt("n", 0), -5);
    EXPECT_STREQ(key.ReadString("s", "d").GetChars(), "\x95\x5C text");
    // Reads check the stored type: a string read as a number, or a number read as a string, gives
    // the default.
    EXPECT_EQ(key.ReadInt("s", 9), 9) << "a string is not a number";
    EXPECT_STREQ(key.ReadString("n", "d").GetChars(), "d") << "a number is not a string";
    EXPECT_EQ(key.ReadInt("missing", 7), 7);
    EXPECT_STREQ(key.ReadString("missing", "dflt").GetChars(), "dflt");
    const char expand[] = "%PATH%";
    // RegSetValueExA stores types the wrapper does not write itself. sizeof expand includes the
    // terminator.
    RegSetValueExA(key.GetHandle(), "x", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(expand), sizeof expand);
    EXPECT_STREQ(key.ReadString("x", "d").GetChars(), "d") << "REG_EXPAND_SZ does not count";
    const BYTE twoBytes[2] = {1, 2};
    // A REG_DWORD of 2 bytes is not accepted as a number.
    RegSetValueExA(key.GetHandle(), "w", 0, REG_DWORD, twoBytes, 2);
    EXPECT_EQ(key.ReadInt("w", 11), 11) << "a DWORD of another size";
    const char unterminated[3] = {'a', 'b', 'c'};
    // Three bytes with no terminator must still read back as "abc".
    RegSetValueExA(key.GetHandle(), "u", 0, REG_SZ, reinterpret_cast<const BYTE*>(unterminated), 3);
    EXPECT_STREQ(key.ReadString("u", "d").GetChars(), "abc");
    std::string longText(5000, 'q');
    EXPECT_TRUE(key.WriteString("long", longText.c_str()));
    EXPECT_EQ(std::string(key.ReadString("long", "").GetChars()), longText);

    // Copies share the key but never close it.
    {
        // A copy is not the owner, so its end of scope leaves the original usable.
        DRegKey copy(key);
        EXPECT_FALSE(copy.IsOwner());
        EXPECT_EQ(copy.ReadInt("n", 0), -5);
    }
    EXPECT_EQ(key.ReadInt("n", 0), -5);
    // Close succeeds once on the owner and then returns false. The copy's handle reads null
    // afterwards.
    DRegKey copy(key);
    EXPECT_TRUE(key.Close());
    EXPECT_FALSE(key.Close());
    EXPECT_EQ(copy.GetHandle(), nullptr) << "closing empties every copy";

    // A fresh wrapper reads what was written.
    DRegKey again(HKEY_CURRENT_USER, (path_ + "\\sub").c_str());
    EXPECT_EQ(again.ReadInt("n", 0), -5);
}

class SvcProfileTest : public ::testing::Test {
protected:
    std::string Ini() { return dir_ / "t.ini"; }
    // Reads the raw ini bytes so tests can check what reached the disk.
    std::string FileText() {
        std::vector<uint8_t> b;
        kspkv::ReadWholeFile(Ini(), b);
        return std::string(b.begin(), b.end());
    }
    svc::TempDir dir_;
};

// Before Open, Close fails, reads give defaults and writes fail. A second Open while one file is
// open fails and keeps the first.
TEST_F(SvcProfileTest, ReadsAndWrites) {
    DProfile p;
    EXPECT_FALSE(p.Close()) << "not open";
    EXPECT_EQ(p.ReadInt("k", 7), 7);
    EXPECT_FALSE(p.WriteInt("k", 1));
    ASSERT_TRUE(p.Open(Ini().c_str(), "Main"));
    EXPECT_FALSE(p.Open((dir_ / "other.ini").c_str(), "Main")) << "the first file stays in use";
    EXPECT_STREQ(p.GetFileName(), Ini().c_str());

    EXPECT_TRUE(p.WriteInt("n", -5));
    EXPECT_NE(FileText().find("n=-5"), std::string::npos) << FileText();
    EXPECT_EQ(p.ReadInt("n", 0), -5);
    EXPECT_EQ(p.ReadInt("missing", 7), 7);
    EXPECT_TRUE(p.WriteString("t", "12abc"));
    // Numbers take the leading digits. No digits gives 0, not the default. Values past 32 bits are
    // clamped to INT32_MAX.
    EXPECT_EQ(p.ReadInt("t", 0), 12) << "the leading digits";
    EXPECT_TRUE(p.WriteString("u", "abc"));
    EXPECT_EQ(p.ReadInt("u", 5), 0);
    EXPECT_TRUE(p.WriteString("big", "99999999999"));
    EXPECT_EQ(p.ReadInt("big", 0), INT32_MAX) << "clamped to 32 bits";

    // Values longer than the first buffers come back whole.
    for (size_t n : {254u, 255u, 300u, 510u, 511u, 1000u, 3000u}) {
        std::string value(n, 'v');
        value[0] = 'A';
        value[n - 1] = 'Z';
        ASSERT_TRUE(p.WriteString("long", value.c_str()));
        EXPECT_EQ(std::string(p.ReadString("long", "").GetChars()), value) << n;
    }
    EXPECT_STREQ(p.ReadString("missing", "dflt").GetChars(), "dflt");
    std::string longDefault(700, 'd');
    // A 700-byte default must also come back whole.
    EXPECT_EQ(std::string(p.ReadString("missing", longDefault.c_str()).GetChars()), longDefault);

    // Copies and assignment open the same file and section.
    DProfile copy(p);
    EXPECT_EQ(copy.ReadInt("n", 0), -5);
    DProfile other((dir_ / "o.ini").c_str(), "X");
    // other first names o.ini, section "X". Reading -5 after the assignment shows both file and
    // section were replaced.
    other = p;
    EXPECT_EQ(other.ReadInt("n", 0), -5);

    // After Close, reads give the default and a new Open succeeds.
    EXPECT_TRUE(p.Close());
    EXPECT_EQ(p.ReadInt("n", 3), 3);
    EXPECT_TRUE(p.Open((dir_ / "other.ini").c_str(), "Main"));
}

TEST_F(SvcProfileTest, EmptySectionAndLongNames) {
    // An empty section still counts as open, yet writes fail, reads give defaults and the file
    // stays empty.
    DProfile p(Ini().c_str(), "");
    EXPECT_TRUE(p.IsOpen());
    EXPECT_FALSE(p.WriteInt("k", 1));
    EXPECT_FALSE(p.WriteString("k", "v"));
    EXPECT_EQ(p.ReadInt("k", 4), 4);
    EXPECT_STREQ(p.ReadString("k", "d").GetChars(), "d");
    EXPECT_TRUE(FileText().empty()) << "nothing was written";

    // 300-byte file and section names are cut to 260 bytes.
    DProfile l(std::string(300, 'f').c_str(), std::string(300, 's').c_str());
    EXPECT_EQ(std::string(l.GetFileName()).size(), 260u);
    EXPECT_EQ(std::string(l.GetSection()).size(), 260u);

    // Slot 1 is the registry Open: it opens a key the ini reads never use.
    DProfile r(Ini().c_str(), "Main");
    // Through a DRegKey pointer, Open still opens the registry key and sets a handle. WriteInt,
    // however, lands in the ini file, and a plain DRegKey on the same key finds no "n".
    DRegKey* asKey = &r;
    ASSERT_TRUE(asKey->Open(HKEY_CURRENT_USER, "Software\\KsSvcTest\\profile"));
    EXPECT_NE(r.GetHandle(), nullptr);
    EXPECT_TRUE(asKey->WriteInt("n", 8)) << "goes to the ini file";
    EXPECT_NE(FileText().find("n=8"), std::string::npos);
    DRegKey plain(HKEY_CURRENT_USER, "Software\\KsSvcTest\\profile");
    EXPECT_EQ(plain.ReadInt("n", -1), -1);
    // This fixture has no registry cleanup of its own.
    RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\KsSvcTest");
}

// The application's store in each mode.
class SvcSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        program_ = "KsSvcProg" + std::to_string(GetCurrentProcessId());
        folder_ = dir_.path() + "/";
    }
    // These are the places outside the temporary folder where the modes write: the company key
    // under both roots and the ini in the Windows folder.
    void TearDown() override {
        std::string key = "Software\\KsSvcCompany";
        RegDeleteTreeA(HKEY_CURRENT_USER, key.c_str());
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, key.c_str());
        DeleteFileA(DSettingsIniPath(Where(DSETTINGS_INI_WINDOWS_FOLDER)).GetChars());
    }
    DSettingsLocation Where(int32_t mode) {
        return DSettingsLocation{mode, "KsSvcCompany", program_.c_str(), folder_.c_str()};
    }
    svc::TempDir dir_;
    std::string program_, folder_;
};

TEST_F(SvcSettingsTest, RoundTripInEveryMode) {
    // Each mode must start with defaults, then take a number and a string holding a double-byte
    // character and commas, and give both back. The value -120 + mode ties each stored number to
    // its mode.
    for (int32_t mode : {1, 2, 3, 0, 4, 17}) {
        DSettingsLocation w = Where(mode);
        std::string section = "MainWindow" + std::to_string(mode);
        EXPECT_EQ(DSettingsReadInt(w, section.c_str(), "x", 99), 99) << mode;
        EXPECT_STREQ(DSettingsReadString(w, section.c_str(), "s", "dflt").GetChars(), "dflt") << mode;
        EXPECT_TRUE(DSettingsWriteInt(w, section.c_str(), "x", -120 + mode)) << mode;
        EXPECT_TRUE(DSettingsWriteString(w, section.c_str(), "s", "\x95\x5C 1,2,3")) << mode;
        EXPECT_EQ(DSettingsReadInt(w, section.c_str(), "x", 99), -120 + mode) << mode;
        EXPECT_STREQ(DSettingsReadString(w, section.c_str(), "s", "dflt").GetChars(), "\x95\x5C 1,2,3");
    }
    // Where each mode keeps its values.
    std::string ini = folder_ + program_ + ".ini";
    // Traced: mode 2 uses folder_ + program_ + ".ini" (-118), mode 3 an ini in the Windows folder
    // (-117), and mode 1 the machine key (-119). Modes 4 and 0 use the user key (-116, -120).
    EXPECT_STREQ(DSettingsIniPath(Where(2)).GetChars(), ini.c_str());
    EXPECT_EQ(GetPrivateProfileIntA("MainWindow2", "x", 0, ini.c_str()), -118);
    char windows[MAX_PATH];
    GetWindowsDirectoryA(windows, MAX_PATH);
    std::string winIni = std::string(windows) + "\\" + program_ + ".ini";
    EXPECT_EQ(GetPrivateProfileIntA("MainWindow3", "x", 0, winIni.c_str()), -117);
    std::string sub = "Software\\KsSvcCompany\\" + program_ + "\\MainWindow";
    DRegKey machine(HKEY_LOCAL_MACHINE, (sub + "1").c_str());
    EXPECT_EQ(machine.ReadInt("x", 0), -119);
    DRegKey user(HKEY_CURRENT_USER, (sub + "4").c_str());
    EXPECT_EQ(user.ReadInt("x", 0), -116);
    DRegKey user0(HKEY_CURRENT_USER, (sub + "0").c_str());
    EXPECT_EQ(user0.ReadInt("x", 0), -120);
    EXPECT_STREQ(DSettingsKeyPath(Where(1), "S").GetChars(),
                 ("Software\\KsSvcCompany\\" + program_ + "\\S").c_str());
    // With null company, program and section, all separators are still written: "Software\" plus
    // three empty names, each joined by "\".
    DSettingsLocation empty{4, nullptr, nullptr, nullptr};
    EXPECT_STREQ(DSettingsKeyPath(empty, nullptr).GetChars(), "Software\\\\\\");
}

TEST_F(SvcSettingsTest, KeyThatCannotBeOpenedGivesTheDefault) {
    // A non-volatile key cannot be made below a volatile one.
    std::string parent = "Software\\KsSvcCompany\\" + program_;
    HKEY volatileKey;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, parent.c_str(), 0, nullptr, REG_OPTION_VOLATILE,
                              KEY_ALL_ACCESS, nullptr, &volatileKey, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(volatileKey);
    DSettingsLocation w = Where(4);
    DRegKey probe;
    ASSERT_FALSE(probe.Open(HKEY_CURRENT_USER, (parent + "\\Main").c_str()));
    EXPECT_STREQ(DSettingsReadString(w, "Main", "s", "dflt").GetChars(), "dflt");
    EXPECT_EQ(DSettingsReadInt(w, "Main", "x", 5), 5);
    EXPECT_FALSE(DSettingsWriteInt(w, "Main", "x", 1));
    EXPECT_FALSE(DSettingsWriteString(w, "Main", "s", "v"));

    // Ini modes with an empty section write nothing.
    EXPECT_FALSE(DSettingsWriteString(Where(2), "", "s", "v"));
    EXPECT_FALSE(DSettingsWriteInt(Where(2), "", "x", 1));
}

// Missing names mean the same in every mode (the ini meaning): a null value
// deletes the key, a null key deletes the whole section, a null key is never
// read or written as a number.
TEST_F(SvcSettingsTest, NullValuesAndKeysDeleteInEveryMode) {
    for (int32_t mode : {1, 2, 3, 4}) {
        DSettingsLocation w = Where(mode);
        std::string section = "Null" + std::to_string(mode);
        const char* sec = section.c_str();
        // In each mode: a null value deletes one key, and deleting again still succeeds. A null
        // key fails as a number write and reads as the default without touching other keys. A null
        // key with a null value removes the whole section, which then takes values again.
        ASSERT_TRUE(DSettingsWriteString(w, sec, "a", "1")) << mode;
        ASSERT_TRUE(DSettingsWriteString(w, sec, "b", "2")) << mode;
        ASSERT_TRUE(DSettingsWriteInt(w, sec, "c", 3)) << mode;

        EXPECT_TRUE(DSettingsWriteString(w, sec, "a", nullptr)) << mode;
        EXPECT_STREQ(DSettingsReadString(w, sec, "a", "gone").GetChars(), "gone") << mode;
        EXPECT_EQ(DSettingsReadInt(w, sec, "a", 77), 77) << mode;
        EXPECT_TRUE(DSettingsWriteString(w, sec, "a", nullptr)) << "already gone: " << mode;
        EXPECT_STREQ(DSettingsReadString(w, sec, "b", "").GetChars(), "2") << mode;

        EXPECT_FALSE(DSettingsWriteInt(w, sec, nullptr, 5)) << mode;
        EXPECT_STREQ(DSettingsReadString(w, sec, nullptr, "dflt").GetChars(), "dflt") << mode;
        EXPECT_EQ(DSettingsReadInt(w, sec, nullptr, 9), 9) << mode;
        EXPECT_STREQ(DSettingsReadString(w, sec, "b", "").GetChars(), "2") << mode;

        EXPECT_TRUE(DSettingsWriteString(w, sec, nullptr, nullptr)) << mode;
        EXPECT_STREQ(DSettingsReadString(w, sec, "b", "gone").GetChars(), "gone") << mode;
        EXPECT_EQ(DSettingsReadInt(w, sec, "c", 42), 42) << mode;
        // The section can take values again.
        EXPECT_TRUE(DSettingsWriteInt(w, sec, "c", 4)) << mode;
        EXPECT_EQ(DSettingsReadInt(w, sec, "c", 0), 4) << mode;
    }
}

TEST_F(SvcRegTest, NullNamesDeleteValues) {
    // The constructor opens or creates the key. The handle is checked because the rest of the test
    // depends on it.
    DRegKey key(HKEY_CURRENT_USER, (path_ + "\\null").c_str());
    ASSERT_NE(key.GetHandle(), nullptr);
    ASSERT_TRUE(key.WriteString("s", "text"));
    ASSERT_TRUE(key.WriteInt("n", 1));
    // A null value deletes "s", which RegQueryValueExA then reports as ERROR_FILE_NOT_FOUND, while
    // "n" stays.
    EXPECT_TRUE(key.WriteString("s", nullptr));
    DWORD type = 0;
    EXPECT_EQ(RegQueryValueExA(key.GetHandle(), "s", nullptr, &type, nullptr, nullptr),
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(key.ReadInt("n", 0), 1);
    EXPECT_FALSE(key.WriteInt(nullptr, 2));
    EXPECT_EQ(key.ReadInt(nullptr, 6), 6);
    // Forty extra values, together with "n", make the null-name write below clear many values, not
    // one.
    for (int i = 0; i < 40; ++i)
        ASSERT_TRUE(key.WriteInt(("v" + std::to_string(i)).c_str(), i));
    EXPECT_TRUE(key.WriteString(nullptr, "ignored"));
    // values starts at 99 so that a query leaving it unset cannot pass as zero.
    DWORD values = 99;
    ASSERT_EQ(RegQueryInfoKeyA(key.GetHandle(), nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr, &values, nullptr, nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(values, 0u);
}

}  // namespace
