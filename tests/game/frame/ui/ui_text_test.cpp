// Static and scrolling text and the message box against the fake host: the
// text metric, label lines and alignment, the text log's wrap and scroll at
// every column count, message-box geometry; and every text walk of the kit
// with strings that end in a lead byte (heap buffers of their exact size, so
// the sanitizers see a read past the terminator).
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "game/frame/sjis.h"
#include "game/frame/ui/uiedit.h"
#include "game/frame/ui/uilabel.h"
#include "game/frame/ui/uimsgbox.h"
#include "game/frame/ui/uitextlog.h"
#include "tests/game/frame/ui/ui_support.h"

namespace {

// A heap copy of exactly the bytes and a terminator.
std::unique_ptr<char[]> Exact(const std::string& bytes)
{
    std::unique_ptr<char[]> copy(new char[bytes.size() + 1]);
    std::memcpy(copy.get(), bytes.data(), bytes.size());
    copy[bytes.size()] = 0;
    return copy;
}

class UiTextTest : public UiTest {
protected:
    UiTextTest()
    {
        Start();
        window.Create("", 0, 0, 400, 300, 0);
    }
    ~UiTextTest() override { window.Destroy(); }

    std::vector<std::string> Rows(const CUiTextLog& log)
    {
        std::vector<std::string> rows;
        for (int32_t i = 0; i < log.Rows() && i <= log.CurrentRow(); ++i)
            if (i < log.CurrentRow() || log.CurrentColumn() > 0)
                rows.push_back(log.Row(i));
        return rows;
    }

