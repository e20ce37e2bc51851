// The edit box against the fake host, fed as the window hook feeds it (the
// hook's own input functions; under Wine the hook tests post real
// messages): editing keys, the byte capacity, focus moves, the mask, the
// composition in place with its target clause, the caret's blink.
#include <string>
#include <vector>

#include "game/frame/ui/uiedit.h"
#include "tests/game/frame/ui/ui_support.h"

namespace {

class UiEditTest : public UiTest {
protected:
    UiEditTest()
    {
        Start();
        window.Create("", 0, 0, 400, 300, 0);
    }
    ~UiEditTest() override { window.Destroy(); }

    // Types the characters and keys (virtual-key codes after a 0 byte in
    // keys) and runs one frame.
    void Type(const std::string& chars, std::vector<uintptr_t> keys = {})
    {
        for (unsigned char c : chars) {
            if (c > 0x7F && c < 0xA1)
                continue;
            _uiTypeChar(c);
        }
        for (uintptr_t key : keys)
            _uiTypeKey(key);
        uiUpdate(0);
    }
    void Ime(uintptr_t character)
    {
        _uiTypeImeChar(character);
        uiUpdate(0);
    }
    std::string Text(const CUiEdit& edit, int32_t size = 256)
    {
        std::vector<char> buffer(static_cast<size_t>(size) + 1, '#');
        edit.GetText(buffer.data(), size);
        return buffer.data();
    }

