// The scripted answers of the message-box test seam: reading one answer of a
// list, and the default button of each box type (portable, both builds).
#include <gtest/gtest.h>

#include <string>

#include "base/dmsgboxscript.h"

using namespace kevra;

namespace {

TEST(MsgBoxScript, DefaultAnswerOfEachType) {
    struct Case {
        uint32_t type;
        int32_t answer;
    } cases[] = {
        {0x000, IDOK},       {0x001, IDOK},       {0x101, IDCANCEL},
        {0x002, IDABORT},    {0x202, IDIGNORE},   {0x003, IDYES},
        {0x203, IDCANCEL},   {0x104, IDNO},       {0x005, IDRETRY},
        {0x106, IDTRYAGAIN}, {0x206, IDCONTINUE}, {0x204, IDYES},  // no third button
        {0x300, IDOK},       {0x00F, IDOK},       {0x0024, IDYES},  // icon bits ignored
    };
    for (const Case& c : cases)
        EXPECT_EQ(DMsgBoxDefaultAnswer(c.type), c.answer) << std::hex << c.type;
}

TEST(MsgBoxScript, AnswersOfAList) {
    const char* list = " no, 7 ,CANCEL,,bogus,-3,99999999999,tryAgain\t,continue";
    struct Case {
        uint32_t index;
        uint32_t type;
        int32_t answer;
    } cases[] = {
        {0, 0x004, IDNO},       {1, 0x000, 7},
        {2, 0x000, IDCANCEL},   {3, 0x104, IDNO},  // empty: the default
        {4, 0x003, IDYES},      {5, 0x000, -3},        // unknown word: the default
        {6, 0x001, IDOK},       {7, 0x000, IDTRYAGAIN},  // beyond 32 bits: the default
        {8, 0x000, IDCONTINUE}, {9, 0x005, IDRETRY},     // used up: the default
        {100000, 0x101, IDCANCEL},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DMsgBoxScriptedAnswer(list, c.index, c.type), c.answer) << c.index;
    EXPECT_EQ(DMsgBoxScriptedAnswer(nullptr, 0, 0x004), IDYES);
    EXPECT_EQ(DMsgBoxScriptedAnswer("", 0, 0x000), IDOK);
    EXPECT_EQ(DMsgBoxScriptedAnswer(",", 1, 0x000), IDOK);
    EXPECT_EQ(DMsgBoxScriptedAnswer("1 2", 0, 0x001), IDOK) << "not one number";
    EXPECT_EQ(DMsgBoxScriptedAnswer("  ", 0, 0x001), IDOK);
    EXPECT_EQ(DMsgBoxScriptedAnswer("yes", 0, 0x000), IDYES) << "any answer, any type";
}

}  // namespace