    CUiWindow window;
};

TEST_F(UiTextTest, MeasureTable)
{
    struct Case {
        const char* text;
        int32_t width, height, lines;
    };
    const Case cases[] = {
        {"ab\r\ncde", 18, 28, 2}, {"", 1, 1, 0},          {"x\n", 6, 14, 1},     {"\n\n", 1, 28, 2},
        {"\x82\xA0z", 18, 14, 1}, {"ab\x82", 12, 14, 1},  {"\r", 1, 1, 0},       {"a\nbbbb\nc", 24, 42, 3},
    };
    for (const Case& c : cases) {
        int32_t w = 0, h = 0, n = 0;
        uiMeasureText(Exact(c.text).get(), &w, &h, &n);
        EXPECT_EQ(w, c.width) << c.text;
        EXPECT_EQ(h, c.height) << c.text;
        EXPECT_EQ(n, c.lines) << c.text;
    }
}

TEST_F(UiTextTest, ACentredLabelPlacesEachLineInTheMiddle)
{
    CUiLabel label;
    label.Create(&window, "a\nbbb", 10, 20, kUiAlignCenter, 0);
    ASSERT_EQ(label.LinesMade(), 2);
    const FakeHost::Sprite* a = host.FindSprite(label.Line(0).GetSprite());
    const FakeHost::Sprite* b = host.FindSprite(label.Line(1).GetSprite());
    const CUiClientRect& c = window.GetClientRect();
    EXPECT_EQ(a->x, c.x + 10 + 6);
    EXPECT_EQ(b->x, c.x + 10);
    EXPECT_EQ(b->y - a->y, 14);
    EXPECT_EQ(a->level, window.GetLevel() + 1);
    CUiLabel right;
    right.Create(&window, "a\nbbb", 0, 0, kUiAlignRight, 2);
    EXPECT_EQ(host.FindSprite(right.Line(0).GetSprite())->x, c.x + 12);
    EXPECT_EQ(host.FindSprite(right.Line(0).GetSprite())->level, window.GetLevel() + 3);
}

TEST_F(UiTextTest, EmptyLinesTakeNoEntryAndCloseRemovesEveryLine)
{
    size_t before = window.Children().size();
    CUiLabel label;
    label.Create(&window, "a\n\nb", 0, 0, kUiAlignLeft, 0);
    EXPECT_EQ(label.LineCount(), 3);
    EXPECT_EQ(label.LinesMade(), 2);
    EXPECT_EQ(host.FindSprite(label.Line(1).GetSprite())->y - host.FindSprite(label.Line(0).GetSprite())->y, 28);
    EXPECT_EQ(window.Children().size(), before + 3);
    label.Close();
    EXPECT_EQ(window.Children().size(), before);
    // A line longer than 255 bytes is cut there, never inside a character.
    std::string longLine = std::string(254, 'x') + "\x82\xA0" + "yy";
    label.Create(&window, longLine.c_str(), 0, 0, kUiAlignLeft, 0);
    ASSERT_EQ(label.LinesMade(), 1);
    EXPECT_EQ(host.FindImage(host.FindSprite(label.Line(0).GetSprite())->image)->width, 255 * 6);
}

// A second Create of an attached text line or title replaces the first: the
// control stays once in the window's list, the first sprite goes, and the
// destroyed control leaves nothing behind in the list.
TEST_F(UiTextTest, ASecondCreateOfATextLineOrATitleReplacesTheFirst)
{
    size_t before = window.Children().size();
    {
        CUiTextLine line;
        line.Create(&window, "ab", 0, 0, 0);
        ksHandle first = line.GetSprite();
        line.Create(&window, "cde", 4, 4, 0);
        EXPECT_EQ(window.Children().size(), before + 1);
        EXPECT_EQ(host.FindSprite(first), nullptr);
        EXPECT_NE(host.FindSprite(line.GetSprite()), nullptr);
    }
    EXPECT_EQ(window.Children().size(), before);
    {
        CUiTitle title;
        title.Create(&window, "one");
        ksHandle first = title.GetSprite();
        title.Create(&window, "two");
        EXPECT_EQ(window.Children().size(), before + 1);
        EXPECT_EQ(host.FindSprite(first), nullptr);
        EXPECT_NE(host.FindSprite(title.GetSprite()), nullptr);
    }
    EXPECT_EQ(window.Children().size(), before);
}

TEST_F(UiTextTest, TheTextLogWrapsWithAContinuationSpace)
{
    CUiTextLog log;
    log.Create(&window, 0, 0, 10, 5);
    log.Append("abcdefghijklmnopqrstuvwxy");
    EXPECT_EQ(Rows(log), (std::vector<std::string>{"abcdefghij", " klmnopqrs", " tuvwxy"}));
    // A line feed exactly at a full row ends it once.
    log.SetText("0123456789\nx");
    EXPECT_EQ(Rows(log), (std::vector<std::string>{"0123456789", "x"}));
    // A double-byte character at the edge goes to the next row whole.
    log.SetText("abcdefghi\x82\xA0" "b");
    EXPECT_EQ(Rows(log), (std::vector<std::string>{"abcdefghi", " \x82\xA0" "b"}));
}

TEST_F(UiTextTest, TheTextLogScrollsOnlyWhenTextArrivesBeyondTheLastRow)
{
    CUiTextLog log;
    log.Create(&window, 0, 0, 10, 2);
    log.Append("1\n2\n3");
    EXPECT_EQ(Rows(log), (std::vector<std::string>{"2", "3"}));
    log.SetText("1\n2\n");
    EXPECT_EQ(log.CurrentRow(), 2);
    EXPECT_EQ(log.Row(0), "1");
    log.Append("3\n4\n5");
    EXPECT_EQ(Rows(log), (std::vector<std::string>{"4", "5"}));
    // Six rows receiving twenty lines keep the last six.
    CUiTextLog six;
    six.Create(&window, 0, 0, 8, 6);
    for (int i = 0; i < 20; ++i)
        six.Append(("line " + std::to_string(i) + "\n").c_str());
    EXPECT_EQ(six.Row(0), "line 14");
    EXPECT_EQ(six.Row(5), "line 19");
}

TEST_F(UiTextTest, TheTextLogEndsAtEveryColumnCountAndKeepsCharactersWhole)
{
    const std::string text = "ab\x82\xA0" "cd\x88\x9F" "e f\ng\x82\xA2\x82\xA4" "hij";
    for (int32_t columns = 1; columns <= 16; ++columns) {
        for (int32_t rows : {1, 3, 40}) {
            CUiTextLog log;
            log.Create(&window, 0, 0, columns, rows);
            log.Append(Exact(text).get());
            std::string shown;
            for (int32_t r = 0; r < rows; ++r) {
                std::string row = log.Row(r);
                EXPECT_LE(static_cast<int32_t>(row.size()), columns) << columns << " " << rows;
                // Every row is whole characters.
                const char* p = row.c_str();
                int32_t walked = 0;
                while (int n = sjisCharLength(p + walked))
                    walked += n;
                EXPECT_EQ(walked, static_cast<int32_t>(row.size())) << columns << " " << rows << " row " << r;
                shown += row;
            }
            if (rows == 40) {
                // Nothing lost but continuation spaces and, in one column,
                // the double-byte characters.
                std::string letters;
                for (char c : shown)
                    if (c != ' ')
                        letters += c;
                std::string expected = columns == 1 ? "abcdefghij" : std::string("ab\x82\xA0" "cd\x88\x9F" "efg\x82\xA2\x82\xA4" "hij");
                EXPECT_EQ(letters, expected) << columns;
            }
        }
    }
    // One and two columns, where a continuation space would never leave room.
    CUiTextLog one, two;
    one.Create(&window, 0, 0, 1, 4);
    one.Append("abc");
    EXPECT_EQ(Rows(one), (std::vector<std::string>{"a", "b", "c"}));
    two.Create(&window, 0, 0, 2, 4);
    two.Append("\x82\xA0\x82\xA2" "x");
    EXPECT_EQ(Rows(two), (std::vector<std::string>{"\x82\xA0", "\x82\xA2", " x"}));
}

TEST_F(UiTextTest, TheTextLogImageAndItsRedraw)
{
    CUiTextLog log;
    log.Create(&window, 4, 6, 30, 6);
    const FakeHost::Sprite* s = host.FindSprite(log.GetSprite());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->width, 6 * 30 + 4);
    EXPECT_EQ(s->height, 6 * 14 + 4);
    EXPECT_EQ(s->level, window.GetLevel() + 1);
    EXPECT_EQ(s->x, window.GetClientRect().x + 4);
    host.ClearCalls();
    log.Append("ab\ncd");
    EXPECT_EQ(host.Count("kstsDrawChar"), 4);
    std::vector<std::string> draws = host.CallsOf("kstsDrawChar");
    EXPECT_NE(draws[2].find(" 2 16 99"), std::string::npos) << draws[2];  // c on the second row
}