    CUiWindow window;
};

constexpr uintptr_t kEnter = 0x0D, kBack = 0x08, kDelete = 0x2E, kTab = 0x09, kEsc = 0x1B, kHome = 0x24,
                    kEnd = 0x23, kLeft = 0x25, kRight = 0x27;

TEST_F(UiEditTest, EditingKeys)
{
    CUiEdit edit;
    edit.Create(&window, 0, 0, 20, 0, true);
    uiUpdate(0);  // the only focusable control takes the focus
    ASSERT_TRUE(edit.HasFocus());
    EXPECT_TRUE(uiIsTextInputOn());
    EXPECT_TRUE(uiIsImeAllowed());
    Type("abc");
    EXPECT_EQ(Text(edit), "abc");
    Type("", {kBack});
    EXPECT_EQ(Text(edit), "ab");
    Type("", {kHome, kDelete});
    EXPECT_EQ(Text(edit), "b");
    EXPECT_EQ(edit.Cursor(), 0);
    Type("x", {kEnd});
    Type("y", {kLeft});
    Type("z", {kRight, kRight});
    EXPECT_EQ(Text(edit), "xbzy");
    EXPECT_EQ(edit.Cursor(), 4);
    Ime(0x82A0);
    EXPECT_EQ(Text(edit), "xbzy\x82\xA0");
    EXPECT_EQ(edit.ByteLength(), 6);
    EXPECT_EQ(edit.UnitCount(), 5);
    Type("", {kLeft, kBack});
    EXPECT_EQ(Text(edit), "xbz\x82\xA0");
    Type("", {kEnter});
    EXPECT_TRUE(edit.TakeEnter());
    EXPECT_FALSE(edit.TakeEnter());
    // Esc clears; Esc on the empty box raises escape.
    Type("", {kEsc});
    EXPECT_EQ(Text(edit), "");
    EXPECT_FALSE(edit.TakeEscape());
    Type("", {kEsc});
    EXPECT_TRUE(edit.TakeEscape());
    // A half-width katakana is one byte of text.
    Type("\xB1");
    EXPECT_EQ(Text(edit), "\xB1");
    EXPECT_EQ(edit.ByteLength(), 1);
}

TEST_F(UiEditTest, TheCapacityCountsBytes)
{
    CUiEdit edit;
    edit.Create(&window, 0, 0, 8, 0, true);
    uiUpdate(0);
    Type("1234567");
    EXPECT_EQ(_uiTypedCapacity(), 1);
    Ime(0x82A0);  // the hook refuses it: no room for two bytes
    Type("8");
    EXPECT_EQ(Text(edit), "12345678");
    EXPECT_EQ(_uiTypedCapacity(), 0);
    Type("9");
    EXPECT_EQ(Text(edit), "12345678");
    // GetText keeps whole characters with the terminator.
    edit.Clear(true);
    uiUpdate(0);
    Type("AB");
    Ime(0x82A0);
    EXPECT_EQ(Text(edit, 4), "AB");
    EXPECT_EQ(Text(edit, 5), "AB\x82\xA0");
    EXPECT_EQ(Text(edit, 1), "");
    char untouched = '#';
    edit.GetText(&untouched, 0);
    EXPECT_EQ(untouched, '#');
}

TEST_F(UiEditTest, BackspaceAtTheStartChangesNothingButRedraws)
{
    CUiEdit edit;
    edit.Create(&window, 0, 0, 8, 0, true);
    uiUpdate(0);
    host.ClearCalls();
    Type("", {kBack});
    EXPECT_EQ(edit.UnitCount(), 0);
    EXPECT_EQ(host.Count("kstsFillImage"), 1);
}

TEST_F(UiEditTest, TabMovesTheFocusToTheNextBox)
{
    CUiEdit first, second;
    first.Create(&window, 0, 0, 8, 0, true);
    second.Create(&window, 0, 30, 8, '*', true);
    uiUpdate(0);
    ASSERT_TRUE(first.HasFocus());
    Type("a", {kTab});
    EXPECT_FALSE(first.HasFocus());
    EXPECT_TRUE(second.HasFocus());
    EXPECT_EQ(first.GetCaretSprite(), nullptr);
    EXPECT_NE(second.GetCaretSprite(), nullptr);
    EXPECT_FALSE(uiIsImeAllowed());  // the masked box keeps the IME off
    Type("b", {kTab});
    EXPECT_TRUE(first.HasFocus());
    EXPECT_EQ(Text(first), "a");
    EXPECT_EQ(Text(second), "b");
    // A press on the second box gives it the focus.
    KsPoint at = {0, 0};
    g_host.kstsGetSpriteAbsPos(&at, second.GetTextSprite());
    host.ScriptMouse(host.Frame(), kUiMouseLeftDown, at.x + 1, at.y + 1);
    uiUpdate(1);
    EXPECT_TRUE(second.HasFocus());
}

TEST_F(UiEditTest, AMaskedBoxShowsMasksAndWipesWhatItHeld)
{
    CUiEdit edit;
    edit.Create(&window, 0, 0, 16, '*', true);
    EXPECT_FALSE(edit.ImeAllowed());
    uiUpdate(0);
    EXPECT_FALSE(uiIsImeAllowed());
    Type("pw");
    // The box has no IME, so a double-byte character cannot reach it through
    // the hook; a half-width katakana can.
    Type("\xB1");
    host.ClearCalls();
    Type("", {kEnd});
    std::vector<std::string> draws = host.CallsOf("kstsDrawChar");
    ASSERT_EQ(draws.size(), 3u);
    for (const std::string& d : draws)
        EXPECT_EQ(d.substr(d.rfind(' ')), " 42") << d;  // '*'
    EXPECT_EQ(Text(edit), "pw\xB1");
    // The kit's typed buffer holds nothing of it after the box read it.
    _uiTypeChar('s');
    uiUpdate(0);
    const char* buffer = uiTakeTypedText();
    for (int i = 0; i < kUiTypedSize; ++i)
        ASSERT_EQ(buffer[i], 0) << i;
    EXPECT_EQ(edit.Units()[0], 'p');
    edit.Close();
    EXPECT_FALSE(uiIsTextInputOn());
    EXPECT_TRUE(edit.Units().empty());
}

TEST_F(UiEditTest, TheUnitsAreZeroAfterClearAndClose)
{
    CUiEdit edit;
    edit.Create(&window, 0, 0, 8, '*', false);
    uiUpdate(0);
    Type("secret");
    const std::vector<uint16_t>& units = edit.Units();
    ASSERT_EQ(units.size(), 10u);
    EXPECT_EQ(units[0], 's');
    edit.Clear(true);
    for (uint16_t u : units)
        EXPECT_EQ(u, 0);
    Type("abc", {kBack, kBack, kBack});
    for (uint16_t u : units)
        EXPECT_EQ(u, 0);
}

TEST_F(UiEditTest, ACompositionIsShownAtTheCaretWithItsTargetClause)
{
    CUiEdit edit;
    edit.Create(&window, 0, 0, 20, 0, true);
    uiUpdate(0);
    Type("ab", {kLeft});
    // か な か な, the middle two the target clause; the IME cursor after
    // the third character.
    const char comp[] = "\x82\xA9\x82\xC8\x82\xA9\x82\xC8";
    const char attr[] = {0, 0, 1, 1, 3, 3, 0, 0};
    _uiSetComposition(comp, 8, attr, 8, 6);
    host.ClearCalls();
    uiUpdate(0);
    // a at 2, the composition from 8 (before b), b after it.
    std::vector<std::string> draws = host.CallsOf("kstsDrawChar");
    ASSERT_EQ(draws.size(), 6u);
    EXPECT_NE(draws[1].find(" 8 2 33449"), std::string::npos) << draws[1];
    EXPECT_NE(draws[5].find(" 56 2 98"), std::string::npos) << draws[5];
    // The non-target characters get their glyph box refilled first.
    EXPECT_EQ(host.Count("kstsFillImageRect"), 4 + 2);
    const FakeHost::Sprite* h = host.FindSprite(edit.GetHighlightSprite());
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->x, 8);
    EXPECT_EQ(h->width, 24);
    EXPECT_EQ(h->height, 14);
    EXPECT_EQ(h->level, window.GetLevel() + 1);
    EXPECT_EQ(h->parent, edit.GetTextSprite());
    // The caret: after a (6) and three composition characters (36).
    const FakeHost::Sprite* caret = host.FindSprite(edit.GetCaretSprite());
    EXPECT_EQ(caret->x, 2 + 6 + 36);
    // Attributes shorter than the string read as no target.
    _uiSetComposition(comp, 8, attr, 2, 0);
    uiUpdate(0);
    EXPECT_EQ(edit.GetHighlightSprite(), nullptr);
}

