// The start-up configuration run and its tokenizer (portable).
#include "engine/startupconfig.h"

#include <cstring>

#include "base/dstr.h"
#include "vm/vmcontext.h"
#include "vm/vmformat.h"

namespace kevra {

namespace {

bool IsFullWidthSpace(const char* p)
{
    return static_cast<unsigned char>(p[0]) == 0x81 && static_cast<unsigned char>(p[1]) == 0x40;
}

bool IsSeparator(const char* p) { return *p == ' ' || *p == '\t' || IsFullWidthSpace(p); }

// The run's state: the context's callbacks carry no user data.
const CStartupConfigHooks* g_hooks = nullptr;
// Error sets bit 1; the run loop checks it after every step and when the method ends, so a single
// error fails the whole run.
int32_t g_stop = 0;

// Any call to a built-in is only reported through the refused hook; it does not set g_stop, so the
// configuration keeps running.
void HostCall(CVmContext*, int32_t)
{
    if (g_hooks && g_hooks->refused)
        g_hooks->refused();
}

void ReportError(CVmContext* context)
{
    std::string text = "起動設定(startupconfig)時に";
    char name[261];
    int32_t line = 0;
    // The file and line are added only when the context can give a source position; otherwise the
    // message names no place.
    if (context && context->GetSourcePos(name, sizeof name, &line)) {
        text += name;
        text += "内の";
        text += std::to_string(line);
        text += "行目で";
    }
    text += "エラーが発生しました。";
    if (g_hooks && g_hooks->error)
        g_hooks->error(text.c_str());
}

void Error(CVmContext* context, int32_t)
{
    ReportError(context);
    g_stop |= 1;
}

}  // namespace

const char* StartupConfigSkipBlanks(const char* text)
{
    if (!text)
        return nullptr;
    while (*text) {
        if (IsFullWidthSpace(text))
            text += 2;
        else if (*text == ' ' || *text == '\t')
            ++text;
        else
            return text;
    }
    // All-blank or empty text also gives null, which is how StartupConfigParse's loop ends.
    return nullptr;
}

const char* StartupConfigNextToken(const char* text, char* buffer, size_t size)
{
    if (size == 0)
        return nullptr;
    buffer[0] = 0;
    if (!text)
        return nullptr;
    size_t n = 0;
    const char* p = text;
    // The test n + 2 < size leaves room for a double-byte pair plus the NUL. With size 256 the
    // loop runs while n is at most 253, so a plain token stops at 254 bytes, and a pair starting
    // at 253 ends at 255. The rest of an overlong token is returned and read as the next token.
    while (*p && !IsSeparator(p) && n + 2 < size) {
        // A lead byte directly followed by NUL is copied alone, so the pair never reads past the
        // terminator.
        if (DStrIsLeadByte(*p) && p[1] != 0) {
            buffer[n++] = p[0];
            buffer[n++] = p[1];
            p += 2;
        } else {
            buffer[n++] = *p++;
        }
    }
    buffer[n] = 0;
    return *p ? p : nullptr;
}

uint32_t StartupConfigParse(const char* text)
{
    static const struct {
        const char* word;
        uint32_t bit;
    } kWords[] = {{"tss", 1}, {"nomenu", 2}, {"sound3d", 4}};
    uint32_t options = 0;
    char token[256];
    const char* p = StartupConfigSkipBlanks(text);
    while (p) {
        p = StartupConfigNextToken(p, token, sizeof token);
        uint32_t length = static_cast<uint32_t>(std::strlen(token));
        // Words match only at their exact length and ignore case: "NoMenu" sets bit 2, while
        // "nomenus" sets nothing. A repeated word just sets the same bit again.
        for (const auto& w : kWords)
            if (length == std::strlen(w.word) && DStrCompareNoCaseN(token, w.word, length) == 0)
                options |= w.bit;
        p = StartupConfigSkipBlanks(p);
    }
    return options;
}

std::string StartupConfigOptionLines(uint32_t options)
{
    std::string lines;
    if (options & 1)
        lines += " using TSS.\n";
    if (options & 2)
        lines += " using no-menu.\n";
    if (options & 4)
        lines += " using sound-3d.\n";
    return lines;
}

bool StartupConfigRun(const uint8_t* image, size_t length, const CStartupConfigHooks& hooks,
                      uint32_t* options, std::string* text, uint64_t stepLimit)
{
    *options = 0;
    text->clear();
    // At least 4 bytes are needed to read the little-endian magic.
    if (!image || length < 4)
        return false;
    if (ReadLe32(image) != VM_IMAGE_MAGIC)
        return false;
    CVmContext* context = CVmContext::Create(image, length, 1024, &HostCall, &Error);
    if (!context)
        return false;
    // The hooks are published only for the length of this run and cleared after the context is
    // destroyed, so no callback can use the reference afterwards.
    g_hooks = &hooks;
    g_stop = 0;
    bool ok = true;
    // When the image has no "startupconfig" method, ok stays true and the text stays empty, so the
    // run succeeds with options 0.
    if (context->StartMethodByName("startupconfig")) {
        uint64_t steps = 0;
        for (;;) {
            bool ended = context->Step();
            // A method that ends still fails if an error was flagged during its last step;
            // otherwise a string in slot 0 becomes the text, and a null string becomes empty.
            if (ended) {
                if (g_stop)
                    ok = false;
                else if (context->Slot(0) && context->Slot(0)->kind == VALUE_STRING)
                    *text = context->Slot(0)->data.s ? context->Slot(0)->data.s : "";
                break;
            }
            if (g_stop) {
                ok = false;
                break;
            }
            // The limit counts steps that did not end the method; with stepLimit 1 the run fails
            // after the first such step.
            if (++steps >= stepLimit) {
                // A configuration that never ends would hold start-up before
                // any window exists: it counts as an error.
                ReportError(context);
                ok = false;
                break;
            }
        }
    }
    CVmContext::Destroy(context);
    g_hooks = nullptr;
    if (!ok)
        return false;
    *options = StartupConfigParse(text->c_str());
    return true;
}

}  // namespace kevra