struct BoxCase {
    const char* text;
    int32_t flags;
    int32_t width, height;
    int32_t firstX, secondX;  // -1: no such button
};

TEST_F(UiTextTest, MessageBoxGeometry)
{
    // Button width of a 10-byte caption: 60 + 4 + 3 + 4 + 3 = 74; the frame
    // adds 2 + 2 + 8 + 8 = 20 both ways; a gap of two half sizes (12).
    const BoxCase cases[] = {
        {"Hi", 0, 94, 64, 0, -1},
        {"Hi", kUiMessageYesNo, 180, 64, 0, 86},
        {"Hi", kUiMessageCancel, 94, 64, -1, 0},
        {"Hi", kUiMessageNoButtons, 32, 34, -1, -1},
        {"Hi", kUiMessageNoButtons | kUiMessageCancel | kUiMessageYesNo, 32, 34, -1, -1},
        {"Hi", kUiMessageCancel | kUiMessageYesNo, 94, 64, -1, 0},
        {"a rather long question for a yes or no box", kUiMessageYesNo, 272, 64, 46, 132},
        {"one\ntwo lines here", 0, 94 + (84 - 74), 78, 5, -1},
    };
    for (const BoxCase& c : cases) {
        CUiMessageBox box;
        box.Open("box", c.text, c.flags);
        const CUiWindow& w = box.Window();
        EXPECT_EQ(w.GetWidth(), c.width) << c.text << " " << c.flags;
        EXPECT_EQ(w.GetHeight(), c.height) << c.text << " " << c.flags;
        EXPECT_EQ(w.GetX(), (640 - c.width) / 2);
        EXPECT_EQ(w.GetY(), (480 - c.height) / 2);
        EXPECT_EQ(w.GetFlags(), kUiWindowModal);
        EXPECT_TRUE(w.IsActive());
        auto buttonX = [&](const CUiButton& b) {
            if (!b.IsVisible())
                return -1;
            KsPoint at = {0, 0};
            g_host.kstsGetSpriteAbsPos(&at, b.GetRootSprite());
            return at.x - w.GetX() - w.GetClientRect().x;
        };
        EXPECT_EQ(buttonX(box.First()), c.firstX) << c.text << " " << c.flags;
        EXPECT_EQ(buttonX(box.Second()), c.secondX) << c.text << " " << c.flags;
        if (box.First().IsVisible()) {
            EXPECT_EQ(box.First().GetWidth(), 74);
        }
        box.Close();
        EXPECT_FALSE(box.IsOpen());
    }
}