TEST_F(UiEditTest, TheCaretBlinksThirtyFramesOnAndOffAndTypingRestartsIt)
{
    CUiEdit edit;
    edit.Create(&window, 0, 0, 8, 0, false);
    uiUpdate(0);  // frame 0: focus taken, then the first blink step
    ksHandle caret = edit.GetCaretSprite();
    ASSERT_NE(caret, nullptr);
    std::vector<bool> shown;
    for (int i = 0; i < 70; ++i) {
        uiUpdate(0);
        shown.push_back(host.FindSprite(caret)->shown);
    }
    EXPECT_TRUE(shown[0]);
    EXPECT_TRUE(shown[28]);
    EXPECT_FALSE(shown[29]);
    EXPECT_FALSE(shown[58]);
    EXPECT_TRUE(shown[59]);
    for (int i = 0; i < 20; ++i)
        uiUpdate(0);
    EXPECT_FALSE(host.FindSprite(caret)->shown);
    Type("a");
    EXPECT_TRUE(host.FindSprite(caret)->shown);
    EXPECT_EQ(edit.Blink(), 1);
}

TEST_F(UiEditTest, TheBoxSitsAtItsLevelsAndFollowsItsWindow)
{
    CUiEdit edit;
    edit.Create(&window, 5, 7, 10, 0, false);
    uiUpdate(0);
    const FakeHost::Sprite* text = host.FindSprite(edit.GetTextSprite());
    EXPECT_EQ(text->level, window.GetLevel() + 2);
    EXPECT_EQ(text->x, window.GetClientRect().x + 5);
    EXPECT_EQ(text->width, 6 * 10 + 4);
    EXPECT_EQ(text->height, 12 + 4);
    EXPECT_EQ(text->alphaTest, 0.5f);
    EXPECT_EQ(host.FindSprite(edit.GetCaretSprite())->level, window.GetLevel() + 3);
    CUiWindow front;
    front.Create("", 200, 200, 50, 50, 0);
    EXPECT_FALSE(edit.HasFocus());
    EXPECT_FALSE(uiIsTextInputOn());
    EXPECT_EQ(host.FindSprite(edit.GetTextSprite())->level, window.GetLevel() + 2);
    front.Destroy();
    EXPECT_TRUE(edit.HasFocus());
    EXPECT_TRUE(uiIsTextInputOn());
}

}  // namespace
