// The skin file reader: one table of sections, each with its defaults and the
// keys it reads.
#include "game/frame/skin.h"

#include <cstdio>

#include "base/dstr.h"
#include "game/frame/factories.h"
#include "game/frame/prop.h"
#include "vm/vmstrconv.h"

CUiSkin g_skin;

namespace {

// Key readers: each converts the key's value into its field when the line
// has the key, and leaves the field alone otherwise.
void Int(const char* cursor, const char* key, int32_t& field)
{
    // Int and the readers below use 256 bytes, the size propFindKey requires, and each call
    // searches the whole line again from cursor.
    char value[256];
    if (propFindKey(value, key, cursor))
        field = kevra::VmStrToInt(value);
}

void Text(const char* cursor, const char* key, char (&field)[256])
{
    char value[256];
    if (propFindKey(value, key, cursor))
        kevra::DStrCopyN(field, value, sizeof field);
}

void Ints4(const char* cursor, const char* key, int32_t* field)
{
    char value[256];
    if (propFindKey(value, key, cursor))
        propReadInt4(value, field);
}

void Color(const char* cursor, const char* key, float* field)
{
    char value[256];
    if (propFindKey(value, key, cursor))
        propReadFloat4(value, field);
}

void Pos(const char* cursor, const char* key, int32_t* field)
{
    char value[256];
    if (!propFindKey(value, key, cursor))
        return;
    const char* p = value;
    propSkipBlank(p);
    // The value is split by hand: the first number, then past its token and the blanks to the
    // second, so "8 3" gives 8 and 3.
    field[0] = kevra::VmStrToInt(p);
    propSkipToken(p);
    propSkipBlank(p);
    field[1] = kevra::VmStrToInt(p);
}

void Image(const char* cursor, const char* key, CImageRef& field)
{
    char value[256];
    if (propFindKey(value, key, cursor))
        field = sysLoadImage(value);
}

// Same order as CSkinPart, so parts[kPartPanel] receives the panel key.
const char* const kPartKeys[kPartCount] = {"lefttop", "righttop", "leftbottom", "rightbottom", "left",
                                           "top",     "right",    "bottom",     "panel"};

void Parts(const char* cursor, int32_t (&parts)[kPartCount][4])
{
    for (int i = 0; i < kPartCount; ++i)
        Ints4(cursor, kPartKeys[i], parts[i]);
}

// Sets every element of a fixed-size array; N comes from the array type, so frameMargin and each
// row of the part tables are filled whole.
template <class T, size_t N>
void Fill(T (&field)[N], T value)
{
    for (T& v : field)
        v = value;
}

void Fill4(float* field, float r, float g, float b, float a)
{
    field[0] = r, field[1] = g, field[2] = b, field[3] = a;
}

// How sysLoadProp drives one section: defaults once, line for every line whose token is name, then
// after once.
struct Section {
    const char* name;
    void (*defaults)(CUiSkin& s);
    void (*line)(CUiSkin& s, const char* cursor);
    void (*after)(CUiSkin& s);  // once the section's lines are read, or null
};

// Sections run in table order, each with its defaults applied before any of its lines, so a later
// line overrides an earlier one key by key while keys absent from every line keep the defaults.
const Section kSections[] = {
    {"@sysinfo",
     [](CUiSkin& s) {
         // Set again although the member initializer already holds it, so each load starts from
         // the same values.
         kevra::DStrCopyN(s.title, "Kestrune Plugin Library", sizeof s.title);
         s.version = 0;
     },
     [](CUiSkin& s, const char* c) {
         Text(c, "title", s.title);
         Int(c, "ver", s.version);
     },
     nullptr},
    {"@mouse", [](CUiSkin& s) { s.cursorLevel = 127; },
     [](CUiSkin& s, const char* c) {
         Image(c, "file", s.cursorImage);
         Int(c, "level", s.cursorLevel);
     },
     nullptr},
    {"@font",
     [](CUiSkin& s) {
         kevra::DStrCopyN(s.fontName, "ＭＳ ゴシック", sizeof s.fontName);
         s.fontSize = 12;
         s.fontLineHeight = 12;
     },
     [](CUiSkin& s, const char* c) {
         Text(c, "name", s.fontName);
         Int(c, "size", s.fontSize);
         Int(c, "fh", s.fontLineHeight);
     },
     [](CUiSkin& s) {
         // Runs after every @font line, so the fonts use the last name and size set; no font is
         // made while the lines are read.
         s.textFont = sysCreateChar(s.fontName, s.fontSize, 3, 0, 1, 0x21);
         s.titleFont = sysCreateChar(s.fontName, s.fontSize, 6, 0, 1, 0x21);
     }},
    {"@ui", [](CUiSkin& s) { s.uiLevel = 0; }, [](CUiSkin& s, const char* c) { Int(c, "level", s.uiLevel); },
     nullptr},
    {"@windowframe",
     [](CUiSkin& s) {
         // Zeroes all nine rectangles and the margin, so a part with no key stays at 0, 0, 0, 0.
         for (auto& part : s.frameParts)
             Fill(part, 0);
         Fill(s.frameMargin, 0);
     },
     [](CUiSkin& s, const char* c) {
         Image(c, "file", s.frameImage);
         Image(c, "file2", s.frameImageInactive);
         Parts(c, s.frameParts);
         Ints4(c, "margin", s.frameMargin);
     },
     nullptr},
    {"@windowtitle",
     [](CUiSkin& s) {
         Fill4(s.titleColor, 0, 0, 0, 1);
         Fill(s.titlePos, 0);
     },
     [](CUiSkin& s, const char* c) {
         Color(c, "color", s.titleColor);
         Pos(c, "pos", s.titlePos);
     },
     nullptr},
    {"@edit",
     [](CUiSkin& s) {
         // Each pointer names one colour array, so one loop zeroes all five.
         for (float* color : {s.editCharColor, s.editFrameColor, s.editCompColor, s.editCompTargetColor,
                              s.editCaretColor})
             Fill4(color, 0, 0, 0, 0);
         Fill(s.editMargin, 0);
         s.editCaretBlink = 0;
         s.editCaretWidth = 0;
     },
     [](CUiSkin& s, const char* c) {
         Color(c, "charcolor", s.editCharColor);
         Color(c, "framecolor", s.editFrameColor);
         Ints4(c, "margin", s.editMargin);
         Color(c, "compcolor", s.editCompColor);
         Color(c, "comptargetcolor", s.editCompTargetColor);
         Color(c, "caretcolor", s.editCaretColor);
         Int(c, "caretblink", s.editCaretBlink);
         Int(c, "caretwidth", s.editCaretWidth);
     },
     nullptr},
    {"@btn",
     [](CUiSkin& s) {
         for (auto& part : s.buttonParts)
             Fill(part, 0);
         Fill(s.buttonMargin, 0);
     },
     [](CUiSkin& s, const char* c) {
         const char* const states[] = {"normal", "pushed", "hot", "inactive"};
         for (int i = 0; i < 4; ++i)
             Image(c, states[i], s.buttonImages[i]);
         Parts(c, s.buttonParts);
         Ints4(c, "margin", s.buttonMargin);
     },
     nullptr},
};

}  // namespace