TEST_F(UiTextTest, TheSecondButtonsClickIsCancelOrNoAndNothingWithoutIt)
{
    CUiMessageBox box;
    box.Open("box", "Sure?", kUiMessageCancel);
    KsPoint at = {0, 0};
    g_host.kstsGetSpriteAbsPos(&at, box.Second().GetRootSprite());
    host.ScriptMouse(host.Frame(), kUiMouseLeftDown, at.x + 2, at.y + 2);
    host.ScriptMouse(host.Frame(), kUiMouseLeftUp, at.x + 2, at.y + 2);
    uiUpdate(1);
    EXPECT_TRUE(box.TakeCancel());
    EXPECT_FALSE(box.TakeCancel());
    box.Close();
    box.Open("box", "Note", 0);
    EXPECT_FALSE(box.TakeCancel());
    // The box is modal: a click on the window behind it changes nothing.
    host.ScriptMouse(host.Frame(), kUiMouseLeftDown, 5, 5);
    uiUpdate(1);
    EXPECT_EQ(uiWindows().front(), &box.Window());
    box.Close();
}

// Every walk of the kit over a text that ends in a lead byte stops at the
// terminator (the sanitizers would see the read past it).
TEST_F(UiTextTest, WalksStopAtALeadByteBeforeTheTerminator)
{
    const std::vector<std::string> texts = {"\x82", "a\x82", "\x82\xA0\x82", "ab\ncd\x9F", "\xE0", "\xFC"};
    CImageRef image = sysCreateImage(64, 16);
    for (const std::string& t : texts) {
        auto text = Exact(t);
        uiDrawText(image, 0, g_skin.textFont, text.get(), 0);
        int32_t w = 0, h = 0, n = 0;
        uiMeasureText(text.get(), &w, &h, &n);
        CUiLabel label;
        label.Create(&window, text.get(), 0, 0, kUiAlignCenter, 0);
        CUiTextLog log;
        log.Create(&window, 0, 0, 3, 2);
        log.Append(text.get());
        CUiButton button;
        button.Create(&window, text.get(), 0, 0);
        CUiTitle title;
        title.Create(&window, text.get());
        CUiMessageBox box;
        box.Open(text.get(), text.get(), kUiMessageYesNo);
    }
    // A composition whose last byte is a lead byte, inside its length.
    CUiEdit edit;
    edit.Create(&window, 0, 0, 8, 0, true);
    uiFocusControl(&edit);
    auto composition = Exact("\x82\xA9\x82");
    _uiSetComposition(composition.get(), 3, "\x01", 1, 3);
    edit.Update();
    EXPECT_EQ(host.FindImage(edit.GetTextImage()) != nullptr, true);
}

}  // namespace
