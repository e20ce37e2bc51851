// The message-box function's recording seam, in both builds; and natively,
// with no recording set up, the line on standard error and the default answer.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "base/dmsgbox.h"

using namespace kevra;

namespace {

void SetEnv(const char* name, const char* value) {
#ifdef _WIN32
    _putenv_s(name, value);
#else
    setenv(name, value, 1);
#endif
}

std::string ReadAll(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The recording variable names the file each call writes a tab-separated line to: flags as eight
// hex digits, caption, text and answer, with backslashes doubled and control bytes escaped.
TEST(BaseMessageBox, RecordsToAFileWithScriptedAnswers) {
    const char* file = "base_msgbox_test.txt";
    std::remove(file);
    SetEnv("KESTRUNE_TEST_UI", file);
    // Scripted answers are used in order, by name or number; once they run out the default
    // button's answer, Cancel here, is returned.
    SetEnv("KESTRUNE_TEST_UI_ANSWERS", "No,4");
    EXPECT_EQ(DMessageBox(nullptr, "終了しますか？", "Kestrune", MB_YESNO), IDNO);
    EXPECT_EQ(DMessageBox(nullptr, "a\\b\x01", "実行エラー", MB_OK | MB_ICONERROR), 4);
    EXPECT_EQ(DMessageBox(nullptr, nullptr, nullptr, MB_OKCANCEL | MB_DEFBUTTON2), IDCANCEL);
    EXPECT_EQ(ReadAll(file),
              "MessageBox\t0x00000004\tKestrune\t終了しますか？\t7\n"
              "MessageBox\t0x00000010\t実行エラー\ta\\\\b\\x01\t4\n"
              "MessageBox\t0x00000101\t\t\t2\n");
    // Empty values turn recording off for the tests that follow.
    SetEnv("KESTRUNE_TEST_UI", "");
    SetEnv("KESTRUNE_TEST_UI_ANSWERS", "");
    std::remove(file);
}

#ifndef _WIN32
TEST(BaseMessageBox, NativeWithoutRecordingWritesToStandardError) {
    SetEnv("KESTRUNE_TEST_UI", "");
    testing::internal::CaptureStderr();
    // Without recording the same line goes to standard error and the answer of the third, default
    // button is returned.
    EXPECT_EQ(DMessageBox(nullptr, "q", "c", MB_YESNOCANCEL | MB_DEFBUTTON3), IDCANCEL);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "MessageBox\t0x00000203\tc\tq\t2\n");
}
#endif

}  // namespace