void sysLoadProp(const char* path)
{
    CPropLines lines;
    sysReadPropText(path, lines);
    for (const Section& section : kSections) {
        section.defaults(g_skin);
        // Every line is tokenized again for each section, and a line whose token names no section
        // is never used.
        for (const std::string& line : lines) {
            const char* cursor = line.c_str();
            char token[256];
            // The cursor is left just past the token, where the line reader starts its key search.
            propReadToken(cursor, token, sizeof token);
            if (propSameName(token, section.name))
                section.line(g_skin, cursor);
        }
        if (section.after)
            section.after(g_skin);
    }
}

const char* sysGetVersionText()
{
    // One static buffer, so each call overwrites the text the previous call returned.
    static char text[40];
    const int32_t v = g_skin.version;
    // Hundreds become the integer part and tens and units two digits: 1234 gives "12.34", 7 gives
    // "0.07".
    std::snprintf(text, sizeof text, "%d.%d%d", v / 100, (v / 10) % 10, v % 10);
    return text;
}

void sysReleaseSkin()
{
    // Only the image and font holders are released; the plain fields keep their values.
    g_skin.cursorImage.Release();
    g_skin.textFont.Release();
    g_skin.titleFont.Release();
    g_skin.frameImage.Release();
    g_skin.frameImageInactive.Release();
    for (CImageRef& image : g_skin.buttonImages)
        image.Release();
}
