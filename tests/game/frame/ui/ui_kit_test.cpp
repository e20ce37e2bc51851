// The kit state: the capture rule, the text-input switch and the typed
// buffer as the hook fills it (capacity, the 256-byte bound, keys outside the
// table, IME characters including a lone lead byte), the IME's open state
// remembered through the IMM table, text drawing.
#include <cstring>
#include <string>

#include "tests/game/frame/ui/ui_support.h"

namespace {

// An IME whose open state the test reads.
struct FakeIme {
    static inline int32_t open = 0;
    static inline int contexts = 0, releases = 0;
    static void* Context(HWND) { return ++contexts, &open; }
    static void Release(HWND, void*) { ++releases; }
    static int32_t Open(void*) { return open; }
    static void SetOpen(void*, int32_t value) { open = value; }
};

class UiKitTest : public UiTest {
protected:
    UiKitTest()
    {
        Start();
        FakeIme::open = 0;
        FakeIme::contexts = FakeIme::releases = 0;
        g_uiImm.getContext = FakeIme::Context;
        g_uiImm.releaseContext = FakeIme::Release;
        g_uiImm.getOpenStatus = FakeIme::Open;
        g_uiImm.setOpenStatus = FakeIme::SetOpen;
    }
};

TEST_F(UiKitTest, TheCaptureHasOneHolder)
{
    CUiControl a, b;
    uiSetCapture(&a);
    uiSetCapture(&b);
    EXPECT_EQ(uiGetCapture(), &a);
    EXPECT_EQ(uiReleaseCapture(&b), &a);
    EXPECT_EQ(uiGetCapture(), &a);
    EXPECT_EQ(uiReleaseCapture(&a), &a);
    EXPECT_EQ(uiGetCapture(), nullptr);
}

TEST_F(UiKitTest, TypedCharactersStopAtTheCapacity)
{
    uiSetTextInput(true, false);
    uiSetInputCapacity(1000);
    EXPECT_EQ(_uiTypedCapacity(), 254);
    for (int i = 0; i < 300; ++i)
        _uiTypeChar('a' + i % 26);
    EXPECT_EQ(std::string(uiTakeTypedText()).size(), 254u);
    EXPECT_EQ(_uiTypedCount(), 0);
    // Outside 32-126 and the half-width katakana 0xA1-0xDF, and anything
    // while text input is off: nothing.
    _uiTypeChar(0x1F);
    _uiTypeChar(0x7F);
    _uiTypeChar(0x0D);
    _uiTypeChar(0xA0);
    _uiTypeChar(0xE0);
    _uiTypeChar(0x82);
    EXPECT_STREQ(uiTakeTypedText(), "");
    _uiTypeChar(0xA1);
    _uiTypeChar(0xDF);
    EXPECT_STREQ(uiTakeTypedText(), "\xA1\xDF");
    uiSetTextInput(false, false);
    _uiTypeChar('x');
    _uiTypeKey(0x0D);
    EXPECT_STREQ(uiTakeTypedText(), "");
}

TEST_F(UiKitTest, KeysFillTheBufferUpTo255BytesWhateverTheCapacity)
{
    uiSetTextInput(true, false);
    for (int i = 0; i < 300; ++i)
        _uiTypeKey(0x08);  // Backspace
    std::string typed = uiTakeTypedText();
    EXPECT_EQ(typed, std::string(255, '\x02'));
    // The nine keys of the table; F1, Up and Down store nothing.
    const uintptr_t keys[] = {0x0D, 0x08, 0x2E, 0x09, 0x1B, 0x24, 0x23, 0x25, 0x27, 0x70, 0x26, 0x28};
    for (uintptr_t key : keys)
        _uiTypeKey(key);
    EXPECT_EQ(std::string(uiTakeTypedText()), "\x01\x02\x03\x04\x05\x06\x07\x08\x09");
}

TEST_F(UiKitTest, ImeCharactersNeedTheImeAndRoomForBothBytes)
{
    uiSetTextInput(true, true);
    uiSetInputCapacity(5);
    _uiTypeImeChar(0x82A0);  // あ
    _uiTypeImeChar(0x82A2);  // い
    _uiTypeImeChar(0x82A4);  // う: count 4 + 1 is not below 5
    _uiTypeImeChar('A');
    EXPECT_EQ(std::string(uiTakeTypedText()), "\x82\xA0\x82\xA2");
    uiSetInputCapacity(20);
    _uiTypeImeChar(0x82);    // a lone lead byte
    _uiTypeImeChar(0x4100);  // no lead byte above
    _uiTypeImeChar(0x8200);  // no trail byte
    _uiTypeImeChar('B');
    EXPECT_EQ(std::string(uiTakeTypedText()), "B");
    // Without the IME nothing arrives this way.
    uiSetTextInput(false, false);
    uiSetTextInput(true, false);
    uiSetInputCapacity(20);
    _uiTypeImeChar(0x82A0);
    EXPECT_STREQ(uiTakeTypedText(), "");
}

TEST_F(UiKitTest, SwitchingOnTwiceKeepsTheBufferAndTheImeStateIsRemembered)
{
    uiSetTextInput(true, true);
    uiSetInputCapacity(10);
    _uiTypeChar('a');
    uiSetTextInput(true, true);
    EXPECT_EQ(_uiTypedCount(), 1);
    EXPECT_EQ(_uiTypedCapacity(), 10);
    // The user opened the IME; switching off remembers and closes it,
    // switching on with the IME allowed opens it again.
    FakeIme::open = 1;
    uiSetTextInput(false, false);
    EXPECT_EQ(FakeIme::open, 0);
    EXPECT_EQ(_uiTypedCount(), 0);
    uiSetTextInput(true, false);
    EXPECT_EQ(FakeIme::open, 0);
    uiSetTextInput(false, false);
    uiSetTextInput(true, true);
    EXPECT_EQ(FakeIme::open, 1);
    EXPECT_EQ(FakeIme::contexts, FakeIme::releases);
}

TEST_F(UiKitTest, SwitchingOffWipesTheTypedBytes)
{
    uiSetTextInput(true, false);
    uiSetInputCapacity(10);
    _uiTypeChar('p');
    _uiTypeChar('w');
    const char* buffer = uiTakeTypedText();
    _uiTypeChar('d');
    uiSetTextInput(false, false);
    for (int i = 0; i < kUiTypedSize; ++i)
        ASSERT_EQ(buffer[i], 0) << i;
}

TEST_F(UiKitTest, TheCompositionIsCopiedBoundedAndTakenOnce)
{
    uiSetTextInput(true, true);
    std::string big(300, 'x');
    _uiSetComposition(big.c_str(), 300, "\x01\x01", 2, 400);
    CUiComposition c;
    uiGetComposition(&c);
    EXPECT_TRUE(c.changed);
    EXPECT_EQ(c.length, kUiCompositionSize);
    EXPECT_EQ(c.attributeCount, 2);
    EXPECT_EQ(c.cursor, kUiCompositionSize);
    uiGetComposition(&c);
    EXPECT_FALSE(c.changed);
}

TEST_F(UiKitTest, DrawTextStepsByCharacterAndDropsALoneLeadByte)
{
    CImageRef image = sysCreateImage(64, 16);
    host.ClearCalls();
    uiDrawText(image, 2, g_skin.textFont, "a\x82\xA0" "b\x82", 1);
    std::vector<std::string> draws = host.CallsOf("kstsDrawChar");
    ASSERT_EQ(draws.size(), 3u);
    EXPECT_NE(draws[0].find(" 1 2 97"), std::string::npos) << draws[0];
    EXPECT_NE(draws[1].find(" 7 2 33440"), std::string::npos) << draws[1];
    EXPECT_NE(draws[2].find(" 19 2 98"), std::string::npos) << draws[2];
    host.ClearCalls();
    uiDrawText(image, 0, g_skin.textFont, "", 0);
    EXPECT_TRUE(host.Calls().empty());
}

TEST_F(UiKitTest, TheKitsStartSetsTitleCopyrightAndShowsTheCursor)
{
    EXPECT_EQ(host.Title(), g_skin.title);
    EXPECT_EQ(host.Copyright(), kGameCopyright);
    ASSERT_NE(_uiCursorSprite(), nullptr);
    const FakeHost::Sprite* cursor = host.FindSprite(_uiCursorSprite());
    EXPECT_EQ(cursor->level, 250);
    EXPECT_EQ(cursor->blend, 1);
    EXPECT_EQ(cursor->image, hostHandle(g_skin.cursorImage));
    uiShowCursor(false);
    EXPECT_EQ(_uiCursorSprite(), nullptr);
    uiShowCursor(true);
    EXPECT_NE(_uiCursorSprite(), nullptr);
}

// Starting the kit again takes the skin as it is now: its cursor picture and
// title, its base level; the capture is cleared and the hook stays in the
// host's chain once (Windows; natively the kit has no hook).
TEST_F(UiKitTest, TheKitStartedAgainTakesTheSkinAsItIsNow)
{
    size_t hooks = host.Hooks().size();
    CUiControl holder;
    uiSetCapture(&holder);
    std::strcpy(g_skin.title, "again");
    g_skin.uiLevel = 120;
    g_skin.cursorImage = sysCreateImage(8, 8);
    sysReinit();
    EXPECT_EQ(host.Hooks().size(), hooks);
    EXPECT_EQ(uiGetCapture(), nullptr);
    EXPECT_EQ(uiGetLevel(), 120);
    EXPECT_EQ(host.Title(), "again");
    ASSERT_NE(_uiCursorSprite(), nullptr);
    EXPECT_EQ(host.FindSprite(_uiCursorSprite())->image, hostHandle(g_skin.cursorImage));
}

}  // namespace
